#pragma once

// Text from the cluster or from files on its way to a terminal: control
// characters become visible escapes, so that a host name or a serial can
// neither move the cursor, retitle the window nor recolour the session.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel::table {

// Whether a line feed is a control to escape (one-line texts such as table
// cells) or the line structure of a multi-line text (traces, messages).
enum class LineFeeds { Escape, Keep };

// Escaped, each as "\x" and two lower-case hexadecimal digits: the C0
// controls (line feed only with LineFeeds::Escape), DEL, both bytes of a C1
// control (U+0080 to U+009F in UTF-8), and every byte that does not belong
// to a well-formed UTF-8 sequence. Everything else, non-ASCII letters
// included, passes unchanged. Escaped text has nothing left to escape.
void append_control_escaped(std::string& out, std::string_view text, LineFeeds line_feeds = LineFeeds::Escape);
std::string escape_controls(std::string_view text, LineFeeds line_feeds = LineFeeds::Escape);

// Whether every byte is printable ASCII (0x20 to 0x7E): such text needs no
// escape and shows one character per byte. Reads the text a word at a
// time, in overlapping words, never past either end.
bool is_printable_ascii(std::string_view text);

// Whether escaping would change the text; cheap for plain ASCII.
bool needs_control_escape(std::string_view text, LineFeeds line_feeds = LineFeeds::Escape);

// Length of the start of a UTF-8 sequence at the end of the text that more
// bytes could still complete (0 to 3), for escaping text that arrives in
// pieces.
std::size_t unfinished_utf8_tail(std::string_view text);

}  // namespace vantel::table
