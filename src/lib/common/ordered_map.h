#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vantel {

// A map that iterates in the order in which keys were first inserted:
// lookup maps keep the order of the snapshot's records.
template <class K, class V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    std::size_t size() const { return items_.size(); }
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
    std::map<K, std::size_t> index_;
};

}  // namespace vantel
