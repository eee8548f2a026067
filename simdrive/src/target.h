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
  uint8_t lun = 0;
  std::span<const uint8_t> cdb;
  std::span<uint8_t> data;   // the caller's buffer; never touched outside it
  uint32_t transferred = 0;  // bytes moved so far
  uint64_t serviceUs = 0;    // modelled time
  // Time the answer waits for whatever the timing model: a START UNIT without
  // Immed answers only when the spindle is at speed.
  uint64_t waitUs = 0;
  // The drive had more data for the initiator than its buffer took (an over-run);
  // a short answer to an allocation length is not one.
  bool overrun = false;
};

struct Target {
  std::filesystem::path dir;
  DriveConfig config;
  const ModelInfo* model = nullptr;
  bool tpVariant = false;
  bool makerVendor = false;
  Geometry geometry;
  std::optional<Timing> timing;
  Nvram nvram;
  Media media;
  ModePages modePages;
  ClockFunction clock;
  DefectState defects;
  LogActivity logActivity;
  Maintenance maintenance;  // internal processor, firmware download

  // Mechanism.
  Spindle spindle = Spindle::Ready;
  uint64_t readyAtMs = 0;
  uint32_t headCylinder = 0;
  uint64_t nextLba = UINT64_MAX;  // where a sequential request would start

  // How the medium is presented now (MODE SELECT may change it; a reset brings
  // back what the HDA memory holds).
  BlockFormat format;
  // The operating definition in effect (CHANGE DEFINITION): 1 SCSI-1, 2 SCSI-2.
  uint8_t definition = 2;

  // Bus and initiator state.
  // The SCSI ID the drive's memory sets (CHANGE ID with the mode bit), taken at
  // power on and reset; none: it answers where its jumpers put it.
  std::optional<uint8_t> busId;
  std::optional<SenseError> unitAttention;
  std::array<uint8_t, 64> retainedSense{};  // sense of the last CHECK CONDITION, until the next command
  uint8_t retainedLength = 0;
  std::optional<uint8_t> reservedFor;       // SCSI ID the unit is reserved for
  uint64_t chaosRequests = 0;

  // What the drive has to tell its user (Drive::TakeNotices), and whether the last
  // save of its memory failed, so that a failure is told once and not per command.
  std::vector<std::string> notices;
  bool nvramSaveFailed = false;

  // Memory the drive has of its own.
  std::vector<uint8_t> buffer;              // READ/WRITE BUFFER
  std::vector<uint8_t> diagnosticResults;   // for RECEIVE DIAGNOSTIC RESULTS
  std::vector<uint8_t> scratch;             // kScratchBytes: mode data, WRITE SAME runs, compares

  uint64_t Blocks() const { return format.blocks; }
  uint16_t BlockLength() const { return format.blockLength; }
  // The physical sectors a logical block is made of.
  uint64_t SectorsPerBlock() const { return format.blockLength / format.sectorBytes; }
  SenseFormat senseFormat() const { return model->senseFormat; }
  // Whether errors are answered in descriptor format: as the D_SENSE bit of the
  // current control page says, or as drive.ini says on a drive without that page.
  bool DescriptorSense() const {
    if (!modePages.Has(kControlPage)) return config.descriptorSense;
    return (modePages.Page(kControlPage, PageControl::Current)[2] & kDSenseBit) != 0;
  }
  // The sense data the drive answers an error with, in the format it is set to.
  uint8_t SenseData(const SenseError& error, std::array<uint8_t, 64>& out) const {
    return DescriptorSense() ? BuildDescriptorSense(error, out) : BuildSense(error, senseFormat(), out);
  }
  PageContext Pages() const {
    return {*model,    geometry,    *timing,           config.blockLength,   nvram.identity,
            tpVariant, makerVendor, config.absentPages, config.descriptorSense};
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
