// The built-in bus used when SCSIMGR is not set: two simulated drives at 0:0 and
// 0:1, kept in the user's data directory and made the first time they are needed.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "scsimgr/adapter_table.h"

namespace scsimgr::sim {

// Makes the drives in dir when they do not exist yet and lists them as table
// entries; notice tells the user where they are and how to choose others.
bool PrepareBuiltinBus(const std::filesystem::path& dir, std::vector<TableEntry>& entries, std::string& notice,
                       std::string& error);

}  // namespace scsimgr::sim
