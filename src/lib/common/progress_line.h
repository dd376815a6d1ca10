#pragma once

// One self-erasing progress line on standard error for long work, such as
// "storage-efficiency: 1,234/8,000 VDisks, 3 failed". It appears only when
// standard error is a terminal and --quiet is not given, so redirected
// output never changes.

#include <chrono>
#include <cstddef>
#include <string>

namespace vantel {

// "1,234": thousands separated by commas.
std::string count_with_commas(std::size_t number);

// "<label>: <done>/<total> <items>, <failed> failed".
std::string progress_text(const std::string& label, std::size_t done, std::size_t total, const std::string& items,
                          std::size_t failed);

class ProgressLine {
public:
    // label names the work ("storage-efficiency"), items what is counted.
    ProgressLine(std::string label, std::size_t total, std::string items);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

    // Redraws the line, at most ten times a second and always for the last item.
    void update(std::size_t done, std::size_t failed);
    // Draws a line of free text, for work without a known total.
    void show(const std::string& text);
    // Erases the line; later updates draw it again.
    void clear();

private:
    std::string label_;
    std::size_t total_;
    std::string items_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace vantel
