// The public face of a drive: opening and making drive directories, and handing
// requests and resets to the target.
#include "simdrive/drive.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "config.h"
#include "dispatch.h"
#include "files.h"
#include "target.h"

namespace simdrive {

struct Drive::State {
  FileLock owner;   // released after the target is put away
  Target target;
};

namespace {

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

Drive::Drive(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Counters not yet written go to nvram when the drive is put away.
Drive::~Drive() { FlushLogs(state_->target); }

std::unique_ptr<Drive> Drive::Open(const std::filesystem::path& dir, std::string& error) {
  return Open(dir, error, SteadyMs);
}

std::unique_ptr<Drive> Drive::Open(const std::filesystem::path& dir, std::string& error, ClockFunction clock) {
  OpenRefusal refusal;
  return Open(dir, error, std::move(clock), refusal);
}

std::unique_ptr<Drive> Drive::Open(const std::filesystem::path& dir, std::string& error, ClockFunction clock,
                                   OpenRefusal& refusal) {
  auto state = std::make_unique<State>();
  // A directory without drive.ini is no drive and gets no lock file; LoadTarget says why.
  std::error_code ec;
  if (std::filesystem::exists(dir / "drive.ini", ec)) {
    pid_t owner = 0;
    int why = 0;
    switch (state->owner.TryTake(dir / "lock", owner, why)) {
      case FileLock::Result::Taken:
        RemoveLeftoverTemporaries(dir / "nvram");
        break;
      case FileLock::Result::Held:
        refusal = OpenRefusal{true, owner};
        error = dir.string() + " is in use by " + (owner > 0 ? "process " + std::to_string(owner) : "another process");
        return nullptr;
      case FileLock::Result::Failed:
        // A directory where the lock file can be neither made nor read (read-only
        // for this user) is opened unlocked: this process cannot save into it
        // anyway, so it cannot overwrite what another one keeps there.
        break;
    }
  }
  if (!LoadTarget(state->target, dir, clock ? std::move(clock) : ClockFunction(SteadyMs), error)) return nullptr;
  return std::unique_ptr<Drive>(new Drive(std::move(state)));
}

Outcome Drive::Execute(uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection dir) {
  return simdrive::Execute(state_->target, lun, cdb, data, dir);
}

// A reset ends reservations, throws away sense the initiator has not fetched,
// brings the current mode values and the format back to the saved ones, moves the
// drive to the SCSI ID its memory now sets and leaves a unit attention for the
// next command. The spindle keeps turning.
void Drive::ResetDevice() {
  Target& t = state_->target;
  t.reservedFor.reset();
  t.retainedLength = 0;
  t.nextLba = UINT64_MAX;
  t.modePages.RevertToSaved();
  TakeStoredSettings(t);
  // Blocks past the end of the image read as never written, so a failure to grow
  // it costs nothing but the file's size.
  t.media.Extend(t.Blocks() * t.BlockLength());
  RaiseResetAttention(t);
}

std::optional<uint8_t> Drive::SelectionId() const { return state_->target.busId; }

std::string Drive::Summary() const { return DescribeTarget(state_->target); }

std::vector<std::string> Drive::TakeNotices() { return std::exchange(state_->target.notices, {}); }

bool MakeDriveOnce(const std::filesystem::path& dir, const CreateOptions& options, std::string& error) {
  std::error_code ec;
  if (std::filesystem::exists(dir / "drive.ini", ec)) return true;
  std::filesystem::create_directories(dir, ec);
  FileLock turn;
  if (ec || !turn.Wait(dir.parent_path().empty() ? "." : dir.parent_path())) {
    error = "cannot make " + dir.string() + ": " + (ec ? ec.message() : std::strerror(errno));
    return false;
  }
  // Whoever held the lock before may have made it meanwhile.
  if (std::filesystem::exists(dir / "drive.ini", ec)) return true;
  return CreateDrive(dir, options, error);
}

namespace {

// Without --blocks a drive gets its model's capacity: what a modern model ships
// with, else what the native geometry holds.
uint64_t DefaultBlocks(const ModelInfo& model, const Geometry& geometry, uint16_t blockLength) {
  return model.capacityBytes != 0 ? model.capacityBytes / blockLength : geometry.UserBlocks();
}

}  // namespace

bool CreateDrive(const std::filesystem::path& dir, const CreateOptions& requested, std::string& error) {
  CreateOptions options = requested;
  if (options.blockLength == 0) options.blockLength = DefaultBlockLength(options.productId);
  if (!CheckInquiryText(options.productId, 16, "product id", error) ||
      !CheckInquiryText(options.vendorId, 8, "vendor id", error)) {
    return false;
  }
  if (options.blockLength < kMinBlockLength || options.blockLength > kMaxBlockLength || options.blockLength % 2 != 0) {
    error = "block length must be even, " + std::to_string(kMinBlockLength) + " to " + std::to_string(kMaxBlockLength);
    return false;
  }
  if (!options.serial.empty() && (options.serial.size() != 10 || !CheckInquiryText(options.serial, 10, "serial", error))) {
    error = "a serial number is exactly 10 printable characters";
    return false;
  }
  std::error_code ec;
  if (std::filesystem::exists(dir / "drive.ini", ec)) {
    error = dir.string() + " already holds a drive";
    return false;
  }
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = dir.string() + ": " + ec.message();
    return false;
  }

  DriveConfig config;
  config.vendor = options.vendorId;
  config.product = options.productId;
  config.blockLength = options.blockLength;
  const ModelInfo& model = ModelForProduct(config.product);
  const uint64_t wanted = options.blocks != 0 ? options.blocks : model.capacityBytes / config.blockLength;
  if (!NativeGeometry(model, IsTPVariant(config.product), IsMakerVendor(config.vendor), config.blockLength, wanted,
                      config.geometry, error)) {
    return false;
  }
  Geometry geometry;
  if (!Geometry::Build(config.geometry, geometry, error)) return false;
  config.blocks = options.blocks != 0 ? options.blocks : DefaultBlocks(model, geometry, config.blockLength);

  // drive.ini goes last: a directory without it is not a drive, whatever else a
  // creation cut short left behind.
  Media media;
  if (!media.Open(dir / "media.img", config.blocks * config.blockLength, true, error)) return false;
  Nvram nvram;
  nvram.identity = FactoryIdentity(config, dir, options.serial);
  if (!SaveNvram(dir / "nvram", nvram, error)) return false;
  const std::string ini = WriteDriveConfig(config);
  return ReplaceFile(dir / "drive.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}, error);
}

}  // namespace simdrive
