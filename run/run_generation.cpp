// SPDX-License-Identifier: MIT
#include "run/run_generation.h"

#include "core/code_lines.h"
#include "core/control_names.h"
#include "core/read_generation_settings.h"
#include "run/code_file.h"
#include "run/status_texts.h"

namespace marvanel {

void show_run_started(Controls& controls, std::string_view quantity_text) {
    controls.set_status(run_started_text(quantity_text));
}

void pause_for_repaint(Controls& controls, TickCounter tick) {
    constexpr std::uint32_t pause_ms = 10;
    const std::uint32_t start = tick();
    do {
        controls.handle_events();
    } while (tick() - start <= pause_ms);
}

void run_generation(RunEnvironment& env) {
    show_run_started(env.controls, env.controls.text(control::quantity));
    pause_for_repaint(env.controls, env.services.tick);
    const GenerationSettings settings = read_generation_settings(env.controls);
    RunOutput output = open_code_file(env);
    generate_codes(settings, env.random,
                   [&](std::string_view block) { append_to_code_file(output, block, env); });
    finish_code_file(output, env.controls.text(control::quantity), env);
}

}  // namespace marvanel
