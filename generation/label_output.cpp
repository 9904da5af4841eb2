// SPDX-License-Identifier: MIT
#include "generation/label_output.h"

#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

#include "platform/gbk_encoding.h"
#include "generation/csv_rows.h"

namespace marvanel {
namespace {

// Only the first failure is kept; later ones leave it as it is.
void note_failure(OutputSink& sink, int code, std::string operation) {
    if (!sink.failure) {
        sink.failure = RunFailure{FailedStep::WriteFile, {std::move(operation), sink.path, code}};
    }
}

// A text made only of ASCII bytes is copied without calling the converter.
std::string to_utf8(std::string_view gbk) {
    for (char c : gbk) {
        if (static_cast<unsigned char>(c) >= 0x80) return platform::gbk_to_utf8(gbk);
    }
    return std::string(gbk);
}

// Encoding the QR codes is most of a label's cost: the page's codes are shared out between
// two threads.
std::vector<std::optional<QrModules>> encode_page(const std::vector<std::string>& texts) {
    std::vector<std::optional<QrModules>> codes(texts.size());
    const auto encode = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) codes[k] = encode_qr(texts[k]);
    };
    // Fewer than 8 texts are encoded on this thread. From 8 on, a new thread takes the second half
    // while this one does the first, and join() waits before `codes` is read. Each thread fills
    // only its own slots.
    if (texts.size() < 8) {
        encode(0, texts.size());
    } else {
        std::thread other(encode, texts.size() / 2, texts.size());
        encode(0, texts.size() / 2);
        other.join();
    }
    return codes;
}

}  // namespace

std::string label_qr_text(std::string_view url_template, std::string_view code) {
    if (url_template.empty()) return to_utf8(code);
    return to_utf8(check_url_of(url_template, code));
}

void open_label_sheet(OutputSink& sink, const std::stop_token& stop) {
    sink.sheet = std::make_unique<LabelSheet>(
        sink.labels, sink.facts.product, [&sink, stop](std::string_view bytes) {
            const platform::Written written = sink.write(sink.file, bytes, stop);
            if (written.error && !sink.failure) {
                sink.failure = RunFailure{FailedStep::WriteFile, std::move(*written.error)};
            }
            return written.bytes == bytes.size() && !written.error;
        });
}

BlockWritten write_label_block(OutputSink& sink, std::string_view block, std::int32_t lines,
                               const std::stop_token& stop) {
    (void)lines;  // counted as they are drawn
    std::vector<std::string> codes;
    std::vector<std::string> qr_texts;
    BlockWritten result;
    for (std::size_t start = 0; start < block.size();) {
        codes.clear();
        qr_texts.clear();
        // Each round takes no more codes than the current page has cells, so a batch never runs
        // over onto the next page.
        for (int room = sink.sheet->free_cells(); room > 0 && start < block.size(); --room) {
            std::size_t end = block.find("\r\n", start);
            // A last line without CR LF runs to the end of the block; `start` then passes the
            // block's size and the loop ends.
            if (end == std::string_view::npos) end = block.size();
            const std::string_view code = block.substr(start, end - start);
            codes.push_back(to_utf8(code));
            qr_texts.push_back(label_qr_text(sink.csv.check_url, code));
            start = end + 2;
        }
        const std::vector<std::optional<QrModules>> qr = encode_page(qr_texts);
        for (std::size_t k = 0; k < codes.size(); ++k) {
            // An empty result means encode_qr could not encode the text, and the run stops with
            // EMSGSIZE.
            if (!qr[k]) {
                note_failure(sink, EMSGSIZE, "encode QR code");
                return {result.lines, false};
            }
            sink.sheet->add(codes[k], *qr[k]);
            ++result.lines;
        }
        // A page that is not full means the block is used up; the page stays open for the next
        // block or for close_label_sheet.
        if (sink.sheet->free_cells() > 0) continue;
        sink.sheet->show_page();
        if (sink.sheet->failed()) {
            note_failure(sink, EIO, "write PDF page");
            return {result.lines, false};
        }
        // A stop comes between pages: every page in the file is whole.
        if (stop.stop_requested()) return {result.lines, false};
    }
    return result;
}

void close_label_sheet(OutputSink& sink) {
    if (!sink.sheet) return;
    // finish() first shows the last page, however few labels it holds.
    if (!sink.sheet->finish()) note_failure(sink, EIO, "write PDF document");
    // Dropping the sheet also drops the output callback that refers to the sink.
    sink.sheet.reset();
}

}  // namespace marvanel
