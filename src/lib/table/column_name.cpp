#include "lib/table/column_name.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace vantel::table {

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using NameStore = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Never destroyed: names stay valid through static destruction.
NameStore& store() {
    static auto* names = new NameStore;
    return *names;
}

std::mutex& store_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

const std::string& intern_shared(std::string_view text) {
    const std::lock_guard lock(store_mutex());
    NameStore& names = store();
    if (const auto it = names.find(text); it != names.end()) {
        return *it;
    }
    return *names.emplace(text).first;
}

// Rows name their columns with the same few literals over and over: a small
// per-thread cache keyed by the text's address answers most lookups without
// hashing the text or taking the lock. The text is still compared, so a
// reused buffer with other contents never gets a stale answer.
const std::string& intern(std::string_view text) {
    struct Slot {
        const char* data = nullptr;
        const std::string* name = nullptr;
    };
    thread_local std::array<Slot, 64> cache{};
    const auto key = reinterpret_cast<std::uintptr_t>(text.data());
    Slot& slot = cache[((key >> 3) ^ (key >> 9) ^ text.size()) & 63];
    if (slot.data == text.data() && slot.name != nullptr && slot.name->size() == text.size() &&
        (text.empty() || std::memcmp(slot.name->data(), text.data(), text.size()) == 0)) {
        return *slot.name;
    }
    const std::string& name = intern_shared(text);
    slot = {text.data(), &name};
    return name;
}

}  // namespace

ColumnName::ColumnName() : name_(&intern(std::string_view())) {}

ColumnName::ColumnName(std::string_view name) : name_(&intern(name)) {}

}  // namespace vantel::table
