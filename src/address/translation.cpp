#include "address/translation.h"

#include <algorithm>
#include <array>
#include <span>

#include "address/arithmetic.h"
#include "bench.h"
#include "transport/builders.h"

namespace {

constexpr int16_t kBlockFormat = 0;
constexpr int16_t kVectorFormat = 6;
constexpr uint16_t kDiagnosticResultsLength = 255;
// What the user may keep at the start of DataBuffer across a translation.
constexpr size_t kKeptBytes = 20;

}  // namespace

void TranslateAddressOnDrive(Bench& bench, int32_t& block, int32_t& cylinder, int32_t& head, int32_t& sector,
                             int16_t suppliedFormat, int16_t translateFormat) {
  std::span<uint8_t> data(bench.DataBuffer.get(), kDataBufferSize);
  std::array<uint8_t, kKeptBytes> kept;
  std::copy_n(data.begin(), kKeptBytes, kept.begin());

  PutTranslatePage(data, suppliedFormat, translateFormat, block, Vector{cylinder, head, sector});
  uint16_t lun = bench.target.Lun;
  BuildSendDiagnostic(bench, lun, false, false, false, true, kTranslatePageLength);
  if (!bench.transport.CommandFailed) BuildReceiveDiagnostic(bench, lun, kDiagnosticResultsLength);
  if (!bench.transport.CommandFailed) {
    Vector translated{cylinder, head, sector};
    GetTranslatedAddress(data, translateFormat, block, translated);
    cylinder = translated.cylinder;
    head = translated.head;
    sector = translated.sector;
  }
  std::copy(kept.begin(), kept.end(), data.begin());
}

void BlockToVector(Bench& bench, int32_t block, int32_t& cylinder, int32_t& head, int32_t& sector) {
  if (bench.target.DriveTranslates) {
    TranslateAddressOnDrive(bench, block, cylinder, head, sector, kBlockFormat, kVectorFormat);
    return;
  }
  Vector v = ArithmeticBlockToVector(bench.target, block);
  cylinder = v.cylinder;
  head = v.head;
  sector = v.sector;
}

int32_t VectorToBlock(Bench& bench, int32_t cylinder, int32_t head, int32_t sector) {
  if (bench.target.DriveTranslates) {
    int32_t block = 0;
    TranslateAddressOnDrive(bench, block, cylinder, head, sector, kVectorFormat, kBlockFormat);
    return block;
  }
  return ArithmeticVectorToBlock(bench.target, Vector{cylinder, head, sector});
}

void SyncCurrentAddress(Bench& bench) {
  AddressState& address = bench.address;
  Vector& v = address.CurrentVector;
  if (address.BlockMode) {
    BlockToVector(bench, address.CurrentBlock, v.cylinder, v.head, v.sector);
  } else {
    int32_t block = VectorToBlock(bench, v.cylinder, v.head, v.sector);
    // A drive that could not translate leaves the current block as it was.
    if (!(bench.target.DriveTranslates && bench.transport.CommandFailed)) address.CurrentBlock = block;
  }
}

void ClearCurrentAddress(Bench& bench) {
  bench.address.CurrentBlock = 0;
  bench.address.CurrentVector = Vector{};
}
