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
  FileLock Owner;   // released after the target is put away
  simdrive::Target Target;
};

namespace {

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

Drive::Drive(std::unique_ptr<State> state) : State_(std::move(state)) {}
// Counters not yet written go to nvram when the drive is put away.
Drive::~Drive() { FlushLogs(State_->Target); }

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
    switch (state->Owner.TryTake(dir / "lock", owner, why)) {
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
  if (!LoadTarget(state->Target, dir, clock ? std::move(clock) : ClockFunction(SteadyMs), error)) return nullptr;
  return std::unique_ptr<Drive>(new Drive(std::move(state)));
}

Outcome Drive::Execute(uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection dir) {
  return simdrive::Execute(State_->Target, lun, cdb, data, dir);
}

// A reset ends reservations, throws away sense the initiator has not fetched,
// brings the current mode values and the format back to the saved ones, moves the
// drive to the SCSI ID its memory now sets and leaves a unit attention for the
// next command. The spindle keeps turning.
void Drive::ResetDevice() {
  Target& t = State_->Target;
  t.ReservedFor.reset();
  t.RetainedLength = 0;
  t.NextLba = UINT64_MAX;
  t.ModePages.RevertToSaved();
  TakeStoredSettings(t);
  // Blocks past the end of the image read as never written, so a failure to grow
  // it costs nothing but the file's size.
  t.Media.Extend(t.Blocks() * t.BlockLength());
  RaiseResetAttention(t);
}

std::optional<uint8_t> Drive::SelectionId() const { return State_->Target.BusId; }

std::string Drive::Summary() const { return DescribeTarget(State_->Target); }

std::vector<std::string> Drive::TakeNotices() { return std::exchange(State_->Target.Notices, {}); }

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
  return model.CapacityBytes != 0 ? model.CapacityBytes / blockLength : geometry.UserBlocks();
}

}  // namespace

bool CreateDrive(const std::filesystem::path& dir, const CreateOptions& requested, std::string& error) {
  CreateOptions options = requested;
  if (options.BlockLength == 0) options.BlockLength = DefaultBlockLength(options.ProductId);
  if (!CheckInquiryText(options.ProductId, 16, "product id", error) ||
      !CheckInquiryText(options.VendorId, 8, "vendor id", error)) {
    return false;
  }
  if (options.BlockLength < kMinBlockLength || options.BlockLength > kMaxBlockLength || options.BlockLength % 2 != 0) {
    error = "block length must be even, " + std::to_string(kMinBlockLength) + " to " + std::to_string(kMaxBlockLength);
    return false;
  }
  if (!options.Serial.empty() && (options.Serial.size() != 10 || !CheckInquiryText(options.Serial, 10, "serial", error))) {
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
  config.Vendor = options.VendorId;
  config.Product = options.ProductId;
  config.BlockLength = options.BlockLength;
  const ModelInfo& model = ModelForProduct(config.Product);
  const uint64_t wanted = options.Blocks != 0 ? options.Blocks : model.CapacityBytes / config.BlockLength;
  if (!NativeGeometry(model, IsTPVariant(config.Product), IsMakerVendor(config.Vendor), config.BlockLength, wanted,
                      config.Geometry, error)) {
    return false;
  }
  Geometry geometry;
  if (!Geometry::Build(config.Geometry, geometry, error)) return false;
  config.Blocks = options.Blocks != 0 ? options.Blocks : DefaultBlocks(model, geometry, config.BlockLength);

  // drive.ini goes last: a directory without it is not a drive, whatever else a
  // creation cut short left behind.
  Media media;
  if (!media.Open(dir / "media.img", config.Blocks * config.BlockLength, true, error)) return false;
  Nvram nvram;
  nvram.Identity = FactoryIdentity(config, dir, options.Serial);
  if (!SaveNvram(dir / "nvram", nvram, error)) return false;
  const std::string ini = WriteDriveConfig(config);
  return ReplaceFile(dir / "drive.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}, error);
}

}  // namespace simdrive
