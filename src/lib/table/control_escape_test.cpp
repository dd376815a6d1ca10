/*
 * Runs the escaper, the two checks that let callers skip it and the search for a cut sequence at
 * the end over tables of texts and over exhaustive loops of byte values and positions. The escaper
 * and needs_control_escape walk the text separately, so the tests hold one against the other. The
 * loops move a byte or a sequence through texts of up to about thirty bytes, because the checks
 * take different paths by length and by place within an eight-byte word.
 */
#include "lib/table/control_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantel::table {
namespace {

// The name only labels a failure. Where an expected text equals `text`, the case also states that
// no escape is needed.
struct EscapeCase {
    std::string name;
    std::string text;
    std::string one_line;    // LineFeeds::Escape
    std::string multi_line;  // LineFeeds::Keep
};

// Expected escapes are written with a doubled backslash, so "\\x1b" is four visible characters.
// The NUL case passes its length, since a plain literal would end at the NUL. A literal is split
// after "\x9b" where digits follow, or the hexadecimal escape would take them in. Malformed
// sequences are escaped byte by byte: in "\xe6\x97z" the decoder steps over e6 alone, then over 97
// alone, and the z passes.
const std::vector<EscapeCase> ESCAPE_CASES = {
    {"plain ASCII", "host-a.example:19001", "host-a.example:19001", "host-a.example:19001"},
    {"empty", "", "", ""},
    {"NUL", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
    {"escape and bell", "evil\x1b]0;PWNED\x07", "evil\\x1b]0;PWNED\\x07", "evil\\x1b]0;PWNED\\x07"},
    {"clear screen and colour", "\x1b[2J\x1b[31mhost", "\\x1b[2J\\x1b[31mhost", "\\x1b[2J\\x1b[31mhost"},
    {"line feed", "a\nb", "a\\x0ab", "a\nb"},
    {"carriage return", "a\rb", "a\\x0db", "a\\x0db"},
    {"tab and backspace", "a\tb\x08", "a\\x09b\\x08", "a\\x09b\\x08"},
    {"unit separator", "\x1f", "\\x1f", "\\x1f"},
    {"space and tilde", " ~", " ~", " ~"},
    {"DEL", "a\x7f", "a\\x7f", "a\\x7f"},
    {"backslash stays", "C:\\x", "C:\\x", "C:\\x"},
    {"two-byte letter", "h\xc3\xa9llo", "h\xc3\xa9llo", "h\xc3\xa9llo"},
    {"Cyrillic", "\xd1\x83\xd0\xb7\xd0\xb5\xd0\xbb", "\xd1\x83\xd0\xb7\xd0\xb5\xd0\xbb",
     "\xd1\x83\xd0\xb7\xd0\xb5\xd0\xbb"},
    {"three-byte letter", "\xe6\x97\xa5", "\xe6\x97\xa5", "\xe6\x97\xa5"},
    {"four-byte symbol", "\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe"},
    {"replacement character itself", "\xef\xbf\xbd", "\xef\xbf\xbd", "\xef\xbf\xbd"},
    {"U+00A0 after the C1 range", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
    {"C1 control sequence introducer", "a\xc2\x9b" "31m", "a\\xc2\\x9b31m", "a\\xc2\\x9b31m"},
    {"first C1 control", "\xc2\x80", "\\xc2\\x80", "\\xc2\\x80"},
    {"last C1 control", "\xc2\x9f", "\\xc2\\x9f", "\\xc2\\x9f"},
    {"lone C1 byte", "a\x9b" "31m", "a\\x9b31m", "a\\x9b31m"},
    {"lone continuation byte", "\x80", "\\x80", "\\x80"},
    {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
    {"cut sequence at the end", "ab\xc3", "ab\\xc3", "ab\\xc3"},
    {"cut sequence before ASCII", "\xe6\x97z", "\\xe6\\x97z", "\\xe6\\x97z"},
    {"byte FF", "\xff", "\\xff", "\\xff"},
};

TEST(ControlEscape, EscapesControlsAndBrokenBytesOnly) {
    for (const EscapeCase& c : ESCAPE_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escape_controls(c.text), c.one_line);
        EXPECT_EQ(escape_controls(c.text, LineFeeds::Keep), c.multi_line);
        // The check must be true exactly when escaping changes the text; a caller that skips the
        // escaper on false would otherwise let a control through.
        EXPECT_EQ(needs_control_escape(c.text), c.one_line != c.text);
        EXPECT_EQ(needs_control_escape(c.text, LineFeeds::Keep), c.multi_line != c.text);
        // Escaped text is safe as it is: a second pass changes nothing.
        EXPECT_EQ(escape_controls(c.one_line), c.one_line);
    }
}

TEST(ControlEscape, EveryByteAloneIsPrintableAfterEscaping) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const std::string escaped = escape_controls(std::string(1, static_cast<char>(value)));
        const bool printable = value >= 0x20 && value < 0x7F;
        // A byte either passes as one character or becomes a backslash, an x and two digits, four
        // in all. Bytes from 0x80 on belong to the second group, since none of them is well-formed
        // UTF-8 alone.
        EXPECT_EQ(escaped.size(), printable ? 1u : 4u);
        for (const char c : escaped) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << escaped;
        }
    }
}

// Any byte at any place of a longer text, where the check reads eight
// bytes at a time: only printable ASCII needs nothing.
TEST(ControlEscape, EveryByteAtEveryPlaceOfALongerText) {
    for (int value = 0; value < 256; ++value) {
        const bool printable = value >= 0x20 && value < 0x7F;
        // Twenty bytes are two whole words and a rest of four. is_printable_ascii loads words at
        // 0, 8 and 12, the last overlapping the one before; needs_control_escape goes on byte by
        // byte from the first word that is not plain, or from 16.
        for (std::size_t place = 0; place < 20; ++place) {
            std::string text(20, 'a');
            text[place] = static_cast<char>(value);
            EXPECT_EQ(needs_control_escape(text), !printable) << value << " at " << place;
            // The line feed is the one value on which the two modes differ. A lead byte such as
            // 0xC3 is followed here by a letter or by the end, so it is malformed in both.
            EXPECT_EQ(needs_control_escape(text, LineFeeds::Keep), !printable && value != '\n')
                << value << " at " << place;
        }
    }
    // Letters beyond the first eight bytes pass; a C1 control there does not.
    EXPECT_FALSE(needs_control_escape("host-name-\xc3\xa9t\xc3\xa9-12345678"));
    // The first word, "host-nam", is skipped whole; the second holds c2 9b, so the byte loop takes
    // over at 8 and decodes U+009B at 10.
    EXPECT_TRUE(needs_control_escape("host-name-\xc2\x9b-12345678"));
}

// The word-at-a-time check reads one to three bytes, two overlapping
// four-byte words, or eight-byte words and an overlapping last one: every
// byte value at every place of every length up to three words.
TEST(ControlEscape, PrintableAsciiAtEveryPlaceOfEveryLength) {
    EXPECT_TRUE(is_printable_ascii(""));
    for (std::size_t size = 1; size <= 24; ++size) {
        // At size 5 the two four-byte loads cover bytes 0 to 3 and 1 to 4. At size 8 the loop body
        // does not run and the final load does all the work. At size 2 the middle and last byte
        // are the same one.
        for (std::size_t place = 0; place < size; ++place) {
            for (int value = 0; value < 256; ++value) {
                std::string text(size, 'a');
                text[place] = static_cast<char>(value);
                const bool printable = value >= 0x20 && value < 0x7F;
                EXPECT_EQ(is_printable_ascii(text), printable) << value << " at " << place << " of " << size;
                EXPECT_EQ(needs_control_escape(text), !printable) << value << " at " << place << " of " << size;
            }
        }
    }
    // The check reads no byte beyond the text: a control just past its end
    // is not seen.
    const std::string padded = std::string(20, 'a') + '\x01';
    // Taking the last `size` letters makes every view end directly before the control byte, so a
    // load that ran over by one byte would see it.
    for (std::size_t size = 0; size <= 20; ++size) {
        EXPECT_TRUE(is_printable_ascii(std::string_view(padded).substr(20 - size, size))) << size;
    }
}

// A multi-byte sequence wherever it falls against the eight-byte words:
// whole letters pass, C1 controls and cut or malformed sequences do not.
TEST(ControlEscape, SequencesAcrossWordBoundaries) {
    struct Sequence {
        std::string name;
        std::string bytes;
        bool needs_escape;
    };
    const std::vector<Sequence> sequences = {
        {"two-byte letter", "\xc3\xa9", false},     {"three-byte letter", "\xe6\x97\xa5", false},
        {"four-byte symbol", "\xf0\x9f\x92\xbe", false}, {"C1 control", "\xc2\x9b", true},
        {"cut three-byte", "\xe6\x97", true},         {"surrogate", "\xed\xa0\x80", true},
        {"lone continuation", "\x80", true},
    };
    for (const Sequence& sequence : sequences) {
        // The boundaries lie at 8 and 16: after six letters the four-byte symbol fills bytes 6 to
        // 9, half in each word.
        for (std::size_t before = 0; before <= 17; ++before) {
            // With 0 the sequence ends the text; otherwise a letter b stands where a cut sequence
            // is due a continuation byte. Both must count as malformed.
            for (const std::size_t after : {0u, 1u, 5u, 9u}) {
                const std::string text = std::string(before, 'a') + sequence.bytes + std::string(after, 'b');
                EXPECT_EQ(needs_control_escape(text), sequence.needs_escape)
                    << sequence.name << " after " << before << ", before " << after;
                // Whole letters need no escape yet are not printable ASCII, so a false result here
                // does not by itself mean that the text must be escaped.
                EXPECT_FALSE(is_printable_ascii(text)) << sequence.name << " after " << before;
            }
        }
    }
}

// `tail` counts bytes from the end of the text: those to hold back until the next piece arrives.
struct TailCase {
    std::string text;
    std::size_t tail;
};

TEST(ControlEscape, FindsTheUnfinishedSequenceAtTheEnd) {
    // For e6 97 the search passes the continuation byte, finds a lead of a three-byte sequence two
    // bytes from the end and returns 2; with a5 added the sequence is complete and gives 0. Bytes
    // c0 and ff cannot start a sequence, and three continuation bytes exhaust the search, so more
    // input would not repair them.
    const std::vector<TailCase> cases = {
        {"", 0},           {"abc", 0},           {"a\xc3", 1},          {"a\xc3\xa9", 0},
        {"\xe6", 1},       {"\xe6\x97", 2},      {"\xe6\x97\xa5", 0},   {"\xf0\x9f\x92", 3},
        {"\xf0\x9f\x92\xbe", 0}, {"\x80", 0},    {"a\x80\x80\x80", 0},  {"\xff", 0},
        {"\xc0", 0},
    };
    for (const TailCase& c : cases) {
        // The text is escaped for the trace because many cases are not valid UTF-8.
        SCOPED_TRACE(escape_controls(c.text));
        EXPECT_EQ(unfinished_utf8_tail(c.text), c.tail);
    }
}

}  // namespace
}  // namespace vantel::table
