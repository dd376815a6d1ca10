#pragma once

// Entities of the layout model. Each keeps the wire record it came from and
// links to its neighbours; entities have identity (they are never copied),
// so sets of them hold pointers and compare by address.

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lib/bs_layout/layout_ids.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel::bs_layout {

class EntityBase {
public:
    // (name, value text) in order; a parameter with empty text is left out of
    // the text form.
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    EntityBase() = default;
    EntityBase(const EntityBase&) = delete;
    EntityBase& operator=(const EntityBase&) = delete;
    virtual ~EntityBase() = default;

    virtual Parameters parameters() const = 0;
    // "{NodeId# 1 Mon# host:8765}"; the diagnostic form is the same.
    std::string text() const;
};

class Node;
class PDisk;
class VSlot;
class Group;
class StoragePool;

class Node : public EntityBase {
public:
    explicit Node(NSorvanBlobStorage::TBaseConfig::TNode base) : base(std::move(base)) {}

    NodeId id() const { return NodeId(base.nodeid()); }
    Parameters parameters() const override;

    NSorvanBlobStorage::TBaseConfig::TNode base;
    std::optional<std::string> node_mon_endpoint;  // "host:port" once fetched
    std::unordered_set<PDisk*> pdisks_of_node;
};

class PDisk : public EntityBase {
public:
    // Joins the node's pdisks_of_node.
    PDisk(NSorvanBlobStorage::TBaseConfig::TPDisk base, Node& node);

    PDiskId id() const { return PDiskId(NodeId(base.nodeid()), base.pdiskid()); }
    Parameters parameters() const override;

    NSorvanBlobStorage::TBaseConfig::TPDisk base;
    Node* node;
    std::unordered_set<VSlot*> vslots_of_pdisk;
};

class VSlot : public EntityBase {
public:
    // Joins the PDisk's vslots_of_pdisk.
    VSlot(NSorvanBlobStorage::TBaseConfig::TVSlot base, PDisk& pdisk);

    VSlotId id() const { return VSlotId::from_proto(base.vslotid()); }
    Parameters parameters() const override;

    NSorvanBlobStorage::TBaseConfig::TVSlot base;
    PDisk* pdisk;
    Group* group = nullptr;
    std::unordered_set<VSlot*> donors;
    VSlot* acceptor = nullptr;  // set on a donor slot: the slot it serves data for
    // EVDiskStatus number of base.Status; absent when the controller gave no
    // status (donors) or one the schema does not name.
    std::optional<int> status;
};

class Group : public EntityBase {
public:
    // Sets `group` of each of its VSlots.
    Group(NSorvanBlobStorage::TBaseConfig::TGroup base, std::vector<VSlot*> vslots);

    GroupId id() const { return GroupId(base.groupid()); }
    StoragePoolId storage_pool_id() const { return StoragePoolId(base.boxid(), base.storagepoolid()); }
    Parameters parameters() const override;

    NSorvanBlobStorage::TBaseConfig::TGroup base;
    StoragePool* storage_pool = nullptr;  // absent for static groups
    std::vector<VSlot*> vslots_of_group;  // in the order of the group's VSlotId list
};

class StoragePool : public EntityBase {
public:
    explicit StoragePool(NSorvanBlobStorage::TDefineStoragePool base) : base(std::move(base)) {}

    StoragePoolId id() const { return StoragePoolId(base.boxid(), base.storagepoolid()); }
    Parameters parameters() const override;

    NSorvanBlobStorage::TDefineStoragePool base;
    std::unordered_set<Group*> groups;
};

}  // namespace vantel::bs_layout
