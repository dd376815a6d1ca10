#pragma once

// Standard error carries host names, paths and error texts that come from
// the cluster. Once guarded, every byte written to std::cerr passes through
// the control escaping of lib/table/control_escape.h (line feeds kept), so
// no message, trace or fatal error can drive the terminal.

#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace vantel {

// A stream buffer that escapes what it is given and hands it on to another
// buffer. A UTF-8 sequence split across two writes is held back until it is
// complete, so that letters written in pieces still pass unchanged; the
// rest goes on at once. Safe for writes from several threads.
class ControlEscapingBuffer : public std::streambuf {
public:
    explicit ControlEscapingBuffer(std::streambuf* target) : target_(target) {}
    ControlEscapingBuffer(const ControlEscapingBuffer&) = delete;
    ControlEscapingBuffer& operator=(const ControlEscapingBuffer&) = delete;
    // Hands on what is still held back, escaped as it stands.
    ~ControlEscapingBuffer() override;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void pass_on(bool everything);

    std::streambuf* target_;
    std::mutex mutex_;
    std::string pending_;
};

// Puts std::cerr behind a ControlEscapingBuffer for the rest of the process
// (the buffer is taken away again at exit). Call once, at start.
void guard_standard_error();

// Standard error without the escaping, for the tool's own terminal control
// (the progress line's erasing).
std::ostream& raw_standard_error();

}  // namespace vantel
