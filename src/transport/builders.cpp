// The CDB of every command the console sends. One table holds what is fixed per
// command (operation code, CDB length, data direction, time-out, whether byte 1
// carries the LUN); each builder only says where its arguments go, and one routine
// writes the CDB and executes it.
#include "transport/builders.h"

#include <array>
#include <initializer_list>
#include <span>

#include "bench.h"
#include "protocol/scsi_codes.h"
#include "transport/aspi.h"

namespace transport {

namespace {

// Operation codes: the standard commands, then the drive family's own.
using namespace protocol::op;
constexpr uint8_t kReadCapacity16Action = 0x10;  // of SERVICE ACTION IN(16)

// The direction code passed to ExecuteScsi; the "IfData" rules pass 0 when the
// command's DataLength is 0.
enum class DirectionRule : uint8_t { None, Out, In, OutIfData, InIfData };

struct CdbLayout {
  uint8_t Opcode;
  uint8_t Length;
  DirectionRule Direction;
  int32_t TimeoutSeconds;         // with data
  int32_t TimeoutWithoutData;     // when DataLength is 0
  bool LunInByte1;                // LUN x 32 in byte 1, bits 7 to 5
};

using R = DirectionRule;
constexpr CdbLayout kCdbLayouts[] = {
    // opcode           len  direction       time-out    LUN
    {kTestUnitReady,     6,  R::None,        30, 30,     false},
    {kRezeroUnit,        6,  R::None,        30, 30,     false},
    {kRequestSense,      6,  R::In,          30, 30,     false},
    {kFormatUnit,        6,  R::Out,         2700, 2700, false},
    {kReassignBlocks,    6,  R::Out,         60, 60,     false},
    {kInquiry,           6,  R::In,          10, 10,     true},
    {kModeSelect6,       6,  R::Out,         30, 30,     false},
    {kReserve,           6,  R::None,        30, 30,     false},
    {kRelease,           6,  R::None,        30, 30,     false},
    {kModeSense6,        6,  R::In,          30, 30,     false},
    {kStartStopUnit,     6,  R::None,        60, 60,     false},
    {kReceiveDiagnostic, 6,  R::InIfData,    30, 30,     false},
    {kSendDiagnostic,    6,  R::OutIfData,   60, 60,     false},
    {kReadCapacity,      10, R::In,          10, 10,     false},
    {kRead10,            10, R::In,          60, 60,     true},
    {kWrite10,           10, R::Out,         60, 60,     true},
    // A seek moves no data and takes no longer than the REZERO UNIT it resembles.
    {kSeek10,            10, R::None,        30, 30,     true},
    {kVerify10,          10, R::OutIfData,   60, 60,     false},
    {kReadDefectData,    10, R::In,          60, 60,     false},
    // The parameter list goes to the drive, yet the code passed is "no data"; the
    // transport knows the real phase.
    {kWriteBuffer,       10, R::None,        120, 120,   false},
    {kReadBuffer,        10, R::In,          10, 10,     false},
    {kReadLong,          10, R::In,          60, 60,     true},
    {kWriteLong,         10, R::Out,         60, 60,     true},
    {kChangeDefinition,  10, R::None,        10, 10,     true},
    {kWriteSame,         10, R::Out,         60, 60,     true},
    {kModeSense10,       10, R::In,          30, 30,     false},
    // Byte 1 of the 16-byte CDBs holds flags and the service action; the LUN
    // travels in the request block only.
    {kRead16,            16, R::In,          60, 60,     false},
    {kWrite16,           16, R::Out,         60, 60,     false},
    {kVerify16,          16, R::OutIfData,   60, 60,     false},
    {kPreFetch16,        16, R::None,        30, 30,     false},
    {kWriteSame16,       16, R::Out,         60, 60,     false},
    {kServiceActionIn16, 16, R::In,          10, 10,     false},
    {kChangeIdC1,        6,  R::None,        10, 10,     true},
    {kChangeIdC2,        6,  R::None,        10, 10,     true},
    {kReformatTrack,     10, R::None,        60, 60,     false},
    {kInternalCommand,   10, R::In,          30, 30,     true},
    {kReadFull,          10, R::In,          30, 30,     false},
    // CLEAR LOGS sends it without data and expects a quick answer.
    {kAccessLog,         10, R::InIfData,    60, 10,     false},
    {kWriteFull,         10, R::Out,         30, 30,     false},
    {kManagePrimary,     10, R::Out,         3600, 3600, false},
};

constexpr const CdbLayout* FindLayout(uint8_t opcode) {
  for (const CdbLayout& row : kCdbLayouts) {
    if (row.Opcode == opcode) return &row;
  }
  return nullptr;
}

// One argument's place in the CDB: width bytes from byte first, most significant
// first. The value is added to what is there, byte by byte, the way the flag bits
// of byte 1 add up with the LUN.
struct Field {
  uint8_t First;
  uint8_t Width;
  uint64_t Value;
};

class CdbFields {
 public:
  CdbFields(std::initializer_list<Field> fields) {
    for (const Field& f : fields) Add(f);
  }
  CdbFields& Add(Field f) {
    if (Count_ < Items_.size()) Items_[Count_++] = f;
    return *this;
  }
  std::span<const Field> Items() const { return std::span<const Field>(Items_.data(), Count_); }

 private:
  std::array<Field, 8> Items_{};
  size_t Count_ = 0;
};

constexpr uint32_t If(bool flag, uint32_t bits) { return flag ? bits : 0; }

// A block address that the 32-bit field of the 10-byte CDBs holds. The address
// is what must fit: the drive checks the blocks after it against its capacity.
constexpr bool FitsCdb10(uint64_t logicalBlock) { return logicalBlock <= 0xFFFFFFFFu; }

Direction DirectionOf(DirectionRule rule, uint32_t dataLength) {
  switch (rule) {
    case DirectionRule::Out:
      return Direction::ToTarget;
    case DirectionRule::In:
      return Direction::FromTarget;
    case DirectionRule::OutIfData:
      return dataLength == 0 ? Direction::None : Direction::ToTarget;
    case DirectionRule::InIfData:
      return dataLength == 0 ? Direction::None : Direction::FromTarget;
    case DirectionRule::None:
      break;
  }
  return Direction::None;
}

// Writes the whole CDB of the command and executes it.
template <uint8_t Opcode>
void Send(drvbench::Bench& bench, uint16_t lun, const CdbFields& fields, uint32_t dataLength, bool wait = true) {
  constexpr const CdbLayout* layoutRow = FindLayout(Opcode);
  static_assert(layoutRow != nullptr, "every command the console sends has a row in kCdbLayouts");
  const CdbLayout& layout = *layoutRow;
  TransportState& t = bench.Transport;
  t.CdbBuffer.fill(0);
  t.CdbBuffer[0] = layout.Opcode;
  if (layout.LunInByte1) t.CdbBuffer[1] = static_cast<uint8_t>(lun * 32);
  for (const Field& f : fields.Items()) {
    for (int i = 0; i < f.Width; ++i) {
      uint8_t byte = static_cast<uint8_t>(f.Value >> (8 * (f.Width - 1 - i)));
      uint8_t& target = t.CdbBuffer[static_cast<size_t>(f.First + i)];
      target = static_cast<uint8_t>(target + byte);
    }
  }
  t.CdbLength = layout.Length;
  t.DataLength = dataLength;
  int32_t timeout = dataLength == 0 ? layout.TimeoutWithoutData : layout.TimeoutSeconds;
  ExecuteScsi(bench, DirectionOf(layout.Direction, dataLength), timeout, wait);
}

// Bytes 1 to 5 of READ FULL and WRITE FULL: a block address (address mode 2), or a
// physical cylinder, head and sector; address mode 0 marks the physical address
// with 80h in byte 2.
CdbFields FullAddress(uint16_t addressMode, uint32_t firstAddress, uint32_t head, uint32_t sector) {
  if (addressMode == 2) return {{2, 4, firstAddress}};
  return {{1, 1, 0x01},
          {2, 2, firstAddress & 0xFFFF},
          {2, 1, If(addressMode == 0, 0x80)},
          {4, 1, head & 0xFF},
          {5, 1, sector & 0xFF}};
}

uint32_t BlockBytes(const drvbench::Bench& bench, uint32_t blocks) { return blocks * bench.Target.BlockLength; }

// READ(16), WRITE(16), VERIFY(16), PRE-FETCH(16) and WRITE SAME(16): byte 1 flags,
// the address in bytes 2 to 9, the number of blocks in bytes 10 to 13.
CdbFields Blocks16(uint32_t byte1, uint32_t blocks, uint64_t logicalBlock) {
  return {{1, 1, byte1}, {2, 8, logicalBlock}, {10, 4, blocks}};
}

}  // namespace

void BuildTestUnitReady(drvbench::Bench& bench, uint16_t lun) { Send<kTestUnitReady>(bench, lun, {}, 0); }

void BuildRezeroUnit(drvbench::Bench& bench, uint16_t lun) { Send<kRezeroUnit>(bench, lun, {}, 0); }

void BuildRequestSense(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength) {
  Send<kRequestSense>(bench, lun, {{4, 1, allocationLength & 0xFFu}}, allocationLength);
}

void BuildFormatUnit(drvbench::Bench& bench, uint16_t lun, uint32_t parameterListLength, bool fmtData, bool cmpLst,
                     uint8_t defectListFormat, bool wait) {
  uint32_t byte1 = If(fmtData, 0x10) + If(cmpLst, 0x08) + (defectListFormat & 0x07u);
  Send<kFormatUnit>(bench, lun, {{1, 1, byte1}}, parameterListLength, wait);
}

void BuildReassignBlocks(drvbench::Bench& bench, uint16_t lun, uint32_t parameterListLength) {
  Send<kReassignBlocks>(bench, lun, {}, parameterListLength);
}

void BuildInquiry(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, bool evpd, uint8_t pageCode) {
  Send<kInquiry>(bench, lun, {{1, 1, If(evpd, 0x01)}, {2, 1, pageCode}, {4, 1, allocationLength & 0xFFu}},
                 allocationLength);
}

void BuildModeSelect6(drvbench::Bench& bench, uint16_t lun, uint16_t parameterListLength, bool savePages) {
  // PF is always set: the pages follow the page format.
  Send<kModeSelect6>(bench, lun, {{1, 1, 0x10 + If(savePages, 0x01)}, {4, 1, parameterListLength & 0xFFu}},
                     parameterListLength);
}

void BuildReserve(drvbench::Bench& bench, uint16_t lun, bool thirdParty, uint8_t thirdPartyId) {
  Send<kReserve>(bench, lun, {{1, 1, If(thirdParty, 0x10) + thirdPartyId * 2u}}, 0);
}

void BuildRelease(drvbench::Bench& bench, uint16_t lun, bool thirdParty, uint8_t thirdPartyId) {
  Send<kRelease>(bench, lun, {{1, 1, If(thirdParty, 0x10) + thirdPartyId * 2u}}, 0);
}

void BuildModeSense6(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, uint8_t pageCode, uint8_t pageControl) {
  Send<kModeSense6>(bench, lun, {{2, 1, pageControl * 64u + pageCode}, {4, 1, allocationLength & 0xFFu}},
                    allocationLength);
}

void BuildStartStopUnit(drvbench::Bench& bench, uint16_t lun, bool immediate, bool start) {
  Send<kStartStopUnit>(bench, lun, {{1, 1, If(immediate, 0x01)}, {4, 1, If(start, 0x01)}}, 0);
}

void BuildReceiveDiagnostic(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength) {
  Send<kReceiveDiagnostic>(bench, lun, {{3, 2, allocationLength}}, allocationLength);
}

void BuildSendDiagnostic(drvbench::Bench& bench, uint16_t lun, bool selfTest, bool devOfl, bool unitOfl, bool pageFormat,
                         uint16_t parameterListLength) {
  uint32_t byte1 = If(pageFormat, 0x10) + If(selfTest, 0x04) + If(devOfl, 0x02) + If(unitOfl, 0x01);
  Send<kSendDiagnostic>(bench, lun, {{1, 1, byte1}, {3, 2, parameterListLength}}, parameterListLength);
}

void BuildReadCapacity(drvbench::Bench& bench, uint16_t lun, bool pmi, uint32_t logicalBlock) {
  Send<kReadCapacity>(bench, lun, {{2, 4, logicalBlock}, {8, 1, If(pmi, 0x01)}}, 8);
}

void BuildReadCapacity16(drvbench::Bench& bench, uint16_t lun, bool pmi, uint64_t logicalBlock) {
  constexpr uint32_t kLength = 32;
  Send<kServiceActionIn16>(
      bench, lun, {{1, 1, kReadCapacity16Action}, {2, 8, logicalBlock}, {10, 4, kLength}, {14, 1, If(pmi, 0x01)}},
      kLength);
}

void BuildRead16(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock) {
  Send<kRead16>(bench, lun, Blocks16(0, transferLength, logicalBlock), BlockBytes(bench, transferLength));
}

void BuildWrite16(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock) {
  Send<kWrite16>(bench, lun, Blocks16(0, transferLength, logicalBlock), BlockBytes(bench, transferLength));
}

void BuildVerify16(drvbench::Bench& bench, uint16_t lun, bool bytChk, uint16_t verificationLength, uint64_t logicalBlock) {
  Send<kVerify16>(bench, lun, Blocks16(If(bytChk, 0x02), verificationLength, logicalBlock), verificationLength);
}

void BuildPreFetch16(drvbench::Bench& bench, uint16_t lun, uint32_t blocks, uint64_t logicalBlock) {
  Send<kPreFetch16>(bench, lun, Blocks16(0, blocks, logicalBlock), 0);
}

void BuildWriteSame16(drvbench::Bench& bench, uint16_t lun, uint8_t byte1Bits, uint32_t numberOfBlocks, uint64_t logicalBlock) {
  Send<kWriteSame16>(bench, lun, Blocks16(byte1Bits, numberOfBlocks, logicalBlock), bench.Target.BlockLength);
}

void BuildReadBlocks(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock) {
  if (FitsCdb10(logicalBlock)) return BuildRead10(bench, lun, transferLength, static_cast<uint32_t>(logicalBlock));
  BuildRead16(bench, lun, transferLength, logicalBlock);
}

void BuildWriteBlocks(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock) {
  if (FitsCdb10(logicalBlock)) return BuildWrite10(bench, lun, transferLength, static_cast<uint32_t>(logicalBlock));
  BuildWrite16(bench, lun, transferLength, logicalBlock);
}

void BuildVerifyBlocks(drvbench::Bench& bench, uint16_t lun, bool bytChk, uint16_t verificationLength, uint64_t logicalBlock) {
  if (FitsCdb10(logicalBlock)) {
    return BuildVerify10(bench, lun, bytChk, verificationLength, static_cast<uint32_t>(logicalBlock));
  }
  BuildVerify16(bench, lun, bytChk, verificationLength, logicalBlock);
}

void BuildWriteSameBlocks(drvbench::Bench& bench, uint16_t lun, uint8_t byte1Bits, uint16_t numberOfBlocks,
                          uint64_t logicalBlock) {
  if (FitsCdb10(logicalBlock)) {
    return BuildWriteSame(bench, lun, byte1Bits, numberOfBlocks, static_cast<uint32_t>(logicalBlock));
  }
  BuildWriteSame16(bench, lun, byte1Bits, numberOfBlocks, logicalBlock);
}

// SEEK(10) has no 16-byte form (the command is obsolete): beyond 32 bits the
// heads go to the block with PRE-FETCH(16) of that one block, which the drive
// answers once it has read it into its cache.
void BuildSeekBlock(drvbench::Bench& bench, uint16_t lun, uint64_t logicalBlock) {
  if (FitsCdb10(logicalBlock)) return BuildSeek10(bench, lun, static_cast<uint32_t>(logicalBlock));
  BuildPreFetch16(bench, lun, 1, logicalBlock);
}

void BuildRead10(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint32_t logicalBlock) {
  Send<kRead10>(bench, lun, {{2, 4, logicalBlock}, {7, 2, transferLength}}, BlockBytes(bench, transferLength));
}

void BuildWrite10(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint32_t logicalBlock) {
  Send<kWrite10>(bench, lun, {{2, 4, logicalBlock}, {7, 2, transferLength}}, BlockBytes(bench, transferLength));
}

void BuildSeek10(drvbench::Bench& bench, uint16_t lun, uint32_t logicalBlock) {
  Send<kSeek10>(bench, lun, {{2, 4, logicalBlock}}, 0);
}

void BuildVerify10(drvbench::Bench& bench, uint16_t lun, bool bytChk, uint16_t verificationLength, uint32_t logicalBlock) {
  Send<kVerify10>(bench, lun, {{1, 1, If(bytChk, 0x02)}, {2, 4, logicalBlock}, {7, 2, verificationLength}},
                  verificationLength);
}

void BuildReadDefectData(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, bool pList, bool gList,
                         uint8_t defectListFormat) {
  uint32_t byte2 = If(pList, 0x10) + If(gList, 0x08) + defectListFormat;
  Send<kReadDefectData>(bench, lun, {{2, 1, byte2}, {7, 2, allocationLength}}, allocationLength);
}

void BuildWriteBuffer(drvbench::Bench& bench, uint16_t lun, uint8_t mode, uint32_t parameterListLength, bool wait) {
  Send<kWriteBuffer>(bench, lun, {{1, 1, mode}, {6, 3, parameterListLength & 0xFFFFFFu}}, parameterListLength,
                     wait);
}

void BuildReadBuffer(drvbench::Bench& bench, uint16_t lun, uint8_t mode, uint32_t allocationLength) {
  Send<kReadBuffer>(bench, lun, {{1, 1, mode}, {6, 3, allocationLength & 0xFFFFFFu}}, allocationLength);
}

void BuildReadLong(drvbench::Bench& bench, uint16_t lun, bool correct, uint16_t byteTransferLength, uint32_t logicalBlock) {
  Send<kReadLong>(bench, lun, {{1, 1, If(correct, 0x02)}, {2, 4, logicalBlock}, {7, 2, byteTransferLength}},
                  byteTransferLength);
}

void BuildWriteLong(drvbench::Bench& bench, uint16_t lun, uint16_t byteTransferLength, uint32_t logicalBlock) {
  Send<kWriteLong>(bench, lun, {{2, 4, logicalBlock}, {7, 2, byteTransferLength}}, byteTransferLength);
}

void BuildChangeDefinition(drvbench::Bench& bench, uint16_t lun, uint8_t definitionParameter) {
  Send<kChangeDefinition>(bench, lun, {{3, 1, definitionParameter}}, 0);
}

void BuildWriteSame(drvbench::Bench& bench, uint16_t lun, uint8_t byte1Bits, uint16_t numberOfBlocks, uint32_t logicalBlock) {
  // One block of data, written numberOfBlocks times by the drive.
  Send<kWriteSame>(bench, lun, {{1, 1, byte1Bits}, {2, 4, logicalBlock}, {7, 2, numberOfBlocks}},
                   bench.Target.BlockLength);
}

void BuildModeSense10(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, uint8_t pageCode, uint8_t pageControl) {
  Send<kModeSense10>(bench, lun, {{2, 1, pageControl * 64u + pageCode}, {7, 2, allocationLength}},
                     allocationLength);
}

void BuildChangeIdC1(drvbench::Bench& bench, uint16_t lun, bool modeBit, uint8_t newId) {
  Send<kChangeIdC1>(bench, lun, {{4, 1, If(modeBit, 8) + newId}}, 0);
}

void BuildChangeIdC2(drvbench::Bench& bench, uint16_t lun, bool modeBit, uint8_t newId) {
  Send<kChangeIdC2>(bench, lun, {{4, 1, If(modeBit, 16) + newId}}, 0);
}

void BuildReformatTrack(drvbench::Bench& bench, uint16_t lun, uint16_t cylinder, uint8_t head, uint8_t byte5) {
  Send<kReformatTrack>(bench, lun, {{2, 2, cylinder}, {4, 1, head}, {5, 1, byte5}}, 0);
}

void BuildInternalCommand(drvbench::Bench& bench, uint16_t lun, uint16_t commandWord, uint16_t replyLength) {
  // Byte 1 bit 0 asks for the long reply: a status byte and two data bytes.
  Send<kInternalCommand>(bench, lun, {{1, 1, If(replyLength > 1, 0x01)}, {2, 2, commandWord}}, replyLength);
}

void BuildReadFull(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint16_t addressMode, bool byte1Flag,
                   uint32_t firstAddress, uint32_t head, uint32_t sector) {
  CdbFields fields = FullAddress(addressMode, firstAddress, head, sector);
  fields.Add({1, 1, If(byte1Flag, 0x02)}).Add({7, 2, transferLength});
  Send<kReadFull>(bench, lun, fields, transferLength);
}

void BuildAccessLog(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, bool clear, bool select) {
  Send<kAccessLog>(bench, lun, {{1, 1, If(clear, 0x02) + If(select, 0x01)}, {7, 2, allocationLength}},
                   allocationLength);
}

void BuildWriteFull(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint16_t addressMode, uint32_t firstAddress,
                    uint32_t head, uint32_t sector) {
  CdbFields fields = FullAddress(addressMode, firstAddress, head, sector);
  fields.Add({7, 2, transferLength});
  Send<kWriteFull>(bench, lun, fields, transferLength);
}

void BuildManagePrimary(drvbench::Bench& bench, uint16_t lun, uint16_t dataLength, bool bit4, bool bit3, uint8_t listFormat) {
  Send<kManagePrimary>(bench, lun, {{1, 1, If(bit4, 0x10) + If(bit3, 0x08) + listFormat}}, dataLength);
}

}  // namespace transport
