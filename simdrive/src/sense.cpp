#include "sense.h"

#include <algorithm>

#include "bytes.h"

namespace simdrive {

void ThrowSense(uint8_t senseKey, uint8_t asc, uint8_t ascq) {
  throw SenseError{.key = senseKey, .asc = asc, .ascq = ascq};
}

void ThrowInvalidCdbField(int byte, int bit) {
  throw SenseError{.key = key::kIllegalRequest, .asc = 0x24, .fieldPointer = byte, .bitPointer = bit, .inCdb = true};
}

void ThrowInvalidParameter(int byte, int bit) {
  throw SenseError{.key = key::kIllegalRequest, .asc = 0x26, .fieldPointer = byte, .bitPointer = bit, .inCdb = false};
}

void ThrowBlockOutOfRange(uint64_t lba) {
  throw SenseError{.key = key::kIllegalRequest, .asc = 0x21, .information = lba};
}

namespace {

// What the drive's controller leaves in its status registers for each kind of
// failure. The older generations (A to C) report a controller or drive state in F0
// and its detail bits in F1 (F3 the retry count or an extended status); the newer
// ones report the ESDI DERROR status in F0 and the Stat, Stat1, Stat2 registers.
struct DeviceErrorRow {
  uint8_t key;
  uint8_t asc;
  std::array<uint8_t, 4> older;
  std::array<uint8_t, 4> newer;
};

constexpr DeviceErrorRow kDeviceErrors[] = {
    // Unrecovered read: correction failed in the data field / data ECC error.
    {key::kMediumError, 0x11, {0xC0, 0x42, 0x00, 0x08}, {0x11, 0x02, 0x01, 0x40}},
    // Write error: write fault.
    {key::kMediumError, 0x0C, {0x00, 0x02, 0x00, 0x00}, {0x0C, 0x03, 0x00, 0x00}},
    // Spindle stopped, or not yet at speed (extended status 02h on the older ones).
    {key::kNotReady, 0x04, {0x02, 0x04, 0x00, 0x02}, {0x00, 0x80, 0x00, 0x00}},
    // Internal controller error.
    {key::kHardwareError, 0x44, {0x00, 0x40, 0x00, 0x00}, {0x44, 0x22, 0x02, 0x00}},
};

}  // namespace

std::array<uint8_t, 4> DeviceErrorBytes(const SenseError& error, SenseFormat format) {
  if (error.deviceError) return *error.deviceError;
  for (const auto& row : kDeviceErrors) {
    if (row.key == error.key && row.asc == error.asc) return format == SenseFormat::Short ? row.older : row.newer;
  }
  return {};
}

namespace {

// The three sense-key specific bytes of a field pointer: SKSV, C/D, BPV and the bit, the byte.
void PutFieldPointer(const SenseError& error, std::span<uint8_t> at) {
  at[0] = 0x80 | (error.inCdb ? 0x40 : 0x00);
  if (error.bitPointer >= 0) at[0] |= 0x08 | (error.bitPointer & 0x07);
  PutBe16(at, 1, static_cast<uint16_t>(error.fieldPointer));
}

}  // namespace

uint8_t BuildSense(const SenseError& error, SenseFormat format, std::array<uint8_t, 64>& out) {
  out.fill(0);
  const bool valid = error.information && *error.information <= 0xFFFFFFFF;
  out[0] = valid ? 0xF0 : 0x70;
  out[2] = static_cast<uint8_t>((error.key & 0x0F) | (error.incorrectLength ? 0x20 : 0x00));
  if (valid) PutBe32(out, 3, static_cast<uint32_t>(*error.information));
  out[12] = error.asc;
  out[13] = error.ascq;
  if (error.fieldPointer >= 0) PutFieldPointer(error, std::span(out).subspan(15, 3));
  size_t length = 18;
  if (format != SenseFormat::Plain) {
    const auto bytes = DeviceErrorBytes(error, format);
    const size_t at = format == SenseFormat::Short ? 18 : 24;
    std::copy(bytes.begin(), bytes.end(), out.begin() + at);
    length = at + 4;
  }
  out[7] = static_cast<uint8_t>(length - 8);
  return static_cast<uint8_t>(length);
}

uint8_t BuildDescriptorSense(const SenseError& error, std::array<uint8_t, 64>& out) {
  out.fill(0);
  out[0] = 0x72;
  out[1] = error.key & 0x0F;
  out[2] = error.asc;
  out[3] = error.ascq;
  size_t at = 8;
  if (error.information) {
    out[at] = 0x00, out[at + 1] = 0x0A, out[at + 2] = 0x80;  // information, Valid
    PutBe64(out, at + 4, *error.information);
    at += 12;
  }
  if (error.fieldPointer >= 0) {
    out[at] = 0x02, out[at + 1] = 0x06;  // sense-key specific
    PutFieldPointer(error, std::span(out).subspan(at + 4, 3));
    at += 8;
  }
  if (error.incorrectLength) {
    out[at] = 0x05, out[at + 1] = 0x02, out[at + 3] = 0x20;  // block commands: ILI
    at += 4;
  }
  out[7] = static_cast<uint8_t>(at - 8);
  return static_cast<uint8_t>(at);
}

}  // namespace simdrive
