// The drive family's internal command words: the 16-bit words the vendor-unique
// INTERNAL COMMAND (EFh) carries to the drive's internal processor, bytes 2 and 3
// of its CDB. The console and the simulated drive both take them from here.
//
// The high byte of a word names the operation, the low byte is its operand. A
// command asks for a 1-byte reply, a read for a 3-byte reply (CDB byte 1 bit 0):
// byte 0 is the processor's status, bytes 1 and 2 the value read, most
// significant first. The processor tells the two kinds apart by the reply asked
// for: a word below 8000h with a 1-byte reply is a seek to that cylinder.
#pragma once
#include <cstdint>

namespace protocol {

// Reply byte 0 when the processor carried the word out.
constexpr uint8_t kInternalStatusDone = 7;

// Reply lengths: a command's status alone, or status and a 16-bit value.
constexpr uint16_t kCommandReplyLength = 1;
constexpr uint16_t kReadReplyLength = 3;

// --- Write sequences ---------------------------------------------------------
// Every sequence that changes what the drive keeps (its memories, its capacity)
// and every servo diagnostic session is framed by these two words.
constexpr uint16_t SequenceOpenWord = 0xE500;
constexpr uint16_t SequenceCloseWord = 0xE5FF;

// --- Board (PCA) and head-disk assembly (HDA) memories ------------------------
constexpr uint16_t kSelectHdaLowWord = 0xE610;   // HDA memory, addresses 0 to 255
constexpr uint16_t kSelectHdaHighWord = 0xE611;  // HDA memory 256 to 511; the PCA memory on classes E and G
constexpr uint16_t kSelectPcaWord = 0xE612;      // the PCA memory on classes F and H
constexpr uint16_t kStoreWord = 0xE600;          // stores the data bytes given since the address was set
constexpr uint16_t kSetAddressWord = 0xE100;     // + the low byte of the memory address
constexpr uint16_t kDataByteWord = 0xE200;       // + a data byte to be stored
constexpr uint16_t kReadByteWord = 0x2B03;       // read: the byte at the address, which then advances

constexpr uint16_t SetAddressWord(uint32_t address) { return static_cast<uint16_t>(kSetAddressWord | (address & 0xFF)); }
constexpr uint16_t DataByteWord(uint32_t data) { return static_cast<uint16_t>(kDataByteWord | (data & 0xFF)); }

// What the HDA memory holds about the format of the medium (big-endian fields,
// taken by the drive at power on and reset; zeros: as the drive was made).
constexpr uint16_t kHdaBlockLengthAddress = 0x2A;      // 2 bytes: logical block length
constexpr uint16_t kHdaNextSectorSizeAddress = 0x2C;   // 2 bytes: physical sector size of the next format
constexpr uint16_t kHdaCapacityAddress = 0x2E;         // 3 bytes: logical blocks; FFFFFFh: as the drive was made
constexpr uint16_t kHdaCapacityLength = 3;

// --- Servo diagnostics ------------------------------------------------------
constexpr uint16_t kAlignHeadsWord = 0x8800;        // align every head now
constexpr uint16_t kSelectHeadWord = 0x8700;        // + a logical head number
constexpr uint16_t kSeekLimitWord = 0x8000;         // words below this with a 1-byte reply seek to that cylinder
constexpr uint16_t kSuspendAlignmentWord = 0xE040;  // no background alignment until the matching resume
constexpr uint16_t kResumeAlignmentWord = 0xE041;
constexpr uint16_t kServoDiagnosticWord = 0xE030;   // the servo answers the diagnostic reads below
constexpr uint16_t kServoNormalWord = 0xE031;

// Reads (3-byte reply).
constexpr uint16_t kCurrentCylinderWord = 0x2900;
constexpr uint16_t kCurrentHeadWord = 0x2901;        // the logical head selected
constexpr uint16_t kCylinderCountWord = 0x3100;
constexpr uint16_t kLogicalHeadCountWord = 0x3300;
constexpr uint16_t kPhysicalHeadWord = 0x2B06;       // byte 2: physical head of the selected logical head
constexpr uint16_t kDspRevisionWord = 0x2B07;
constexpr uint16_t kDcOffsetWord = 0x2B10;           // byte 1: DC offset (signed, 1/128 track); byte 2: iterations
constexpr uint16_t kAcComponentsWord = 0x2B11;       // bytes 1 and 2: the two AC components (signed)
constexpr uint16_t kHdaTemperatureWord = 0x2B13;     // 1/256 degree
constexpr uint16_t kMinutesSinceSpinUpWord = 0x2B1A;
constexpr uint16_t kNextAlignmentWord = 0x2B1B;      // minute count of the next alignment
constexpr uint16_t kCalibrationTemperatureWord = 0x2B1C;  // 1/256 degree, at the head's last calibration
constexpr uint16_t kTimeCriticalWord = 0x2B28;       // minute count by which the alignment must have run

constexpr uint16_t SelectHeadWord(uint32_t logicalHead) { return static_cast<uint16_t>(kSelectHeadWord + (logicalHead & 0xFF)); }

}  // namespace protocol
