// "vantel-sim capture": reads a live cluster through a CaptureTransport and
// builds the state that, written as a scenario, vantel-sim serves as a copy
// of it. Every request only reads: the one controller request carries
// Rollback, and the node pages read are the viewer reports and, when asked,
// each VDisk's statistics pages.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "sim/capture_transport.h"
#include "sim/cluster_state.h"

namespace sim {

// Nodes per viewer request, and how often a node is asked before it counts
// as missing; the same as vantel's.
constexpr size_t kCaptureBatchNodes = 128;
constexpr int kCaptureNodeTries = 5;
// Hosts whose VDisk pages are read at once.
constexpr size_t kCaptureVDiskWorkers = 128;

// Told how far the capture is; called from one thread at a time.
class CaptureProgress {
public:
    virtual ~CaptureProgress() = default;
    virtual void batches(size_t done, size_t total) = 0;
    virtual void vdisk_pages(size_t done, size_t total) = 0;
};

struct CaptureSettings {
    bool with_vdisk_pages = false;
    int mon_port = 8765;           // a node's monitoring port when its report names none
};

// The cluster as read, each node already on its loopback address (see
// host_map.h). Warnings (missing nodes, VDisk pages not read) go to
// `warnings`. Throws CaptureError when the controller cannot be read.
ClusterState capture_cluster(CaptureTransport& transport, const CaptureSettings& settings,
                             CaptureProgress* progress, std::ostream& warnings);

// The controller request capture sends: Rollback, QueryBaseConfig with
// devices, ReadStoragePool of every box, ReadSettings.
NSorvanBlobStorage::TConfigRequest capture_controller_request();

}  // namespace sim
