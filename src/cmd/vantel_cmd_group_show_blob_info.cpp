// group show blob-info: what the VDisks of a group know about one blob.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_show_blob_info {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--group-id"}, {.type = Conversion::Integer, .required = true, .help = "Group id"});
    parser.add_argument({"--blob-id"}, {.type = Conversion::Text,
                                        .required = true,
                                        .help = "Blob id, e.g. [72075186224037917:2020:4:2:72707:6337498:0]"});
    table::TableOutput({}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::group_show_blob_info

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_show_blob_info{
    .name = "vantel_cmd_group_show_blob_info",
    .description = "Get blob information from group",
    .add_options = &group_show_blob_info::add_options,
    .do_ = &group_show_blob_info::do_,
};

}  // namespace vantel::cmd
