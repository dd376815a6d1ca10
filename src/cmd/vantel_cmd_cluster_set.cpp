// cluster set: change one cluster-wide setting of the controller.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include "cmd/units.h"
#include "lib/change/scrub_periodicity.h"
#include "lib/commands/errors.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"
#include "lib/common/shared_options.h"
#include "lib/common/status_output.h"

namespace vantel::cmd::cluster_set {

namespace {

void add_options(ArgumentParser& parser) {
    // All settings share one exclusive group because the code behind it handles a single one:
    // create_request tests the disk management mode first, and fill_settings stops at the first
    // option it finds. Two options given together would lose one of them without a message.
    MutuallyExclusiveGroup& setting = parser.add_mutually_exclusive_group(true);
    // Integer options arrive as 64-bit values. Their ranges are checked later, in to_uint32 and
    // pdisk_space_margin, so a bad number is reported as this command's error status.
    setting.add_argument({"--default-max-slots"},
                         {.type = Conversion::Integer,
                          .help = "Number of maximum slots for PDisks without explicit ExpectedSlotCount setting"});
    // Each enable/disable pair writes one dest, which stays absent when neither is given.
    setting.add_argument(
        {"--enable-self-heal"},
        {.action = Action::StoreConst, .help = "Enable SelfHeal for cluster", .const_ = true, .dest = "self_heal"});
    setting.add_argument(
        {"--disable-self-heal"},
        {.action = Action::StoreConst, .help = "Disable SelfHeal for cluster", .const_ = false, .dest = "self_heal"});
    setting.add_argument(
        {"--enable-donor-mode"},
        {.action = Action::StoreConst, .help = "Enable donor mode for cluster", .const_ = true, .dest = "donor_mode"});
    setting.add_argument({"--disable-donor-mode"}, {.action = Action::StoreConst,
                                                    .help = "Disable donor mode for cluster",
                                                    .const_ = false,
                                                    .dest = "donor_mode"});
    // The value stays text here because it may be a duration or the word "disable";
    // parse_scrub_periodicity turns it into seconds.
    setting.add_argument(
        {"--scrub-periodicity"},
        {.type = Conversion::Text, .metavar = "N", .help = "Scrub periodicity (in NdNhNmNs format or \"disable\")"});
    setting.add_argument({"--pdisk-space-margin-promille"},
                         {.type = Conversion::Integer, .metavar = "N", .help = "PDisk space margin measured in ‰"});
    setting.add_argument({"--group-reserve-min"},
                         {.type = Conversion::Integer, .metavar = "N", .help = "Group reserve constant minimum"});
    setting.add_argument(
        {"--group-reserve-part-ppm"},
        {.type = Conversion::Integer, .metavar = "N", .help = "Group reserve linear constant measured in PPM"});
    setting.add_argument(
        {"--max-scrubbed-disks-at-once"},
        {.type = Conversion::Integer, .metavar = "N", .help = "Maximum number of simultaneously scrubbed PDisks"});
    // These names are looked up in the protobuf enum by E_Parse, so a new choice must be spelled
    // exactly like its enum value.
    setting.add_argument({"--pdisk-space-color-border"},
                         {.type = Conversion::Text,
                          .help = "PDisk space color border",
                          .choices = {"GREEN", "CYAN", "LIGHT_YELLOW", "YELLOW", "LIGHT_ORANGE", "PRE_ORANGE", "ORANGE",
                                      "RED", "BLACK"}});
    // Unlike the other options, this one does not end up in UpdateSettings: create_request sends
    // it as a separate MigrateToSerial command.
    setting.add_argument({"--disk-management-mode"}, {.type = Conversion::Text,
                                                      .help = "Disk management mode",
                                                      .choices = {"DISCOVER_SERIAL", "CHECK_SERIAL", "ONLY_SERIAL"}});
    setting.add_argument({"--enable-self-heal-local-policy"}, {.action = Action::StoreConst,
                                                               .help = "Enable SelfHeal local policy for cluster",
                                                               .const_ = true,
                                                               .dest = "self_heal_local_policy"});
    setting.add_argument({"--disable-self-heal-local-policy"}, {.action = Action::StoreConst,
                                                                .help = "Disable SelfHeal local policy for cluster",
                                                                .const_ = false,
                                                                .dest = "self_heal_local_policy"});
    // The format options are added to the parser and not to the group, so they can be combined
    // with any setting.
    add_basic_format_options(parser);
}

// The settings are 32-bit on the wire; a larger value must not be truncated.
std::uint32_t to_uint32(std::int64_t value, const std::string& setting) {
    // Both ends of the 32-bit range are accepted: 0 and 4294967295 pass, while -1 and 4294967296
    // throw. Without the check the cast would turn 4294967296 into 0 and send that as the new
    // setting.
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        throw GeneralError("Incorrect " + setting + " setting " + std::to_string(value));
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t pdisk_space_margin(std::int64_t value) {
    // The margin is in thousandths, so 1000 is the whole and the largest value accepted. For
    // example, 150 stands for 15 percent, and 1001 throws.
    if (value < 0 || value > 1000) {
        char text[64];
        // %f prints six decimals, so 1001 is reported as 1001.000000. The longest 64-bit value
        // takes 27 characters in this form, well within the buffer.
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
        throw GeneralError(std::string("Incorrect PDisk space margin setting ") + text);
    }
    return static_cast<std::uint32_t>(value);
}

// Exactly one setting per run: the parser lets only one option through.
void fill_settings(const ParsedArgs& args, NSorvanBlobStorage::TUpdateSettings& settings) {
    // The fields of TUpdateSettings are repeated, and a setting counts as given when its field has
    // an element. One add_ call therefore names one setting and leaves the others without a value.
    if (const auto value = args.get_optional_int("default_max_slots")) {
        settings.add_defaultmaxslots(to_uint32(*value, "DefaultMaxSlots"));
    } else if (const auto self_heal = args.get_optional_bool("self_heal")) {
        // The condition tests whether the option was given, not what it holds. --disable-self-heal
        // yields an optional containing false, which still enters this branch and sends false. The
        // other enable/disable pairs work the same way.
        settings.add_enableselfheal(*self_heal);
    } else if (const auto donor_mode = args.get_optional_bool("donor_mode")) {
        settings.add_enabledonormode(*donor_mode);
    } else if (const auto scrub = args.get_optional_string("scrub_periodicity")) {
        settings.add_scrubperiodicityseconds(parse_scrub_periodicity(*scrub));
    } else if (const auto margin = args.get_optional_int("pdisk_space_margin_promille")) {
        settings.add_pdiskspacemarginpromille(pdisk_space_margin(*margin));
    } else if (const auto reserve_min = args.get_optional_int("group_reserve_min")) {
        settings.add_groupreservemin(to_uint32(*reserve_min, "GroupReserveMin"));
    } else if (const auto reserve_ppm = args.get_optional_int("group_reserve_part_ppm")) {
        settings.add_groupreservepartppm(to_uint32(*reserve_ppm, "GroupReservePartPPM"));
    } else if (const auto scrubbed = args.get_optional_int("max_scrubbed_disks_at_once")) {
        settings.add_maxscrubbeddisksatonce(to_uint32(*scrubbed, "MaxScrubbedDisksAtOnce"));
    } else if (const auto color = args.get_optional_string("pdisk_space_color_border")) {
        NSorvanBlobStorage::TPDiskSpaceColor::E value{};
        // E_Parse returns false for a name the enum does not have. The parser's choices already
        // limit the input, so this catches a choice list that no longer agrees with the enum.
        if (!NSorvanBlobStorage::TPDiskSpaceColor::E_Parse(*color, &value)) {
            throw GeneralError("Incorrect PDisk space color border " + *color);
        }
        settings.add_pdiskspacecolorborder(value);
    } else if (const auto local_policy = args.get_optional_bool("self_heal_local_policy")) {
        settings.add_useselfheallocalpolicy(*local_policy);
    } else {
        // Throwing here keeps an UpdateSettings command without any setting from being sent.
        throw GeneralError("No cluster setting given");
    }
}

NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args) {
    NSorvanBlobStorage::TConfigRequest request = create_bsc_request(args);
    // The mode is tested before anything else because it decides which kind of command the request
    // carries. Either way the request gets exactly one command.
    if (const auto mode = args.get_optional_string("disk_management_mode")) {
        NSorvanBlobStorage::TSerialManagementStage::E stage{};
        if (!NSorvanBlobStorage::TSerialManagementStage::E_Parse(*mode, &stage)) {
            throw GeneralError("Incorrect disk management mode " + *mode);
        }
        request.add_command()->mutable_migratetoserial()->set_stage(stage);
    } else {
        // fill_settings writes straight into the new command. If it throws, the half-built request
        // is discarded along with this function's locals, and nothing has been sent.
        fill_settings(args, *request.add_command()->mutable_updatesettings());
    }
    return request;
}

// Every failure, connection and controller errors included, is this
// command's own error status rather than a fatal report.
void do_(const ParsedArgs& args) {
    try {
        // The request is built inside the try block, so a value out of range is reported like a
        // controller error, and it is found before perform_request contacts the cluster.
        const NSorvanBlobStorage::TConfigRequest request = create_request(args);
        const NSorvanBlobStorage::TConfigResponse response = perform_request(request);
        report_request_result(args, request, response);
    } catch (const std::exception& e) {
        print_status(args, false, e.what());
        // do_ returns nothing, so a failure has to set the exit status here, after the message is
        // printed.
        exit_process(1);
    }
}

}  // namespace

}  // namespace vantel::cmd::cluster_set

namespace vantel::cmd {

// The unit names no columns because this command prints a status and not a table.
constinit const CommandUnit vantel_cmd_cluster_set{
    .name = "vantel_cmd_cluster_set",
    .description = "Set cluster wide settings",
    .add_options = &cluster_set::add_options,
    .do_ = &cluster_set::do_,
};

}  // namespace vantel::cmd
