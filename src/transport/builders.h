// One builder per SCSI command the console sends: each writes the whole CDB into
// CdbBuffer, sets CdbLength and DataLength and executes it with the command's
// direction, time-out and wait flag. The outcome is in the transport flags.
#pragma once
#include <cstdint>

struct Bench;

namespace transport {

// Standard commands.
void BuildTestUnitReady(Bench& bench, uint16_t lun);
void BuildRezeroUnit(Bench& bench, uint16_t lun);
void BuildRequestSense(Bench& bench, uint16_t lun, uint16_t allocationLength);
void BuildFormatUnit(Bench& bench, uint16_t lun, uint32_t parameterListLength, bool fmtData, bool cmpLst,
                     uint8_t defectListFormat, bool wait);
void BuildReassignBlocks(Bench& bench, uint16_t lun, uint32_t parameterListLength);
void BuildInquiry(Bench& bench, uint16_t lun, uint16_t allocationLength, bool evpd, uint8_t pageCode);
void BuildModeSelect6(Bench& bench, uint16_t lun, uint16_t parameterListLength, bool savePages);
void BuildReserve(Bench& bench, uint16_t lun, bool thirdParty, uint8_t thirdPartyId);
void BuildRelease(Bench& bench, uint16_t lun, bool thirdParty, uint8_t thirdPartyId);
void BuildModeSense6(Bench& bench, uint16_t lun, uint16_t allocationLength, uint8_t pageCode, uint8_t pageControl);
void BuildStartStopUnit(Bench& bench, uint16_t lun, bool immediate, bool start);
void BuildReceiveDiagnostic(Bench& bench, uint16_t lun, uint16_t allocationLength);
void BuildSendDiagnostic(Bench& bench, uint16_t lun, bool selfTest, bool devOfl, bool unitOfl, bool pageFormat,
                         uint16_t parameterListLength);
void BuildReadCapacity(Bench& bench, uint16_t lun, bool pmi, uint32_t logicalBlock);
void BuildRead10(Bench& bench, uint16_t lun, uint16_t transferLength, uint32_t logicalBlock);
void BuildWrite10(Bench& bench, uint16_t lun, uint16_t transferLength, uint32_t logicalBlock);
void BuildVerify10(Bench& bench, uint16_t lun, bool bytChk, uint16_t verificationLength, uint32_t logicalBlock);
void BuildReadDefectData(Bench& bench, uint16_t lun, uint16_t allocationLength, bool pList, bool gList,
                         uint8_t defectListFormat);
void BuildWriteBuffer(Bench& bench, uint16_t lun, uint8_t mode, uint32_t parameterListLength, bool wait);
void BuildReadBuffer(Bench& bench, uint16_t lun, uint8_t mode, uint32_t allocationLength);
void BuildReadLong(Bench& bench, uint16_t lun, bool correct, uint16_t byteTransferLength, uint32_t logicalBlock);
void BuildWriteLong(Bench& bench, uint16_t lun, uint16_t byteTransferLength, uint32_t logicalBlock);
void BuildChangeDefinition(Bench& bench, uint16_t lun, uint8_t definitionParameter);
void BuildWriteSame(Bench& bench, uint16_t lun, uint8_t byte1Bits, uint16_t numberOfBlocks, uint32_t logicalBlock);
void BuildModeSense10(Bench& bench, uint16_t lun, uint16_t allocationLength, uint8_t pageCode, uint8_t pageControl);
// SEEK(10): the heads to the block.
void BuildSeek10(Bench& bench, uint16_t lun, uint32_t logicalBlock);
// READ CAPACITY(16), SERVICE ACTION IN(16) 9Eh/10h, with a 32-byte answer.
void BuildReadCapacity16(Bench& bench, uint16_t lun, bool pmi, uint64_t logicalBlock);
// The 16-byte forms: 64-bit block addresses, 32-bit block counts.
void BuildRead16(Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock);
void BuildWrite16(Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock);
void BuildVerify16(Bench& bench, uint16_t lun, bool bytChk, uint16_t verificationLength, uint64_t logicalBlock);
void BuildPreFetch16(Bench& bench, uint16_t lun, uint32_t blocks, uint64_t logicalBlock);
void BuildWriteSame16(Bench& bench, uint16_t lun, uint8_t byte1Bits, uint32_t numberOfBlocks, uint64_t logicalBlock);

// The block commands at any address: the 10-byte CDB where the address fits in 32
// bits, so that a drive of that size sees the same bytes as ever, and the 16-byte
// form beyond.
void BuildReadBlocks(Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock);
void BuildWriteBlocks(Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock);
void BuildVerifyBlocks(Bench& bench, uint16_t lun, bool bytChk, uint16_t verificationLength, uint64_t logicalBlock);
void BuildWriteSameBlocks(Bench& bench, uint16_t lun, uint8_t byte1Bits, uint16_t numberOfBlocks,
                          uint64_t logicalBlock);
void BuildSeekBlock(Bench& bench, uint16_t lun, uint64_t logicalBlock);

// Vendor-unique commands of the drive family.
void BuildChangeIdC1(Bench& bench, uint16_t lun, bool modeBit, uint8_t newId);
void BuildChangeIdC2(Bench& bench, uint16_t lun, bool modeBit, uint8_t newId);
void BuildReformatTrack(Bench& bench, uint16_t lun, uint16_t cylinder, uint8_t head, uint8_t byte5);
void BuildInternalCommand(Bench& bench, uint16_t lun, uint16_t commandWord, uint16_t replyLength);
void BuildReadFull(Bench& bench, uint16_t lun, uint16_t transferLength, uint16_t addressMode, bool byte1Flag,
                   uint32_t firstAddress, uint32_t head, uint32_t sector);
void BuildAccessLog(Bench& bench, uint16_t lun, uint16_t allocationLength, bool clear, bool select);
void BuildWriteFull(Bench& bench, uint16_t lun, uint16_t transferLength, uint16_t addressMode, uint32_t firstAddress,
                    uint32_t head, uint32_t sector);
void BuildManagePrimary(Bench& bench, uint16_t lun, uint16_t dataLength, bool bit4, bool bit3, uint8_t listFormat);

}  // namespace transport
