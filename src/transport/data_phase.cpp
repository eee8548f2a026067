#include "transport/data_phase.h"

namespace transport {

namespace {

using scsimgr::DataPhase;

// A command whose data phase does not follow the direction code: the phase when
// the byte-1 bit is set, and when it is clear.
struct PhaseOverride {
  uint8_t Opcode;
  uint8_t Byte1Bit;
  DataPhase WithBit;
  DataPhase WithoutBit;
};

constexpr PhaseOverride kPhaseOverrides[] = {
    // WRITE BUFFER is passed as "no data", yet it sends its parameter list (firmware
    // records, buffer contents) to the drive.
    {0x3B, 0x00, DataPhase::ToDevice, DataPhase::ToDevice},
    // VERIFY(10) is passed as "data out" with the verification length, yet only with
    // BytChk does the drive take data to compare; without it nothing is moved.
    {0x2F, 0x02, DataPhase::ToDevice, DataPhase::None},
};

}  // namespace

DataPhase RealDataPhase(std::span<const uint8_t> cdb, uint16_t direction, uint32_t dataLength) {
  if (dataLength == 0 || cdb.empty()) return DataPhase::None;
  for (const PhaseOverride& rule : kPhaseOverrides) {
    if (cdb[0] != rule.Opcode) continue;
    bool bit = cdb.size() > 1 && (cdb[1] & rule.Byte1Bit) != 0;
    return bit ? rule.WithBit : rule.WithoutBit;
  }
  switch (direction) {
    case 1:
      return DataPhase::ToDevice;
    case 2:
      return DataPhase::FromDevice;
    default:
      return DataPhase::None;
  }
}

}  // namespace transport
