// Conversion between block and cylinder/head/sector addresses, by the drive itself
// (the translate-address diagnostic page) or by arithmetic, and the current address.
#pragma once
#include <cstdint>

namespace drvbench {
struct Bench;
}

namespace address {

// Has the drive translate an address given in the supplied format into the
// translate format (0: block; any other code: cylinder/head/sector). Fills the
// outputs of the translate format and leaves the others as they were; a failure
// leaves all of them and CommandFailed set. DataBuffer bytes 0..19 are the same
// afterwards, whatever happened.
void TranslateAddressOnDrive(drvbench::Bench& bench, int32_t& block, int32_t& cylinder, int32_t& head, int32_t& sector,
                             int16_t suppliedFormat, int16_t translateFormat);

// By the drive when it translates (DriveTranslates), else by arithmetic. A failed
// drive translation leaves the outputs as they were (VectorToBlock then gives 0).
void BlockToVector(drvbench::Bench& bench, int64_t block, int32_t& cylinder, int32_t& head, int32_t& sector);
int64_t VectorToBlock(drvbench::Bench& bench, int32_t cylinder, int32_t head, int32_t sector);

// Brings the other form of the current address in line with the one of BlockMode.
// When the drive fails to translate, the current address stays as it was.
void SyncCurrentAddress(drvbench::Bench& bench);
void ClearCurrentAddress(drvbench::Bench& bench);

}  // namespace address
