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
    const size_t got = std::fread(piece, 1, want, in.get());
    text.append(piece, got);
    if (got < want) break;
  }
  return true;
}

}  // namespace

Identity FactoryIdentity(const DriveConfig& config, const std::filesystem::path& dir, const std::string& serial) {
  const std::string where = std::filesystem::absolute(dir).lexically_normal().string();
  const uint64_t h = Fnv1a(config.product + "|" + where);
  Identity id;
  // Serial numbers read like the label: model digits, plant letter, sequence.
  std::string model = config.product.size() >= 6 ? config.product.substr(2, 4) : "0000";
  for (char& c : model) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '0';
  }
  id.serial = serial.empty() ? model + static_cast<char>('A' + h % 26) + Digits(h / 26, 5) : serial;
  id.firmwareRevision = ModelForProduct(config.product).firmwareRevision;
  id.hdaNumber = std::string(1, 'H').append(Digits(Fnv1a("hda", h), 9));
  id.productNumber = config.product.substr(0, 10);
  id.scsiFirmware = "SCSI " + id.firmwareRevision;
  id.esdiFirmware = "ESDI " + id.firmwareRevision;
  // Jumper block, as the manufacturing page lists it: ID bits 0 to 2, parity,
  // synchronous negotiation, unit attention, SCSI-1, delayed motor start.
  id.jumpers = "00011000";
  id.scsiId = 0;
  id.definition = ModelForProduct(config.product).scsi2 ? 2 : 1;
  return id;
}

bool LoadTarget(Target& t, const std::filesystem::path& dir, ClockFunction clock, std::string& error) {
  t.dir = dir;
  t.clock = std::move(clock);
  std::string text;
  if (!ReadTextFile(dir / "drive.ini", text, error)) return false;
  if (!ReadDriveConfig(text, t.config, error)) {
    error = (dir / "drive.ini").string() + ": " + error;
    return false;
  }
  t.model = &ModelForProduct(t.config.product);
  t.tpVariant = IsTPVariant(t.config.product);
  t.makerVendor = IsMakerVendor(t.config.vendor);
  if (!Geometry::Build(t.config.geometry, t.geometry, error)) return false;
  t.timing.emplace(*t.model, t.geometry);

  const auto nvramFile = dir / "nvram";
  switch (LoadNvram(nvramFile, t.nvram, error)) {
    case NvramLoad::Loaded: break;
    case NvramLoad::Damaged: return false;
    case NvramLoad::Missing:
      // A drive whose memory was never written starts from the factory settings.
      t.nvram = Nvram{};
      t.nvram.identity = FactoryIdentity(t.config, dir, "");
      if (!SaveNvram(nvramFile, t.nvram, error)) return false;
      break;
  }
  TakeStoredSettings(t);
  t.definition = t.nvram.identity.definition;
  const uint64_t mediaBytes = std::max(uint64_t{t.config.blocks} * t.config.blockLength, t.Blocks() * t.BlockLength());
  if (!t.media.Open(dir / "media.img", mediaBytes, false, error)) return false;
  if (!LoadDefects(t, error)) return false;
  t.modePages.Init(t.Pages(), t.nvram.savedPages);
  t.buffer.assign(t.model->bufferBytes, 0);
  t.scratch.assign(kScratchBytes, 0);

  // Power on: the spindle comes up to speed, and the first command learns of the reset.
  if (t.config.faults.spinupMs > 0) {
    t.spindle = Spindle::SpinningUp;
    t.readyAtMs = t.clock() + t.config.faults.spinupMs;
  }
  RaiseResetAttention(t);
  return true;
}

void TakeStoredSettings(Target& t) {
  t.format = StoredFormat(t);
  const uint8_t id = t.nvram.identity.scsiId;
  t.busId = id & kScsiIdSet ? std::optional<uint8_t>(id & 0x07) : std::nullopt;
}

void RaiseResetAttention(Target& t) {
  // A drive without the jumper page has no way to disable it.
  const bool disabled = t.modePages.Has(0x23) && (t.modePages.Page(0x23, PageControl::Current)[3] & 0x01) != 0;
  if (disabled) {
    t.unitAttention.reset();
  } else {
    t.unitAttention = SenseError{.key = key::kUnitAttention, .asc = 0x29, .ascq = 0x00};
  }
}

void PersistNvram(Target& t) {
  t.nvram.savedPages = t.modePages.SavedForNvram();
  std::string error;
  const bool saved = SaveNvram(t.dir / "nvram", t.nvram, error);
  if (!saved && !t.nvramSaveFailed) {
    // The command gets the drive's answer; the user also learns the system's reason.
    const std::string prefix = (t.dir / "nvram").string() + ": ";
    const std::string reason = error.starts_with(prefix) ? error.substr(prefix.size()) : error;
    t.notices.push_back("drive " + t.dir.string() + ": cannot save nvram: " + reason);
  }
  t.nvramSaveFailed = !saved;
  if (!saved) ThrowSense(key::kHardwareError, 0x44, 0x00);
}

void SendData(Request& rq, std::span<const uint8_t> bytes, uint64_t allocation) {
  const uint64_t wanted = std::min<uint64_t>(bytes.size(), allocation);
  const size_t n = static_cast<size_t>(std::min<uint64_t>(wanted, rq.data.size()));
  std::copy_n(bytes.begin(), n, rq.data.begin());
  rq.transferred = static_cast<uint32_t>(n);
  rq.overrun = wanted > rq.data.size();
}

std::span<const uint8_t> ReceiveData(Request& rq, uint64_t length) {
  if (rq.data.size() < length) ThrowSense(key::kAbortedCommand, 0x4B, 0x00);
  rq.transferred = static_cast<uint32_t>(length);
  return rq.data.first(static_cast<size_t>(length));
}

void CheckBlockRange(const Target& t, uint64_t lba, uint64_t count) {
  if (lba >= t.Blocks()) ThrowBlockOutOfRange(lba);
  if (count > t.Blocks() - lba) ThrowBlockOutOfRange(t.Blocks());
}

std::optional<SenseError> NotReadySense(Target& t) {
  if (auto formatting = FormatInProgressSense(t)) return formatting;
  if (t.spindle == Spindle::SpinningUp) {
    if (t.clock() < t.readyAtMs) return SenseError{.key = key::kNotReady, .asc = 0x04, .ascq = 0x01};  // becoming ready
    t.spindle = Spindle::Ready;
  }
  if (t.spindle == Spindle::Stopped) return SenseError{.key = key::kNotReady, .asc = 0x04, .ascq = 0x02};  // START needed
  return std::nullopt;
}

void CheckReady(Target& t) {
  if (auto sense = NotReadySense(t)) throw *sense;
}

void AccessMedia(Target& t, Request& rq, uint64_t lba, uint64_t count) {
  CountBlocksAccessed(t, lba, count);
  const bool sequential = lba == t.nextLba;
  // The mechanism moves over physical sectors: a block may span several.
  const uint64_t k = t.SectorsPerBlock();
  rq.serviceUs += t.timing->MediaUs(t.headCylinder, lba * k, count * k, sequential);
  t.headCylinder = t.geometry.PhysicalCylinderOf((lba + (count > 0 ? count - 1 : 0)) * k);
  t.nextLba = lba + count;
}

}  // namespace simdrive
