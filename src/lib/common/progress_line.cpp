#include "lib/common/progress_line.h"

#include <unistd.h>

#include <iostream>

#include "lib/common/connection_params.h"
#include "lib/common/stderr_guard.h"
#include "lib/table/control_escape.h"

namespace vantel {

namespace {

// Clears from the cursor to the end of the line.
constexpr const char* ERASE_TO_END = "\x1b[K";
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

}  // namespace

std::string count_with_commas(std::size_t number) {
    // Built forwards rather than by inserting: GCC 12 warns, wrongly, of an
    // overlapping copy inside string::insert here.
    const std::string digits = std::to_string(number);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

std::string progress_text(const std::string& label, std::size_t done, std::size_t total, const std::string& items,
                          std::size_t failed) {
    return label + ": " + count_with_commas(done) + "/" + count_with_commas(total) + " " + items + ", " +
           count_with_commas(failed) + " failed";
}

ProgressLine::ProgressLine(std::string label, std::size_t total, std::string items)
    : label_(std::move(label)),
      total_(total),
      items_(std::move(items)),
      enabled_(!connection_params().quiet && ::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::update(std::size_t done, std::size_t failed) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && done < total_ && now - last_draw_ < REDRAW_INTERVAL) {
        return;
    }
    show(progress_text(label_, done, total_, items_, failed));
}

void ProgressLine::show(const std::string& text) {
    if (!enabled_) {
        return;
    }
    last_draw_ = std::chrono::steady_clock::now();
    shown_ = true;
    // The cursor goes back to the start of the line, so that a message that
    // other code prints meanwhile overwrites the progress instead of
    // following it.
    // Raw: the erasing is the tool's own terminal control; the text is
    // shown escaped like every other line.
    raw_standard_error() << ERASE_TO_END << table::escape_controls(text) << '\r' << std::flush;
}

void ProgressLine::clear() {
    if (shown_) {
        raw_standard_error() << ERASE_TO_END << std::flush;
        shown_ = false;
    }
}

}  // namespace vantel
