/*
 * Checks which command-line options a table registers for a given config, how parsed arguments
 * become table options, and how those steer a dump. The option tests register on a fresh parser
 * and then look at its groups, its options or the values it parses, so registering has to come
 * before parsing. The last test splits the work between two instances that share only the parsed
 * arguments: one registers without knowing columns, the other holds the real columns and prints.
 */
#include "lib/table/table_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lib/arg_parser/arg_parser.h"
#include "lib/table/table_test_support.h"

namespace vantel::table {
namespace {

// Fills the combine slot of an aggregation: it returns the prefix row and ignores the grouped
// rows. The tests here only register and parse aggregations, so its result reaches no check.
Row keep_prefix(const Row& prefix, std::span<const Row>) { return prefix; }

// Returns the names of the first group with the matching title, in the order the group lists them.
// Without such a group the list is empty, so a comparison with expected names fails instead of
// crashing.
std::vector<std::string> output_group_options(const ArgumentParser& parser) {
    for (const auto& group : parser.groups()) {
        if (group->title() == "Output format control") {
            return group->option_names();
        }
    }
    return {};
}

TEST(TableOutputOptions, FullSetInOrderWhenAggregationsAndUnitsExist) {
    ArgumentParser parser("prog");
    // An empty unit map that is given still counts: it is enough to register --human-readable,
    // while a config without one leaves the option out, as the next test checks.
    TableOutput({.cols_order = {"A"},
                 .aggregations = {{"tablet", {"A"}, keep_prefix}, {"group", {"A"}, keep_prefix}},
                 .col_units = ColUnits{}})
        .add_options(parser);
    EXPECT_EQ(output_group_options(parser),
              (std::vector<std::string>{"--aggregate", "--human-readable", "--sort-by", "--reverse", "--format",
                                        "--no-header", "--columns", "--all-columns"}));
    struct Expect {
        std::string name;
        std::string help;
    };
    for (const auto& [name, help] : std::vector<Expect>{{"-a", "Aggregate values in table"},
                                                       {"-H", "Show human-readable output"},
                                                       {"--sort-by", "Sort order"},
                                                       {"--reverse", "Reverse sort"},
                                                       {"--format", "Output format control"},
                                                       {"--no-header", "Do not output header line"},
                                                       {"--columns", "Columns for show"},
                                                       {"-A", "Show all columns"}}) {
        // Looking up -a, -H and -A by their short names also proves that these aliases exist,
        // since the list above holds long names only.
        const Argument* option = parser.find_option(name);
        ASSERT_NE(option, nullptr) << name;
        EXPECT_EQ(option->meta().help, help) << name;
    }
    // An empty command line shows the defaults. The sort text comes from the column order, here
    // just A, while aggregate and columns count as absent rather than as empty lists.
    const ParsedArgs args = parser.parse_args({});
    EXPECT_FALSE(args.has("aggregate"));
    EXPECT_FALSE(args.get_bool("human_readable"));
    EXPECT_EQ(args.get_string("sort_by"), "A");
    EXPECT_EQ(args.get_string("format"), "pretty");
    EXPECT_FALSE(args.has("columns"));
}

TEST(TableOutputOptions, NoAggregateAndNoHumanReadableWithoutThem) {
    ArgumentParser parser("prog");
    TableOutput({.cols_order = {}}).add_options(parser);
    EXPECT_EQ(output_group_options(parser), (std::vector<std::string>{"--sort-by", "--reverse", "--format",
                                                                      "--no-header", "--columns", "--all-columns"}));
    EXPECT_EQ(parser.find_option("-H"), nullptr);
    // Registered with an empty column order: no default sorting.
    EXPECT_EQ(parser.parse_args({}).get_string("sort_by"), "");
}

TEST(TableOutputOptions, HumanReadableFunctionAloneRegistersH) {
    ArgumentParser parser("prog");
    TableOutput({.cols_order = {}, .human_readable_fn = [](Row&) {}}).add_options(parser);
    EXPECT_NE(parser.find_option("-H"), nullptr);
}

TEST(TableOutputOptions, DefaultSortOrder) {
    EXPECT_EQ(TableOutput({.cols_order = {"A", "B"}}).default_sort_by(), "A,B");
    // An empty default sort order acts like one not given and falls back to the column order; the
    // non-empty one below replaces that order altogether.
    EXPECT_EQ(TableOutput({.cols_order = {"A", "B"}, .default_sort_order = std::vector<std::string>{}}).default_sort_by(),
              "A,B");
    EXPECT_EQ(TableOutput({.cols_order = {"A", "B"}, .default_sort_order = std::vector<std::string>{"B"}})
                  .default_sort_by(),
              "B");
}

TEST(TableOutputOptions, ParsedValuesReachTheOptions) {
    ArgumentParser parser("prog");
    const TableOutput registering({.cols_order = {},
                                   .aggregations = {{"group", {"A"}, keep_prefix}},
                                   .col_units = ColUnits{}});
    registering.add_options(parser);
    // The sort keys are one comma-separated value, but --columns takes separate words up to the
    // next option, so A and B are collected and -A ends the list.
    const ParsedArgs args = parser.parse_args(
        {"-a", "group", "-H", "--sort-by", "B,A", "--reverse", "--format", "tsv", "--no-header", "--columns", "A", "B",
         "-A"});
    const TableOptions options = registering.options_from(args);
    EXPECT_EQ(options.aggregate, (std::vector<std::string>{"group"}));
    EXPECT_TRUE(options.human_readable);
    EXPECT_EQ(options.sort_by, "B,A");
    EXPECT_TRUE(options.reverse);
    EXPECT_EQ(options.format, "tsv");
    EXPECT_TRUE(options.no_header);
    EXPECT_EQ(options.columns, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(options.all_columns);

    // A dumping instance without a transformer ignores -H.
    EXPECT_FALSE(TableOutput({.cols_order = {"A"}}).options_from(args).human_readable);
}

TEST(TableOutputDump, RegisteringAndDumpingInstancesCooperate) {
    ArgumentParser parser("prog");
    // Units are given here only so that -H is registered; the empty column order makes the default
    // sort text empty.
    TableOutput({.cols_order = {}, .col_units = ColUnits{}}).add_options(parser);
    const ParsedArgs args = parser.parse_args({"-H", "--format", "csv"});

    const TableOutput table({.cols_order = {"Id", "Usage"}, .col_units = ColUnits{{"Usage", "%"}}});
    // The Ids arrive as 2, 1, so a sort by the first column would show up in the output. With -H,
    // 0.5 prints as 50.0% and the null as None.
    Rows rows{Row{{"Id", 2}, {"Usage", 0.5}}, Row{{"Id", 1}, {"Usage", Null{}}}};
    std::ostringstream out;
    table.dump(rows, args, out);
    // No --sort-by given and an empty default: the caller's order stays.
    EXPECT_EQ(out.str(), "Id,Usage\n2,50.0%\n1,None\n");

    std::ostringstream nothing;
    // Null rows print nothing, not even the header line that an empty CSV table would give.
    table.dump(nullptr, args, nothing);
    EXPECT_EQ(nothing.str(), "");
}

}  // namespace
}  // namespace vantel::table
