// The SCSI values the console and the simulated drive both speak: operation
// codes, VPD and mode page codes, status bytes and sense keys. Layouts and
// tables (which fields a CDB has, what a page holds) stay with each side.
#pragma once

#include <cstdint>

namespace protocol {

// Operation codes of the commands this drive family understands.
namespace op {
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRezeroUnit = 0x01;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kFormatUnit = 0x04;
constexpr uint8_t kReassignBlocks = 0x07;
constexpr uint8_t kSeek6 = 0x0B;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kModeSelect6 = 0x15;
constexpr uint8_t kReserve = 0x16;
constexpr uint8_t kRelease = 0x17;
constexpr uint8_t kModeSense6 = 0x1A;
constexpr uint8_t kStartStopUnit = 0x1B;
constexpr uint8_t kReceiveDiagnostic = 0x1C;
constexpr uint8_t kSendDiagnostic = 0x1D;
constexpr uint8_t kReadCapacity = 0x25;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kWrite10 = 0x2A;
constexpr uint8_t kSeek10 = 0x2B;
constexpr uint8_t kVerify10 = 0x2F;
constexpr uint8_t kReadDefectData = 0x37;
constexpr uint8_t kWriteBuffer = 0x3B;
constexpr uint8_t kReadBuffer = 0x3C;
constexpr uint8_t kReadLong = 0x3E;
constexpr uint8_t kWriteLong = 0x3F;
constexpr uint8_t kChangeDefinition = 0x40;
constexpr uint8_t kWriteSame = 0x41;
constexpr uint8_t kModeSense10 = 0x5A;
// The 16-byte block commands, for addresses beyond 32 bits.
constexpr uint8_t kRead16 = 0x88;
constexpr uint8_t kWrite16 = 0x8A;
constexpr uint8_t kVerify16 = 0x8F;
constexpr uint8_t kPreFetch16 = 0x90;
constexpr uint8_t kWriteSame16 = 0x93;
constexpr uint8_t kServiceActionIn16 = 0x9E;  // service action 10h: READ CAPACITY(16)
// The family's vendor-unique commands.
constexpr uint8_t kChangeIdC1 = 0xC1;
constexpr uint8_t kChangeIdC2 = 0xC2;
constexpr uint8_t kReformatTrack = 0xED;
constexpr uint8_t kInternalCommand = 0xEF;
constexpr uint8_t kReadFull = 0xF0;
constexpr uint8_t kAccessLog = 0xF2;
constexpr uint8_t kWriteFull = 0xFC;
constexpr uint8_t kManagePrimary = 0xFD;
}  // namespace op

// Vital product data pages of INQUIRY with EVPD set.
namespace vpd {
constexpr uint8_t kSupportedPages = 0x00;
constexpr uint8_t kSerialNumber = 0x80;
constexpr uint8_t kDeviceIdentification = 0x83;
constexpr uint8_t kBlockLimits = 0xB0;
constexpr uint8_t kBlockDeviceCharacteristics = 0xB1;
constexpr uint8_t kManufacturing = 0xE0;  // vendor unique: the HDA serial number and more
}  // namespace vpd

// Mode page codes, and the page control field of MODE SENSE (CDB byte 2, bits 7-6).
namespace mode_page {
constexpr uint8_t kFormatDevice = 0x03;
constexpr uint8_t kRigidGeometry = 0x04;
constexpr uint8_t kFlexibleDisk = 0x05;
constexpr uint8_t kSerialNumber = 0x25;  // vendor unique: the drive's serial number, changeable
constexpr uint8_t kAllPages = 0x3F;
constexpr uint8_t kAllSubpages = 0xFF;
constexpr uint8_t kCurrentValues = 0;
constexpr uint8_t kChangeableValues = 1;
constexpr uint8_t kDefaultValues = 2;
constexpr uint8_t kSavedValues = 3;
}  // namespace mode_page

// Status bytes a target ends a command with.
namespace status {
constexpr uint8_t kGood = 0x00;
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint8_t kConditionMet = 0x04;
constexpr uint8_t kBusy = 0x08;
constexpr uint8_t kIntermediate = 0x10;
constexpr uint8_t kIntermediateConditionMet = 0x14;
constexpr uint8_t kReservationConflict = 0x18;
}  // namespace status

// Sense keys (fixed format byte 2, bits 3-0; descriptor format byte 1).
namespace sense_key {
constexpr uint8_t kNoSense = 0x0;
constexpr uint8_t kRecoveredError = 0x1;
constexpr uint8_t kNotReady = 0x2;
constexpr uint8_t kMediumError = 0x3;
constexpr uint8_t kHardwareError = 0x4;
constexpr uint8_t kIllegalRequest = 0x5;
constexpr uint8_t kUnitAttention = 0x6;
constexpr uint8_t kDataProtect = 0x7;
constexpr uint8_t kBlankCheck = 0x8;
constexpr uint8_t kAbortedCommand = 0xB;
constexpr uint8_t kMiscompare = 0xE;
}  // namespace sense_key

}  // namespace protocol
