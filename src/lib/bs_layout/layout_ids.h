#pragma once

// Small id objects that key the entities of the layout model. Two ids are
// equal only when they are of the same class and hold the same data, so a
// node id never equals a group id of the same number.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <typeinfo>

#include "proto/blobstorage_base.pb.h"

namespace vantel::bs_layout {

class IdBase {
public:
    virtual ~IdBase() = default;

    // The text form; the diagnostic form is the same.
    virtual std::string text() const = 0;
    // Hash of the data alone: ids of different classes may collide.
    virtual std::size_t hash() const = 0;

    bool equals(const IdBase& other) const { return typeid(*this) == typeid(other) && same_data(other); }

protected:
    // Called only with an id of this very class.
    virtual bool same_data(const IdBase& other) const = 0;
};

// Across classes (NodeId 5 == GroupId 5 is false).
inline bool operator==(const IdBase& a, const IdBase& b) { return a.equals(b); }

namespace detail {

inline std::size_t hash_data(std::uint64_t value) { return std::hash<std::uint64_t>{}(value); }

template <class... T>
std::size_t hash_data(const std::tuple<T...>& data) {
    std::size_t seed = 0;
    std::apply([&](const auto&... item) { ((seed ^= hash_data(item) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)), ...); },
               data);
    return seed;
}

}  // namespace detail

// Value semantics shared by the id classes: equality, order and hash of the data.
template <class Derived, class Data>
class IdOf : public IdBase {
public:
    const Data& data() const { return data_; }
    std::size_t hash() const override { return detail::hash_data(data_); }

    friend bool operator==(const Derived& a, const Derived& b) { return a.data_ == b.data_; }
    friend auto operator<=>(const Derived& a, const Derived& b) { return a.data_ <=> b.data_; }

protected:
    explicit IdOf(Data data) : data_(data) {}
    bool same_data(const IdBase& other) const override {
        return data_ == static_cast<const Derived&>(other).data_;
    }

private:
    Data data_;
};

class NodeId : public IdOf<NodeId, std::uint64_t> {
public:
    explicit NodeId(std::uint32_t value) : IdOf(value) {}
    std::uint32_t value() const { return static_cast<std::uint32_t>(data()); }
    std::string text() const override;
};

class PDiskId : public IdOf<PDiskId, std::tuple<std::uint64_t, std::uint64_t>> {
public:
    PDiskId(NodeId node_id, std::uint32_t value) : IdOf({node_id.value(), value}) {}
    NodeId node_id() const { return NodeId(static_cast<std::uint32_t>(std::get<0>(data()))); }
    std::uint32_t value() const { return static_cast<std::uint32_t>(std::get<1>(data())); }
    std::string text() const override;
};

class VSlotId : public IdOf<VSlotId, std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> {
public:
    VSlotId(PDiskId pdisk_id, std::uint32_t value)
        : IdOf({pdisk_id.node_id().value(), pdisk_id.value(), value}) {}
    static VSlotId from_proto(const NSorvanBlobStorage::TVSlotId& id);

    PDiskId pdisk_id() const {
        return PDiskId(NodeId(static_cast<std::uint32_t>(std::get<0>(data()))),
                       static_cast<std::uint32_t>(std::get<1>(data())));
    }
    std::uint32_t value() const { return static_cast<std::uint32_t>(std::get<2>(data())); }
    std::string text() const override;
};

class GroupId : public IdOf<GroupId, std::uint64_t> {
public:
    explicit GroupId(std::uint32_t value) : IdOf(value) {}
    std::uint32_t value() const { return static_cast<std::uint32_t>(data()); }
    std::string text() const override;
};

class StoragePoolId : public IdOf<StoragePoolId, std::tuple<std::uint64_t, std::uint64_t>> {
public:
    StoragePoolId(std::uint64_t box_id, std::uint64_t pool_id) : IdOf({box_id, pool_id}) {}
    std::uint64_t box_id() const { return std::get<0>(data()); }
    std::uint64_t pool_id() const { return std::get<1>(data()); }
    std::string text() const override;
};

// For unordered containers keyed by ids.
struct IdHash {
    std::size_t operator()(const IdBase& id) const { return id.hash(); }
};

}  // namespace vantel::bs_layout
