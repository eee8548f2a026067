#include "sense.h"

#include <algorithm>

#include "bytes.h"

namespace simdrive {

void ThrowSense(uint8_t senseKey, uint8_t asc, uint8_t ascq) {
  throw SenseError{.Key = senseKey, .Asc = asc, .Ascq = ascq};
}

void ThrowInvalidCdbField(int byte, int bit) {
  throw SenseError{.Key = key::kIllegalRequest, .Asc = 0x24, .FieldPointer = byte, .BitPointer = bit, .InCdb = true};
}

void ThrowInvalidParameter(int byte, int bit) {
  throw SenseError{.Key = key::kIllegalRequest, .Asc = 0x26, .FieldPointer = byte, .BitPointer = bit, .InCdb = false};
}

void ThrowBlockOutOfRange(uint64_t lba) {
  throw SenseError{.Key = key::kIllegalRequest, .Asc = 0x21, .Information = lba};
}

namespace {

// What the drive's controller leaves in its status registers for each kind of
// failure. The older generations (A to C) report a controller or drive state in F0
// and its detail bits in F1 (F3 the retry count or an extended status); the newer
// ones report the ESDI DERROR status in F0 and the Stat, Stat1, Stat2 registers.
struct DeviceErrorRow {
  uint8_t Key;
  uint8_t Asc;
  std::array<uint8_t, 4> Older;
  std::array<uint8_t, 4> Newer;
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
  if (error.DeviceError) return *error.DeviceError;
  for (const auto& row : kDeviceErrors) {
    if (row.Key == error.Key && row.Asc == error.Asc) return format == SenseFormat::Short ? row.Older : row.Newer;
  }
  return {};
}

namespace {

// The three sense-key specific bytes of a field pointer: SKSV, C/D, BPV and the bit, the byte.
void PutFieldPointer(const SenseError& error, std::span<uint8_t> at) {
  at[0] = 0x80 | (error.InCdb ? 0x40 : 0x00);
  if (error.BitPointer >= 0) at[0] |= 0x08 | (error.BitPointer & 0x07);
  PutBe16(at, 1, static_cast<uint16_t>(error.FieldPointer));
}

}  // namespace

uint8_t BuildSense(const SenseError& error, SenseFormat format, std::array<uint8_t, 64>& out) {
  out.fill(0);
  const bool valid = error.Information && *error.Information <= 0xFFFFFFFF;
  out[0] = valid ? 0xF0 : 0x70;
  out[2] = static_cast<uint8_t>((error.Key & 0x0F) | (error.IncorrectLength ? 0x20 : 0x00));
  if (valid) PutBe32(out, 3, static_cast<uint32_t>(*error.Information));
  out[12] = error.Asc;
  out[13] = error.Ascq;
  if (error.FieldPointer >= 0) PutFieldPointer(error, std::span(out).subspan(15, 3));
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
  out[1] = error.Key & 0x0F;
  out[2] = error.Asc;
  out[3] = error.Ascq;
  size_t at = 8;
  if (error.Information) {
    out[at] = 0x00, out[at + 1] = 0x0A, out[at + 2] = 0x80;  // information, Valid
    PutBe64(out, at + 4, *error.Information);
    at += 12;
  }
  if (error.FieldPointer >= 0) {
    out[at] = 0x02, out[at + 1] = 0x06;  // sense-key specific
    PutFieldPointer(error, std::span(out).subspan(at + 4, 3));
    at += 8;
  }
  if (error.IncorrectLength) {
    out[at] = 0x05, out[at + 1] = 0x02, out[at + 3] = 0x20;  // block commands: ILI
    at += 4;
  }
  out[7] = static_cast<uint8_t>(at - 8);
  return static_cast<uint8_t>(at);
}

}  // namespace simdrive
