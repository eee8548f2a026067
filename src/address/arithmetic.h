// Block and cylinder/head/sector addresses by arithmetic on the drive geometry,
// the layout of the translate-address diagnostic page, and the address fields of
// drive records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "address/address_state.h"
#include "target/target_state.h"

namespace drvbench {
struct Bench;
}

namespace address {

// Signed 32-bit conversions as the drive family's firmware does them. Missing or
// non-positive geometry (a failed identification) gives 0 instead of a division.
Vector ArithmeticBlockToVector(const target::TargetState& target, int32_t block);
int32_t ArithmeticVectorToBlock(const target::TargetState& target, const Vector& vector);
// The same in 64 bits, for drives of more blocks than 31 bits number.
Vector ArithmeticBlockToVector(const target::TargetState& target, int64_t block);
int64_t ArithmeticWideVectorToBlock(const target::TargetState& target, const Vector& vector);

// The translate-address page (40h) of SEND DIAGNOSTIC, 14 bytes at the start of the
// buffer. A non-zero supplied format lays the address out as cylinder (3 bytes),
// head (1) and sector (4); format 0 as a 4-byte block. Values are cut to their fields.
constexpr uint16_t kTranslatePageLength = 14;
void PutTranslatePage(std::span<uint8_t> buffer, int16_t suppliedFormat, int16_t translateFormat, int32_t block,
                      const Vector& vector);
// The drive's answer (RECEIVE DIAGNOSTIC RESULTS): bytes 6..13 as one address in
// the translate format; format 0 fills block, any other the vector.
void GetTranslatedAddress(std::span<const uint8_t> buffer, int16_t translateFormat, int32_t& block, Vector& vector);

// A packed vector of defect lists and logs at a 0-based offset: cylinder in two
// bytes, then head and sector in one byte each.
void GetPackedVector(std::span<const uint8_t> buffer, size_t offset, int32_t& cylinder, int32_t& head,
                     int32_t& sector);

// Whether a record's address is shown as cylinder/head/sector: always when the
// record says it is physical, else when addresses are not shown as blocks.
bool ShowAsVector(const drvbench::Bench& bench, bool recordIsPhysical);

}  // namespace address
