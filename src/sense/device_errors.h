// The drive family's vendor device-error bytes F0..F3 of the sense data, in words.
// The older generations (model classes A to C) and the newer ones (D to H) lay
// them out differently; each has its own decoder.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drvbench {
struct Bench;
}

namespace sense {

// Lines of the newer layout; none at all when the four bytes are 0.
std::vector<std::string> DeviceErrorFieldLines(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3);
// Lines of the older layout: controller state, drive state or a failed unit.
std::vector<std::string> OlderDeviceErrorLines(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3);

// The lines of the layout of the model class's generation; nothing for a drive
// outside the family, whose bytes are no device-error fields.
std::optional<std::vector<std::string>> VendorFieldLines(char modelClass, uint8_t f0, uint8_t f1, uint8_t f2,
                                                         uint8_t f3);

// The newer layout's lines through the paged report.
void ReportDeviceErrorFields(drvbench::Bench& bench, uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3);

}  // namespace sense
