#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

namespace vantel {

// The index of an OrderedMap: ordered by default; hashed for the id tuples
// of PDisks and VSlots, of which a snapshot holds a million.
template <class K>
struct OrderedMapIndex {
    using type = std::map<K, std::size_t>;
};

// Hash of the PDisk and VSlot id tuples: ids are small and dense, so their
// bits are spread (the splitmix64 finalizer).
struct IdHash {
    static std::size_t spread(std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ull;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebull;
        return static_cast<std::size_t>(x ^ (x >> 31));
    }
    std::size_t operator()(const std::tuple<std::uint32_t, std::uint32_t>& id) const {
        return spread((std::uint64_t{std::get<0>(id)} << 32) | std::get<1>(id));
    }
    std::size_t operator()(const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>& id) const {
        return spread(((std::uint64_t{std::get<0>(id)} << 32) | std::get<1>(id)) ^ spread(std::get<2>(id)));
    }
};

template <>
struct OrderedMapIndex<std::tuple<std::uint32_t, std::uint32_t>> {
    using type = absl::flat_hash_map<std::tuple<std::uint32_t, std::uint32_t>, std::size_t, IdHash>;
};

template <>
struct OrderedMapIndex<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> {
    using type =
        absl::flat_hash_map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::size_t, IdHash>;
};

// A map that iterates in the order in which keys were first inserted:
// lookup maps keep the order of the snapshot's records.
template <class K, class V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    std::size_t size() const { return items_.size(); }
    // Room for `count` keys, so that filling the map moves nothing.
    void reserve(std::size_t count) {
        items_.reserve(count);
        if constexpr (requires { index_.reserve(count); }) {
            index_.reserve(count);
        }
    }
    bool empty() const { return items_.empty(); }
    bool contains(const K& key) const { return index_.contains(key); }

    V* find(const K& key) {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const V* find(const K& key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }

    V& at(const K& key) {
        if (V* value = find(key)) {
            return *value;
        }
        throw std::out_of_range("key not found");
    }
    const V& at(const K& key) const {
        if (const V* value = find(key)) {
            return *value;
        }
        throw std::out_of_range("key not found");
    }

    // Inserts when the key is new; an existing value stays.
    std::pair<V*, bool> insert(K key, V value) {
        if (V* existing = find(key)) {
            return {existing, false};
        }
        index_.emplace(key, items_.size());
        items_.emplace_back(std::move(key), std::move(value));
        return {&items_.back().second, true};
    }

    // Replaces the value of an existing key in place (its position stays).
    void insert_or_assign(K key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
        } else {
            insert(std::move(key), std::move(value));
        }
    }

    V& operator[](const K& key) { return *insert(key, V{}).first; }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::vector<value_type> items_;
    typename OrderedMapIndex<K>::type index_;
};

}  // namespace vantel
