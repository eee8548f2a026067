// A Linux SCSI device behind an sg:/dev/sgN or sg:/dev/sdX entry of the host
// adapter table, reached through the sg driver.
#pragma once
#include <memory>
#include <string>

#include "scsimgr/device.h"

namespace scsimgr::sg {

// Opens the device at once, so that a path that is no SCSI device is told at start-up;
// null with the reason in error.
std::unique_ptr<Device> OpenSgDevice(const std::string& path, std::string& error);

}  // namespace scsimgr::sg
