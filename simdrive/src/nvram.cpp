/*
 * Turns an Nvram into the bytes of its file and back. Encoding gives each part of the state its
 * own byte string, then frames them as magic, version, section count, tagged sections and
 * checksum. Decoding checks the frame first, then hands each payload to the decoder matching its
 * tag. Each encoder and its decoder must agree field by field, because fields within a section
 * carry no tags. Loading and saving wrap this pair with the file access, and a caller's Nvram
 * changes only when the whole file has decoded.
 */
#include "nvram.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bytes.h"
#include "files.h"
#include "platform/descriptor.h"

namespace simdrive {

namespace {

constexpr char kMagic[8] = {'Z', 'Q', 'N', 'V', 'R', 'A', 'M', 0};
constexpr uint16_t kVersion = 1;
// Bounds what LoadNvram holds in memory: 16 MiB.
constexpr size_t kMaxFile = 16 << 20;
// Bounds the lists with a 32-bit count. Decoding stops here, and any entries beyond are left
// unread, which DecodeNvram then reports as a malformed section.
constexpr size_t kMaxEntries = 65536;

// These numbers are stored in the file, so a changed value would make existing files decode
// wrongly. An id not listed here lands in ForeignSections.
enum Section : uint16_t {
  kIdentity = 1,
  kSavedPages = 2,
  kPrimaryDefects = 3,
  kGrownDefects = 4,
  kLogs = 5,
  kPcaMemory = 6,
  kHdaMemory = 7,
  kFormattedDefects = 8,
  kFirmware = 20,
  kServo = 21,
  kAlteredImages = 30,
};

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    // Subtracting the low bit from zero gives a mask: all ones when the bit is set, so the
    // polynomial is applied, and zero when it is clear, so only the shift happens.
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<uint8_t> EncodeIdentity(const Identity& id) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  // The order here is the file format; DecodeIdentity walks the same seven strings in the same
  // order.
  for (const auto* s : {&id.Serial, &id.FirmwareRevision, &id.HdaNumber, &id.ProductNumber, &id.ScsiFirmware,
                        &id.EsdiFirmware, &id.Jumpers}) {
    w.Text(*s);
  }
  w.U8(id.ScsiId);
  w.U8(id.Definition);
  return out;
}

void DecodeIdentity(ByteReader& r, Identity& id) {
  for (auto* s : {&id.Serial, &id.FirmwareRevision, &id.HdaNumber, &id.ProductNumber, &id.ScsiFirmware,
                  &id.EsdiFirmware, &id.Jumpers}) {
    *s = r.Text();
  }
  id.ScsiId = r.U8();
  id.Definition = r.U8();
}

// A 16-bit page count, then code, 16-bit length and bytes for each page: one 12-byte page takes 2
// + 1 + 2 + 12 = 17 bytes.
std::vector<uint8_t> EncodePages(const std::map<uint8_t, std::vector<uint8_t>>& pages) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U16(static_cast<uint16_t>(pages.size()));
  for (const auto& [code, bytes] : pages) {
    w.U8(code);
    w.U16(static_cast<uint16_t>(bytes.size()));
    w.Bytes(bytes);
  }
  return out;
}

void DecodePages(ByteReader& r, std::map<uint8_t, std::vector<uint8_t>>& pages) {
  const uint16_t n = r.U16();
  for (uint16_t i = 0; i < n && !r.Failed(); ++i) {
    const uint8_t code = r.U8();
    const auto bytes = r.Bytes(r.U16());
    // A code that occurs twice keeps its last bytes. A failed read may store a partial page here,
    // but DecodeNvram then drops the whole result.
    pages[code].assign(bytes.begin(), bytes.end());
  }
}

// Serves the primary, grown and formatted lists alike. An entry takes 9 bytes, so three defects
// make 4 + 27 = 31 bytes.
std::vector<uint8_t> EncodeDefects(const std::vector<DefectEntry>& list) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U32(static_cast<uint32_t>(list.size()));
  for (const auto& d : list) {
    w.U32(d.Cylinder);
    w.U8(d.Head);
    w.U32(d.Sector);
  }
  return out;
}

void DecodeDefects(ByteReader& r, std::vector<DefectEntry>& list) {
  const uint32_t n = r.U32();
  for (uint32_t i = 0; i < n && i < kMaxEntries && !r.Failed(); ++i) {
    DefectEntry d;
    d.Cylinder = r.U32();
    d.Head = r.U8();
    d.Sector = r.U32();
    list.push_back(d);
  }
}

// Three lists, each behind its own 32-bit count, so empty logs take 12 bytes. The file order is
// not the order of the struct members: Seeks precedes BlocksAccessed, and Physical comes before
// the status bytes.
std::vector<uint8_t> EncodeLogs(const Logs& logs) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U32(static_cast<uint32_t>(logs.Counters.size()));
  for (const auto& c : logs.Counters) {
    w.U8(c.Area);
    w.U8(c.AccessCode);
    w.U64(c.Seeks);
    w.U64(c.BlocksAccessed);
    w.U16(c.FirstRetries);
    w.U16(c.MultipleRetries);
  }
  w.U32(static_cast<uint32_t>(logs.DataErrors.size()));
  for (const auto& e : logs.DataErrors) {
    w.U32(e.Lba);
    w.Bytes(e.Physical);
    w.U8(e.ErrorValue);
    w.U8(e.Count);
    w.Bytes(e.DeviceError);
  }
  w.U32(static_cast<uint32_t>(logs.HardwareErrors.size()));
  for (const auto& e : logs.HardwareErrors) {
    w.U32(e.Lba);
    w.Bytes(e.Physical);
    w.U8(e.VendorStatus);
    w.U8(e.DeviceStatus);
    w.U8(e.AccessCount);
    w.Bytes(e.DeviceError);
  }
  return out;
}

void ReadFour(ByteReader& r, std::array<uint8_t, 4>& out) {
  const auto b = r.Bytes(4);
  // On a short read the array keeps what it held; the caller learns of it from the reader's state.
  if (b.size() == 4) std::copy(b.begin(), b.end(), out.begin());
}

void DecodeLogs(ByteReader& r, Logs& logs) {
  for (uint32_t i = 0, n = r.U32(); i < n && i < kMaxEntries && !r.Failed(); ++i) {
    AreaCounters c;
    c.Area = r.U8();
    c.AccessCode = r.U8();
    c.Seeks = r.U64();
    c.BlocksAccessed = r.U64();
    c.FirstRetries = r.U16();
    c.MultipleRetries = r.U16();
    logs.Counters.push_back(c);
  }
  for (uint32_t i = 0, n = r.U32(); i < n && i < kMaxEntries && !r.Failed(); ++i) {
    DataErrorEntry e;
    e.Lba = r.U32();
    ReadFour(r, e.Physical);
    e.ErrorValue = r.U8();
    e.Count = r.U8();
    ReadFour(r, e.DeviceError);
    logs.DataErrors.push_back(e);
  }
  for (uint32_t i = 0, n = r.U32(); i < n && i < kMaxEntries && !r.Failed(); ++i) {
    HardwareErrorEntry e;
    e.Lba = r.U32();
    ReadFour(r, e.Physical);
    e.VendorStatus = r.U8();
    e.DeviceStatus = r.U8();
    e.AccessCount = r.U8();
    ReadFour(r, e.DeviceError);
    logs.HardwareErrors.push_back(e);
  }
}

std::vector<uint8_t> EncodeFirmware(const FirmwareRecord& f) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.Bytes(f.RevisionRecord);
  w.U32(f.ImageBytes);
  w.U32(f.ImageSum);
  return out;
}

void DecodeFirmware(ByteReader& r, FirmwareRecord& f) {
  ReadFour(r, f.RevisionRecord);
  f.ImageBytes = r.U32();
  f.ImageSum = r.U32();
}

std::vector<uint8_t> EncodeServo(const ServoCalibration& servo) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U64(servo.Seed);
  w.U8(static_cast<uint8_t>(servo.Heads.size()));
  for (const HeadCalibration& h : servo.Heads) {
    // Signed values travel as their two's complement bits: a temperature of -256 is written as
    // FF00h, and DecodeServo casts it back through int16_t.
    w.U16(static_cast<uint16_t>(h.Temperature));
    w.U8(static_cast<uint8_t>(h.Offset));
    w.U8(h.Iterations);
  }
  return out;
}

void DecodeServo(ByteReader& r, ServoCalibration& servo) {
  servo.Seed = r.U64();
  // The count is a single byte, so at most 255 heads are read and no further limit is needed.
  for (uint8_t i = 0, n = r.U8(); i < n && !r.Failed(); ++i) {
    HeadCalibration h;
    h.Temperature = static_cast<int16_t>(r.U16());
    h.Offset = static_cast<int8_t>(r.U8());
    h.Iterations = r.U8();
    servo.Heads.push_back(h);
  }
}

// Each image: its key, then its length and bytes.
std::vector<uint8_t> EncodeImages(const std::map<uint64_t, std::vector<uint8_t>>& images) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U32(static_cast<uint32_t>(images.size()));
  for (const auto& [key, image] : images) {
    w.U64(key);
    // The length has 16 bits, so an image must stay within 65535 bytes.
    w.U16(static_cast<uint16_t>(image.size()));
    w.Bytes(image);
  }
  return out;
}

void DecodeImages(ByteReader& r, std::map<uint64_t, std::vector<uint8_t>>& images) {
  for (uint32_t i = 0, n = r.U32(); i < n && i < kMaxEntries && !r.Failed(); ++i) {
    const uint64_t key = r.U64();
    const auto bytes = r.Bytes(r.U16());
    if (!r.Failed()) images[key].assign(bytes.begin(), bytes.end());
  }
}

// The size comes from the array itself. A longer payload leaves bytes unread, which the end check
// in DecodeNvram refuses.
template <size_t N>
void DecodeMemory(ByteReader& r, std::array<uint8_t, N>& memory) {
  const auto b = r.Bytes(N);
  if (b.size() == N) std::copy(b.begin(), b.end(), memory.begin());
}

}  // namespace

std::vector<uint8_t> EncodeNvram(const Nvram& nv) {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> sections = {
      {kIdentity, EncodeIdentity(nv.Identity)},
      {kSavedPages, EncodePages(nv.SavedPages)},
      {kPrimaryDefects, EncodeDefects(nv.PrimaryDefects)},
      {kGrownDefects, EncodeDefects(nv.GrownDefects)},
      {kLogs, EncodeLogs(nv.Logs)},
      {kPcaMemory, {nv.PcaMemory.begin(), nv.PcaMemory.end()}},
      {kHdaMemory, {nv.HdaMemory.begin(), nv.HdaMemory.end()}},
  };
  // Absent and empty differ: an empty list still writes a section holding a zero count, so it
  // reads back as present.
  if (nv.FormattedDefects) sections.emplace_back(kFormattedDefects, EncodeDefects(*nv.FormattedDefects));
  sections.emplace_back(kFirmware, EncodeFirmware(nv.Firmware));
  sections.emplace_back(kServo, EncodeServo(nv.Servo));
  if (!nv.AlteredImages.empty()) sections.emplace_back(kAlteredImages, EncodeImages(nv.AlteredImages));
  // Foreign sections go last in ascending id order, wherever they stood in the file they came
  // from.
  for (const auto& [id, bytes] : nv.ForeignSections) sections.emplace_back(id, bytes);

  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  ByteWriter w(out);
  w.U16(kVersion);
  w.U16(static_cast<uint16_t>(sections.size()));
  for (const auto& [id, bytes] : sections) {
    w.U16(id);
    w.U32(static_cast<uint32_t>(bytes.size()));
    w.Bytes(bytes);
  }
  // The checksum is computed before it is appended, so it covers everything from the magic to the
  // last section.
  w.U32(Crc32(out));
  return out;
}

bool DecodeNvram(std::span<const uint8_t> bytes, Nvram& out, std::string& error) {
  // The 8 bytes beyond the magic are version, section count and checksum, the size of a file with
  // no sections. This also keeps the subtractions of 4 below from wrapping.
  if (bytes.size() < sizeof kMagic + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    error = "not an nvram file of this drive family";
    return false;
  }
  const auto body = bytes.first(bytes.size() - 4);
  // Checked ahead of the version, so a damaged version field is reported as damage and not as
  // another generation.
  if (Crc32(body) != GetBe32(bytes, bytes.size() - 4)) {
    error = "nvram checksum does not match (the file is damaged)";
    return false;
  }
  ByteReader r(body.subspan(sizeof kMagic));
  if (r.U16() != kVersion) {
    error = "nvram was written by another firmware generation";
    return false;
  }
  // Filled locally and moved out at the end, so a failure halfway leaves the caller's values
  // alone.
  Nvram nv;
  const uint16_t count = r.U16();
  for (uint16_t i = 0; i < count && !r.Failed(); ++i) {
    const uint16_t id = r.U16();
    const auto payload = r.Bytes(r.U32());
    // A reader of its own confines each decoder to its payload; a wrong count inside cannot run
    // into the next section.
    ByteReader s(payload);
    switch (id) {
      case kIdentity: DecodeIdentity(s, nv.Identity); break;
      case kSavedPages: DecodePages(s, nv.SavedPages); break;
      case kPrimaryDefects: DecodeDefects(s, nv.PrimaryDefects); break;
      case kGrownDefects: DecodeDefects(s, nv.GrownDefects); break;
      case kLogs: DecodeLogs(s, nv.Logs); break;
      case kPcaMemory: DecodeMemory(s, nv.PcaMemory); break;
      case kHdaMemory: DecodeMemory(s, nv.HdaMemory); break;
      case kFormattedDefects: DecodeDefects(s, nv.FormattedDefects.emplace()); break;
      case kFirmware: DecodeFirmware(s, nv.Firmware); break;
      case kServo: DecodeServo(s, nv.Servo); break;
      case kAlteredImages: DecodeImages(s, nv.AlteredImages); break;
      // Nothing is read through s here, so the end check below would fail; continue goes straight
      // to the next section.
      default: nv.ForeignSections[id].assign(payload.begin(), payload.end()); continue;
    }
    // Both directions count: a defect list announcing 2 entries but carrying 3 leaves 9 bytes over
    // and is refused.
    if (s.Failed() || !s.AtEnd()) {
      error = "nvram section " + std::to_string(id) + " is malformed";
      return false;
    }
  }
  if (r.Failed() || !r.AtEnd()) {
    error = "nvram is cut short or has trailing bytes";
    return false;
  }
  out = std::move(nv);
  return true;
}

// Only a file that does not exist is Missing, and then error is not set. Other failures to open or
// read, such as a refused permission, come back as Damaged. nv is written only for Loaded.
NvramLoad LoadNvram(const std::filesystem::path& file, Nvram& nv, std::string& error) {
  const platform::Descriptor fd = platform::Descriptor::Open(file.string(), O_RDONLY);
  if (!fd) {
    if (errno == ENOENT) return NvramLoad::Missing;
    error = file.string() + ": " + std::strerror(errno);
    return NvramLoad::Damaged;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  // The limit is tested between chunks, so up to one chunk more may be held. A file of exactly 16
  // MiB gets one more read, finds the end and is accepted.
  while (bytes.size() <= kMaxFile) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    // A signal interrupted the read before it delivered anything; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = file.string() + ": " + std::strerror(errno);
      return NvramLoad::Damaged;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  if (bytes.size() > kMaxFile) {
    error = file.string() + ": larger than any nvram";
    return NvramLoad::Damaged;
  }
  if (!DecodeNvram(bytes, nv, error)) {
    error = file.string() + ": " + error;
    return NvramLoad::Damaged;
  }
  return NvramLoad::Loaded;
}

// The new file holds just what nv holds, so saving an Nvram that was not loaded from the old file
// drops the foreign sections kept there.
bool SaveNvram(const std::filesystem::path& file, const Nvram& nv, std::string& error) {
  return ReplaceFile(file, EncodeNvram(nv), error);
}

}  // namespace simdrive
