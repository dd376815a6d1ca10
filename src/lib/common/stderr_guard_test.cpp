/*
 * Writes through a ControlEscapingBuffer into a string stream and compares what arrives. The cases
 * cover escaping, letters split across writes, a tail left over at the end and writes from several
 * threads. Results are mostly read after the buffer is gone, because its destructor hands on the
 * last held bytes.
 */
#include "lib/common/stderr_guard.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantel {
namespace {

struct PiecesCase {
    std::string name;
    std::vector<std::string> pieces;  // written one after another
    std::string shown;
};

TEST(ControlEscapingBuffer, EscapesWhatPassesAndKeepsLines) {
    const std::vector<PiecesCase> cases = {
        {"one line", {"WARNING: failed to fetch data from host evil\x1b]0;PWNED\x07host\n"},
         "WARNING: failed to fetch data from host evil\\x1b]0;PWNED\\x07host\n"},
        {"lines kept", {"Request has failed: \n", "a: 1\n\n"}, "Request has failed: \na: 1\n\n"},
        {"carriage return", {"a\rb\n"}, "a\\x0db\n"},
        {"letter split across writes", {"h\xc3", "\xa9llo\n"}, "h\xc3\xa9llo\n"},
        {"three-byte letter in three writes", {"\xe6", "\x97", "\xa5!"}, "\xe6\x97\xa5!"},
        {"broken sequence completed by ASCII", {"\xe6", "x"}, "\\xe6x"},
        {"C1 control split across writes", {"\xc2", "\x9b"}, "\\xc2\\x9b"},
    };
    for (const PiecesCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream target;
        {
            ControlEscapingBuffer buffer(target.rdbuf());
            std::ostream out(&buffer);
            for (const std::string& piece : c.pieces) {
                // Flushing after each piece shows that a flush does not force out half a letter:
                // "h\xc3" sends on "h" alone, and the next piece completes the rest.
                out << piece << std::flush;
            }
        }
        EXPECT_EQ(target.str(), c.shown);
    }
}

// While the buffer lives, \xc3 may still begin a letter, so only "ab" is out. The destructor then
// escapes it as a lone byte.
TEST(ControlEscapingBuffer, HandsOnAnUnfinishedSequenceAtTheEnd) {
    std::ostringstream target;
    {
        ControlEscapingBuffer buffer(target.rdbuf());
        std::ostream out(&buffer);
        out << "ab\xc3" << std::flush;
        EXPECT_EQ(target.str(), "ab");
    }
    EXPECT_EQ(target.str(), "ab\\xc3");
}

TEST(ControlEscapingBuffer, LinesFromSeveralThreadsStayWhole) {
    std::ostringstream target;
    {
        ControlEscapingBuffer buffer(target.rdbuf());
        std::ostream out(&buffer);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&buffer] {
                const std::string line = "Failed to process VDisk \x1b[K\n";
                for (int i = 0; i < 200; ++i) {
                    // One call hands over a whole line under the buffer's lock, so lines may
                    // arrive in any order but not mixed. Four threads with 200 lines each give the
                    // 800 counted below.
                    buffer.sputn(line.data(), static_cast<std::streamsize>(line.size()));
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    std::istringstream lines(target.str());
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_EQ(line, "Failed to process VDisk \\x1b[K");
    }
    EXPECT_EQ(count, 800u);
}

}  // namespace
}  // namespace vantel
