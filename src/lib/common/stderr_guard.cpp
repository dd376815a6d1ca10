/*
 * Puts std::cerr behind a buffer that escapes control characters, and keeps a way to the plain
 * buffer. Written text is appended to pending_, and pass_on escapes the complete part and sends it
 * on within the same call. guard_standard_error notes the plain buffer in unguarded_buffer before
 * it swaps, and raw_standard_error builds its stream on that.
 */
#include "lib/common/stderr_guard.h"

#include <iostream>

#include "lib/table/control_escape.h"

namespace vantel {

namespace {

std::streambuf* unguarded_buffer = nullptr;

}  // namespace

ControlEscapingBuffer::~ControlEscapingBuffer() {
    const std::lock_guard lock(mutex_);
    pass_on(true);
    target_->pubsync();
}

// The caller holds mutex_. With "ab\xc3" pending, one byte is held: "ab" goes out and \xc3 waits
// for the next write, unless everything is asked for.
void ControlEscapingBuffer::pass_on(bool everything) {
    const std::size_t held = everything ? 0 : table::unfinished_utf8_tail(pending_);
    const std::string_view ready = std::string_view(pending_).substr(0, pending_.size() - held);
    if (!ready.empty()) {
        const std::string escaped = table::escape_controls(ready, table::LineFeeds::Keep);
        target_->sputn(escaped.data(), static_cast<std::streamsize>(escaped.size()));
    }
    pending_.erase(0, pending_.size() - held);
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    const std::lock_guard lock(mutex_);
    pending_ += traits_type::to_char_type(ch);
    pass_on(false);
    return ch;
}

std::streamsize ControlEscapingBuffer::xsputn(const char* text, std::streamsize count) {
    const std::lock_guard lock(mutex_);
    pending_.append(text, static_cast<std::size_t>(count));
    pass_on(false);
    return count;
}

// Leaves a held-back tail in pending_, since a flush between two halves of a letter must not tear
// it apart.
int ControlEscapingBuffer::sync() {
    const std::lock_guard lock(mutex_);
    return target_->pubsync();
}

void guard_standard_error() {
    // Restores the plain buffer when the guard goes away at exit, so that
    // output written later in the exit still reaches the terminal.
    struct Guard {
        // Has to be built before the swap below, or the buffer would become its own target.
        ControlEscapingBuffer buffer{std::cerr.rdbuf()};
        std::streambuf* plain = std::cerr.rdbuf();
        ~Guard() {
            std::cerr.flush();
            std::cerr.rdbuf(plain);
        }
    };
    if (unguarded_buffer != nullptr) {
        return;
    }
    unguarded_buffer = std::cerr.rdbuf();
    static Guard guard;
    std::cerr.rdbuf(&guard.buffer);
}

std::ostream& raw_standard_error() {
    static std::ostream& raw = [] () -> std::ostream& {
        static std::ostream stream(unguarded_buffer != nullptr ? unguarded_buffer : std::cerr.rdbuf());
        stream.tie(&std::cout);  // as std::cerr: what stdout holds comes first
        return stream;
    }();
    return raw;
}

}  // namespace vantel
