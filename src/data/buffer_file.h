// Buffer text files: one byte a line, in decimal.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace drvbench {
struct Bench;
}

namespace data {

// Reads values into buffer from offset 0, at most limit of them (the low byte of
// each line's first number); the count stored, which an empty file makes 0.
// Nothing, after a console message, when the file is missing or a line holds no
// number.
std::optional<int32_t> ReadBufferFile(drvbench::Bench& bench, const std::string& name, const std::string& typedName,
                                      std::span<uint8_t> buffer, int32_t limit);

}  // namespace data
