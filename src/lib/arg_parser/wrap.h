#pragma once

// Word-wrapping printer that fits every line to the terminal width.
// Widths count characters (code points), not bytes.

#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

namespace vantel {

// COLUMNS when it is a positive whole number, else the column count of the
// terminal on standard output, else 80.
std::size_t terminal_width();

// Number of characters in a UTF-8 text.
std::size_t text_width(const std::string& text);

// Cuts one line (without line breaks, tabs already expanded) into chunks:
// runs of whitespace, words, word parts cut after inner hyphens, and runs of
// hyphens that stand between words.
std::vector<std::string> split_chunks(const std::string& line);

// Fills one line of text into output lines of at most width characters, the
// first starting with initial_indent and the others with subsequent_indent.
std::vector<std::string> fill_line(const std::string& line, const std::string& initial_indent,
                                   const std::string& subsequent_indent, std::size_t width);

// Wraps every line of the text to the width; fails (message on standard
// error, status 1) when an indent leaves no room.
void print_with_word_wrapping(const std::string& text, const std::string& initial_indent = {},
                              const std::string& subsequent_indent = {}, std::ostream& out = std::cout);

}  // namespace vantel
