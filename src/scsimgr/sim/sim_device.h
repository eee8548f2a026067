// The simulated drive behind a sim:DIR entry of the host adapter table.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "scsimgr/device.h"

namespace scsimgr::sim {

// Opens the drive kept in dir; null with the reason in error.
std::unique_ptr<Device> OpenSimDevice(const std::filesystem::path& dir, std::string& error);

}  // namespace scsimgr::sim
