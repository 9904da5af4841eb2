// SPDX-License-Identifier: MIT
#include "cli/serve_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "cli/messages.h"
#include "cli/options_file.h"
#include "cli/reading_options.h"
#include "cli/register_access.h"
#include "platform/stop_signals.h"
#include "platform/system_resources.h"
#include "platform/time_zone.h"
#include "registry/open_register.h"
#include "registry/postgres_connection.h"
#include "serve/client_address.h"
#include "serve/service.h"

namespace marvanel::cli {
namespace {

// Statement time limit in milliseconds, added only to a postgres location for the check backend's
// connections.
constexpr int check_statement_ms = 2000;

// Options for `serve`; the defaults here match the numbers in the option help texts.
struct ServeCommandOptions {
    std::string listen = "127.0.0.1:8080";
    RegisterChoice register_choice;
    std::vector<std::string> trusted_proxies;
    double per_minute = 20;
    double burst = 10;
    ReadingChoice reading;
    // Also filled by --connections, whose range is 1 to 64, so 0 remains only when that option is
    // absent.
    std::size_t registers = 0;    // 0: one for a file, eight for a server
    bool allow_empty = false;     // serve a register that holds no batch yet
    std::size_t per_client_connections = 32;
    std::string brand;
    std::string contact;
    std::string report_url;
    std::string time_zone;  // empty: the system's
    std::string options_file;
    bool console = false;
    // 8 × 3600 = 28800 seconds, the default named in the --console-idle help.
    std::int64_t console_idle_seconds = 8 * 3600;
    registry::SuspicionLimits suspicion;
    int keep_checks = 400;  // days the check log keeps a check
};

// Why a report address cannot be a link on the pages, if it cannot: an http or https URL
// with a host, without blanks or control characters.
std::optional<std::string> report_url_refusal(const std::string& url) {
    const bool https = url.starts_with("https://");
    const std::size_t host = https ? 8 : url.starts_with("http://") ? 7 : 0;
    if (host == 0 || host == url.size() || url[host] == '/' ||
        std::any_of(url.begin(), url.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; })) {
        return fill(tr("--report-url takes an http:// or https:// address, not '%1'"), {url});
    }
    return std::nullopt;
}

// Why the service must not start on this register, if it must not: it counts every check,
// and a register without any batch tells every buyer that a genuine code is unknown.
std::optional<std::string> serve_refusal(registry::Register& reg, bool allow_empty) {
    // Writability is checked first, because the service writes each check to the register even
    // when it holds batches.
    if (!reg.writable()) {
        return fill(tr("register %1 cannot be written by this user, and counting a check writes "
                       "to it; give the service write access to it, or name another with "
                       "--register"),
                    {reg.location()});
    }
    // An empty batch list refuses unless --allow-empty was given; a register without batches
    // answers every code unknown.
    if (!allow_empty && reg.batches().empty()) {
        return fill(tr("register %1 holds no batch: every code would be answered unknown; name "
                       "the right one with --register, or start anyway with --allow-empty"),
                    {reg.location()});
    }
    return std::nullopt;
}

// Checks all option values before touching the register. Bad option text returns exit_usage; a
// failure with files, the register or the network returns exit_failed.
int run_serve(const ServeCommandOptions& options, CommandContext& context) {
    const auto address = parse_listen_address(options.listen);
    if (!address) {
        print(context.err_fd,
              error_line(fill(tr("--listen takes ADDR:PORT, e.g. 127.0.0.1:8080, not '%1'"),
                              {options.listen})));
        return exit_usage;
    }
    serve::ServeOptions serve_options;
    serve_options.host = address->first;
    serve_options.port = address->second;
    serve_options.limits = {.per_minute = options.per_minute, .burst = options.burst};
    // The reading is loaded even when it will not be used, so a failing load stops the service
    // either way.
    auto reading = load_code_reading(options.reading, context.folders);
    if (auto* error = std::get_if<platform::Failure>(&reading)) {
        print(context.err_fd, error_line(error->detail));
        return exit_failed;
    }
    // Without --settings or --check-character the register's batch layouts tell how codes read.
    if (!options.reading.settings_path.empty() || options.reading.check_character) {
        serve_options.reading = std::get<CodeReading>(reading);
    }
    // An empty address is refused too (its host index is 0). The emptiness test lets the default,
    // the service's own /report form, through.
    if (const auto refusal = report_url_refusal(options.report_url);
        refusal && !options.report_url.empty()) {
        print(context.err_fd, error_line(*refusal));
        return exit_usage;
    }
    serve_options.brand.name = options.brand;
    serve_options.brand.contact = options.contact;
    serve_options.brand.report_url = options.report_url;
    if (options.time_zone.empty()) {
        serve_options.brand.zone = platform::TimeZone::system();
    } else {
        std::string why;
        // On failure, named() leaves its reason in `why`, and the message shows that reason.
        auto zone = platform::TimeZone::named(options.time_zone, why);
        if (!zone) {
            print(context.err_fd,
                  error_line(fill(tr("--time-zone takes a zone name such as Asia/Shanghai, not "
                                     "'%1' (%2)"),
                                  {options.time_zone, why})));
            return exit_usage;
        }
        serve_options.brand.zone = std::move(*zone);
    }
    for (const std::string& proxy : options.trusted_proxies) {
        // The normal form is what gets stored. An empty result means the text is not an IP
        // address.
        const std::string normal = serve::normal_address(proxy);
        if (normal.empty()) {
            print(context.err_fd,
                  error_line(fill(tr("--trust-proxy takes an IP address, not '%1'"), {proxy})));
            return exit_usage;
        }
        serve_options.trusted_proxies.push_back(normal);
    }
    const std::string location = register_location(options.register_choice, context.folders);
    const bool server = registry::pg::is_postgres_url(location);
    // An explicit --connections wins. Otherwise a postgres URL gets 8 connections and a file gets
    // 1.
    serve_options.registers = options.registers > 0 ? options.registers : server ? 8 : 1;
    serve_options.per_address_connections = options.per_client_connections;
    serve_options.console.enabled = options.console;
    serve_options.console.idle_limit = std::chrono::seconds(options.console_idle_seconds);
    serve_options.console.suspicion = options.suspicion;
    // The console shows times in the same zone as the buyer pages.
    serve_options.console.zone = serve_options.brand.zone;
    serve_options.keep_checks_days = options.keep_checks;
    // Every idle connection holds a descriptor; the default soft limit of 1024 is too few.
    platform::raise_open_files_limit();

    // The service is a reader: a register that is not there is a wrong path, never one to
    // make, and opening it mends nothing a run may still be writing.
    const auto open = [location, key = options.register_choice.key_path] {
        return registry::open_existing_register(location, key);
    };
    try {
        // The temporary handle from open() lives only through this statement, so it is closed
        // before the Service opens its own.
        if (const auto refusal = serve_refusal(*open(), options.allow_empty)) {
            print(context.err_fd, error_line(*refusal));
            return exit_failed;
        }
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    }
    // Taken off their default action before any thread starts, so every thread inherits it.
    platform::StopSignals signals;
    std::unique_ptr<serve::Service> service;
    try {
        // CheckBackend holds a factory: each call opens a fresh register. For a postgres location,
        // that location carries the check time limit.
        service = std::make_unique<serve::Service>(
            serve_options,
            serve::CheckBackend{
                // A check waits 2 s at most for a server, then is answered 503.
                [location = server ? registry::pg::with_check_limits(location, check_statement_ms)
                                   : location,
                 key = options.register_choice.key_path] {
                    return registry::open_existing_register(location, key);
                }},
            std::cerr);
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    }
    std::string bind_error;
    // bind returns the port actually bound, or a negative number with `bind_error` set. With port
    // 0 this is the picked port, and it goes into the URL printed below.
    const int port = service->bind(bind_error);
    if (port < 0) {
        // The reason ends the server's text; it is the system's, in the locale's language.
        const std::size_t cut = bind_error.rfind(": ");
        const std::string reason = cut == std::string::npos ? bind_error : bind_error.substr(cut + 2);
        print(context.err_fd,
              error_line(fill(tr("cannot listen on %1 (%2)"), {options.listen, reason})));
        return exit_failed;
    }
    const bool v6 = serve_options.host.find(':') != std::string::npos;
    const std::string url = "http://" +
                            (v6 ? "[" + serve_options.host + "]" : serve_options.host) + ":" +
                            std::to_string(port) + "/";
    print(context.err_fd, error_line(fill(tr("checking codes on %1"), {url})));
    bool served = true;
    // `served` is written only by this thread and read only after join, and the join orders the
    // two.
    std::thread server_thread([&] { served = service->run(); });
    std::atomic<bool> ended{false};
    // The server stops on SIGINT or SIGTERM; requests under way are answered first.
    std::thread waiter([&] {
        while (!ended.load()) {
            if (signals.wait(200) != 0) {
                service->stop();
                return;
            }
        }
    });
    server_thread.join();
    // Set only after the server thread has ended, so the waiter stops polling and can be joined.
    ended = true;
    waiter.join();
    if (!served) {
        print(context.err_fd, error_line(tr("the service stopped: it could not accept connections")));
        return exit_failed;
    }
    print(context.err_fd, error_line(tr("stopped")));
    return exit_done;
}

}  // namespace

std::optional<std::pair<std::string, int>> parse_listen_address(const std::string& text) {
    std::string host;
    std::string port_text;
    // Bracket form: everything up to "]:" is the host and the rest is the port. "[::1]8080" has no
    // "]:" and gives none.
    if (text.starts_with('[')) {
        const std::size_t close = text.find("]:");
        if (close == std::string::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        // Without brackets there must be exactly one colon, so a bare IPv6 text such as "::1:8080"
        // is refused.
        if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    // The host must be an IP address that normal_address accepts, and the returned host is its
    // normal form.
    if (serve::normal_address(host).empty()) return std::nullopt;
    int port = -1;
    const auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() ||
        port < 0 || port > 65535) {
        return std::nullopt;
    }
    return std::pair{serve::normal_address(host), port};
}

void add_serve_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<ServeCommandOptions>();
    auto* serve = app.add_subcommand("serve", "Let buyers check codes: a web page and a JSON API");
    serve->add_option("--listen", options->listen,
                      "Address and port to listen on (default 127.0.0.1:8080; port 0 picks one)")
        ->type_name("ADDR:PORT");
    add_register_options(*serve, options->register_choice);
    serve->add_option("--trust-proxy", options->trusted_proxies,
                      "A reverse proxy whose X-Forwarded-For is believed; may be repeated")
        ->type_name("ADDR");
    serve->add_option("--rate-per-minute", options->per_minute,
                      "Checks a client may make each minute (default 20)")
        ->check(CLI::PositiveNumber.description(""))
        ->type_name("N");
    serve->add_option("--rate-burst", options->burst,
                      "Checks a client may make at once before the rate applies (default 10)")
        ->check(CLI::Range(1.0, 1e9).description(""))
        ->type_name("N");
    add_reading_options(*serve, options->reading);
    // The option keeps its first name: scripts and unit files use it.
    serve->add_option("--connections", options->registers,
                      "Register connections held open (default 1 for a file, 8 for a server)")
        ->check(CLI::Range(1, 64).description(""))
        ->type_name("N");
    serve->add_flag("--allow-empty", options->allow_empty,
                    "Serve a register that holds no batch yet (every code is unknown until a "
                    "batch is made)");
    serve->add_option("--per-client-connections", options->per_client_connections,
                      "Connections one client address may hold open; a trusted proxy has no "
                      "limit (default 32)")
        ->check(CLI::Range(1, 100000).description(""))
        ->type_name("N");
    serve->add_option("--brand", options->brand, "The brand named at the top of every page")
        ->type_name("TEXT");
    serve->add_option("--contact", options->contact,
                      "The contact line on every page, e.g. a telephone number")
        ->type_name("TEXT");
    serve->add_option("--report-url", options->report_url,
                      "Where 举报假冒 leads, {code} standing for the code (default: the "
                      "service's own /report form)")
        ->type_name("URL");
    serve->add_option("--time-zone", options->time_zone,
                      "The zone the pages show times in, e.g. Asia/Shanghai (default: the "
                      "system's)")
        ->type_name("ZONE");
    serve->add_flag("--console", options->console,
                    "Serve the maker's console under /admin/ (accounts: console add-user)");
    serve->add_option("--console-idle", options->console_idle_seconds,
                      "Seconds a console session may sit idle before it ends (default 28800)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{30} * 24 * 3600).description(""))
        ->type_name("SECONDS");
    // The three suspicion limits go to the console unchanged, through
    // serve_options.console.suspicion.
    serve->add_option("--copy-networks", options->suspicion.min_networks,
                      "A code checked from this many client networks is a suspected copy "
                      "(default 3)")
        ->check(CLI::Range(std::int64_t{2}, std::int64_t{1'000'000}).description(""))
        ->type_name("N");
    serve->add_option("--copy-checks", options->suspicion.max_checks,
                      "A code checked more often than this is a suspected copy (default 5)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1'000'000'000}).description(""))
        ->type_name("N");
    serve->add_option("--guess-per-hour", options->suspicion.unknown_per_hour,
                      "A client network checking more unknown codes than this in an hour is "
                      "suspected of guessing (default 20)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1'000'000'000}).description(""))
        ->type_name("N");
    // The check log setting: 0 keeps all checks, and the upper end of the range is 36500 days.
    serve->add_option("--keep-checks", options->keep_checks,
                      "Days the check log keeps each check, forgotten at start and daily "
                      "(default 400; 0 keeps them all)")
        ->check(CLI::Range(0, 36500).description(""))
        ->type_name("DAYS");
    add_options_file(*serve, options->options_file);
    serve->callback([options, serve, &chosen] {
        // The callback runs only after the command line is parsed, so the options file is applied
        // after it, before the command is recorded.
        apply_options_file(*serve, options->options_file);
        chosen = [options](CommandContext& context) { return run_serve(*options, context); };
    });
}

}  // namespace marvanel::cli
