#include "target.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "bytes.h"
#include "ini.h"
#include "platform/descriptor.h"

namespace simdrive {

namespace {

uint64_t Fnv1a(std::string_view text, uint64_t hash = 1469598103934665603ull) {
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string Digits(uint64_t value, size_t count) {
  std::string out(count, '0');
  for (size_t i = count; i-- > 0; value /= 10) out[i] = static_cast<char>('0' + value % 10);
  return out;
}

bool ReadTextFile(const std::filesystem::path& file, std::string& text, std::string& error) {
  const platform::Stream in = platform::Stream::Open(file.string(), "rb");
  if (!in) {
    error = file.string() + ": cannot be read (is this a drive directory?)";
    return false;
  }
  // At most one byte more than a drive.ini may hold, so that a longer one is
  // refused by its length; read in pieces, since most are a few hundred bytes.
  text.clear();
  char piece[4096];
  while (text.size() <= kMaxIniBytes) {
    const size_t want = std::min(sizeof piece, kMaxIniBytes + 1 - text.size());
    const size_t got = std::fread(piece, 1, want, in.Get());
    text.append(piece, got);
    if (got < want) break;
  }
  return true;
}

}  // namespace

Identity FactoryIdentity(const DriveConfig& config, const std::filesystem::path& dir, const std::string& serial) {
  const std::string where = std::filesystem::absolute(dir).lexically_normal().string();
  const uint64_t h = Fnv1a(config.Product + "|" + where);
  Identity id;
  // Serial numbers read like the label: model digits, plant letter, sequence.
  std::string model = config.Product.size() >= 6 ? config.Product.substr(2, 4) : "0000";
  for (char& c : model) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '0';
  }
  id.Serial = serial.empty() ? model + static_cast<char>('A' + h % 26) + Digits(h / 26, 5) : serial;
  id.FirmwareRevision = ModelForProduct(config.Product).FirmwareRevision;
  id.HdaNumber = std::string(1, 'H').append(Digits(Fnv1a("hda", h), 9));
  id.ProductNumber = config.Product.substr(0, 10);
  id.ScsiFirmware = "SCSI " + id.FirmwareRevision;
  id.EsdiFirmware = "ESDI " + id.FirmwareRevision;
  // Jumper block, as the manufacturing page lists it: ID bits 0 to 2, parity,
  // synchronous negotiation, unit attention, SCSI-1, delayed motor start.
  id.Jumpers = "00011000";
  id.ScsiId = 0;
  id.Definition = ModelForProduct(config.Product).Scsi2 ? 2 : 1;
  return id;
}

bool LoadTarget(Target& t, const std::filesystem::path& dir, ClockFunction clock, std::string& error) {
  t.Dir = dir;
  t.Clock = std::move(clock);
  std::string text;
  if (!ReadTextFile(dir / "drive.ini", text, error)) return false;
  if (!ReadDriveConfig(text, t.Config, error)) {
    error = (dir / "drive.ini").string() + ": " + error;
    return false;
  }
  t.Model = &ModelForProduct(t.Config.Product);
  t.TpVariant = IsTPVariant(t.Config.Product);
  t.MakerVendor = IsMakerVendor(t.Config.Vendor);
  if (!Geometry::Build(t.Config.Geometry, t.Geometry, error)) return false;
  t.Timing.emplace(*t.Model, t.Geometry);

  const auto nvramFile = dir / "nvram";
  switch (LoadNvram(nvramFile, t.Nvram, error)) {
    case NvramLoad::Loaded: break;
    case NvramLoad::Damaged: return false;
    case NvramLoad::Missing:
      // A drive whose memory was never written starts from the factory settings.
      t.Nvram = Nvram{};
      t.Nvram.Identity = FactoryIdentity(t.Config, dir, "");
      if (!SaveNvram(nvramFile, t.Nvram, error)) return false;
      break;
  }
  TakeStoredSettings(t);
  t.Definition = t.Nvram.Identity.Definition;
  const uint64_t mediaBytes = std::max(uint64_t{t.Config.Blocks} * t.Config.BlockLength, t.Blocks() * t.BlockLength());
  if (!t.Media.Open(dir / "media.img", mediaBytes, false, error)) return false;
  if (!LoadDefects(t, error)) return false;
  t.ModePages.Init(t.Pages(), t.Nvram.SavedPages);
  t.Buffer.assign(t.Model->BufferBytes, 0);
  t.Scratch.assign(kScratchBytes, 0);

  // Power on: the spindle comes up to speed, and the first command learns of the reset.
  if (t.Config.Faults.SpinupMs > 0) {
    t.Spindle = Spindle::SpinningUp;
    t.ReadyAtMs = t.Clock() + t.Config.Faults.SpinupMs;
  }
  RaiseResetAttention(t);
  return true;
}

void TakeStoredSettings(Target& t) {
  t.Format = StoredFormat(t);
  const uint8_t id = t.Nvram.Identity.ScsiId;
  t.BusId = id & kScsiIdSet ? std::optional<uint8_t>(id & 0x07) : std::nullopt;
}

void RaiseResetAttention(Target& t) {
  // A drive without the jumper page has no way to disable it.
  const bool disabled = t.ModePages.Has(0x23) && (t.ModePages.Page(0x23, PageControl::Current)[3] & 0x01) != 0;
  if (disabled) {
    t.UnitAttention.reset();
  } else {
    t.UnitAttention = SenseError{.Key = key::kUnitAttention, .Asc = 0x29, .Ascq = 0x00};
  }
}

void PersistNvram(Target& t) {
  t.Nvram.SavedPages = t.ModePages.SavedForNvram();
  std::string error;
  const bool saved = SaveNvram(t.Dir / "nvram", t.Nvram, error);
  if (!saved && !t.NvramSaveFailed) {
    // The command gets the drive's answer; the user also learns the system's reason.
    const std::string prefix = (t.Dir / "nvram").string() + ": ";
    const std::string reason = error.starts_with(prefix) ? error.substr(prefix.size()) : error;
    t.Notices.push_back("drive " + t.Dir.string() + ": cannot save nvram: " + reason);
  }
  t.NvramSaveFailed = !saved;
  if (!saved) ThrowSense(key::kHardwareError, 0x44, 0x00);
}

void SendData(Request& rq, std::span<const uint8_t> bytes, uint64_t allocation) {
  const uint64_t wanted = std::min<uint64_t>(bytes.size(), allocation);
  const size_t n = static_cast<size_t>(std::min<uint64_t>(wanted, rq.Data.size()));
  std::copy_n(bytes.begin(), n, rq.Data.begin());
  rq.Transferred = static_cast<uint32_t>(n);
  rq.Overrun = wanted > rq.Data.size();
}

std::span<const uint8_t> ReceiveData(Request& rq, uint64_t length) {
  if (rq.Data.size() < length) ThrowSense(key::kAbortedCommand, 0x4B, 0x00);
  rq.Transferred = static_cast<uint32_t>(length);
  return rq.Data.first(static_cast<size_t>(length));
}

void CheckBlockRange(const Target& t, uint64_t lba, uint64_t count) {
  if (lba >= t.Blocks()) ThrowBlockOutOfRange(lba);
  if (count > t.Blocks() - lba) ThrowBlockOutOfRange(t.Blocks());
}

std::optional<SenseError> NotReadySense(Target& t) {
  if (auto formatting = FormatInProgressSense(t)) return formatting;
  if (t.Spindle == Spindle::SpinningUp) {
    if (t.Clock() < t.ReadyAtMs) return SenseError{.Key = key::kNotReady, .Asc = 0x04, .Ascq = 0x01};  // becoming ready
    t.Spindle = Spindle::Ready;
  }
  if (t.Spindle == Spindle::Stopped) return SenseError{.Key = key::kNotReady, .Asc = 0x04, .Ascq = 0x02};  // START needed
  return std::nullopt;
}

void CheckReady(Target& t) {
  if (auto sense = NotReadySense(t)) throw *sense;
}

void AccessMedia(Target& t, Request& rq, uint64_t lba, uint64_t count) {
  CountBlocksAccessed(t, lba, count);
  const bool sequential = lba == t.NextLba;
  // The mechanism moves over physical sectors: a block may span several.
  const uint64_t k = t.SectorsPerBlock();
  rq.ServiceUs += t.Timing->MediaUs(t.HeadCylinder, lba * k, count * k, sequential);
  t.HeadCylinder = t.Geometry.PhysicalCylinderOf((lba + (count > 0 ? count - 1 : 0)) * k);
  t.NextLba = lba + count;
}

}  // namespace simdrive
