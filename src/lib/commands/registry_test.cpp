/*
 * Checks the command tree from building to error reporting, using fake units instead of real
 * commands. Tree builds a small parser and map, run parses words against a fresh one and passes
 * the result to run_command, and the fake handlers log themselves in calls before doing whatever
 * behaviour holds. Tests set behaviour to throw or exit, then compare exit status, standard output
 * and standard error. The remaining tests cover the helpers on their own: name and path
 * shortening, termination output, JSON records and unit keys.
 */
#include "lib/commands/registry.h"

#include <gtest/gtest.h>

#include "lib/arg_parser/help.h"
#include "lib/arg_parser/parser_test_support.h"
#include "lib/commands/errors.h"
#include "lib/commands/json_result.h"
#include "lib/commands/run_command.h"
#include "lib/commands/termination_output.h"

namespace vantel {
namespace {

using testing::capture;
using testing::Captured;
using testing::ScopedColumns;

// What the fake handlers saw and what they should do.
std::vector<std::string> calls;
// Empty means that the command simply succeeds. record checks for that first, because calling an
// empty std::function throws.
std::function<void()> behaviour;

// Logs "name:format", with "-" for a command without --format. An entry such as "solo:pretty"
// therefore also shows that the unit's own options were declared and their default applied.
void record(const std::string& name, const ParsedArgs& args) {
    calls.push_back(name + ":" + (args.has("format") ? args.get_string("format") : std::string("-")));
    if (behaviour) {
        behaviour();
    }
}

void add_format(ArgumentParser& parser) {
    parser.add_argument({"--format"}, {.default_ = "pretty", .choices = {"pretty", "json"}});
}
void no_options(ArgumentParser&) {}
void do_alpha_one(const ParsedArgs& args) { record("alpha-one", args); }
void do_alpha_deep_leaf(const ParsedArgs& args) { record("alpha-deep-leaf", args); }
void do_solo(const ParsedArgs& args) { record("solo", args); }
void do_zeta_extra(const ParsedArgs& args) { record("zeta-extra", args); }
void do_beta(const ParsedArgs& args) { record("beta", args); }

constinit const CommandUnit alpha_one{.name = "vantel_cmd_alpha_one", .description = "First alpha",
                                      .add_options = &add_format, .do_ = &do_alpha_one};
// The one unit here with a help text, which lets the tree test tell the help line from the page
// description.
constinit const CommandUnit alpha_deep_leaf{.name = "vantel_cmd_alpha_deep_leaf", .description = "Deep leaf",
                                            .help = "Leaf help line", .add_options = &no_options,
                                            .do_ = &do_alpha_deep_leaf};
constinit const CommandUnit solo{.name = "vantel_cmd_solo", .description = "Solo command",
                                 .add_options = &add_format, .do_ = &do_solo};
// Absent from the structure, like beta. Tree passes this unit ahead of beta, yet beta must be
// listed first, because leftover units follow key order.
constinit const CommandUnit zeta_extra{.name = "vantel_cmd_zeta_extra", .description = "Left over",
                                       .add_options = &no_options, .do_ = &do_zeta_extra};
constinit const CommandUnit beta{.name = "vantel_cmd_beta", .description = "Also left over",
                                 .add_options = &no_options, .do_ = &do_beta};

// No unit matches "two", which makes it a placeholder, and "deep" puts a group inside a group, so
// keys of three words are covered.
const std::vector<StructureNode> structure{
    {"alpha", true, {{"one"}, {"two"}, {"deep", true, {{"leaf"}}}}},
    {"solo"},
};

// A tree is parsed once, so every run builds the tree anew.
struct Tree {
    Tree() {
        // Belongs to the root, so the tests put -q before the command word.
        root.add_argument({"--quiet", "-q"}, {.action = Action::StoreTrue});
        // The unit list is a temporary. The map may outlive it because its handlers hold copied
        // function pointers.
        map = make_command_map_by_structure(root.add_subparsers("", "global_command", true),
                                            {&zeta_extra, &alpha_one, &alpha_deep_leaf, &solo, &beta}, structure);
    }
    ArgumentParser root{"tool"};
    CommandMap map;
};

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() : columns_("80") {
        // Both variables are globals, so without this reset a test would see the log and the
        // failure left by the one before it.
        calls.clear();
        behaviour = nullptr;
    }

    // Parses and dispatches inside one capture, so output and exits of either step land in the
    // result. It may be called several times in a test, since each call has its own Tree.
    Captured run(const std::vector<std::string>& words) {
        Tree tree;
        return capture([&] { run_command(tree.map, tree.root.parse_args(words)); });
    }

    ScopedColumns columns_;
    // For looking at parsers and map entries; it is not parsed, as run uses a Tree of its own.
    Tree tree;
    ArgumentParser& root = tree.root;
    CommandMap& map = tree.map;
};

// The rendered tree shows registration order: the structure as written, then leftover units.
// Groups have an empty help text, and the placeholder shows its fixed marker.
TEST_F(RegistryTest, TreeFollowsTheStructureThenLeftOverUnitsByKey) {
    std::vector<std::string> lines;
    for (const TreeEntry& entry : command_tree_entries(root)) {
        lines.push_back(entry.text + "|" + entry.help);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "tool|",
                         "├─ alpha|",
                         "│  ├─ one|First alpha",
                         "│  ├─ two|UNIMPLEMETED",
                         "│  └─ deep|",
                         "│     └─ leaf|Leaf help line",
                         "├─ solo|Solo command",
                         "├─ beta|Also left over",
                         "└─ zeta-extra|Left over",
                     }));
    // Units use their description on their own page; placeholders have none.
    const ArgumentParser* alpha = root.subparsers()->find("alpha");
    EXPECT_EQ(alpha->meta().description, "");
    EXPECT_EQ(alpha->subparsers()->find("one")->meta().description, "First alpha");
    EXPECT_EQ(alpha->subparsers()->find("deep")->subparsers()->find("leaf")->meta().description, "Deep leaf");
    EXPECT_EQ(alpha->subparsers()->find("two")->meta().description, "");
    // These are the dests under which the dispatchers look up the chosen word; if the two sides
    // differed, no child could be found.
    EXPECT_EQ(alpha->subparsers()->holder().meta().name, "alpha_command");
    EXPECT_EQ(alpha->subparsers()->find("deep")->subparsers()->holder().meta().name, "alpha_deep_command");
    // A placeholder leaves no entry, while a nested group has one for its dispatcher.
    EXPECT_EQ(map.entries.count("alpha-two"), 0u);
    EXPECT_EQ(map.entries.count("alpha-deep"), 1u);
}

TEST_F(RegistryTest, DispatchChainsThroughGroups) {
    EXPECT_FALSE(run({"alpha", "one", "--format", "json"}).exit_status);
    EXPECT_FALSE(run({"alpha", "deep", "leaf"}).exit_status);
    EXPECT_FALSE(run({"solo"}).exit_status);
    EXPECT_FALSE(run({"zeta-extra"}).exit_status);
    // One log collects all four runs. The second passes through the entries "alpha" and
    // "alpha-deep" before it reaches "alpha-deep-leaf", and is still logged once.
    EXPECT_EQ(calls, (std::vector<std::string>{"alpha-one:json", "alpha-deep-leaf:-", "solo:pretty", "zeta-extra:-"}));
}

TEST_F(RegistryTest, PlaceholderCommandEndsAsUnexpectedError) {
    // The words parse, because the placeholder has a sub-parser; the failure comes from the
    // dispatcher of "alpha", which finds no entry "alpha-two".
    const Captured c = run({"alpha", "two"});
    EXPECT_EQ(c.exit_status, 1);
    // Just the first line is compared, as the diagnostic report that follows names a line of
    // registry.cpp.
    EXPECT_EQ(c.err.substr(0, c.err.find('\n')), "Unexpected Error: Command alpha-two has no handler");
}

// One row of the table: raise becomes the handler's behaviour, words is the command line, and out
// and err are the exact texts expected on the two streams.
struct FailureCase {
    std::string name;
    std::function<void()> raise;
    std::vector<std::string> words;
    std::string out;
    std::string err;
};

TEST_F(RegistryTest, KnownErrorKinds) {
    // Quiet mode adds a hint to connection and query errors but not to group selection errors, so
    // that last row has none despite -q.
    const std::vector<FailureCase> cases{
        {"connection", [] { throw ConnectionError("no host answered"); }, {"solo"}, "",
         "Connection Error: no host answered\n"},
        {"connection quiet", [] { throw ConnectionError("no host answered"); }, {"-q", "solo"}, "",
         "Connection Error: no host answered\nRemove '--quiet' to see more information\n"},
        {"query", [] { throw QueryError("refused"); }, {"solo"}, "", "Query Error: refused\n"},
        {"query quiet", [] { throw QueryError("refused"); }, {"-q", "solo"}, "",
         "Query Error: refused\nUse '--verbose' to see more information\n"},
        // JSON mode: one status record on standard output, hints dropped.
        {"query json quiet", [] { throw QueryError("refused"); }, {"-q", "solo", "--format", "json"},
         "{\"status\": \"error\", \"description\": \"Query Error: refused\"}\n", ""},
        {"group selection", [] { throw GroupSelectionError("group 7"); }, {"-q", "solo"}, "",
         "Group Selection Error: group 7\n"},
    };
    for (const FailureCase& c : cases) {
        behaviour = c.raise;
        const Captured result = run(c.words);
        EXPECT_EQ(result.exit_status, 1) << c.name;
        EXPECT_EQ(result.out, c.out) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
}

// The report is short: the kind as a bare word, the place in the
// repository and the function's bare name, with the hint (if any) before it.
TEST_F(RegistryTest, UnexpectedErrorPrintsLineThenDiagnosticReport) {
    // clang-format off
    behaviour = [] { throw GeneralError("not implemented yet"); }; const int line = __LINE__;
    // clang-format on
    const Captured c = run({"alpha", "one"});
    EXPECT_EQ(c.exit_status, 1);
    EXPECT_EQ(c.out, "");
    // The default argument of GeneralError takes the location of the throw, hence __LINE__ on that
    // same source line. The throw sits in a lambda, but plain_name cuts at the first parameter
    // list and so leaves the enclosing TestBody.
    EXPECT_EQ(c.err, "Unexpected Error: not implemented yet\nDiagnostic report:\n  kind: GeneralError\n"
                     "  message: not implemented yet\n  raised at: src/lib/commands/registry_test.cpp:" +
                         std::to_string(line) + " in TestBody\n");

    behaviour = [] {
        GeneralError error("VDisk with id [80000000:9:0:0:0] not found");
        error.hint = "use the present generation";
        throw error;
    };
    const Captured hinted = run({"alpha", "one"});
    // Cut before the report, whose line number would differ; what remains proves that the hint
    // comes ahead of it.
    EXPECT_EQ(hinted.err.substr(0, hinted.err.find("Diagnostic report:")),
              "Unexpected Error: VDisk with id [80000000:9:0:0:0] not found\nHINT: use the present generation\n");

    // A standard exception records no place, which takes the other branch of the report.
    behaviour = [] { throw std::out_of_range("index 3"); };
    const Captured json = run({"alpha", "one", "--format", "json"});
    EXPECT_EQ(json.exit_status, 1);
    EXPECT_EQ(json.out, "{\"status\": \"error\", \"description\": \"Unexpected Error: index 3\"}\n");
    // In JSON mode the report still goes to standard error, so standard output holds a single
    // record that a script can parse.
    EXPECT_EQ(json.err, "Diagnostic report:\n  kind: out_of_range\n  message: index 3\n"
                        "  raised at: not recorded by this error kind\n");
}

TEST(DiagnosticReport, PlainNamesAndRepositoryPaths) {
    // Full names as the compiler spells them, with return types, scopes, template arguments and
    // lambdas, each paired with the bare word to be shown.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"std::vector<NSorvanBlobStorage::TBaseConfig_TVSlot> vantel::get_vslots_by_vdisk_ids(const "
         "NSorvanBlobStorage::TBaseConfig&, const std::vector<std::__cxx11::basic_string<char> >&)",
         "get_vslots_by_vdisk_ids"},
        {"void vantel::cmd::vdisk_evict::{anonymous}::do_(const vantel::ParsedArgs&)", "do_"},
        {"vantel::{anonymous}::do_(const vantel::ParsedArgs&)::<lambda(const std::string&)>", "do_"},
        {"T vantel::parse<T>(const std::string&) [with T = int]", "parse"},
        {"main", "main"},
        {"vantel::GeneralError", "GeneralError"},
        {"nlohmann::json_abi_v3_11_2::detail::type_error", "type_error"},
        {"std::out_of_range", "out_of_range"},
    };
    for (const auto& [full, plain] : names) {
        EXPECT_EQ(plain_name(full), plain) << full;
    }
    // A relative path stays as it is, an absolute one is cut to start at "src/", and one without
    // that directory shrinks to its file name.
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"src/lib/common/node_monitoring.cpp", "src/lib/common/node_monitoring.cpp"},
        {"/home/builder/vantel/src/lib/common/ids.cpp", "src/lib/common/ids.cpp"},
        {"/tmp/generated.cpp", "generated.cpp"},
    };
    for (const auto& [full, shown] : paths) {
        EXPECT_EQ(repository_path(full), shown) << full;
    }
}

TEST_F(RegistryTest, HandlerExitStatusPassesThrough) {
    // An exit requested by a handler is no error: its status must survive run_command without a
    // message or a change to 1.
    behaviour = [] { exit_process(105); };
    const Captured c = run({"solo"});
    EXPECT_EQ(c.exit_status, 105);
    EXPECT_EQ(c.err, "");
}

TEST(TerminationOutput, JsonJoinsErrorLines) {
    TerminationOutput output;
    output.add_line("first");
    output.add_line("second");
    output.add_hint_line("hint");
    // The hint is missing from the record, and the two error lines become one description joined
    // by an escaped line break.
    const Captured c = capture([&] { output.print_json(); });
    EXPECT_EQ(c.out, "{\"status\": \"error\", \"description\": \"first\\nsecond\"}\n");
    // Without a format argument the same object prints as plain text on standard error, this time
    // with the hint.
    const Captured pretty = capture([&] { output.print(ParsedArgs{}); });
    EXPECT_EQ(pretty.err, "first\nsecond\nhint\n");
}

TEST(PrintJsonResult, CompactRecordWithEscapes) {
    std::ostringstream out;
    print_json_result("success", std::nullopt, out);
    print_json_result("error", "add --verbose for more info", out);
    // The bytes e2 80 b0 decode to 0x2030: 2 from the lead byte, then 0 and 0x30 from the next
    // two, six bits each.
    print_json_result("error", "margin \xe2\x80\xb0 \"q\" \\ \t", out);
    // Four bytes for one code point above 0xFFFF, which must come out as two escapes.
    print_json_result("x", "\xf0\x9f\x98\x80", out);
    EXPECT_EQ(out.str(),
              "{\"status\": \"success\"}\n"
              "{\"status\": \"error\", \"description\": \"add --verbose for more info\"}\n"
              "{\"status\": \"error\", \"description\": \"margin \\u2030 \\\"q\\\" \\\\ \\t\"}\n"
              "{\"status\": \"x\", \"description\": \"\\ud83d\\ude00\"}\n");
}

TEST(UnitKey, PrefixRemovedAndUnderscoresHyphenated) {
    EXPECT_EQ(unit_key(alpha_deep_leaf), "alpha-deep-leaf");
    // Everything but the name is left at its default, since unit_key reads nothing else.
    const CommandUnit unit{.name = "vantel_cmd_pdisk_add_by_serial"};
    EXPECT_EQ(unit_key(unit), "pdisk-add-by-serial");
}

}  // namespace
}  // namespace vantel
