// The columns that vantel(1) names for each listing are those the listing
// prints: every column of `-A` is on the page in the same order, and the
// columns shown without --columns are exactly those the page marks as shown
// by default.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "tests/harness/sim_fixture.h"
#include "tests/harness/text_files.h"

namespace vantel::testing {
namespace {

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

struct PageColumns {
    std::vector<std::string> all;
    std::vector<std::string> shown;
};

// The two word lists under the command's subsection, rendered wide enough
// that each list is one line.
PageColumns page_columns(const std::string& command) {
    const ProcessResult page =
        run_process({"man", "-l", std::string(VANTEL_DOCS_DIR) + "/vantel.1"}, {{"MANWIDTH", "1000"}});
    EXPECT_EQ(page.exit_status, 0) << page.stderr_text;
    const std::vector<std::string> lines = lines_of(page.stdout_text);
    PageColumns columns;
    bool inside = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("   ", 0) == 0 && lines[i][3] != ' ') {
            inside = lines[i] == "   " + command;
        } else if (inside && lines[i].find("Columns, in table order") != std::string::npos) {
            columns.all = words_of(lines[i + 1]);
        } else if (inside && lines[i].find("Shown by default") != std::string::npos) {
            columns.shown = words_of(lines[i + 1]);
        }
    }
    return columns;
}

std::vector<std::string> tsv_header(const ProcessResult& result) {
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    std::vector<std::string> names;
    std::istringstream in(result.stdout_text.substr(0, result.stdout_text.find('\n')));
    for (std::string name; std::getline(in, name, '\t');) {
        names.push_back(name);
    }
    return names;
}

class ManPageColumns : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() { sim = std::make_unique<SimProcess>(); }
    static void TearDownTestSuite() { sim.reset(); }
    static inline std::unique_ptr<SimProcess> sim;
};

TEST_P(ManPageColumns, AreThoseTheListingPrints) {
    const std::string& command = GetParam();
    const PageColumns page = page_columns(command);
    ASSERT_FALSE(page.all.empty()) << "no column list for " << command;
    ASSERT_FALSE(page.shown.empty()) << "no default columns for " << command;

    std::vector<std::string> args = words_of(command);
    args.insert(args.end(), {"--format", "tsv"});
    const std::vector<std::string> shown = tsv_header(sim->vantel(args));
    args.push_back("-A");
    const std::vector<std::string> every = tsv_header(sim->vantel(args));
    ASSERT_FALSE(every.empty());

    // Every printed column is on the page, in the page's order.
    std::size_t at = 0;
    for (const std::string& name : every) {
        while (at < page.all.size() && page.all[at] != name) ++at;
        EXPECT_LT(at, page.all.size()) << name << " of " << command << " is missing or out of order on the page";
    }
    // The default columns are the printed ones the page marks.
    std::vector<std::string> marked;
    for (const std::string& name : every) {
        if (std::find(page.shown.begin(), page.shown.end(), name) != page.shown.end()) marked.push_back(name);
    }
    EXPECT_EQ(shown, marked);
    for (const std::string& name : page.shown) {
        EXPECT_NE(std::find(page.all.begin(), page.all.end(), name), page.all.end()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Listings, ManPageColumns,
                         ::testing::Values("pdisk list", "vdisk list", "group list", "pool list", "box list",
                                           "node list", "device list", "cluster list", "cluster get"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param) name += c == ' ' ? '_' : c;
                             return name;
                         });

}  // namespace
}  // namespace vantel::testing
