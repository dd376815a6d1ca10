/*
 * Registers the command-line options that several commands have in common, so that each option has
 * the same name, value type and help text wherever it is offered. The functions only add to the
 * parser they are given and keep no state, so a command can combine them freely. Options that take
 * ids let the caller decide whether they are required, while the check-related ones are plain
 * switches.
 */
#include "lib/common/shared_options.h"

namespace vantel {

void add_vdisk_ids_option(ArgumentParser& parser, bool required) {
    // The ids stay text here, and nargs "+" asks for at least one value after the option.
    parser.add_argument({"--vdisk-ids"},
                        {.type = Conversion::Text,
                         .required = required,
                         .help = "Space separated list of vdisk ids in format "
                                 "[GroupId:_:FailRealm:FailDomain:VDiskIdx]",
                         .nargs = "+"});
}

void add_pdisk_ids_option(ArgumentParser& parser, bool required) {
    parser.add_argument({"--pdisk-ids"}, {.type = Conversion::Text,
                                          .required = required,
                                          .help = "Space separated list of pdisk ids in format [NodeId:PDiskId]",
                                          .nargs = "+"});
}

void add_group_ids_option(ArgumentParser& parser, bool required) {
    // Unlike the vdisk and pdisk ids, group ids are converted to integers and use the Append
    // action.
    parser.add_argument({"--group-ids"}, {.type = Conversion::Integer,
                                          .action = Action::Append,
                                          .required = required,
                                          .help = "Space separated list of group ids",
                                          .nargs = "+"});
}

void add_allow_unusable_pdisks_option(ArgumentParser& parser) {
    parser.add_argument({"--allow-unusable-pdisks"},
                        {.action = Action::StoreTrue,
                         .help = "Allow unusable PDisks to stay in place while replacing other ones"});
}

void add_ignore_degraded_group_check_option(ArgumentParser& parser) {
    parser.add_argument({"--ignore-degraded-group-check"},
                        {.action = Action::StoreTrue, .help = "Ignore results of DEGRADED group checks"});
}

void add_ignore_disintegrated_group_check_option(ArgumentParser& parser) {
    parser.add_argument({"--ignore-disintegrated-group-check"},
                        {.action = Action::StoreTrue, .help = "Ignore results of DISINTEGRATED group checks"});
}

void add_ignore_failure_model_group_check_option(ArgumentParser& parser) {
    parser.add_argument({"--ignore-failure-model-group-check"},
                        {.action = Action::StoreTrue, .help = "Ignore results of failure model group checks"});
}

void add_ignore_vslot_quotas_option(ArgumentParser& parser) {
    parser.add_argument({"--ignore-vslot-quotas"},
                        {.action = Action::StoreTrue, .help = "Ignore results of VSlot quota checks"});
}

void add_format_options(ArgumentParser& parser, const std::vector<FormatDescription>& formats,
                        std::optional<std::string> default_format) {
    // The help text and the accepted choices are built from the same list, so they cannot drift
    // apart. A format "json" with one description line adds the name indented by two spaces and,
    // below it, the line indented by four.
    std::string help = "Output format. Available options:";
    std::vector<std::string> choices;
    for (const FormatDescription& format : formats) {
        choices.push_back(format.name);
        help += "\n  " + format.name;
        for (const std::string& line : format.description_lines) {
            help += "\n    " + line;
        }
    }
    ArgSettings settings{.type = Conversion::Text, .help = help, .choices = choices};
    // Without a default format, default_ keeps whatever ArgSettings starts with.
    if (default_format) {
        settings.default_ = *default_format;
    }
    parser.add_argument({"--format"}, settings);
}

void add_basic_format_options(ArgumentParser& parser) {
    // The default must be one of the names listed here, since those names become the choices.
    add_format_options(parser, {{"pretty", {"Human readable output"}}, {"json", {"Output in json format"}}},
                       "pretty");
}

}  // namespace vantel
