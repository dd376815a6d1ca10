/*
 * Holds the streaming reader of "vdiskinfo" answers to the result of parsing the whole document.
 * Each case body takes both paths: digest_of_document parses it, merges it with merge_node_reports
 * and reduces the merged entries to digest records, while digest_vdisk_info fills a second digest
 * from the same text. The two must agree on the reported nodes, the number of slots and each
 * slot's record. A second test gives malformed bodies to a digest that already holds one entry and
 * expects a parse error and an unchanged count.
 */
#include "lib/common/vdisk_info_digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/common/node_monitoring.h"

namespace vantel {
namespace {

// What the document reader keeps of the same answer: the merged entries,
// reduced to the digest's record by the rules the healthy-group check reads.
VDiskInfoDigest digest_of_document(const std::string& body, std::vector<std::uint32_t>& reported) {
    JsonInfoMap merged;
    reported = merge_node_reports("vdiskinfo", nlohmann::ordered_json::parse(body), merged);
    VDiskInfoDigest digest;
    for (const auto& [key, entry] : merged) {
        const auto node = json_u32(key[0]);
        // A key of any kind of number takes part in the merge; only an
        // integer one is an id that the check trusts.
        const auto value_of = [](const nlohmann::json& id) -> std::optional<std::uint64_t> {
            // The range test comes before the cast, since converting a negative or too large
            // double to an unsigned integer is undefined. The cast drops a fraction, so 1000.0
            // comes back equal and is kept as 1000, while 1000.5 would become 1000 and be refused.
            if (!id.is_number() || id.get<double>() < 0 || id.get<double>() > UINT32_MAX ||
                id.get<double>() != static_cast<double>(static_cast<std::uint64_t>(id.get<double>()))) {
                return std::nullopt;
            }
            return static_cast<std::uint64_t>(id.get<double>());
        };
        const auto pdisk = value_of(key[1]);
        const auto slot = value_of(key[2]);
        if (!node || !pdisk || !slot) {
            continue;
        }
        VDiskInfoDigestEntry record;
        const auto generation = entry.find("GroupGeneration");
        record.generation = generation != entry.end() && generation->is_number() ? generation->get<double>() : 0;
        const nlohmann::json vdisk_id = entry.value("VDiskId", nlohmann::json::object());
        // A missing field reads as null and compares unequal, and the string "true" is not the
        // boolean. is_object() must hold before the ids are read, because value() throws on an
        // array such as [1, 0, 0, 0]. json_u32 holds the key to the stricter id rule: PDiskId
        // 1000.0 passes value_of and gets a record, but no working placement.
        if (entry.value("Replicated", nlohmann::json()) == true && entry.value("VDiskState", nlohmann::json()) == "OK" &&
            vdisk_id.is_object() && json_u32(key[1]) && json_u32(key[2])) {
            const auto group = json_u32(vdisk_id.value("GroupID", nlohmann::json()));
            const auto ring = json_u32(vdisk_id.value("Ring", nlohmann::json()));
            const auto domain = json_u32(vdisk_id.value("Domain", nlohmann::json()));
            const auto vdisk = json_u32(vdisk_id.value("VDisk", nlohmann::json()));
            if (group && ring && domain && vdisk) {
                record.working = VDiskPlacement{*node, static_cast<std::uint32_t>(*pdisk),
                                                static_cast<std::uint32_t>(*slot), *group, *ring, *domain, *vdisk};
            }
        }
        // emplace never replaces a stored entry; choosing between generations is left to the merge
        // above.
        digest.entries_of(*node).emplace(std::tuple{static_cast<std::uint32_t>(*pdisk), static_cast<std::uint32_t>(*slot)},
                                         record);
    }
    return digest;
}

// GroupID is 2^31, one more than a signed 32-bit integer holds, so the ids have to be read as
// unsigned.
const std::string kGood = R"({"PDiskId": 1000, "VDiskSlotId": 1, "GroupGeneration": 2, "Replicated": true,
    "VDiskState": "OK", "VDiskId": {"GroupID": 2147483648, "Ring": 0, "Domain": 1, "VDisk": 0}})";

// Entries are raw text under node 1, so a case can join several with commas or repeat a field,
// which a built JSON object could not express.
std::string answer(const std::string& entries) {
    return R"({"1": {"VDiskStateInfo": [)" + entries + "]}}";
}

TEST(VDiskInfoDigest, ReadsAsTheDocumentReaderMerges) {
    struct Case {
        const char* name;
        std::string body;
    };
    // No case states its expected result; the document reader supplies it. In
    // "larger_generation_stays" generation 1 loses to the stored 2, then 3 replaces it and, having
    // no VDiskId, leaves the slot without a working placement. In "node_listed_twice" the last
    // report of node 1 counts, so the entry read from its first one must not remain.
    const std::vector<Case> cases = {
        {"one_working", answer(kGood)},
        {"not_replicated", answer(R"({"PDiskId": 1000, "VDiskSlotId": 1, "Replicated": "true", "VDiskState": "OK",
            "VDiskId": {"GroupID": 1, "Ring": 0, "Domain": 0, "VDisk": 0}})")},
        {"state_not_ok", answer(R"({"PDiskId": 1000, "VDiskSlotId": 1, "Replicated": true, "VDiskState": "Initial",
            "VDiskId": {"GroupID": 1, "Ring": 0, "Domain": 0, "VDisk": 0}})")},
        {"float_and_negative_ids", answer(R"({"PDiskId": 1000.0, "VDiskSlotId": 1, "Replicated": true,
            "VDiskState": "OK", "VDiskId": {"GroupID": 1, "Ring": -1, "Domain": 0, "VDisk": 0}})")},
        {"string_and_missing_ids", answer(R"({"PDiskId": "1000", "VDiskSlotId": 1}, {"VDiskSlotId": 2})")},
        {"vdisk_id_not_object", answer(R"({"PDiskId": 1, "VDiskSlotId": 1, "Replicated": true, "VDiskState": "OK",
            "VDiskId": [1, 0, 0, 0]})")},
        {"nested_values_skipped", answer(R"({"PDiskId": 1, "VDiskSlotId": 1, "Replicated": true, "VDiskState": "OK",
            "Extra": {"VDiskId": 5, "PDiskId": [7]}, "VDiskId": {"GroupID": 3, "Ring": 0, "Domain": 0, "VDisk": 0,
            "More": [1, {"Ring": 9}]}})")},
        {"larger_generation_stays", answer(kGood + "," + R"({"PDiskId": 1000, "VDiskSlotId": 1,
            "GroupGeneration": 1, "Replicated": false})" + "," + R"({"PDiskId": 1000.0, "VDiskSlotId": 1,
            "GroupGeneration": 3, "Replicated": true, "VDiskState": "OK"})")},
        {"tie_keeps_stored", answer(kGood + "," + R"({"PDiskId": 1000, "VDiskSlotId": 1, "GroupGeneration": 2})")},
        {"entry_node_id_ignored", answer(R"({"NodeId": 7, "PDiskId": 5, "VDiskSlotId": 1, "Replicated": true,
            "VDiskState": "OK", "VDiskId": {"GroupID": 1, "Ring": 0, "Domain": 0, "VDisk": 0}})")},
        {"last_field_wins", answer(R"({"PDiskId": 5, "PDiskId": 6, "VDiskSlotId": 1, "Replicated": true,
            "VDiskState": "OK", "VDiskId": {"GroupID": 1, "Ring": 0, "Domain": 0, "VDisk": 0}, "Replicated": false})")},
        {"reports_of_several_nodes", R"({"2": {"VDiskStateInfo": [)" + kGood + R"(]}, "x": {"VDiskStateInfo": []},
            "3": {"Other": 1}, "4": {"VDiskStateInfo": 5}, "5": null, "1": {"VDiskStateInfo": [1, [2], )" + kGood +
                                         "]}}"},
        {"node_listed_twice", R"({"1": {"VDiskStateInfo": [)" + kGood + R"(]}, "2": {}, "1": {"Other": []}})"},
        {"not_an_object", "[1, 2]"},
        // Escapes, text outside ASCII and big numbers, which the fast scanner
        // leaves to the library's parser.
        {"escaped_ok", answer(R"({"PDiskId": 1, "VDiskSlotId": 1, "Replicated": true, "VDiskState": "O\u004B",
            "Name": "caf\u00e9 Ã©", "VDiskId": {"GroupID": 1, "Ring": 0, "Domain": 0, "VDisk": 0}})")},
        {"huge_and_exponent_numbers", answer(R"({"PDiskId": 1, "VDiskSlotId": 18446744073709551616,
            "GroupGeneration": 1e3}, {"PDiskId": 2, "VDiskSlotId": -9223372036854775808, "GroupGeneration": -1})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> expected_nodes;
        const VDiskInfoDigest expected = digest_of_document(c.body, expected_nodes);
        VDiskInfoDigest digest;
        EXPECT_EQ(digest_vdisk_info(c.body, digest), expected_nodes);
        // Equal sizes, together with finding every expected slot below, also rule out extra slots
        // in the digest.
        ASSERT_EQ(digest.size(), expected.size());
        expected.for_each([&](const VSlotId& slot, const VDiskInfoDigestEntry& entry) {
            const VDiskInfoDigestEntry* found = digest.find(slot);
            // A failed ASSERT returns from this lambda only: the null pointer is not read, and the
            // walk goes on with the next slot.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->generation, entry.generation);
            EXPECT_EQ(found->working, entry.working);
        });
    }
}

TEST(VDiskInfoDigest, ABodyThatDoesNotParseLeavesTheDigest) {
    VDiskInfoDigest digest;
    digest_vdisk_info(answer(kGood), digest);
    // The first body ends right after "VDiskSlotId": 1, inside an entry whose key is already
    // complete. The one with " x" fails only after a whole valid document, and 01 fails because
    // JSON allows no leading zero.
    for (const std::string& body : {answer(kGood).substr(0, 60), std::string("{\"1\": }"), std::string(""),
                                   std::string("{\"1\": [1,]}"), answer(kGood) + " x", std::string("{\"1\": 01}")}) {
        EXPECT_THROW(digest_vdisk_info(body, digest), nlohmann::json::parse_error) << body;
        EXPECT_EQ(digest.size(), 1u);
    }
}

}  // namespace
}  // namespace vantel
