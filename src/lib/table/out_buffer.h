#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace vantel::table {

// Copies the text to `out`, which has room for it, and returns its end:
// for writers that fill their buffer through a pointer.
inline char* put_bytes(char* out, std::string_view text) {
    if (!text.empty()) {  // an empty view may hold no pointer, which memcpy must not be given
        std::memcpy(out, text.data(), text.size());
    }
    return out + text.size();
}

// Collects output text and hands it to the stream in large pieces, so that
// big tables do not pay a stream call per cell.
class OutBuffer {
public:
    explicit OutBuffer(std::ostream& out) : out_(out) { text_.reserve(kChunk + 4096); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;
    ~OutBuffer() { flush(); }

    std::string& text() { return text_; }

    // Call between lines: writes out once enough has gathered.
    void maybe_flush() {
        if (text_.size() >= kChunk) {
            flush();
        }
    }
    void flush() {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    std::ostream& out_;
    std::string text_;
};

}  // namespace vantel::table
