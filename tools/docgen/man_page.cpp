/*
 * Builds the two manual pages as roff text: one from the command tree, the other by parsing the
 * simulator's plain help text. Both start with the title line and then append sections in order to
 * one string stream. Text that comes from outside goes through roff_escape, mostly by way of
 * text_line, before requests and font changes are put around it; escaping afterwards would turn
 * those into visible text. Since a request counts only at the start of a line, the helpers that
 * write to the stream end their output with a newline.
 */
#include "tools/docgen/man_page.h"

#include <cstdio>
#include <regex>
#include <sstream>

namespace vantel::docgen {

namespace {

// The newlines are dropped and empty lines in the middle are kept: "a\n\nb\n" gives "a", "" and
// "b". A final newline adds no extra line, and an empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A text line that starts with "." or "'" would be read as a request.
std::string text_line(const std::string& text) {
    // The guard is added after escaping, otherwise its own backslash would be escaped. \& prints
    // nothing but moves the dot off the start of the line: ".pelk" becomes "\&.pelk".
    const std::string escaped = roff_escape(text);
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) {
        return "\\&" + escaped;
    }
    return escaped;
}

// Help texts of several lines keep their line breaks and indentation (a
// line that starts with a blank breaks the line by itself).
void help_paragraph(std::ostringstream& out, const std::string& help) {
    bool first = true;
    for (const std::string& line : split_lines(help)) {
        // roff fills adjacent lines into one paragraph, so a break is written before a line that
        // does not start with a blank. For "a", "  b", "c" there is one .br, before c. The first
        // line needs none, as it opens the paragraph.
        if (!first && !line.starts_with(' ')) {
            out << ".br\n";
        }
        out << text_line(line) << "\n";
        first = false;
    }
}

void option_item(std::ostringstream& out, const OptionModel& option) {
    // A long list of choices may break after a comma (\: marks the place),
    // never inside a value.
    std::string entry = text_line(option.entry);
    // The marks go in after escaping, so their backslash survives: "a,b" becomes "a,\:b". The
    // search goes on behind the comma just handled, and the inserted mark holds no comma, so the
    // loop ends.
    for (std::size_t comma = entry.find(','); comma != std::string::npos; comma = entry.find(',', comma + 1)) {
        entry.insert(comma + 1, "\\:");
    }
    out << ".TP\n.B " << entry << "\n";
    if (option.help.empty()) {
        // .TP needs a body line after its tag; \& is one that prints nothing.
        out << "\\&\n";
    } else {
        help_paragraph(out, option.help);
    }
}

// Right after a section heading a paragraph starts anyway: no .PP there.
void options_by_group(std::ostringstream& out, const CommandModel& command, bool skip_help_option,
                      bool after_heading) {
    // A heading is written when the group differs from that of the option before, so options of
    // one group must stand next to each other or their heading is repeated. Options without a
    // group at the start of the list get no heading, because group starts empty.
    std::string group;
    for (const OptionModel& option : command.options) {
        // Only the last name is compared, so the long form has to come last in names, and names
        // must not be empty.
        if (skip_help_option && option.names.back() == "--help") {
            continue;
        }
        if (option.group != group) {
            group = option.group;
            out << (after_heading ? "" : ".PP\n") << text_line(group + ":") << "\n";
        }
        after_heading = false;
        option_item(out, option);
    }
}

// Words joined by blanks, in one filled paragraph indented under a label:
// names an operator copies after --columns.
void word_list(std::ostringstream& out, const std::string& label, const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    // .RS and .RE enclose the indented part and have to stay paired, or the text that follows
    // would stay indented.
    out << ".PP\n" << text_line(label) << "\n.RS\n" << text_line(text) << "\n.RE\n";
}

// Markdown's `code` becomes bold.
std::string inline_markup(const std::string& text) {
    std::string out;
    bool code = false;
    std::size_t begin = 0;
    while (true) {
        const std::size_t tick = text.find('`', begin);
        // The text is escaped piece by piece between the ticks, so the font changes stay out of
        // the escaping. "run `vantel -h` now" becomes "run \fBvantel \-h\fR now".
        out += roff_escape(text.substr(begin, tick == std::string::npos ? std::string::npos : tick - begin));
        if (tick == std::string::npos) {
            break;
        }
        out += code ? "\\fR" : "\\fB";
        code = !code;
        begin = tick + 1;
    }
    // An unmatched tick leaves code set; going back to the roman font here keeps the bold from
    // running into the next line.
    return out + (code ? "\\fR" : "");
}

// The flag is a copy and holds for the first block alone; later blocks are set apart with .PP.
void example_blocks(std::ostringstream& out, const std::vector<ExampleBlock>& blocks, bool after_heading) {
    for (const ExampleBlock& block : blocks) {
        if (!after_heading) {
            out << ".PP\n";
        }
        after_heading = false;
        // .nf turns filling off so that the code keeps its line breaks, and .fi below has to turn
        // it on again for the text after it.
        if (block.is_code) {
            // Not .EX/.EE: groff's .EE turns hyphenation back on.
            out << ".RS 4\n.nf\n";
        }
        for (const std::string& line : block.lines) {
            const std::string text = block.is_code ? roff_escape(line) : inline_markup(line);
            // An empty line is allowed here: text[0] of an empty std::string is the null
            // character, so no guard is added.
            out << (text[0] == '.' || text[0] == '\'' ? "\\&" : "") << text << "\n";
        }
        if (block.is_code) {
            out << ".fi\n.RE\n";
        }
    }
}

// The title line, and filling without hyphenation or justification: option
// names and values are copied from the page exactly as they stand.
std::string title(const std::string& name, const PageHeader& header) {
    return ".TH " + roff_escape(name) + " 1 \"" + header.date + "\" \"vantel " + roff_escape(header.version) +
           "\" \"User Commands\"\n.nh\n.ad l\n";
}

// Writes one command as a subsection: description, usage, options by group, positional arguments,
// then columns. The flags passed for the options leave out --help and ask for a .PP before the
// first group, since the usage line stands between the heading and the options.
void command_section(std::ostringstream& out, const CommandModel& command) {
    out << ".SS \"" << roff_escape(command.path_text()) << "\"\n";
    if (!command.description.empty()) {
        help_paragraph(out, command.description);
    }
    out << ".PP\n.B " << text_line(command.usage) << "\n";
    // Every command takes -h/--help; saying so once above is enough.
    options_by_group(out, command, true, false);
    for (const PositionalModel& positional : command.positionals) {
        out << ".TP\n.I " << text_line(positional.name) << "\n";
        help_paragraph(out, positional.help);
        if (!positional.choices.empty()) {
            std::string choices;
            for (const std::string& choice : positional.choices) {
                choices += (choices.empty() ? "" : ", ") + choice;
            }
            // The .br keeps the choices from being filled into the last line of the help.
            out << ".br\n" << text_line("One of: " + choices) << "\n";
        }
    }
    // A command without columns gets neither of the two lists.
    if (!command.columns.empty()) {
        word_list(out, "Columns, in table order (--columns, --sort-by):", command.columns);
        word_list(out, "Shown by default (without --columns or --all-columns):", command.default_columns);
    }
}

// This is finished roff with its hyphens already written as \-, so it must not pass through
// roff_escape, which would print the backslashes. It opens with a request, so the text before it
// has to end with a newline.
const char* const TOKEN_SECTION = R"(.SH ACCESS TOKEN
The token sent to the cluster is taken from the first of these sources that yields one:
.IP 1. 4
.B \-\-token\-file
.IR PATH :
the first line of the file, without its trailing carriage return and line feed.
An empty first line gives an empty token, and no other source is read.
.IP 2. 4
The environment variable
.BR PELK_TOKEN ,
when it is set (even to an empty value), without leading and trailing white space.
.IP 3. 4
The file
.IR ~/.pelk/token :
its first line; a missing or unreadable file means no token.
.PP
A token of two words separated by one blank is read as the authorization scheme and the token
(for example
.IR "Bearer abc" );
any other token is sent with the scheme
.IR OAuth .
The token is never printed: traces of
.B \-\-verbose
show it empty.
)";

}  // namespace

// Makes a text print as it stands. A backslash becomes \e, which prints the escape character, and
// "-" becomes \-, because roff may set a bare "-" as a typographic hyphen that no longer works
// when copied into a shell. A leading dot or quote is left to the callers, as it matters only at
// the start of a line.
std::string roff_escape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c >= 0x80) {
            // troff reads bytes, not UTF-8: name the character ("‰" is \[u2030]).
            const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two
            // or three further bytes. For "‰", the bytes E2 80 B0, code goes from 0x2 to 0x80 to
            // 0x2030.
            unsigned code = c & (0x3F >> extra);
            // The loop also moves i over the bytes it takes, and it stops at the end of the text
            // if a character is cut off there.
            for (int k = 0; k < extra && i + 1 < text.size(); ++k) {
                code = (code << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
            }
            // The longest result is \[u, six hex digits and ], 10 characters and the final null,
            // so 16 bytes are enough.
            char name[16];
            std::snprintf(name, sizeof name, "\\[u%04X]", code);
            out += name;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string vantel_man_page(const std::vector<CommandModel>& tree, const std::vector<ReasonStatus>& reasons,
                            const PageHeader& header, const std::vector<Example>& examples) {
    // The tree must not be empty, and its first entry must be the root, whose description and
    // options are used as the program's own.
    const CommandModel& root = tree.front();
    std::ostringstream out;
    out << title("VANTEL", header)
        << ".SH NAME\nvantel \\- " << text_line(root.description) << "\n"
        << ".SH SYNOPSIS\n.B vantel\n"
        << "[\\fIglobal options\\fR ...] \\fIcommand\\fR [\\fIsubcommand\\fR ...] [\\fIcommand options\\fR ...]\n"
        << ".br\n.B vantel\n[\\fIcommand\\fR ...] \\fB\\-\\-help\\fR\n"
        << ".br\n.B vantel \\-\\-version\n"
        << ".SH DESCRIPTION\n"
        << text_line(root.description) << ": "
        << "inspects and changes the storage layer of a cluster (PDisks, VDisks, groups, pools, boxes, nodes)\n"
           "over gRPC and HTTP(S). Each run performs one command.\n"
           ".PP\n"
           "Global options come before the first command word; everything after a command word belongs to\n"
           "that command. Changes go to the storage controller as one request; with\n"
           ".B \\-\\-dry\\-run\n"
           "the controller checks the request and rolls it back, and a request it would accept reports\n"
           ".IR success .\n"
           ".PP\n"
           "Tables, help pages and JSON output go to standard output; status lines, warnings and errors\n"
           "go to standard error.\n"
           ".PP\n"
           ".B vantel \\-\\-version\n"
           "as the only argument prints the version of the build,\n"
        << ".IR \"vantel " << roff_escape(header.version) << "\" ,\n"
        << "and exits with status 0; anywhere else on the command line\n"
           ".B \\-\\-version\n"
           "is an unknown option.\n"
           ".SH GLOBAL OPTIONS\n";
    // The root's --help is kept here, which lets command_section leave it out for the commands.
    options_by_group(out, root, false, true);
    out << ".SH COMMANDS\n";
    for (const CommandModel& command : tree) {
        // The root has an empty path and was covered above; entries that are not commands
        // themselves get no section of their own.
        if (!command.path.empty() && command.is_command()) {
            command_section(out, command);
        }
    }
    out << ".SH EXIT STATUS\n"
           ".TP\n.B 0\nSuccess, and after a help page or \\-\\-version.\n"
           ".TP\n.B 1\nAny failure: an argument error, no host answered (Connection Error), the controller\n"
           "refused a query (Query Error), a change that was not accepted, a check that found problems.\n";
    out << ".TP\n.B 100 + reason\n.B pdisk add\\-by\\-serial\nand\n.B pdisk remove\\-by\\-serial\n"
           "exit with 100 plus the controller's fail reason when every status of the refusal carries the same\n"
           "reason (otherwise with 1):\n";
    for (const ReasonStatus& reason : reasons) {
        out << ".TP\n.B " << reason.status << "\n" << text_line(reason.reason) << "\n";
    }
    out << TOKEN_SECTION
        << ".SH ENVIRONMENT\n"
           ".TP\n.B PELK_TOKEN\nThe access token, unless\n.B \\-\\-token\\-file\nis given.\n"
           ".TP\n.B COLUMNS\nThe width to which help pages and messages are wrapped (default: the terminal's, or 80).\n"
           ".SH FILES\n.TP\n.I ~/.pelk/token\nThe access token, when neither\n.B \\-\\-token\\-file\nnor\n"
           ".B PELK_TOKEN\nis given.\n"
           ".SH EXAMPLES\n";
    for (const Example& example : examples) {
        // An example without a title gets no subheading, and its blocks follow directly.
        if (!example.title.empty()) {
            out << ".SS \"" << roff_escape(example.title) << "\"\n";
        }
        example_blocks(out, example.blocks, true);
    }
    out << ".SH NOTES\n"
           "gRPC calls have no deadline: a peer that accepts the connection and never answers keeps the run\n"
           "waiting until it is interrupted.\n"
           ".SH SEE ALSO\n.BR vantel\\-sim (1)\n";
    return out.str();
}

namespace {

// The body of a --help text after its usage and description: section
// headings, option entries with their continuation lines, command entries
// ("  capture   text") and plain paragraphs.
void help_body_roff(const std::vector<std::string>& lines, std::size_t i, std::ostream& out) {
    // Sorts each line by its shape, and the order of the tests matters. A deeply indented line
    // continues an entry only while in_item is set; after an empty line it is plain text. A line
    // at the left margin that ends with a colon becomes a heading, even if it was meant as the end
    // of a paragraph.
    static const std::regex section_re("(\\S.*):");
    // Names and metavariable up to the first run of two spaces; the help
    // text after it, or on the following lines.
    static const std::regex entry_re("  ([-a-z]\\S*(?: \\S+)*)(?:\\s{2,}(\\S.*))?");
    // Six blanks or more cannot be mistaken for an entry, which has exactly two before its name. "
    // --port N   Listen here" splits into "--port N" and "Listen here", because single blanks
    // belong to the name part.
    static const std::regex continuation_re("\\s{6,}(\\S.*)");
    bool in_item = false;
    bool in_paragraph = false;
    std::smatch match;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            in_item = in_paragraph = false;
        } else if (in_item && std::regex_match(line, match, continuation_re)) {
            out << text_line(match[1]) << "\n";
        } else if (std::regex_match(line, match, entry_re)) {
            out << ".TP\n.B " << text_line(match[1]) << "\n";
            if (match[2].matched) {
                out << text_line(match[2]) << "\n";
            }
            in_item = true;
            in_paragraph = false;
        } else if (std::regex_match(line, match, section_re)) {
            out << ".SS \"" << roff_escape(match[1]) << "\"\n";
            in_item = in_paragraph = false;
        } else {
            // .PP is written for the first line of a paragraph only, so that the lines after it
            // are filled into the same one.
            out << (in_paragraph ? "" : ".PP\n") << text_line(line) << "\n";
            in_item = false;
            in_paragraph = true;
        }
    }
}

// Lines of a --help text up to the first empty one, from i on; i ends on it.
void paragraph_roff(const std::vector<std::string>& lines, std::size_t& i, std::ostream& out) {
    // The counter is a reference so that the caller can go on from the empty line, which
    // help_body_roff then passes over without output.
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        out << text_line(lines[i]) << "\n";
    }
}

}  // namespace

// Reads the help text from top to bottom with one index: usage lines, description, then the rest
// as options. The description has to follow the usage lines directly; with an empty line between
// them paragraph_roff would print nothing and the description would end up under OPTIONS.
std::string sim_man_page(const std::string& usage_text, const std::string& capture_usage_text,
                         const PageHeader& header) {
    const std::vector<std::string> lines = split_lines(usage_text);
    // "Usage:" is six characters long, and so is the other alternative, so further usage lines
    // aligned under the first one match too. The groups are the program name, set in bold, and its
    // arguments.
    static const std::regex usage_re("(?:Usage:|      ) (\\S+) (.*)");

    std::ostringstream out;
    out << title("VANTEL-SIM", header)
        << ".SH NAME\nvantel\\-sim \\- simulated storage cluster for rehearsing vantel\n"
        << ".SH SYNOPSIS\n";
    std::size_t i = 0;
    std::smatch match;
    for (; i < lines.size() && std::regex_match(lines[i], match, usage_re); ++i) {
        out << ".B " << text_line(match[1]) << "\n" << text_line(match[2]) << "\n.br\n";
    }
    out << ".B vantel\\-sim \\-\\-version\n"
        << ".SH DESCRIPTION\n";
    paragraph_roff(lines, i, out);
    out << ".PP\nOnce it listens it prints one line\n.I \"ready grpc=PORT mon=PORT\"\n"
           "on standard output; with port 0 the ports are chosen by the system. It serves until\n"
           "interrupted (SIGINT or SIGTERM).\n"
           ".SH OPTIONS\n";
    help_body_roff(lines, i, out);
    out << ".TP\n.B \\-h, \\-\\-help\nPrint the options and exit.\n"
        << ".TP\n.B \\-\\-version\nAs the only argument: print the version of the vantel build,\n"
        << ".IR \"vantel " << roff_escape(header.version) << "\" ,\n"
        << "and exit.\n";

    const std::vector<std::string> capture = split_lines(capture_usage_text);
    std::size_t c = 0;
    out << ".SH CAPTURE\n";
    // Only one usage line is expected here. The size test covers an empty text, and if the line
    // has another form it stays in place and is printed as part of the paragraph.
    if (c < capture.size() && std::regex_match(capture[c], match, usage_re)) {
        out << ".B " << text_line(match[1]) << "\n" << text_line(match[2]) << "\n.PP\n";
        ++c;
    }
    paragraph_roff(capture, c, out);
    help_body_roff(capture, c, out);

    out << ".SH EXIT STATUS\n.TP\n.B 0\nStopped by a signal after serving, a capture written, or after\n.B \\-\\-help\nor\n.BR \\-\\-version .\n"
           ".TP\n.B 1\n.B capture\ncould not read the cluster or write the scenario file; nothing was written.\n"
           ".TP\n.B 2\nA bad argument, or the cluster could not be loaded or served.\n"
           ".SH SEE ALSO\n.BR vantel (1)\n";
    return out.str();
}

}  // namespace vantel::docgen
