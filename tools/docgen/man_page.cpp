#include "tools/docgen/man_page.h"

#include <cstdio>
#include <regex>
#include <sstream>

namespace vantel::docgen {

namespace {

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
    const std::string escaped = roff_escape(text);
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) {
        return "\\&" + escaped;
    }
    return escaped;
}

// Help texts of several lines keep their line breaks and indentation.
void help_paragraph(std::ostringstream& out, const std::string& help) {
    bool first = true;
    for (const std::string& line : split_lines(help)) {
        if (!first) {
            out << ".br\n";
        }
        out << text_line(line) << "\n";
        first = false;
    }
}

void option_item(std::ostringstream& out, const OptionModel& option) {
    out << ".TP\n.B " << text_line(option.entry) << "\n";
    if (option.help.empty()) {
        out << "\\&\n";
    } else {
        help_paragraph(out, option.help);
    }
}

void options_by_group(std::ostringstream& out, const CommandModel& command, bool skip_help_option) {
    std::string group;
    for (const OptionModel& option : command.options) {
        if (skip_help_option && option.names.back() == "--help") {
            continue;
        }
        if (option.group != group) {
            group = option.group;
            out << ".PP\n" << text_line(group + ":") << "\n";
        }
        option_item(out, option);
    }
}

void command_section(std::ostringstream& out, const CommandModel& command) {
    out << ".SS \"" << roff_escape(command.path_text()) << "\"\n";
    if (!command.description.empty()) {
        help_paragraph(out, command.description);
    }
    out << ".PP\n.B " << text_line(command.usage) << "\n";
    // Every command takes -h/--help; saying so once above is enough.
    options_by_group(out, command, true);
    for (const PositionalModel& positional : command.positionals) {
        out << ".TP\n.I " << text_line(positional.name) << "\n";
        help_paragraph(out, positional.help);
        if (!positional.choices.empty()) {
            std::string choices;
            for (const std::string& choice : positional.choices) {
                choices += (choices.empty() ? "" : ", ") + choice;
            }
            out << ".br\n" << text_line("One of: " + choices) << "\n";
        }
    }
}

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
            unsigned code = c & (0x3F >> extra);
            for (int k = 0; k < extra && i + 1 < text.size(); ++k) {
                code = (code << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
            }
            char name[16];
            std::snprintf(name, sizeof name, "\\[u%04X]", code);
            out += name;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string vantel_man_page(const std::vector<CommandModel>& tree, const std::vector<ReasonStatus>& reasons) {
    const CommandModel& root = tree.front();
    std::ostringstream out;
    out << ".TH VANTEL 1 \"\" \"vantel\" \"User Commands\"\n"
        << ".SH NAME\nvantel \\- " << text_line(root.description) << "\n"
        << ".SH SYNOPSIS\n.B vantel\n"
        << "[\\fIglobal options\\fR ...] \\fIcommand\\fR [\\fIsubcommand\\fR ...] [\\fIcommand options\\fR ...]\n"
        << ".br\n.B vantel\n[\\fIcommand\\fR ...] \\fB\\-\\-help\\fR\n"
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
        << ".SH GLOBAL OPTIONS\n";
    options_by_group(out, root, false);
    out << ".SH COMMANDS\n";
    for (const CommandModel& command : tree) {
        if (!command.path.empty() && command.is_command()) {
            command_section(out, command);
        }
    }
    out << ".SH EXIT STATUS\n"
           ".TP\n.B 0\nSuccess, and after a help page.\n"
           ".TP\n.B 1\nAny failure: an argument error, no host answered (Connection Error), the controller\n"
           "refused a query (Query Error), a change that was not accepted, a check that found problems.\n";
    out << ".PP\n.B pdisk add\\-by\\-serial\nand\n.B pdisk remove\\-by\\-serial\n"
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
           ".SH NOTES\n"
           "gRPC calls have no deadline: a peer that accepts the connection and never answers keeps the run\n"
           "waiting until it is interrupted.\n"
           ".SH SEE ALSO\n.BR vantel\\-sim (1)\n";
    return out.str();
}

std::string sim_man_page(const std::string& usage_text) {
    const std::vector<std::string> lines = split_lines(usage_text);
    static const std::regex usage_re("Usage: (\\S+) (.*)");
    static const std::regex section_re("(\\S.*):");
    static const std::regex option_re("  (-\\S+(?: \\S+)?)(?:\\s{2,}(.*))?");
    static const std::regex continuation_re("\\s{6,}(\\S.*)");

    std::ostringstream out;
    out << ".TH VANTEL\\-SIM 1 \"\" \"vantel\" \"User Commands\"\n"
        << ".SH NAME\nvantel\\-sim \\- simulated storage cluster for rehearsing vantel\n";
    std::size_t i = 0;
    std::smatch match;
    if (i < lines.size() && std::regex_match(lines[i], match, usage_re)) {
        out << ".SH SYNOPSIS\n.B " << text_line(match[1]) << "\n" << text_line(match[2]) << "\n";
        ++i;
    }
    out << ".SH DESCRIPTION\n";
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        out << text_line(lines[i]) << "\n";
    }
    out << ".PP\nOnce it listens it prints one line\n.I \"ready grpc=PORT mon=PORT\"\n"
           "on standard output; with port 0 the ports are chosen by the system. It serves until\n"
           "interrupted (SIGINT or SIGTERM).\n"
           ".SH OPTIONS\n";
    bool in_item = false;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            in_item = false;
        } else if (std::regex_match(line, match, option_re)) {
            out << ".TP\n.B " << text_line(match[1]) << "\n";
            if (match[2].matched) {
                out << text_line(match[2]) << "\n";
            }
            in_item = true;
        } else if (in_item && std::regex_match(line, match, continuation_re)) {
            out << text_line(match[1]) << "\n";
        } else if (std::regex_match(line, match, section_re)) {
            out << ".SS \"" << roff_escape(match[1]) << "\"\n";
            in_item = false;
        } else {
            out << ".PP\n" << text_line(line) << "\n";
            in_item = false;
        }
    }
    out << ".TP\n.B \\-h, \\-\\-help\nPrint the options and exit.\n"
           ".SH EXIT STATUS\n.TP\n.B 0\nStopped by a signal after serving, or after\n.BR \\-\\-help .\n"
           ".TP\n.B 2\nA bad argument, or the cluster could not be loaded or served.\n"
           ".SH SEE ALSO\n.BR vantel (1)\n";
    return out.str();
}

}  // namespace vantel::docgen
