// Wire-level checks of the controller schemas: the encodings must match the
// controller's byte for byte, so these tests look at the serialized bytes.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "proto/blobstorage_base.pb.h"
#include "proto/blobstorage_config.pb.h"
#include "proto/blobstorage_enums.pb.h"
#include "proto/client.pb.h"
#include "proto/grpc_service.grpc.pb.h"
#include "proto/key_config.pb.h"

namespace {

using google::protobuf::EnumDescriptor;
using google::protobuf::Message;
using google::protobuf::TextFormat;
using google::protobuf::util::MessageDifferencer;
using namespace NSorvanBlobStorage;

// Takes ints so that a braced list can mix literals above 0x7f, characters such as 'd' and
// computed tags without narrowing errors. Each value is cut to its low eight bits, so a list entry
// must fit one byte. Zero bytes are kept, which a C string literal passed to std::string would cut
// off.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) {
        s.push_back(static_cast<char>(b));
    }
    return s;
}

// Two lowercase digits per byte with a space between bytes, so 0a 03 for the bytes 10 and 3. An
// empty string gives an empty result, with no stray space.
std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable has to be unsigned: as a signed char, 0x82 would be negative, and the
    // shift below would index in front of the digit table.
    for (unsigned char c : s) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Compare as hex so a failure shows the differing bytes.
#define EXPECT_WIRE(msg, expected) EXPECT_EQ(Hex((msg).SerializeAsString()), Hex(expected))

// QueryBaseConfig (16, empty) inside Command (1): 0a 03 82 01 00.
TConfigRequest RequestWithQueryBaseConfig() {
    TConfigRequest request;
    // The mutable accessor marks the submessage present even though no field in it is set, so its
    // tag and a zero length are written. The tag is 16 * 8 + 2 = 130, which as a varint is 82 01.
    request.add_command()->mutable_querybaseconfig();
    return request;
}

// Written out by hand rather than serialized, so it stays an independent reference. It also serves
// as the common prefix of the expected bytes in the flag and command order tests.
const std::string kQueryBaseConfigCommand = Bytes({0x0a, 0x03, 0x82, 0x01, 0x00});

// ---------------------------------------------------------------------------
// proto3 request flags: false is not written, true is written as varint 1.

struct FlagCase {
    // Becomes the suffix of the gtest case name, so it must be unique in its suite and made of
    // letters, digits and underscores.
    const char* name;
    // The field number as the wire should carry it, kept apart from the generated setter so that
    // renumbering the schema makes the case fail. It must stay below 16, because the test builds a
    // one-byte tag from it.
    int field;
    // Receives the value as an argument because the test calls it twice on the same request, first
    // with false and then with true.
    std::function<void(TConfigRequest&, bool)> set;
};

// An empty fixture: it only ties the suite to its parameter type. The other parameterized suites
// here follow the same pattern.
class SchemaRequestFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(SchemaRequestFlags, FalseIsNotWrittenTrueIsWritten) {
    const FlagCase& c = GetParam();

    TConfigRequest request = RequestWithQueryBaseConfig();
    // Setting false explicitly must leave the same bytes as never touching the flag, since these
    // proto3 fields carry no presence.
    c.set(request, false);
    EXPECT_WIRE(request, kQueryBaseConfigCommand);

    c.set(request, true);
    // The tag is the field number shifted by three with wire type 0 for a varint: Rollback gives 2
    // << 3 = 0x10, then 01. The flag comes after the command because fields are written in number
    // order and the command is field 1.
    EXPECT_WIRE(request, kQueryBaseConfigCommand + Bytes({c.field << 3, 0x01}));
}

// The last argument turns each case's name into the test name, so a failure reads as the flag
// rather than an index.
INSTANTIATE_TEST_SUITE_P(
    Schema, SchemaRequestFlags,
    ::testing::Values(
        FlagCase{"Rollback", 2, [](TConfigRequest& r, bool v) { r.set_rollback(v); }},
        FlagCase{"IgnoreGroupFailModelChecks", 4,
                 [](TConfigRequest& r, bool v) { r.set_ignoregroupfailmodelchecks(v); }},
        FlagCase{"IgnoreVSlotQuotaCheck", 5,
                 [](TConfigRequest& r, bool v) { r.set_ignorevslotquotacheck(v); }},
        FlagCase{"AllowUnusableDisks", 6, [](TConfigRequest& r, bool v) { r.set_allowunusabledisks(v); }},
        FlagCase{"IgnoreDegradedGroupsChecks", 8,
                 [](TConfigRequest& r, bool v) { r.set_ignoredegradedgroupschecks(v); }},
        FlagCase{"SettleOnlyOnOperationalDisks", 9,
                 [](TConfigRequest& r, bool v) { r.set_settleonlyonoperationaldisks(v); }},
        FlagCase{"IgnoreDisintegratedGroupsChecks", 11,
                 [](TConfigRequest& r, bool v) { r.set_ignoredisintegratedgroupschecks(v); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SchemaRequest, CommandsKeepTheirOrderOnTheWire) {
    TConfigRequest request;
    request.add_command()->mutable_querybaseconfig();
    // The largest value needs the longest varint: 64 bits at seven per byte make nine ff bytes and
    // a final 01. With its tag that is 11 bytes (0b), and with the command's own tag and length 13
    // (0d).
    request.add_command()->mutable_readstoragepool()->set_boxid(std::numeric_limits<uint64_t>::max());

    // ReadStoragePool is field 10 of the command; BoxId all ones is a 10-byte varint.
    const std::string readPool = Bytes({0x0a, 0x0d, 0x52, 0x0b, 0x08, 0xff, 0xff, 0xff, 0xff, 0xff,
                                        0xff, 0xff, 0xff, 0xff, 0x01});
    // Plain concatenation is the right expectation, as each element of a repeated message field
    // has its own tag and length and the elements are written in the order they were added.
    EXPECT_WIRE(request, kQueryBaseConfigCommand + readPool);
}

// ---------------------------------------------------------------------------
// Packed repeated numbers in the proto3 commands.

TEST(SchemaPacked, DecommitGroupIdsArePacked) {
    // Packed means one tag and one length for the whole list. The values take 1, 2 and 5 bytes,
    // which gives the length 08; 300 splits into 44 and 2, written as ac 02.
    TDecommitGroups decommit;
    decommit.add_groupids(1);
    decommit.add_groupids(300);
    // This is 2^31, one past the signed 32-bit range. As an unsigned field it takes five bytes; a
    // signed 32-bit field would sign-extend it to ten, so the expected bytes also pin the
    // signedness.
    decommit.add_groupids(2147483648u);
    EXPECT_WIRE(decommit, Bytes({0x0a, 0x08, 0x01, 0xac, 0x02, 0x80, 0x80, 0x80, 0x80, 0x08}));
}

struct SettingsCase {
    const char* name;
    std::function<void(TUpdateSettings&)> fill;
    // The complete serialized message, not just the part for one field, so any extra output fails
    // the case too.
    std::string wire;
};

class SchemaPackedSettings : public ::testing::TestWithParam<SettingsCase> {};

// Even a single element must use the packed form. DefaultMaxSlots 16 is 0a 01 10, that is tag,
// length, value; the unpacked form would be 08 10.
TEST_P(SchemaPackedSettings, OneElementIsWrittenPacked) {
    TUpdateSettings settings;
    GetParam().fill(settings);
    EXPECT_WIRE(settings, GetParam().wire);

    TUpdateSettings parsed;
    // Parses the handwritten bytes rather than the output of the message above, so reading is
    // checked independently of writing.
    ASSERT_TRUE(parsed.ParseFromString(GetParam().wire));
    EXPECT_TRUE(MessageDifferencer::Equals(parsed, settings));
}

// Each first byte is the field number times eight plus 2, the length-delimited type, so field 13
// gives 6a. Multi-byte values are varints with the low seven bits first: 86400 is 0 + 35 * 128 + 5
// * 16384, hence 80 a3 05, and 150 is 22 + 128, hence 96 01.
INSTANTIATE_TEST_SUITE_P(
    Schema, SchemaPackedSettings,
    ::testing::Values(
        SettingsCase{"DefaultMaxSlots", [](TUpdateSettings& s) { s.add_defaultmaxslots(16); },
                     Bytes({0x0a, 0x01, 0x10})},
        SettingsCase{"EnableSelfHeal", [](TUpdateSettings& s) { s.add_enableselfheal(true); },
                     Bytes({0x12, 0x01, 0x01})},
        // A false element is still sent: only an empty list means "unchanged".
        SettingsCase{"EnableDonorModeFalse", [](TUpdateSettings& s) { s.add_enabledonormode(false); },
                     Bytes({0x1a, 0x01, 0x00})},
        SettingsCase{"ScrubPeriodicitySeconds",
                     [](TUpdateSettings& s) { s.add_scrubperiodicityseconds(86400); },
                     Bytes({0x22, 0x03, 0x80, 0xa3, 0x05})},
        SettingsCase{"PDiskSpaceMarginPromille",
                     [](TUpdateSettings& s) { s.add_pdiskspacemarginpromille(150); },
                     Bytes({0x2a, 0x02, 0x96, 0x01})},
        SettingsCase{"GroupReserveMin", [](TUpdateSettings& s) { s.add_groupreservemin(2); },
                     Bytes({0x32, 0x01, 0x02})},
        SettingsCase{"GroupReservePartPPM", [](TUpdateSettings& s) { s.add_groupreservepartppm(1000); },
                     Bytes({0x3a, 0x02, 0xe8, 0x07})},
        SettingsCase{"MaxScrubbedDisksAtOnce", [](TUpdateSettings& s) { s.add_maxscrubbeddisksatonce(3); },
                     Bytes({0x42, 0x01, 0x03})},
        SettingsCase{"PDiskSpaceColorBorder",
                     [](TUpdateSettings& s) { s.add_pdiskspacecolorborder(TPDiskSpaceColor::LIGHT_YELLOW); },
                     Bytes({0x4a, 0x01, 0x0f})},
        SettingsCase{"EnableGroupLayoutSanitizer",
                     [](TUpdateSettings& s) { s.add_enablegrouplayoutsanitizer(true); },
                     Bytes({0x52, 0x01, 0x01})},
        SettingsCase{"UseSelfHealLocalPolicy",
                     [](TUpdateSettings& s) { s.add_useselfheallocalpolicy(true); },
                     Bytes({0x6a, 0x01, 0x01})},
        SettingsCase{"Empty", [](TUpdateSettings&) {}, std::string()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// One-of members: setting one clears the other.

struct OneofCase {
    const char* name;
    // Returns the serialized bytes instead of a message, because the cases use different message
    // types. The expectations inside it run in the test that calls it.
    std::function<std::string()> build;  // sets the first member, then the second
    std::string wire;
};

class SchemaOneof : public ::testing::TestWithParam<OneofCase> {};

TEST_P(SchemaOneof, LaterMemberReplacesEarlier) {
    // Compares the whole output, so a leftover of the replaced member would show up as extra
    // bytes.
    EXPECT_EQ(Hex(GetParam().build()), Hex(GetParam().wire));
}

INSTANTIATE_TEST_SUITE_P(
    Schema, SchemaOneof,
    ::testing::Values(
        OneofCase{"AllocateVirtualGroupDatabase",
                  [] {
                      TAllocateVirtualGroup m;
                      // A non-zero id, so that a value surviving the switch to the other member
                      // would be visible both in the getter and in the bytes.
                      m.set_hiveid(72057594037968897ull);
                      m.set_database("/db");
                      EXPECT_EQ(m.Tenant_case(), TAllocateVirtualGroup::kDatabase);
                      // Reading a member that is not the active one returns its default and does
                      // not change which one is active.
                      EXPECT_EQ(m.hiveid(), 0u);
                      return m.SerializeAsString();
                  },
                  Bytes({0x3a, 0x03, '/', 'd', 'b'})},
        OneofCase{"AllocateVirtualGroupStoragePoolId",
                  [] {
                      TAllocateVirtualGroup m;
                      m.set_storagepoolname("pool");
                      // The mutable call itself switches the one-of and drops the pool name,
                      // before any field of the id is filled in. The expected bytes are then field
                      // 4 with length 4, holding the two ids as one-byte varints.
                      auto* id = m.mutable_storagepoolid();
                      id->set_boxid(1);
                      id->set_storagepoolid(2);
                      EXPECT_EQ(m.StoragePool_case(), TAllocateVirtualGroup::kStoragePoolId);
                      EXPECT_TRUE(m.storagepoolname().empty());
                      return m.SerializeAsString();
                  },
                  Bytes({0x22, 0x04, 0x08, 0x01, 0x10, 0x02})},
        OneofCase{"DecommitGroupsDatabase",
                  [] {
                      TDecommitGroups m;
                      m.set_hiveid(5);
                      m.set_database("/db");
                      // The case value tells which member is active; a getter alone could not tell
                      // an unset member from one holding its default.
                      EXPECT_EQ(m.Tenant_case(), TDecommitGroups::kDatabase);
                      EXPECT_EQ(m.hiveid(), 0u);
                      return m.SerializeAsString();
                  },
                  Bytes({0x22, 0x03, '/', 'd', 'b'})},
        // In a one-of a zero value is still written: the member is present.
        OneofCase{"DecommitGroupsHiveIdZero",
                  [] {
                      TDecommitGroups m;
                      m.set_database("/db");
                      // The zero must replace the database and still appear as 10 00. Without
                      // one-of presence the message would come out empty and the receiver could
                      // not tell that a hive was chosen.
                      m.set_hiveid(0);
                      EXPECT_EQ(m.Tenant_case(), TDecommitGroups::kHiveId);
                      return m.SerializeAsString();
                  },
                  Bytes({0x10, 0x00})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A pool record read from a response and sent back must lose nothing.

TEST(SchemaStoragePool, ResentRecordKeepsKnownAndUnknownFields) {
    TDefineStoragePool original;
    original.set_boxid(1);
    original.set_storagepoolid(7);
    original.set_name("/Root:ssd");
    original.set_erasurespecies("block-4-2");
    original.mutable_geometry()->set_numfailrealms(1);
    original.set_vdiskkind("Default");
    original.set_kind("ssd");
    original.set_numgroups(3);
    original.add_pdiskfilter()->add_property()->set_type(SSD);
    original.mutable_scopeid()->set_x1(11);
    original.add_expectedgroupslotsize(1ull << 30);
    original.set_itemconfiggeneration(42);
    original.set_encryptionmode(1);

    // A field this schema does not know: number 200, varint 77.
    const std::string unknownField = Bytes({0xc0, 0x0c, 0x4d});
    // A serialized message is just its fields one after another, so appending an encoded field
    // yields a valid message. The tag of field 200 is 200 * 8 = 1600, or c0 0c, and 4d is 77.
    const std::string poolBytes = original.SerializeAsString() + unknownField;

    // As the controller sends it: Status { StoragePool { ... } } inside a response.
    std::string statusBytes = Bytes({0x08, 0x01, 0x32, static_cast<int>(poolBytes.size())}) + poolBytes;
    // The outer length covers the status: the pool bytes plus the four bytes written in front of
    // them.
    std::string responseBytes = Bytes({0x0a, static_cast<int>(statusBytes.size())}) + statusBytes;
    // A length fits one byte only up to 127. With the pool under 100 bytes the status is at most
    // 103, so both handwritten lengths hold. If fields added above push the pool past the limit,
    // the test stops here instead of parsing a malformed response.
    ASSERT_LT(poolBytes.size(), 100u);  // single-byte lengths above

    TConfigResponse response;
    ASSERT_TRUE(response.ParseFromString(responseBytes));
    ASSERT_EQ(response.status_size(), 1);
    ASSERT_EQ(response.status(0).storagepool_size(), 1);

    TConfigRequest request;
    auto* pool = request.add_command()->mutable_definestoragepool();
    // CopyFrom carries the unknown fields along with the known ones. Copying field by field
    // through the setters would lose field 200.
    pool->CopyFrom(response.status(0).storagepool(0));
    // The one intended change, from 3 groups to 5; everything else has to arrive as it was
    // received.
    pool->set_numgroups(pool->numgroups() + 2);

    // A second trip through bytes, so the checks see what the receiver would decode and not just
    // the copy in memory.
    TConfigRequest sent;
    ASSERT_TRUE(sent.ParseFromString(request.SerializeAsString()));
    // Refers into the message above, which has to stay alive and unmodified for the rest of the
    // test.
    const TDefineStoragePool& resent = sent.command(0).definestoragepool();

    EXPECT_EQ(resent.numgroups(), 5u);
    EXPECT_EQ(resent.itemconfiggeneration(), 42u);
    TDefineStoragePool changed = original;
    changed.set_numgroups(5);
    TDefineStoragePool expected;
    // The expected record is parsed from bytes as well, so that it holds field 200 in its unknown
    // field set and the comparison covers that too.
    ASSERT_TRUE(expected.ParseFromString(changed.SerializeAsString() + unknownField));
    MessageDifferencer differ;
    // With EQUAL, a field explicitly set to its default differs from an unset one, so lost
    // presence counts as a difference.
    differ.set_message_field_comparison(MessageDifferencer::EQUAL);
    std::string diff;
    // Must be set before Compare, which fills the string; it is printed only on failure.
    differ.ReportDifferencesToString(&diff);
    EXPECT_TRUE(differ.Compare(expected, resent)) << diff;

    const auto& unknown = resent.GetReflection()->GetUnknownFields(resent);
    ASSERT_EQ(unknown.field_count(), 1);
    EXPECT_EQ(unknown.field(0).number(), 200);
    EXPECT_EQ(unknown.field(0).varint(), 77u);
    // Checks the exact bytes as well as the decoded value: the field must be written out again
    // with its original tag and encoding.
    EXPECT_NE(resent.SerializeAsString().find(unknownField), std::string::npos);
}

// ---------------------------------------------------------------------------
// TPDiskConfig is given by the operator in text form.

struct PDiskConfigTextCase {
    const char* name;
    const char* text;
    bool ok;
    // Used only when the text is expected to parse; rejected cases leave it empty.
    std::string wire;
};

class SchemaPDiskConfigText : public ::testing::TestWithParam<PDiskConfigTextCase> {};

TEST_P(SchemaPDiskConfigText, ParsesByFieldName) {
    const auto& c = GetParam();
    TPDiskConfig config;
    TextFormat::Parser parser;
    parser.RecordErrorsTo(nullptr);  // failures are expected here; keep the log quiet
    // Stops the test on a mismatch, so the bytes of a config that was only partly filled are never
    // compared.
    ASSERT_EQ(parser.ParseFromString(c.text, &config), c.ok);
    if (c.ok) {
        EXPECT_WIRE(config, c.wire);
    }
}

// In SeveralFields the text names ExpectedSlotCount first, but the bytes start with ChunkSize,
// field 7: output follows field numbers, not input order. The tag 88 7d is 8 + 125 * 128 = 16008,
// which is field 2001 as a varint.
INSTANTIATE_TEST_SUITE_P(
    Schema, SchemaPDiskConfigText,
    ::testing::Values(
        // field 7, varint 1234
        PDiskConfigTextCase{"ChunkSize", "ChunkSize: 1234", true, Bytes({0x38, 0xd2, 0x09})},
        // proto2: an explicit zero is present and written
        PDiskConfigTextCase{"ExplicitZero", "SectorSize: 0", true, Bytes({0x30, 0x00})},
        // field 1001 (tag 8008 = c8 3e), enum by name
        PDiskConfigTextCase{"SwitchByName", "WriteCacheSwitch: ForceDisable", true,
                            Bytes({0xc8, 0x3e, 0x04})},
        PDiskConfigTextCase{"SeveralFields", "ExpectedSlotCount: 16 ChunkSize: 1", true,
                            Bytes({0x38, 0x01, 0x88, 0x7d, 0x10})},
        PDiskConfigTextCase{"UnknownName", "ChunkSizee: 1", false, ""},
        PDiskConfigTextCase{"BadSwitchName", "WriteCacheSwitch: Maybe", false, ""},
        PDiskConfigTextCase{"NegativeUnsigned", "ChunkSize: -1", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// proto2 id messages keep presence; proto3 command fields do not.

TEST(SchemaPresence, Proto2IdsWriteExplicitZeros) {
    TVSlotId slot;
    EXPECT_FALSE(slot.has_nodeid());
    slot.set_nodeid(0);
    slot.set_vslotid(1000);
    EXPECT_TRUE(slot.has_nodeid());
    EXPECT_FALSE(slot.has_pdiskid());
    // The explicit zero of field 1 is written, while the unset field 2 is skipped, so the tags go
    // from 08 straight to 18. 1000 is 104 + 7 * 128, hence e8 07.
    EXPECT_WIRE(slot, Bytes({0x08, 0x00, 0x18, 0xe8, 0x07}));

    TVDiskID vdisk;
    vdisk.set_groupid(0);
    vdisk.set_ring(0);
    EXPECT_WIRE(vdisk, Bytes({0x08, 0x00, 0x18, 0x00}));

    TVSlotId parsed;
    // The reverse direction: a zero received for field 2 counts as present, and the absent field 1
    // stays unset.
    ASSERT_TRUE(parsed.ParseFromString(Bytes({0x10, 0x00})));
    EXPECT_TRUE(parsed.has_pdiskid());
    EXPECT_FALSE(parsed.has_nodeid());

    TReassignGroupDisk reassign;
    reassign.set_groupid(0);
    reassign.set_failrealmidx(0);
    // The same zeros in a proto3 command take no space at all, so a receiver cannot tell them from
    // fields that were never set.
    EXPECT_EQ(reassign.ByteSizeLong(), 0u);
}

TEST(SchemaPresence, EnvelopeKeepsDomainAndTokenPresence) {
    NSorvanClient::TBlobStorageConfigRequest envelope;
    EXPECT_FALSE(envelope.has_securitytoken());
    envelope.set_domain(1);
    envelope.mutable_request()->set_rollback(true);
    // Domain is 08 01, then the request as field 2 with length 2, holding Rollback as 10 01. The
    // unset token adds no bytes, not even an empty string.
    EXPECT_WIRE(envelope, Bytes({0x08, 0x01, 0x12, 0x02, 0x10, 0x01}));

    NSorvanClient::TResponse response;
    // The tag b2 40 is 50 + 64 * 128 = 8242, which is field 1030 with the length-delimited type.
    // Its two bytes set field 2 of the config response, read below as success.
    ASSERT_TRUE(response.ParseFromString(Bytes({0x08, 0x01, 0xb2, 0x40, 0x02, 0x10, 0x01})));
    EXPECT_EQ(response.status(), 1u);
    ASSERT_TRUE(response.has_blobstorageconfigresponse());
    EXPECT_TRUE(response.blobstorageconfigresponse().success());
}

TEST(SchemaPresence, UnfilledBaseConfigReadsAsZero) {
    TBaseConfig config;
    auto* group = config.add_group();
    group->set_groupid(0);
    group->set_erasurespecies("mirror-3-dc");
    TBaseConfig parsed;
    ASSERT_TRUE(parsed.ParseFromString(config.SerializeAsString()));
    EXPECT_EQ(parsed.device_size(), 0);
    ASSERT_EQ(parsed.group_size(), 1);
    EXPECT_EQ(parsed.group(0).boxid(), 0u);
    EXPECT_EQ(parsed.group(0).storagepoolid(), 0u);
    // Reading through the const getters does not create the submessage, so the has check still
    // tells a group without this information from one with it.
    EXPECT_FALSE(parsed.group(0).has_virtualgroupinfo());
    // An enum that was not sent reads as its default, so an unfilled status looks the same as one
    // sent as UNKNOWN unless presence is checked.
    EXPECT_EQ(parsed.group(0).operatingstatus(), TGroupStatus::UNKNOWN);
}

// ---------------------------------------------------------------------------
// Enums are printed and accepted by value name.

struct EnumCase {
    const EnumDescriptor* descriptor;
    const char* name;
    int number;
};

class SchemaEnum : public ::testing::TestWithParam<EnumCase> {};

// Looks each value up in both directions, so a renamed value, a changed number, or another value
// that takes over the number fails the case.
TEST_P(SchemaEnum, NameAndNumberConvertBothWays) {
    const auto& c = GetParam();
    const auto* byName = c.descriptor->FindValueByName(c.name);
    // Stops here when the name is missing, since the pointer is used next. The message gives the
    // enum and the value.
    ASSERT_NE(byName, nullptr) << c.descriptor->full_name() << " " << c.name;
    EXPECT_EQ(byName->number(), c.number);
    const auto* byNumber = c.descriptor->FindValueByNumber(c.number);
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(byNumber->name(), c.name);
}

// No name generator is passed, so gtest numbers these cases. The numbers are chosen by the schema
// and need not match the position: LIGHT_YELLOW is the third colour but has number 15.
INSTANTIATE_TEST_SUITE_P(
    Schema, SchemaEnum,
    ::testing::Values(EnumCase{EDriveStatus_descriptor(), "FAULTY", 5},
                      EnumCase{EDriveStatus_descriptor(), "TO_BE_REMOVED", 6},
                      EnumCase{TPDiskSpaceColor::E_descriptor(), "LIGHT_YELLOW", 15},
                      EnumCase{TPDiskSpaceColor::E_descriptor(), "BLACK", 60},
                      EnumCase{EDecommitStatus_descriptor(), "DECOMMIT_REJECTED", 4},
                      EnumCase{EPDiskType_descriptor(), "UNKNOWN_TYPE", 3},
                      EnumCase{TSerialManagementStage::E_descriptor(), "ONLY_SERIAL", 2},
                      EnumCase{TGroupStatus::E_descriptor(), "DISINTEGRATED", 4},
                      EnumCase{TDriveLifeStage::E_descriptor(), "REMOVED_BY_VANTEL", 2},
                      EnumCase{ETriStateBool_descriptor(), "kNotSet", 2},
                      EnumCase{ENodeType_descriptor(), "NT_DYNAMIC", 2},
                      EnumCase{EVirtualGroupState_descriptor(), "CREATE_FAILED", 1},
                      EnumCase{TGroupDecommitStatus::E_descriptor(), "IN_PROGRESS", 2},
                      EnumCase{EVDiskStatus_descriptor(), "READY", 3},
                      EnumCase{TConfigResponse::TStatus::EFailReason_descriptor(), "kGroupNotFound", 11},
                      EnumCase{TPDiskConfig::ESwitch_descriptor(), "ForceDisable", 4},
                      EnumCase{NSorvanRuroRodad::TChannelKind::E_descriptor(), "Log", 2}));

TEST(SchemaEnumNames, GeneratedHelpersConvert) {
    EXPECT_EQ(EDriveStatus_Name(FAULTY), "FAULTY");
    // Starts from a value other than the expected one, so a Parse that returned true without
    // storing its result would be noticed.
    EDriveStatus status = UNKNOWN;
    EXPECT_TRUE(EDriveStatus_Parse("FAULTY", &status));
    EXPECT_EQ(status, FAULTY);
    // Names are matched with their exact case, so operator input in lower case is rejected unless
    // the caller converts it first.
    EXPECT_FALSE(EDriveStatus_Parse("faulty", &status));
    EXPECT_EQ(EDriveStatus_descriptor()->FindValueByNumber(4), nullptr);  // there is no 4

    EXPECT_EQ(TPDiskSpaceColor::E_Name(TPDiskSpaceColor::LIGHT_YELLOW), "LIGHT_YELLOW");
    TPDiskSpaceColor::E color = TPDiskSpaceColor::GREEN;
    EXPECT_TRUE(TPDiskSpaceColor::E_Parse("LIGHT_YELLOW", &color));
    EXPECT_EQ(color, 15);
}

// Option choices list the value names in declaration order.
TEST(SchemaEnumNames, DeclarationOrderIsTheChoiceOrder) {
    auto names = [](const EnumDescriptor* d) {
        std::vector<std::string> out;
        for (int i = 0; i < d->value_count(); ++i) {
            // Indexes by position in the declaration, not by number. Looking up 0, 1, 2 as numbers
            // would miss values in enums with gaps.
            out.push_back(d->value(i)->name());
        }
        return out;
    };
    // Reordering the values in the schema fails these checks even if every number stays the same,
    // because the order in which choices are listed would change.
    EXPECT_EQ(names(EDriveStatus_descriptor()),
              (std::vector<std::string>{"UNKNOWN", "ACTIVE", "INACTIVE", "BROKEN", "FAULTY", "TO_BE_REMOVED"}));
    EXPECT_EQ(names(EDecommitStatus_descriptor()),
              (std::vector<std::string>{"DECOMMIT_UNSET", "DECOMMIT_NONE", "DECOMMIT_PENDING",
                                        "DECOMMIT_IMMINENT", "DECOMMIT_REJECTED"}));
    EXPECT_EQ(names(EPDiskType_descriptor()), (std::vector<std::string>{"ROT", "SSD", "NVME", "UNKNOWN_TYPE"}));
    EXPECT_EQ(names(TSerialManagementStage::E_descriptor()),
              (std::vector<std::string>{"DISCOVER_SERIAL", "CHECK_SERIAL", "ONLY_SERIAL"}));
    EXPECT_EQ(names(TPDiskSpaceColor::E_descriptor()),
              (std::vector<std::string>{"GREEN", "CYAN", "LIGHT_YELLOW", "YELLOW", "LIGHT_ORANGE", "PRE_ORANGE",
                                        "ORANGE", "RED", "BLACK"}));
}

// ---------------------------------------------------------------------------
// Round trips of a request with many commands, binary and text.

TConfigRequest ManyCommandsRequest() {
    // The round trip tests read commands by index: 2 is the drive serial, 5 the decommit and 6 the
    // wipe. Add new commands at the end, or update those indexes.
    TConfigRequest request;
    request.set_rollback(true);
    request.set_ignoredegradedgroupschecks(true);

    auto* drive = request.add_command()->mutable_updatedrivestatus();
    drive->mutable_hostkey()->set_nodeid(1);
    drive->set_pdiskid(1000);
    drive->set_status(INACTIVE);
    drive->set_decommitstatus(DECOMMIT_PENDING);

    auto* reassign = request.add_command()->mutable_reassigngroupdisk();
    reassign->set_groupid(2147483648u);
    reassign->set_groupgeneration(3);
    reassign->set_vdiskidx(1);
    reassign->set_suppressdonormode(true);

    auto* serial = request.add_command()->mutable_adddriveserial();
    serial->set_serial("SN-1");
    serial->set_boxid(1);
    serial->set_pdisktype(NVME);
    // An explicit zero in a proto2 message nested in a proto3 command. Only its presence carries
    // information, and the binary round trip test checks that it survives.
    serial->mutable_pdiskconfig()->set_chunksize(0);
    serial->mutable_pdiskconfig()->set_writecacheswitch(TPDiskConfig::Enable);

    auto* settings = request.add_command()->mutable_updatesettings();
    // A list holding one false is different from an empty list, so this element has to survive the
    // round trip.
    settings->add_enableselfheal(false);
    settings->add_pdiskspacecolorborder(TPDiskSpaceColor::ORANGE);

    auto* allocate = request.add_command()->mutable_allocatevirtualgroup();
    allocate->set_name("vg");
    // The allocation fills one member of each of its two one-ofs, the database for the tenant and
    // the name for the storage pool.
    allocate->set_database("/db");
    allocate->set_storagepoolname("pool");
    auto* profile = allocate->add_channelprofiles();
    profile->set_storagepoolname("pool");
    profile->set_count(2);
    profile->set_channelkind(NSorvanRuroRodad::TChannelKind::System);

    auto* decommit = request.add_command()->mutable_decommitgroups();
    decommit->add_groupids(2147483649u);
    // Zero as the active one-of member; after parsing, the case must still be the hive id.
    decommit->set_hiveid(0);

    auto* wipe = request.add_command()->mutable_wipevdisk();
    // Both ids hold a single zero field, so a codec that dropped zeros would turn them into empty
    // messages.
    wipe->mutable_vslotid()->set_nodeid(0);
    wipe->mutable_vdiskid()->set_ring(0);

    auto* readOnly = request.add_command()->mutable_setvdiskreadonly();
    readOnly->mutable_vslotid()->set_vslotid(1001);
    readOnly->set_value(false);

    request.add_command()->mutable_dropdonordisk()->mutable_vslotid()->set_pdiskid(1);
    request.add_command()->mutable_migratetoserial()->set_stage(TSerialManagementStage::CHECK_SERIAL);
    request.add_command()->mutable_cancelvirtualgroup()->set_groupid(5);
    // A command without any fields: the presence of its submessage is all that says which command
    // it is.
    request.add_command()->mutable_readsettings();
    request.add_command()->mutable_removedriveserial()->set_serial("SN-2");
    return request;
}

TEST(SchemaRoundTrip, BinaryKeepsEverything) {
    const TConfigRequest request = ManyCommandsRequest();
    TConfigRequest parsed;
    ASSERT_TRUE(parsed.ParseFromString(request.SerializeAsString()));
    std::string diff;
    MessageDifferencer differ;
    differ.ReportDifferencesToString(&diff);
    EXPECT_TRUE(differ.Compare(request, parsed)) << diff;
    // proto2 presence inside proto3 commands survives too.
    EXPECT_TRUE(parsed.command(6).wipevdisk().vslotid().has_nodeid());
    // These checks name the fields whose loss is easiest to miss, as a lost zero still reads as
    // zero through the plain getter.
    EXPECT_TRUE(parsed.command(2).adddriveserial().pdiskconfig().has_chunksize());
    EXPECT_EQ(parsed.command(5).decommitgroups().Tenant_case(), TDecommitGroups::kHiveId);
}

TEST(SchemaRoundTrip, TextMultiLineAndOneLine) {
    const TConfigRequest request = ManyCommandsRequest();
    for (bool singleLine : {false, true}) {
        SCOPED_TRACE(singleLine ? "one-line" : "multi-line");
        TextFormat::Printer printer;
        printer.SetSingleLineMode(singleLine);
        std::string text;
        ASSERT_TRUE(printer.PrintToString(request, &text));
        // One-line text may hold no newline except as its last character. Multi-line text has its
        // first newline well before the end, so the left side is false there and equals the flag.
        EXPECT_EQ(text.find('\n') == std::string::npos || text.find('\n') == text.size() - 1, singleLine);
        TConfigRequest parsed;
        // The text parser accepts both layouts, and the parsed message is compared in full, so
        // explicit zeros and false list elements must survive the text form as well.
        ASSERT_TRUE(TextFormat::ParseFromString(text, &parsed)) << text;
        std::string diff;
        MessageDifferencer differ;
        differ.ReportDifferencesToString(&diff);
        EXPECT_TRUE(differ.Compare(request, parsed)) << diff;
    }
}

TEST(SchemaRoundTrip, TextUsesWireNames) {
    TConfigRequest request;
    request.set_rollback(true);
    auto* drive = request.add_command()->mutable_updatedrivestatus();
    drive->set_status(FAULTY);
    drive->mutable_hostkey()->set_fqdn("h1");
    drive->mutable_hostkey()->set_icport(19001);
    // Fields are printed in number order, not in the order they were set: Command comes before
    // Rollback and HostKey before Status, though both were set the other way round.
    EXPECT_EQ(request.ShortDebugString(),
              "Command { UpdateDriveStatus { HostKey { Fqdn: \"h1\" IcPort: 19001 } Status: FAULTY } } "
              "Rollback: true");
}

TEST(SchemaRoundTrip, ResponseWithBaseConfig) {
    NSorvanClient::TResponse response;
    response.set_status(NSorvanClient::MSTATUS_OK);
    auto* status = response.mutable_blobstorageconfigresponse()->add_status();
    status->set_success(true);
    status->set_failreason(TConfigResponse::TStatus::kMayLoseData);
    auto* item = status->add_reassigneditem();
    item->mutable_from()->set_nodeid(1);
    item->mutable_to()->set_nodeid(2);
    auto* base = status->mutable_baseconfig();
    auto* pdisk = base->add_pdisk();
    pdisk->set_nodeid(1);
    pdisk->set_sharedwithos(kNotSet);
    // The constant must be 64 bits wide, since shifting a 32-bit one by 40 is undefined.
    pdisk->mutable_pdiskmetrics()->set_totalsize(1ull << 40);
    pdisk->mutable_pdiskconfig()->set_expectedslotcount(16);
    auto* vslot = base->add_vslot();
    vslot->set_status("READY");
    vslot->set_ready(true);
    // Adds a donor nested inside a slot and sets only a field two levels down, so the messages in
    // between must be kept although they hold nothing else.
    vslot->add_donors()->mutable_vdiskmetrics()->set_spacecolor(TPDiskSpaceColor::CYAN);
    auto* node = base->add_node();
    node->mutable_location()->set_datacenter("dc-1");
    node->set_type(NT_STATIC);
    auto* group = base->add_group();
    group->mutable_virtualgroupinfo()->set_decommitstatus(TGroupDecommitStatus::DONE);
    base->add_device()->set_lifestage(TDriveLifeStage::ADDED_BY_VANTEL);
    base->mutable_settings()->add_defaultmaxslots(8);

    NSorvanClient::TResponse parsed;
    ASSERT_TRUE(parsed.ParseFromString(response.SerializeAsString()));
    EXPECT_TRUE(MessageDifferencer::Equals(response, parsed));

    NSorvanClient::TResponse fromText;
    // DebugString gives the multi-line text form, so the same response is checked through the text
    // parser too, into a fresh message.
    ASSERT_TRUE(TextFormat::ParseFromString(response.DebugString(), &fromText));
    EXPECT_TRUE(MessageDifferencer::Equals(response, fromText));
}

// ---------------------------------------------------------------------------

class EchoServer final : public NSorvanClient::TGRpcServer::Service {
    // Puts the request's token into the error description and its rollback flag into the success
    // of a single status. The client can thus see in the answer that the request was decoded,
    // including the nested part.
    grpc::Status BlobStorageConfig(grpc::ServerContext*, const NSorvanClient::TBlobStorageConfigRequest* request,
                                   NSorvanClient::TResponse* response) override {
        response->set_status(NSorvanClient::MSTATUS_OK);
        auto* answer = response->mutable_blobstorageconfigresponse();
        answer->set_errordescription(request->securitytoken());
        answer->add_status()->set_success(request->request().rollback());
        return grpc::Status::OK;
    }
};

// The cluster serves the call under this exact path; a wrong package, service
// or method name would make every call fail as unimplemented.
TEST(SchemaService, ServedUnderTheClusterMethodPath) {
    EXPECT_STREQ(NSorvanClient::TGRpcServer::service_full_name(), "NSorvanClient.TGRpcServer");

    // Declared before the server so that it is destroyed after it: the builder keeps only the
    // pointer and does not own the service.
    EchoServer service;
    grpc::ServerBuilder builder;
    builder.RegisterService(&service);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    ASSERT_NE(server, nullptr);
    // The builder was given no listening port. Calls go through this channel inside the process,
    // so the test needs no free port or network.
    auto channel = server->InProcessChannel(grpc::ChannelArguments());

    NSorvanClient::TBlobStorageConfigRequest request;
    request.set_domain(1);
    request.set_securitytoken("token");
    request.mutable_request()->set_rollback(true);

    {
        // The generated stub takes its path from the same schema as the server. This block shows
        // that the call works, but a wrong name would be wrong on both sides and still match.
        auto stub = NSorvanClient::TGRpcServer::NewStub(channel);
        grpc::ClientContext context;
        NSorvanClient::TResponse response;
        grpc::Status status = stub->BlobStorageConfig(&context, request, &response);
        ASSERT_TRUE(status.ok()) << status.error_message();
        EXPECT_EQ(response.status(), 1u);
        EXPECT_EQ(response.blobstorageconfigresponse().errordescription(), "token");
    }
    {
        // The generic stub sends raw bytes to a path written out as a literal, so it reaches the
        // handler only if the generated service is registered under exactly that name.
        grpc::GenericStub stub(channel);
        grpc::ClientContext context;
        const std::string bytes = request.SerializeAsString();
        grpc::Slice slice(bytes);
        grpc::ByteBuffer requestBuffer(&slice, 1);
        grpc::ByteBuffer responseBuffer;
        // The callback may run on another thread and captures the promise by reference. Waiting on
        // the future below keeps the promise, the context and both buffers alive until the call
        // has finished.
        std::promise<grpc::Status> done;
        stub.UnaryCall(&context, "/NSorvanClient.TGRpcServer/BlobStorageConfig", grpc::StubOptions(),
                       &requestBuffer, &responseBuffer, [&done](grpc::Status s) { done.set_value(s); });
        grpc::Status status = done.get_future().get();
        ASSERT_TRUE(status.ok()) << status.error_code() << " " << status.error_message();
        std::vector<grpc::Slice> slices;
        // The response may arrive in several slices, so they are joined into one string before
        // parsing.
        ASSERT_TRUE(responseBuffer.Dump(&slices).ok());
        std::string answer;
        for (const auto& s : slices) {
            answer.append(reinterpret_cast<const char*>(s.begin()), s.size());
        }
        NSorvanClient::TResponse response;
        ASSERT_TRUE(response.ParseFromString(answer));
        EXPECT_EQ(response.status(), 1u);
        ASSERT_EQ(response.blobstorageconfigresponse().status_size(), 1);
        // True only because the handler copied the rollback flag, which shows that the raw request
        // bytes were decoded on the server.
        EXPECT_TRUE(response.blobstorageconfigresponse().status(0).success());
    }
    // Reached after both blocks have released their stubs and contexts. If an assertion returns
    // early, the server's destructor does the shutdown instead.
    server->Shutdown();
}

// The key configuration file is the text form of TKeyConfig, six lines per key.
TEST(SchemaKeyConfig, TextFormLayout) {
    NSorvanProto::TKeyConfig config;
    auto* placeholder = config.add_keys();
    // The empty strings and the zero version are set explicitly because the expected text has a
    // line for each of them; a field left unset would not be printed.
    placeholder->set_containerpath("");
    placeholder->set_pin("");
    placeholder->set_id("0");
    placeholder->set_version(0);
    auto* key = config.add_keys();
    key->set_containerpath("/keys/k2.txt");
    key->set_pin("");
    key->set_id("Key2");
    key->set_version(2);

    std::string text;
    ASSERT_TRUE(TextFormat::PrintToString(config, &text));
    // Compares the text exactly, including the two-space indent, the field order and the final
    // newline, so a renamed or renumbered field shows up here.
    EXPECT_EQ(text,
              "Keys {\n  ContainerPath: \"\"\n  Pin: \"\"\n  Id: \"0\"\n  Version: 0\n}\n"
              "Keys {\n  ContainerPath: \"/keys/k2.txt\"\n  Pin: \"\"\n  Id: \"Key2\"\n  Version: 2\n}\n");
}

}  // namespace
