// One builder per SCSI command the console sends: each writes the whole CDB into
// CdbBuffer, sets CdbLength and DataLength and executes it with the command's
// direction, time-out and wait flag. The outcome is in the transport flags.
#pragma once
#include <cstdint>

namespace drvbench {
struct Bench;
}

namespace transport {

// Standard commands.
void BuildTestUnitReady(drvbench::Bench& bench, uint16_t lun);
void BuildRezeroUnit(drvbench::Bench& bench, uint16_t lun);
void BuildRequestSense(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength);
void BuildFormatUnit(drvbench::Bench& bench, uint16_t lun, uint32_t parameterListLength, bool fmtData, bool cmpLst,
                     uint8_t defectListFormat, bool wait);
void BuildReassignBlocks(drvbench::Bench& bench, uint16_t lun, uint32_t parameterListLength);
void BuildInquiry(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, bool evpd, uint8_t pageCode);
void BuildModeSelect6(drvbench::Bench& bench, uint16_t lun, uint16_t parameterListLength, bool savePages);
void BuildReserve(drvbench::Bench& bench, uint16_t lun, bool thirdParty, uint8_t thirdPartyId);
void BuildRelease(drvbench::Bench& bench, uint16_t lun, bool thirdParty, uint8_t thirdPartyId);
void BuildModeSense6(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, uint8_t pageCode, uint8_t pageControl);
void BuildStartStopUnit(drvbench::Bench& bench, uint16_t lun, bool immediate, bool start);
void BuildReceiveDiagnostic(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength);
void BuildSendDiagnostic(drvbench::Bench& bench, uint16_t lun, bool selfTest, bool devOfl, bool unitOfl, bool pageFormat,
                         uint16_t parameterListLength);
void BuildReadCapacity(drvbench::Bench& bench, uint16_t lun, bool pmi, uint32_t logicalBlock);
void BuildRead10(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint32_t logicalBlock);
void BuildWrite10(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint32_t logicalBlock);
void BuildVerify10(drvbench::Bench& bench, uint16_t lun, bool bytChk, uint16_t verificationLength, uint32_t logicalBlock);
void BuildReadDefectData(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, bool pList, bool gList,
                         uint8_t defectListFormat);
void BuildWriteBuffer(drvbench::Bench& bench, uint16_t lun, uint8_t mode, uint32_t parameterListLength, bool wait);
void BuildReadBuffer(drvbench::Bench& bench, uint16_t lun, uint8_t mode, uint32_t allocationLength);
void BuildReadLong(drvbench::Bench& bench, uint16_t lun, bool correct, uint16_t byteTransferLength, uint32_t logicalBlock);
void BuildWriteLong(drvbench::Bench& bench, uint16_t lun, uint16_t byteTransferLength, uint32_t logicalBlock);
void BuildChangeDefinition(drvbench::Bench& bench, uint16_t lun, uint8_t definitionParameter);
void BuildWriteSame(drvbench::Bench& bench, uint16_t lun, uint8_t byte1Bits, uint16_t numberOfBlocks, uint32_t logicalBlock);
void BuildModeSense10(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, uint8_t pageCode, uint8_t pageControl);
// SEEK(10): the heads to the block.
void BuildSeek10(drvbench::Bench& bench, uint16_t lun, uint32_t logicalBlock);
// READ CAPACITY(16), SERVICE ACTION IN(16) 9Eh/10h, with a 32-byte answer.
void BuildReadCapacity16(drvbench::Bench& bench, uint16_t lun, bool pmi, uint64_t logicalBlock);
// The 16-byte forms: 64-bit block addresses, 32-bit block counts.
void BuildRead16(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock);
void BuildWrite16(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock);
void BuildVerify16(drvbench::Bench& bench, uint16_t lun, bool bytChk, uint16_t verificationLength, uint64_t logicalBlock);
void BuildPreFetch16(drvbench::Bench& bench, uint16_t lun, uint32_t blocks, uint64_t logicalBlock);
void BuildWriteSame16(drvbench::Bench& bench, uint16_t lun, uint8_t byte1Bits, uint32_t numberOfBlocks, uint64_t logicalBlock);

// The block commands at any address: the 10-byte CDB where the address fits in 32
// bits, so that a drive of that size sees the same bytes as ever, and the 16-byte
// form beyond.
void BuildReadBlocks(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock);
void BuildWriteBlocks(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint64_t logicalBlock);
void BuildVerifyBlocks(drvbench::Bench& bench, uint16_t lun, bool bytChk, uint16_t verificationLength, uint64_t logicalBlock);
void BuildWriteSameBlocks(drvbench::Bench& bench, uint16_t lun, uint8_t byte1Bits, uint16_t numberOfBlocks,
                          uint64_t logicalBlock);
void BuildSeekBlock(drvbench::Bench& bench, uint16_t lun, uint64_t logicalBlock);

// Vendor-unique commands of the drive family.
void BuildChangeIdC1(drvbench::Bench& bench, uint16_t lun, bool modeBit, uint8_t newId);
void BuildChangeIdC2(drvbench::Bench& bench, uint16_t lun, bool modeBit, uint8_t newId);
void BuildReformatTrack(drvbench::Bench& bench, uint16_t lun, uint16_t cylinder, uint8_t head, uint8_t byte5);
void BuildInternalCommand(drvbench::Bench& bench, uint16_t lun, uint16_t commandWord, uint16_t replyLength);
void BuildReadFull(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint16_t addressMode, bool byte1Flag,
                   uint32_t firstAddress, uint32_t head, uint32_t sector);
void BuildAccessLog(drvbench::Bench& bench, uint16_t lun, uint16_t allocationLength, bool clear, bool select);
void BuildWriteFull(drvbench::Bench& bench, uint16_t lun, uint16_t transferLength, uint16_t addressMode, uint32_t firstAddress,
                    uint32_t head, uint32_t sector);
void BuildManagePrimary(drvbench::Bench& bench, uint16_t lun, uint16_t dataLength, bool bit4, bool bit3, uint8_t listFormat);

}  // namespace transport
