/*
 * Wraps text to the width of the terminal. The printer splits the text at line breaks and passes
 * each line to fill_line(), which decodes it to code points, expands tabs, cuts it into chunks and
 * packs as many as fit into each output line. Working on code points makes every size a count of
 * characters; the text is encoded again only when a line is finished. Whitespace is a chunk like
 * the others and is kept, even at the end or start of an output line.
 */
#include "lib/arg_parser/wrap.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "lib/arg_parser/conversion.h"
#include "lib/arg_parser/process_exit.h"

namespace vantel {

namespace {

// Text as code points, so that widths and cuts count characters.
std::u32string decode(const std::string& text) {
    // The lead byte gives the length and the top bits, and each further byte adds six bits. The
    // bytes C3 A9 give 0x03 shifted left by six, plus 0x29, which is 0xE9.
    std::u32string result;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t code = lead;
        if (lead >= 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            code = lead & 0x1F;
        }
        // Keeps the inner loop inside the text: a sequence cut short at the end yields its lead
        // byte alone as one code point.
        if (i + length > text.size()) {
            length = 1;
            code = lead;
        } else {
            for (std::size_t k = 1; k < length; ++k) {
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        result.push_back(code);
        i += length;
    }
    return result;
}

// The reverse of decode(): 0xE9 is below 0x800 and becomes C3 A9.
std::string encode(const std::u32string& text) {
    std::string result;
    for (char32_t c : text) {
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else if (c < 0x800) {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            result += static_cast<char>(0xE0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (c >> 18));
            result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

// Only ASCII whitespace counts, so a no-break space stays inside its word and offers no place to
// wrap.
bool is_space(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r';
}

bool is_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Letters: ASCII letters and the letters of the Latin, Greek and Cyrillic
// blocks (the multiplication and division signs excluded).
bool is_letter(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) {
        return true;
    }
    if (c >= 0xC0 && c <= 0x24F) {
        return c != 0xD7 && c != 0xF7;
    }
    return c >= 0x370 && c <= 0x52F;
}

bool is_word_char(char32_t c) {
    return is_letter(c) || is_digit(c);
}

// Characters after which a run of hyphens stands on its own.
bool is_word_punct(char32_t c) {
    return is_word_char(c) || c == U'!' || c == U'"' || c == U'\'' || c == U'&' || c == U'.' || c == U',' ||
           c == U'?';
}

// Length of a run of two or more hyphens at pos that precedes a letter or digit, else 0.
std::size_t dash_run(const std::u32string& s, std::size_t pos) {
    // In "foo--bar" the run at index 3 has length 2. A single hyphen, or a run followed by a space
    // or the end, gives 0 and stays with its word.
    std::size_t end = pos;
    while (end < s.size() && s[end] == U'-') {
        ++end;
    }
    if (end - pos >= 2 && end < s.size() && is_word_char(s[end])) {
        return end - pos;
    }
    return 0;
}

// A hyphen at pos may end a chunk: two letters (or letter, hyphen, letter)
// before it, a letter, an optional hyphen and a letter after it.
bool is_break_hyphen(const std::u32string& s, std::size_t pos) {
    if (s[pos] != U'-') {
        return false;
    }
    // The position tests keep the unsigned indexes from going below zero. "well-known" may break
    // after its hyphen, while "e-mail" may not, having only one letter before it. In "a-b-cd" the
    // second hyphen qualifies through the letter, hyphen, letter form.
    const bool before = (pos >= 2 && is_letter(s[pos - 2]) && is_letter(s[pos - 1])) ||
                        (pos >= 3 && is_letter(s[pos - 3]) && s[pos - 2] == U'-' && is_letter(s[pos - 1]));
    if (!before) {
        return false;
    }
    std::size_t next = pos + 1;
    if (next >= s.size() || !is_letter(s[next])) {
        return false;
    }
    ++next;
    if (next < s.size() && s[next] == U'-' && next + 1 < s.size() && is_letter(s[next + 1])) {
        return true;
    }
    return next < s.size() && is_letter(s[next]);
}

// Cuts the text without dropping anything, so the chunks joined together give the input again.
// "foo--bar" becomes "foo", "--" and "bar"; "well-known" becomes "well-" and "known".
std::vector<std::u32string> chunks_of(const std::u32string& s) {
    std::vector<std::u32string> chunks;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t end = i;
        if (is_space(s[i])) {
            while (end < s.size() && is_space(s[end])) {
                ++end;
            }
        } else if (i > 0 && is_word_punct(s[i - 1]) && dash_run(s, i)) {
            end = i + dash_run(s, i);
        } else {
            // The shortest word part that ends at a break hyphen (kept in
            // the chunk), before whitespace or the end, or before a run of
            // hyphens that stands on its own.
            end = i + 1;
            // The end starts one past i, so each chunk holds at least one character and the outer
            // loop moves forward.
            while (true) {
                if (end < s.size() && is_break_hyphen(s, end)) {
                    ++end;
                    break;
                }
                if (end >= s.size() || is_space(s[end])) {
                    break;
                }
                if (is_word_punct(s[end - 1]) && dash_run(s, end)) {
                    break;
                }
                ++end;
            }
        }
        chunks.push_back(s.substr(i, end - i));
        i = end;
    }
    return chunks;
}

std::u32string expand_tabs(const std::u32string& line) {
    std::u32string result;
    for (char32_t c : line) {
        if (c == U'\t') {
            // Fills up to the next multiple of eight: after three characters a tab adds five
            // spaces, after eight it adds eight. Columns count from the start of the line, without
            // the indent.
            result.append(8 - result.size() % 8, U' ');
        } else {
            result.push_back(c);
        }
    }
    return result;
}

[[noreturn]] void fail_width(const char* which, std::size_t indent, std::size_t width) {
    // Flushed first so that output already written appears before the error message.
    std::cout.flush();
    std::cerr << which << " (" << indent << ") more than width (" << width << ") in terminal\n";
    std::cerr.flush();
    exit_process(1);
}

}  // namespace

std::size_t terminal_width() {
    // Read on every call, ahead of the cached terminal width, so a change of COLUMNS takes effect
    // at once. Zero, negative or non-numeric settings fall through to the terminal.
    if (const char* columns = std::getenv("COLUMNS")) {
        if (auto value = parse_whole_number(columns); value && *value > 0) {
            return static_cast<std::size_t>(*value);
        }
    }
    // Asked of the terminal once: a help page wraps dozens of paragraphs,
    // and a run is short next to a change of window size.
    static const std::size_t terminal_columns = [] {
        winsize size{};
        // The call fails when standard output is not a terminal, for example a pipe; that case and
        // a reported width of zero both give 80.
        return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? std::size_t{size.ws_col}
                                                                                  : std::size_t{80};
    }();
    return terminal_columns;
}

// Counts code points, so a combining mark adds one and a wide character also counts as one.
std::size_t text_width(const std::string& text) {
    return decode(text).size();
}

std::vector<std::string> split_chunks(const std::string& line) {
    std::vector<std::string> result;
    for (const std::u32string& chunk : chunks_of(decode(line))) {
        result.push_back(encode(chunk));
    }
    return result;
}

// With width 10 and indents of two, the room is 8: "hello big world" gives "hello ", "big " and
// "world", each after its indent, because adding the next word would make nine characters.
std::vector<std::string> fill_line(const std::string& line, const std::string& initial_indent,
                                   const std::string& subsequent_indent, std::size_t width) {
    std::vector<std::u32string> chunks = chunks_of(expand_tabs(decode(line)));
    const std::u32string first = decode(initial_indent);
    const std::u32string further = decode(subsequent_indent);
    std::vector<std::string> lines;
    std::size_t next = 0;
    while (next < chunks.size()) {
        const std::u32string& indent = lines.empty() ? first : further;
        // The comparison avoids an unsigned wrap when the indent is as wide as the line or wider.
        const std::size_t room = width > indent.size() ? width - indent.size() : 0;
        std::u32string current;
        while (next < chunks.size() && current.size() + chunks[next].size() <= room) {
            current += chunks[next++];
        }
        // A chunk that merely misses the rest of this line waits for the next one; only a chunk
        // too long for any line is cut.
        if (next < chunks.size() && chunks[next].size() > room) {
            // A chunk longer than a whole line: fill the rest of this line
            // with its head, cut after a hyphen when one stands after other
            // characters.
            std::u32string& chunk = chunks[next];
            // At least one character is taken when there is no room at all, or the loop would
            // never end. Zero is possible when the line is exactly full; the chunk then starts on
            // the next line.
            const std::size_t space_left = room < 1 ? 1 : room - current.size();
            std::size_t end = space_left;
            if (chunk.size() > space_left) {
                // Looks for the last hyphen within the part that fits. With no space left, the
                // subtraction would wrap and search the whole chunk, hence the guard.
                const std::size_t hyphen = space_left == 0 ? std::u32string::npos : chunk.rfind(U'-', space_left - 1);
                // A hyphen counts only after some other character, so leading dashes are not split
                // off. "--level-2222" with 10 places is cut to "--level-"; with 6 places only the
                // leading dashes are in reach, and the cut falls after "--leve".
                if (hyphen != std::u32string::npos && hyphen > 0 &&
                    chunk.find_first_not_of(U'-') < hyphen) {
                    end = hyphen + 1;
                }
            }
            current += chunk.substr(0, end);
            // The remainder stays at chunks[next] and is handled as a chunk of its own on the next
            // pass.
            chunk.erase(0, end);
        }
        if (!current.empty()) {
            lines.push_back(encode(indent + current));
        }
    }
    return lines;
}

void print_with_word_wrapping(const std::string& text, const std::string& initial_indent,
                              const std::string& subsequent_indent, std::ostream& out) {
    const std::size_t width = terminal_width();
    // Both indents are checked before anything is printed, which leaves fill_line() at least one
    // column of room.
    if (width <= text_width(initial_indent)) {
        fail_width("initial_indent", text_width(initial_indent), width);
    }
    if (width <= text_width(subsequent_indent)) {
        fail_width("subsequent_indent", text_width(subsequent_indent), width);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line break adds no empty line: "a\n" gives one line, "a\n\n" gives two, and an empty
    // text prints nothing.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string indent = initial_indent;
    for (const std::string& line : lines) {
        // fill_line() returns nothing for an empty line, so the blank line is written here, with
        // its indent.
        if (line.empty()) {
            out << indent << "\n";
        } else {
            for (const std::string& piece : fill_line(line, indent, subsequent_indent, width)) {
                out << piece << "\n";
            }
        }
        // The initial indent serves only the first output line of the whole text; later source
        // lines start with the subsequent one.
        indent = subsequent_indent;
    }
}

}  // namespace vantel
