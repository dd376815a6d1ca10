#pragma once

// PDisk encryption keys the workload rotates on each storage node: keys
// are added between restarts and written to the node at its next restart.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/workload/remote_shell.h"

namespace vantel {

struct PDiskKey {
    std::string ContainerPath;
    std::string Pin;
    std::string Id;
    std::uint64_t Version = 0;
    std::string material;  // secret: never printed or logged
};

struct NodeKeys {
    std::uint64_t version = 1;
    // Starts with a placeholder: no path, no pin, id "0", version 0.
    std::vector<PDiskKey> keys = {PDiskKey{"", "", "0", 0, ""}};
};

inline constexpr const char* kPDiskKeyConfigPath = "/Tivelhorn/sorvan/cfg/pdisk_key.txt";

// Fresh key material from the system's secure random source, as hex text.
std::string random_key_material();

using KeyMaterialSource = std::function<std::string()>;

// Raises the version to v and appends key v with its own material.
void add_pdisk_key(NodeKeys& node, const KeyMaterialSource& material = random_key_material);

// The key configuration file: one "Keys { ... }" entry of six lines per
// key, in list order, and one more line feed.
std::string make_pdisk_key_config(const NodeKeys& node);

// Writes the key configuration file, then one key file per key with a path.
void update_pdisk_key_config(const ProgramRunner& run, const std::string& host, const NodeKeys& node);

// Keeps only the keys of the current version.
void remove_old_pdisk_keys(NodeKeys& node);

}  // namespace vantel
