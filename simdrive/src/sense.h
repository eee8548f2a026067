// Sense data the drive answers with, and the exception handlers throw to produce it.
//
// A handler that finds a fault throws SenseError; the dispatcher turns it into
// CHECK CONDITION and sense data: fixed format laid out for the drive's generation,
// or descriptor format when the drive is set to answer so.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/scsi_codes.h"

namespace simdrive {

namespace key = protocol::sense_key;

struct SenseError {
  uint8_t Key = 0;
  uint8_t Asc = 0;
  uint8_t Ascq = 0;
  // Sets the Valid bit. Fixed-format sense holds 4 bytes of it: a block beyond 32
  // bits leaves Valid clear there, and only descriptor format carries it.
  std::optional<uint64_t> Information = std::nullopt;
  // Sense-key specific field pointer: the byte (and bit) of the CDB or parameter list at fault.
  int FieldPointer = -1;
  int BitPointer = -1;
  bool InCdb = true;
  // ILI: the transfer length asked for is not the length of the block (READ LONG,
  // WRITE LONG); the information field then holds the difference.
  bool IncorrectLength = false;
  // The four vendor device-error bytes; when absent they come from the drive's error table.
  std::optional<std::array<uint8_t, 4>> DeviceError = std::nullopt;
};

// How a generation of the family lays out its sense data.
enum class SenseFormat : uint8_t {
  Plain,  // 18 bytes, no vendor bytes (drives of no known class)
  Short,  // 22 bytes, device-error bytes F0..F3 at 18..21 (classes A to C)
  Long,   // 28 bytes, device-error bytes F0..F3 at 24..27 (classes D to H)
};

[[noreturn]] void ThrowSense(uint8_t key, uint8_t asc, uint8_t ascq = 0);
// ILLEGAL REQUEST, Invalid Field in CDB (24h), pointing at the byte (and bit) at fault.
[[noreturn]] void ThrowInvalidCdbField(int byte, int bit = -1);
// ILLEGAL REQUEST, Invalid Field in Parameter List (26h).
[[noreturn]] void ThrowInvalidParameter(int byte, int bit = -1);
// ILLEGAL REQUEST, Logical Block Address out of range (21h), with the address.
[[noreturn]] void ThrowBlockOutOfRange(uint64_t lba);

// Writes fixed-format sense data; returns its length (8 + additional length).
uint8_t BuildSense(const SenseError& error, SenseFormat format, std::array<uint8_t, 64>& out);
// Writes descriptor-format sense data (response code 72h): the information
// descriptor when there is a failing block, the sense-key specific descriptor
// for a field pointer, the block commands descriptor for ILI. The vendor
// device-error bytes have no place in this format. Returns its length.
uint8_t BuildDescriptorSense(const SenseError& error, std::array<uint8_t, 64>& out);

// The device-error bytes this generation reports for a sense key and code.
std::array<uint8_t, 4> DeviceErrorBytes(const SenseError& error, SenseFormat format);

}  // namespace simdrive
