/*
 * Answers the two blob pages of a VDisk and converts their content to and from scenario JSON. A
 * request enters through vdisk_blob_page(), and each handler checks its parameters, finds the
 * slot, applies the scenario's failure flag and then uses scenario content, or generated content
 * where none is set. The blob list only reads the cluster state, while the stream page advances a
 * per-session count stored in it. No lock is taken here.
 */
#include "sim/vdisk_blob_pages.h"

#include <absl/strings/escaping.h>

#include <charconv>
#include <stdexcept>

namespace sim {

namespace NB = NSorvanBlobStorage;
using nlohmann::json;

namespace {

constexpr size_t kGeneratedBlobs = 3;
constexpr size_t kGeneratedChunks = 3;
constexpr uint64_t kFirstDataTablet = 72075186224037888ull;

PageResult answer(int status, std::string body, const char* content_type) {
    return {status, std::move(body), content_type};
}

PageResult not_found(const std::string& text) { return answer(404, text + "\n", "text/plain"); }

// "[a:b:...]" as its numbers, so that ids order by value rather than text.
std::optional<std::vector<uint64_t>> blob_id_numbers(const std::string& text) {
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') return std::nullopt;
    std::vector<uint64_t> numbers;
    const char* at = text.data() + 1;
    const char* end = text.data() + text.size() - 1;
    // Each turn reads one number and then needs the end or a colon. "[1:10:0]" gives 1, 10, 0;
    // "[1:]" fails because no digit follows the colon, and a number beyond 64 bits fails as out of
    // range. How many numbers an id has is not checked.
    while (true) {
        uint64_t value = 0;
        const auto [next, ec] = std::from_chars(at, end, value);
        if (ec != std::errc()) return std::nullopt;
        numbers.push_back(value);
        if (next == end) return numbers;
        if (*next != ':') return std::nullopt;
        at = next + 1;
    }
}

// Null when the index knows no such slot. Otherwise the pointer refers into `state` and must not
// outlive it.
const NB::TBaseConfig::TVSlot* find_slot(const ClusterState& state, uint32_t node, uint32_t pdisk, uint32_t slot) {
    const auto pos = node_index(state).vslot(state, node, pdisk, slot);
    return pos ? &state.base.vslot(*pos) : nullptr;
}

// A VDisk whose scenario sets "pages_fail" fails its blob pages too.
bool pages_fail(const ClusterState& state, uint32_t node, uint32_t pdisk, uint32_t slot) {
    const auto runtime = state.nodes.find(node);
    if (runtime == state.nodes.end()) return false;
    const auto content = runtime->second.vdisk_content.find({pdisk, slot});
    return content != runtime->second.vdisk_content.end() && content->second.pages_fail;
}

PageResult simulated_failure() { return answer(500, "simulated failure\n", "text/plain"); }

const VDiskBlobContent* content_of(const ClusterState& state, uint32_t node, uint32_t pdisk, uint32_t slot) {
    const auto runtime = state.nodes.find(node);
    if (runtime == state.nodes.end()) return nullptr;
    const auto vdisk = runtime->second.vdisks.find({pdisk, slot});
    return vdisk == runtime->second.vdisks.end() ? nullptr : &vdisk->second.blob_content;
}

// Position of the slot in its group, the same on every node.
uint32_t position_in_group(const NB::TBaseConfig::TVSlot& slot) {
    // Realm 1, domain 2, VDisk 0 gives 64 + 16 + 0 = 80. Positions stay distinct while domain and
    // VDisk indexes are below 8.
    return slot.failrealmidx() * 64 + slot.faildomainidx() * 8 + slot.vdiskidx();
}

// Each VDisk of a group holds the same blobs, each its own part of them.
std::vector<StoredBlob> generated_blobs(const NB::TBaseConfig::TVSlot& slot) {
    std::vector<StoredBlob> blobs;
    // Only the low 16 bits of the group id count: group 0x80000000 gets the first data tablet and
    // 0x80000001 the one after it.
    const uint64_t tablet = kFirstDataTablet + (slot.groupid() & 0xffff);
    // Parts run from 1 to 6; position 8, for example, gives 8 % 6 + 1 = 3.
    const uint32_t part = position_in_group(slot) % 6 + 1;
    for (size_t i = 0; i < kGeneratedBlobs; ++i) {
        // The step and the size grow with i, which keeps the ids of one VDisk distinct: i = 1
        // gives step 2 and size 8192.
        const std::string id = "[" + std::to_string(tablet) + ":1:" + std::to_string(i + 1) + ":0:0:" +
                               std::to_string((i + 1) * 4096) + ":" + std::to_string(part) + "]";
        blobs.push_back({id, "Keep", "part# " + std::to_string(part) + " of " + std::to_string(tablet)});
    }
    return blobs;
}

// Binary chunks of growing size, zero bytes included.
std::vector<std::string> generated_chunks(const NB::TBaseConfig::TVSlot& slot) {
    std::vector<std::string> chunks;
    for (size_t k = 0; k < kGeneratedChunks; ++k) {
        std::string chunk = "group " + std::to_string(slot.groupid()) + " vdisk " +
                            std::to_string(position_in_group(slot)) + " chunk " + std::to_string(k) + "\n";
        // Because 7 is odd, any 256 consecutive values of i produce every byte value once, so each
        // chunk is sure to contain a zero byte. Chunk 0 carries 256 such bytes after its text
        // line, chunk 2 carries 768.
        for (size_t i = 0; i < 256 * (k + 1); ++i) chunk += static_cast<char>((i * 7 + k) & 0xff);
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

PageResult getblob_page(const ClusterState& state, std::optional<uint32_t> answering_node, const Params& params) {
    const auto node = u32_param(params, "node_id");
    const auto pdisk = u32_param(params, "pdisk_id");
    const auto slot_id = u32_param(params, "vslot_id");
    if (!node || !pdisk || !slot_id) return answer(400, "node_id, pdisk_id and vslot_id are needed\n", "text/plain");
    const NB::TBaseConfig::TVSlot* slot = find_slot(state, *node, *pdisk, *slot_id);
    // An empty answering_node compares unequal to every node id, so a request that belongs to no
    // node also ends here, before anything about the VDisk is revealed.
    if (!slot || answering_node != *node) return not_found("no such VDisk on this node");
    if (pages_fail(state, *node, *pdisk, *slot_id)) return simulated_failure();
    // The bounds are read after the failure check, so a VDisk set to fail answers 500 even when
    // the bounds are malformed.
    const auto from = blob_id_numbers(param(params, "from").value_or(""));
    const auto to = blob_id_numbers(param(params, "to").value_or(""));
    if (!from || !to) return answer(400, "from and to must be blob ids\n", "text/plain");

    const VDiskBlobContent* content = content_of(state, *node, *pdisk, *slot_id);
    // A list that the scenario sets to empty still counts as set and gives an empty page; only an
    // unset one is generated.
    const std::vector<StoredBlob> blobs =
        content && content->blobs ? *content->blobs : generated_blobs(*slot);
    json list = json::array();
    for (const auto& blob : blobs) {
        const auto id = blob_id_numbers(blob.id);
        // Vectors compare number by number and a shorter prefix sorts first. With both ends
        // inclusive, "[1:2]" as `from` admits "[1:2:3]", but as `to` it leaves that blob out.
        if (id && *from <= *id && *id <= *to) {
            list.push_back({{"id", blob.id}, {"status", blob.status}, {"ingress", blob.ingress}});
        }
    }
    return answer(200, json{{"logoblobs", list}}.dump(), "application/json");
}

PageResult stream_page(ClusterState& state, std::optional<uint32_t> answering_node, const Params& params) {
    const auto pdisk = u32_param(params, "pdiskId");
    const auto slot_id = u32_param(params, "vdiskSlotId");
    const auto session = param(params, "sessionId");
    if (!pdisk || !slot_id || !session || session->empty())
        return answer(400, "pdiskId, vdiskSlotId and sessionId are needed\n", "text/plain");
    // The request names no node, so the slot is looked up on the node whose address was asked. A
    // null slot returns below before answering_node is dereferenced again.
    const NB::TBaseConfig::TVSlot* slot =
        answering_node ? find_slot(state, *answering_node, *pdisk, *slot_id) : nullptr;
    if (!slot) return not_found("no such VDisk on this node");
    if (pages_fail(state, *answering_node, *pdisk, *slot_id)) return simulated_failure();

    const VDiskBlobContent* content = content_of(state, *answering_node, *pdisk, *slot_id);
    // Answered before the session is looked up, so a failing stream leaves no session entry
    // behind.
    if (content && content->stream_error) return answer(200, "ERROR", "application/octet-stream");
    const std::vector<std::string> chunks =
        content && content->stream ? *content->stream : generated_chunks(*slot);
    // A finished session keeps answering empty.
    size_t& served = state.stream_sessions[{*answering_node, *pdisk, *slot_id, *session}];
    if (served >= chunks.size()) return answer(200, "", "application/octet-stream");
    // The reference points into the state, so the increment is what moves the session on. A new
    // session starts at 0; with two chunks the count goes to 1, then 2, and stays there while the
    // answers are empty.
    return answer(200, chunks[served++], "application/octet-stream");
}

}  // namespace

bool is_vdisk_blob_page(const std::string& path) { return path == "vdisk/json/getblob" || path == "vdisk_stream"; }

// Any path other than "vdisk_stream" is treated as getblob, so callers need to check
// is_vdisk_blob_page() first.
PageResult vdisk_blob_page(ClusterState& state, std::optional<uint32_t> answering_node, const std::string& path,
                           const Params& params) {
    if (path == "vdisk_stream") return stream_page(state, answering_node, params);
    return getblob_page(state, answering_node, params);
}

// Each list is built aside and moved into `content` only once all its items have passed, so a
// throw leaves `content` as it was.
bool parse_vdisk_blob_key(const std::string& key, const json& value, const std::string& where,
                          VDiskBlobContent& content) {
    if (key == "blobs") {
        if (!value.is_array()) throw std::invalid_argument(where + ".blobs: expected a list");
        std::vector<StoredBlob> blobs;
        for (const auto& item : value) {
            StoredBlob blob{item.at("id").get<std::string>(), item.value("status", json()),
                            item.value("ingress", json())};
            // Refused at load time, because getblob_page() silently leaves out a stored id that it
            // cannot parse.
            if (!blob_id_numbers(blob.id))
                throw std::invalid_argument(where + ".blobs: not a blob id: '" + blob.id + "'");
            blobs.push_back(std::move(blob));
        }
        content.blobs = std::move(blobs);
        return true;
    }
    if (key == "stream") {
        if (value == "ERROR") {
            content.stream_error = true;
            return true;
        }
        if (!value.is_array()) throw std::invalid_argument(where + ".stream: expected a list or \"ERROR\"");
        std::vector<std::string> chunks;
        for (const auto& item : value) {
            std::string bytes;
            // The type is tested first, since get<std::string>() throws the JSON library's own
            // exception on anything else. Base64 lets a chunk hold arbitrary bytes: "AAEC" stands
            // for 0, 1, 2.
            if (!item.is_string() || !absl::Base64Unescape(item.get<std::string>(), &bytes))
                throw std::invalid_argument(where + ".stream: not base64: " + item.dump());
            chunks.push_back(std::move(bytes));
        }
        content.stream = std::move(chunks);
        return true;
    }
    return false;
}

void dump_vdisk_blob_keys(const VDiskBlobContent& content, json& out) {
    if (content.blobs) {
        json blobs = json::array();
        for (const auto& blob : *content.blobs)
            blobs.push_back({{"id", blob.id}, {"status", blob.status}, {"ingress", blob.ingress}});
        out["blobs"] = blobs;
    }
    // Both settings share one key, and the failure flag wins over chunks just as it does in
    // stream_page().
    if (content.stream_error) {
        out["stream"] = "ERROR";
    } else if (content.stream) {
        json chunks = json::array();
        for (const auto& chunk : *content.stream) chunks.push_back(absl::Base64Escape(chunk));
        out["stream"] = chunks;
    }
}

}  // namespace sim
