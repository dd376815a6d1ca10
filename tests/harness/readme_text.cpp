/*
 * Turns the commands shown in README.md into word lists that a test can run. readme_commands takes
 * the text from readme_text, remembers the latest heading as it goes down the lines, and passes
 * each matching code line to shell_words. A line that shell_words refuses throws out of
 * readme_commands as well, so one unsupported command fails the whole read.
 */
#include "tests/harness/readme_text.h"

#include <sstream>
#include <stdexcept>

#include "tests/harness/text_files.h"

namespace vantel::testing {

std::vector<std::string> shell_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // Tracked apart from the text of the word, so that an empty quoted string still counts: a '' b
    // gives three words, the middle one empty.
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '#' && !in_word) {
            // Only a "#" at the start of a word gets here; in a#b it is an ordinary character.
            break;
        } else if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) throw std::invalid_argument("unterminated quote in: " + line);
            // With the quotes at i = 0 and end = 3, as in 'ab', this takes the 2 characters from
            // index 1. The word goes on after the quote, so x'a b'y is the single word "xa by".
            word += line.substr(i + 1, end - i - 1);
            in_word = true;
            i = end;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // Within double quotes a backslash is dropped only before one of these four
                // characters; before another one, as in "a\n", both characters stay.
                if (line[i] == '\\' && i + 1 < line.size() && std::string("\"\\$`").find(line[i + 1]) != std::string::npos) ++i;
                word += line[i];
            }
            if (i >= line.size()) throw std::invalid_argument("unterminated quote in: " + line);
            in_word = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            in_word = true;
        } else if (std::string("|&;<>()$`*?").find(c) != std::string::npos) {
            throw std::invalid_argument(std::string("shell syntax '") + c + "' in: " + line);
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

std::string readme_text() {
    return read_file(std::string(VANTEL_SOURCE_DIR) + "/README.md");
}

std::vector<ReadmeCommand> readme_commands(const std::string& program) {
    std::vector<ReadmeCommand> commands;
    std::istringstream in(readme_text());
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) {
            // "## " and "### " start a new section; a "# " title or a "#### " heading leaves the
            // current one in place.
            section = line.substr(line.find(' ') + 1);
        } else if (line.rfind("    " + program + " ", 0) == 0) {
            // The blank after the program name in the test keeps longer names out: with the
            // default, a line that starts with vantel-sim is not taken.
            const std::string command = line.substr(4);
            commands.push_back({section, command, shell_words(command)});
        }
    }
    return commands;
}

}  // namespace vantel::testing
