// group take-snapshot: stream group metadata into a file.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::group_take_snapshot {

namespace {

void add_options(ArgumentParser& parser) {
    add_group_ids_option(parser, true);
    parser.add_argument({"--output"},
                        {.type = Conversion::WriteBinaryFile, .required = true, .help = "Path to output binary file"});
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::group_take_snapshot

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_take_snapshot{
    .name = "vantel_cmd_group_take_snapshot",
    .description = "Take snapshot of groups metadata",
    .add_options = &group_take_snapshot::add_options,
    .do_ = &group_take_snapshot::do_,
};

}  // namespace vantel::cmd
