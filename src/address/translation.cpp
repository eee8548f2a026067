#include "address/translation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "address/arithmetic.h"
#include "bench.h"
#include "transport/builders.h"

namespace address {

namespace {

constexpr int16_t kBlockFormat = 0;
constexpr int16_t kVectorFormat = 6;
constexpr uint16_t kDiagnosticResultsLength = 255;
// What the user may keep at the start of DataBuffer across a translation.
constexpr size_t kKeptBytes = 20;

}  // namespace

void TranslateAddressOnDrive(drvbench::Bench& bench, int32_t& block, int32_t& cylinder, int32_t& head, int32_t& sector,
                             int16_t suppliedFormat, int16_t translateFormat) {
  std::span<uint8_t> data(bench.DataBuffer.get(), drvbench::kDataBufferSize);
  std::array<uint8_t, kKeptBytes> kept;
  std::copy_n(data.begin(), kKeptBytes, kept.begin());

  PutTranslatePage(data, suppliedFormat, translateFormat, block, Vector{cylinder, head, sector});
  uint16_t lun = bench.Target.Lun;
  transport::BuildSendDiagnostic(bench, lun, false, false, false, true, kTranslatePageLength);
  if (!bench.Transport.CommandFailed) transport::BuildReceiveDiagnostic(bench, lun, kDiagnosticResultsLength);
  if (!bench.Transport.CommandFailed) {
    Vector translated{cylinder, head, sector};
    GetTranslatedAddress(data, translateFormat, block, translated);
    cylinder = translated.Cylinder;
    head = translated.Head;
    sector = translated.Sector;
  }
  std::copy(kept.begin(), kept.end(), data.begin());
}

namespace {

// A drive of more blocks than 31 bits number: its addresses are converted in 64
// bits, and by the console itself when its blocks go beyond the 4-byte block field
// of the translate-address page.
bool WideAddresses(const target::TargetState& target) { return target.MaxBlock > INT32_MAX; }
bool TranslatesOnDrive(const target::TargetState& target) {
  return target.DriveTranslates && target.MaxBlock <= int64_t{UINT32_MAX};
}

}  // namespace

void BlockToVector(drvbench::Bench& bench, int64_t block, int32_t& cylinder, int32_t& head, int32_t& sector) {
  const target::TargetState& target = bench.Target;
  if (TranslatesOnDrive(target)) {
    int32_t narrow = static_cast<int32_t>(block);
    TranslateAddressOnDrive(bench, narrow, cylinder, head, sector, kBlockFormat, kVectorFormat);
    return;
  }
  Vector v = WideAddresses(target) ? ArithmeticBlockToVector(target, block)
                                   : ArithmeticBlockToVector(target, static_cast<int32_t>(block));
  cylinder = v.Cylinder;
  head = v.Head;
  sector = v.Sector;
}

int64_t VectorToBlock(drvbench::Bench& bench, int32_t cylinder, int32_t head, int32_t sector) {
  const target::TargetState& target = bench.Target;
  if (TranslatesOnDrive(target)) {
    int32_t block = 0;
    TranslateAddressOnDrive(bench, block, cylinder, head, sector, kVectorFormat, kBlockFormat);
    // The page's block field is unsigned; a drive of more than 2^31 blocks has
    // blocks beyond the sign bit.
    return WideAddresses(target) ? int64_t{static_cast<uint32_t>(block)} : block;
  }
  const Vector v{cylinder, head, sector};
  return WideAddresses(target) ? ArithmeticWideVectorToBlock(target, v) : ArithmeticVectorToBlock(target, v);
}

void SyncCurrentAddress(drvbench::Bench& bench) {
  AddressState& address = bench.Address;
  Vector& v = address.CurrentVector;
  if (address.BlockMode) {
    BlockToVector(bench, address.CurrentBlock, v.Cylinder, v.Head, v.Sector);
  } else {
    int64_t block = VectorToBlock(bench, v.Cylinder, v.Head, v.Sector);
    // A drive that could not translate leaves the current block as it was.
    if (!(TranslatesOnDrive(bench.Target) && bench.Transport.CommandFailed)) address.CurrentBlock = block;
  }
}

void ClearCurrentAddress(drvbench::Bench& bench) {
  bench.Address.CurrentBlock = 0;
  bench.Address.CurrentVector = Vector{};
}

}  // namespace address
