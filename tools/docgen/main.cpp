// vantel-docgen OUTDIR README: writes the shell completion scripts and the
// manual pages of vantel and vantel-sim, all from the command tree the tool
// builds and the simulator's --help text; the examples of vantel(1) are the
// README's common tasks.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "proto/blobstorage_config.pb.h"
#include "sim/capture_options.h"
#include "sim/options.h"
#include "tools/docgen/completion.h"
#include "tools/docgen/man_page.h"
#include "tools/docgen/readme_examples.h"
#include "vantel_version.h"

namespace {

// The flush comes before the test because buffered text may fail to reach the disk only then. A
// failed open leaves the stream in a failed state too, so this one test covers both cases.
void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Only a failed open throws; an empty file gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The 100 range of the serial commands: 100 plus each fail reason.
std::vector<vantel::docgen::ReasonStatus> reason_statuses() {
    // The reasons are read from the protobuf descriptor, so a value added to the enum reaches the
    // manual page without a change here.
    const auto* reasons = NSorvanBlobStorage::TConfigResponse::TStatus::EFailReason_descriptor();
    std::vector<vantel::docgen::ReasonStatus> out;
    for (int i = 0; i < reasons->value_count(); ++i) {
        // A reason with number 3 is listed as exit status 103.
        out.push_back({100 + reasons->value(i)->number(), reasons->value(i)->name()});
    }
    return out;
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 for an exception and 0 otherwise. Files are written
// one by one and stay when a later step throws: the README is read after the six completion
// scripts are out, so an unreadable one leaves those scripts and no manual pages.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vantel-docgen OUTDIR README\n";
        return 2;
    }
    try {
        namespace docgen = vantel::docgen;
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        const auto tree = docgen::describe_vantel();
        write_file(dir / "vantel.bash", docgen::bash_completion(tree));
        // The zsh files are named after the function they define, as autoloading from fpath
        // requires.
        write_file(dir / "_vantel", docgen::zsh_completion(tree));
        write_file(dir / "vantel.fish", docgen::fish_completion(tree));
        // The call is qualified because the new variable has the same name and would hide the
        // function.
        const std::vector<docgen::SimOption> sim_options = docgen::sim_options(sim::usage_text());
        write_file(dir / "vantel-sim.bash", docgen::sim_bash_completion(sim_options));
        write_file(dir / "_vantel-sim", docgen::sim_zsh_completion(sim_options));
        write_file(dir / "vantel-sim.fish", docgen::sim_fish_completion(sim_options));
        const docgen::PageHeader header{.version = VANTEL_VERSION, .date = VANTEL_RELEASE_DATE};
        const auto examples = docgen::readme_examples(read_file(argv[2]), "## Common tasks");
        write_file(dir / "vantel.1", docgen::vantel_man_page(tree, reason_statuses(), header, examples));
        write_file(dir / "vantel-sim.1", docgen::sim_man_page(sim::usage_text(), sim::capture_usage_text(), header));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "vantel-docgen: " << error.what() << "\n";
        return 1;
    }
}
