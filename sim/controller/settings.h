// Cluster-wide controller settings.
#pragma once

#include "proto/blobstorage_config.pb.h"
#include "sim/controller/controller.h"

namespace sim::ctl {

// The settings with exactly one element in every list: stored values, and
// the controller's defaults for settings never set.
NSorvanBlobStorage::TUpdateSettings effective_settings(
    const NSorvanBlobStorage::TUpdateSettings& stored, const ControllerOptions& options);

bool donor_mode_enabled(const NSorvanBlobStorage::TUpdateSettings& stored);

}  // namespace sim::ctl
