/*
 * Builds protobuf base configurations record by record. Each helper appends one record to the
 * message it is given and fills in the usual fields; the PDisk and VSlot helpers return a
 * reference to the new record, so that a test can change it further.
 */
#pragma once

// Small base configurations for the balance unit tests.

#include <cstdint>

#include "proto/blobstorage_config.pb.h"

namespace vantel::balance::testing {

constexpr std::uint32_t kGroupA = 2147483648u;
constexpr std::uint32_t kGroupB = 2147483649u;
constexpr std::uint32_t kStaticGroup = 0;

inline NSorvanBlobStorage::TBaseConfig::TPDisk& add_pdisk(NSorvanBlobStorage::TBaseConfig& base, std::uint32_t node,
                                                         std::uint32_t expected_slots) {
    auto& pdisk = *base.add_pdisk();
    pdisk.set_nodeid(node);
    pdisk.set_pdiskid(1000);
    pdisk.set_expectedslotcount(expected_slots);
    pdisk.set_drivestatus(NSorvanBlobStorage::ACTIVE);
    return pdisk;
}

// A slot on PDisk [node:1000]; slot ids count up per call so that they stay
// unique.
inline NSorvanBlobStorage::TBaseConfig::TVSlot& add_vslot(NSorvanBlobStorage::TBaseConfig& base, std::uint32_t node,
                                                         std::uint32_t group, const char* status = "READY") {
    auto& vslot = *base.add_vslot();
    vslot.mutable_vslotid()->set_nodeid(node);
    vslot.mutable_vslotid()->set_pdiskid(1000);
    // The size already counts the slot just added, so the first call gives 1001 and the second
    // 1002.
    vslot.mutable_vslotid()->set_vslotid(1000 + static_cast<std::uint32_t>(base.vslot_size()));
    vslot.set_groupid(group);
    vslot.set_groupgeneration(1);
    vslot.set_status(status);
    return vslot;
}

// Donor ids count from 2001 within one acceptor, so donors of two acceptors placed on the same
// node would share an id.
inline void add_donor(NSorvanBlobStorage::TBaseConfig::TVSlot& vslot, std::uint32_t node) {
    auto& donor = *vslot.add_donors();
    donor.mutable_vslotid()->set_nodeid(node);
    donor.mutable_vslotid()->set_pdiskid(1000);
    donor.mutable_vslotid()->set_vslotid(2000 + static_cast<std::uint32_t>(vslot.donors_size()));
}

}  // namespace vantel::balance::testing
