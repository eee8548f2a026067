// Replacing a file so that a crash at any moment leaves the old or the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace simdrive {

// Writes FILE.tmp, flushes it, renames it over FILE and flushes the directory.
// A FILE.tmp left behind by an earlier crash is simply overwritten.
bool ReplaceFile(const std::filesystem::path& file, std::span<const uint8_t> bytes, std::string& error);

}  // namespace simdrive
