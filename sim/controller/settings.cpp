/*
 * Reads and updates cluster settings held in a message where each setting is a list: empty means
 * never set, otherwise the first element counts. One table, for_each_setting, pairs the fields
 * with their defaults and serves both directions. Reading fills the gaps with defaults in a fresh
 * message, while updating copies only the values the command carries. An update is checked before
 * the stored message is touched, and it answers with the same filled-in view as a read.
 */
#include "sim/controller/settings.h"

#include "sim/controller/commands.h"

namespace sim::ctl {

namespace {

using NSorvanBlobStorage::TUpdateSettings;
using google::protobuf::RepeatedField;

// out and stored must be different lists, since clearing out first would otherwise lose the stored
// value. T is deduced from all three arguments, so the default needs the exact element type.
template <class T>
void keep_first_or(RepeatedField<T>& out, const RepeatedField<T>& stored, T fallback) {
    out.Clear();
    out.Add(stored.empty() ? fallback : stored.Get(0));
}

// Calls f(out field, stored field, default) for every setting.
template <class F>
void for_each_setting(TUpdateSettings& out, const TUpdateSettings& in, const ControllerOptions& o, F f) {
    // A setting left out of this table would come back empty from reads and be ignored by updates.
    // The casts and u suffixes give each default its list's element type; enum lists hold int.
    f(*out.mutable_defaultmaxslots(), in.defaultmaxslots(), o.default_max_slots);
    f(*out.mutable_enableselfheal(), in.enableselfheal(), true);
    f(*out.mutable_enabledonormode(), in.enabledonormode(), false);
    f(*out.mutable_scrubperiodicityseconds(), in.scrubperiodicityseconds(), uint64_t(0));
    f(*out.mutable_pdiskspacemarginpromille(), in.pdiskspacemarginpromille(), 150u);
    f(*out.mutable_groupreservemin(), in.groupreservemin(), 0u);
    f(*out.mutable_groupreservepartppm(), in.groupreservepartppm(), 0u);
    f(*out.mutable_maxscrubbeddisksatonce(), in.maxscrubbeddisksatonce(), 1u);
    f(*out.mutable_pdiskspacecolorborder(), in.pdiskspacecolorborder(),
      int(NSorvanBlobStorage::TPDiskSpaceColor::GREEN));
    f(*out.mutable_enablegrouplayoutsanitizer(), in.enablegrouplayoutsanitizer(), false);
    f(*out.mutable_allowmultiplerealmsoccupation(), in.allowmultiplerealmsoccupation(), true);
    f(*out.mutable_useselfheallocalpolicy(), in.useselfheallocalpolicy(), false);
    f(*out.mutable_trytorelocatebrokendiskslocallyfirst(), in.trytorelocatebrokendiskslocallyfirst(),
      false);
}

// Walks the message by reflection, so it needs no list of names. FieldSize may be called only on
// repeated fields, hence the test before it.
bool holds_several_values(const TUpdateSettings& cmd) {
    const auto* reflection = cmd.GetReflection();
    const auto* descriptor = cmd.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const auto* field = descriptor->field(i);
        if (field->is_repeated() && reflection->FieldSize(cmd, field) > 1) return true;
    }
    return false;
}

}  // namespace

TUpdateSettings effective_settings(const TUpdateSettings& stored, const ControllerOptions& options) {
    TUpdateSettings out;
    for_each_setting(out, stored, options,
                     [](auto& field, const auto& in, auto fallback) { keep_first_or(field, in, fallback); });
    return out;
}

// An unset value means off, the same default as in the table, so no ControllerOptions are needed.
bool donor_mode_enabled(const TUpdateSettings& stored) {
    return !stored.enabledonormode().empty() && stored.enabledonormode(0);
}

void run_update_settings(Tx& tx, const TUpdateSettings& cmd, TStatus& status) {
    if (holds_several_values(cmd)) fail(TStatus::kGeneric, "UpdateSettings takes at most one value for each setting");
    // The limit is inclusive: 1000 passes and 1001 is refused.
    if (!cmd.pdiskspacemarginpromille().empty() && cmd.pdiskspacemarginpromille(0) > 1000)
        fail(TStatus::kGeneric, "Incorrect PDiskSpaceMarginPromille# " +
                                    std::to_string(cmd.pdiskspacemarginpromille(0)) + ", must be at most 1000");

    // Only the settings the command carries change; the others keep their values.
    TUpdateSettings& settings = edit_settings(tx);
    // The lambda ignores the default, so a setting that is neither stored nor carried stays unset
    // and keeps following the defaults.
    TUpdateSettings merged = settings;
    for_each_setting(merged, cmd, tx.options, [](auto& field, const auto& in, auto) {
        if (!in.empty()) {
            field.Clear();
            field.Add(in.Get(0));
        }
    });
    settings.Swap(&merged);
    *status.mutable_settings() = effective_settings(settings, tx.options);
}

void run_read_settings(Tx& tx, const NSorvanBlobStorage::TReadSettings&, TStatus& status) {
    *status.mutable_settings() = effective_settings(tx.state.settings, tx.options);
}

}  // namespace sim::ctl
