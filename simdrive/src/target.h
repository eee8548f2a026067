// Everything one drive is while it runs: its configuration, geometry, media,
// non-volatile memory, mode pages and the state of the mechanism and the bus.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "block_format.h"
#include "config.h"
#include "defects.h"
#include "geometry.h"
#include "logs.h"
#include "maintenance.h"
#include "media.h"
#include "mode_pages.h"
#include "models.h"
#include "nvram.h"
#include "sense.h"
#include "simdrive/drive.h"
#include "timing.h"

namespace simdrive {

// The SCSI ID requests come from: the host adapter's own.
constexpr uint8_t kInitiatorId = 7;

// The drive's work area for mode data and repeated blocks, sized once at power on.
constexpr size_t kScratchBytes = 64 * 1024;

enum class Spindle : uint8_t { Ready, SpinningUp, Stopped };

// One request while a handler works on it.
struct Request {
  uint8_t Lun = 0;
  std::span<const uint8_t> Cdb;
  std::span<uint8_t> Data;   // the caller's buffer; never touched outside it
  uint32_t Transferred = 0;  // bytes moved so far
  uint64_t ServiceUs = 0;    // modelled time
  // Time the answer waits for whatever the timing model: a START UNIT without
  // Immed answers only when the spindle is at speed.
  uint64_t WaitUs = 0;
  // The drive had more data for the initiator than its buffer took (an over-run);
  // a short answer to an allocation length is not one.
  bool Overrun = false;
};

struct Target {
  std::filesystem::path Dir;
  DriveConfig Config;
  const ModelInfo* Model = nullptr;
  bool TpVariant = false;
  bool MakerVendor = false;
  simdrive::Geometry Geometry;
  std::optional<simdrive::Timing> Timing;
  simdrive::Nvram Nvram;
  simdrive::Media Media;
  simdrive::ModePages ModePages;
  ClockFunction Clock;
  DefectState Defects;
  simdrive::LogActivity LogActivity;
  simdrive::Maintenance Maintenance;  // internal processor, firmware download

  // Mechanism.
  simdrive::Spindle Spindle = simdrive::Spindle::Ready;
  uint64_t ReadyAtMs = 0;
  uint32_t HeadCylinder = 0;
  uint64_t NextLba = UINT64_MAX;  // where a sequential request would start

  // How the medium is presented now (MODE SELECT may change it; a reset brings
  // back what the HDA memory holds).
  BlockFormat Format;
  // The operating definition in effect (CHANGE DEFINITION): 1 SCSI-1, 2 SCSI-2.
  uint8_t Definition = 2;

  // Bus and initiator state.
  // The SCSI ID the drive's memory sets (CHANGE ID with the mode bit), taken at
  // power on and reset; none: it answers where its jumpers put it.
  std::optional<uint8_t> BusId;
  std::optional<SenseError> UnitAttention;
  std::array<uint8_t, 64> RetainedSense{};  // sense of the last CHECK CONDITION, until the next command
  uint8_t RetainedLength = 0;
  std::optional<uint8_t> ReservedFor;       // SCSI ID the unit is reserved for
  uint64_t ChaosRequests = 0;

  // What the drive has to tell its user (Drive::TakeNotices), and whether the last
  // save of its memory failed, so that a failure is told once and not per command.
  std::vector<std::string> Notices;
  bool NvramSaveFailed = false;

  // Memory the drive has of its own.
  std::vector<uint8_t> Buffer;              // READ/WRITE BUFFER
  std::vector<uint8_t> DiagnosticResults;   // for RECEIVE DIAGNOSTIC RESULTS
  std::vector<uint8_t> Scratch;             // kScratchBytes: mode data, WRITE SAME runs, compares

  uint64_t Blocks() const { return Format.Blocks; }
  uint16_t BlockLength() const { return Format.BlockLength; }
  // The physical sectors a logical block is made of.
  uint64_t SectorsPerBlock() const { return Format.BlockLength / Format.SectorBytes; }
  simdrive::SenseFormat SenseFormat() const { return Model->SenseFormat; }
  // Whether errors are answered in descriptor format: as the D_SENSE bit of the
  // current control page says, or as drive.ini says on a drive without that page.
  bool DescriptorSense() const {
    if (!ModePages.Has(kControlPage)) return Config.DescriptorSense;
    return (ModePages.Page(kControlPage, PageControl::Current)[2] & kDSenseBit) != 0;
  }
  // The sense data the drive answers an error with, in the format it is set to.
  uint8_t SenseData(const SenseError& error, std::array<uint8_t, 64>& out) const {
    return DescriptorSense() ? BuildDescriptorSense(error, out) : BuildSense(error, SenseFormat(), out);
  }
  PageContext Pages() const {
    return {*Model,    Geometry,    *Timing,           Config.BlockLength,   Nvram.Identity,
            TpVariant, MakerVendor, Config.AbsentPages, Config.DescriptorSense};
  }
};

// Reads a drive directory into a target (power on).
bool LoadTarget(Target& target, const std::filesystem::path& dir, ClockFunction clock, std::string& error);
// What a power-on or reset takes from the drive's memories: the format of the
// medium and the SCSI ID setting.
void TakeStoredSettings(Target& target);
// What a power-on or reset leaves pending: unit attention unless page 23h disables it.
void RaiseResetAttention(Target& target);
// The identity a drive leaves the factory with.
Identity FactoryIdentity(const DriveConfig& config, const std::filesystem::path& dir, const std::string& serial);
// Writes what has changed in nvram back to its file; a failure is a hardware error.
void PersistNvram(Target& target);
std::string DescribeTarget(const Target& target);

// --- Shared steps of the command handlers ---

// Data-in: copies what fits of `bytes` into the caller's buffer, at most `allocation`.
void SendData(Request& rq, std::span<const uint8_t> bytes, uint64_t allocation);
// Data-out: the first `length` bytes the initiator sends. A buffer shorter than the
// command asks for ends the data phase early: ABORTED COMMAND, data phase error.
std::span<const uint8_t> ReceiveData(Request& rq, uint64_t length);
// ILLEGAL REQUEST 21h unless lba..lba+count-1 are blocks of the drive.
void CheckBlockRange(const Target& t, uint64_t lba, uint64_t count);
// NOT READY unless the spindle is at speed.
void CheckReady(Target& t);
// The NOT READY sense the drive would answer with now, if any.
std::optional<SenseError> NotReadySense(Target& t);
// Moves the actuator for a media access and adds its time.
void AccessMedia(Target& t, Request& rq, uint64_t lba, uint64_t count);

}  // namespace simdrive
