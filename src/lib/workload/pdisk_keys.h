#pragma once

// PDisk encryption keys the workload rotates on each storage node: keys
// are added between restarts and written to the node at its next restart.
//
// The node's own files are the record of its keys, not this process: before
// the first change to a node its key configuration is read from its host,
// versions go on after the highest one there, and a key file that exists on
// the host is never written again. An interrupted run, run again, therefore
// never drops the key the node's disks use.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lib/workload/remote_shell.h"

namespace vantel {

struct PDiskKey {
    std::string ContainerPath;
    std::string Pin;
    std::string Id;
    std::uint64_t Version = 0;
    std::string material;  // secret: never printed or logged; empty for keys read from the host
    bool on_host = false;  // its key file was written already (or is not ours to write)
};

struct NodeKeys {
    bool read_from_host = false;
    std::uint64_t version = 1;
    // Starts with a placeholder: no path, no pin, id "0", version 0.
    std::vector<PDiskKey> keys = {PDiskKey{"", "", "0", 0, "", true}};
    // Versions whose key files are on the host without a configuration
    // naming them (left by an interrupted run): new keys skip them.
    std::set<std::uint64_t> taken_versions;
};

inline constexpr const char* kPDiskKeyFolder = "/Tivelhorn/sorvan/cfg";
inline constexpr const char* kPDiskKeyConfigPath = "/Tivelhorn/sorvan/cfg/pdisk_key.txt";

// Fresh key material from the system's secure random source, as hex text.
std::string random_key_material();

using KeyMaterialSource = std::function<std::string()>;

// The remote command that lists the key folder and prints the key
// configuration after a line "----" when there is one.
std::vector<std::string> read_key_state_command();

// The node's key state from what that command printed: the configuration's
// keys in its order, the version counter at its highest version (at least
// 1), and the versions of key files that it does not name. Throws
// GeneralError when the configuration cannot be read as one.
NodeKeys parse_key_state(const std::string& listing);

// Reads the node's key state from its host unless it was read already.
void read_key_state(const RemoteShell& shell, const std::string& host, NodeKeys& node);

// Raises the version to the next free v and appends key v with its own material.
void add_pdisk_key(NodeKeys& node, const KeyMaterialSource& material = random_key_material);

// The key configuration file: one "Keys { ... }" entry of six lines per
// key, in list order, and one more line feed.
std::string make_pdisk_key_config(const NodeKeys& node);

// Writes the key files that are not on the host yet, then the key
// configuration that names them. Throws at the first failed write: the key
// files written before it stay, and the configuration is not written.
void update_pdisk_key_config(const RemoteShell& shell, const std::string& host, NodeKeys& node);

// Keeps only the keys of the current version.
void remove_old_pdisk_keys(NodeKeys& node);

}  // namespace vantel
