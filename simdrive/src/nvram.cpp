/*
 * Turns the drive's persistent state into one checksummed byte image and back, and moves that
 * image to and from disk. The image is an eight-byte magic, a version, a section count, the
 * sections as id, length and payload, and a closing CRC. Saving runs EncodeNvram, which gathers
 * the payloads from the per-section encoders, and hands the result to ReplaceFile. Loading reads
 * the file under a size cap, and DecodeNvram checks magic, checksum and version before it gives a
 * payload to its decoder. Encoders and decoders come in pairs that must agree on field order and
 * width, since the payloads carry no field tags.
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
// DecodeNvram refuses any other value, so raising this makes existing files unreadable. A new
// section needs no raise, because unknown ids are carried along as foreign sections.
constexpr uint16_t kVersion = 1;
constexpr size_t kMaxFile = 16 << 20;
constexpr size_t kMaxEntries = 65536;

// These ids are stored in the file. Renumbering one would make the data of existing files decode
// as another section or end up among the foreign ones.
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

// Bitwise CRC-32 in its reflected form. The term 0u - (crc & 1u) is all ones when the low bit is
// set and zero otherwise, so the polynomial is applied without a branch.
uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<uint8_t> EncodeIdentity(const Identity& id) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  // The order of this list is the file format; DecodeIdentity walks the same fields in the same
  // order.
  for (const auto* s : {&id.serial, &id.firmwareRevision, &id.hdaNumber, &id.productNumber, &id.scsiFirmware,
                        &id.esdiFirmware, &id.jumpers}) {
    w.Text(*s);
  }
  w.U8(id.scsiId);
  w.U8(id.definition);
  return out;
}

void DecodeIdentity(ByteReader& r, Identity& id) {
  for (auto* s : {&id.serial, &id.firmwareRevision, &id.hdaNumber, &id.productNumber, &id.scsiFirmware,
                  &id.esdiFirmware, &id.jumpers}) {
    *s = r.Text();
  }
  id.scsiId = r.U8();
  id.definition = r.U8();
}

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
  // Testing failed() stops a false count from spinning through absent entries. If a code appears
  // twice, the later bytes replace the earlier ones.
  for (uint16_t i = 0; i < n && !r.failed(); ++i) {
    const uint8_t code = r.U8();
    const auto bytes = r.Bytes(r.U16());
    pages[code].assign(bytes.begin(), bytes.end());
  }
}

// A count of four bytes, then nine bytes per defect: two defects take 4 + 2 * 9 = 22 bytes.
std::vector<uint8_t> EncodeDefects(const std::vector<DefectEntry>& list) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U32(static_cast<uint32_t>(list.size()));
  for (const auto& d : list) {
    w.U32(d.cylinder);
    w.U8(d.head);
    w.U32(d.sector);
  }
  return out;
}

void DecodeDefects(ByteReader& r, std::vector<DefectEntry>& list) {
  const uint32_t n = r.U32();
  // Entries beyond kMaxEntries stay unread, and the bytes left over make DecodeNvram reject the
  // section.
  for (uint32_t i = 0; i < n && i < kMaxEntries && !r.failed(); ++i) {
    DefectEntry d;
    d.cylinder = r.U32();
    d.head = r.U8();
    d.sector = r.U32();
    list.push_back(d);
  }
}

// Three lists follow one another, each behind its own count, with records of 22, 14 and 15 bytes.
// There is no marker between them, so a changed record width would shift everything after it.
std::vector<uint8_t> EncodeLogs(const Logs& logs) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U32(static_cast<uint32_t>(logs.counters.size()));
  for (const auto& c : logs.counters) {
    w.U8(c.area);
    w.U8(c.accessCode);
    w.U64(c.seeks);
    w.U64(c.blocksAccessed);
    w.U16(c.firstRetries);
    w.U16(c.multipleRetries);
  }
  w.U32(static_cast<uint32_t>(logs.dataErrors.size()));
  for (const auto& e : logs.dataErrors) {
    w.U32(e.lba);
    w.Bytes(e.physical);
    w.U8(e.errorValue);
    w.U8(e.count);
    w.Bytes(e.deviceError);
  }
  w.U32(static_cast<uint32_t>(logs.hardwareErrors.size()));
  for (const auto& e : logs.hardwareErrors) {
    w.U32(e.lba);
    w.Bytes(e.physical);
    w.U8(e.vendorStatus);
    w.U8(e.deviceStatus);
    w.U8(e.accessCount);
    w.Bytes(e.deviceError);
  }
  return out;
}

void ReadFour(ByteReader& r, std::array<uint8_t, 4>& out) {
  const auto b = r.Bytes(4);
  // A short read leaves the array as it was instead of copying past the end of the data.
  if (b.size() == 4) std::copy(b.begin(), b.end(), out.begin());
}

void DecodeLogs(ByteReader& r, Logs& logs) {
  // The count is read once, in the loop's initialiser, which places the reader on the first
  // record.
  for (uint32_t i = 0, n = r.U32(); i < n && i < kMaxEntries && !r.failed(); ++i) {
    AreaCounters c;
    c.area = r.U8();
    c.accessCode = r.U8();
    c.seeks = r.U64();
    c.blocksAccessed = r.U64();
    c.firstRetries = r.U16();
    c.multipleRetries = r.U16();
    logs.counters.push_back(c);
  }
  for (uint32_t i = 0, n = r.U32(); i < n && i < kMaxEntries && !r.failed(); ++i) {
    DataErrorEntry e;
    e.lba = r.U32();
    ReadFour(r, e.physical);
    e.errorValue = r.U8();
    e.count = r.U8();
    ReadFour(r, e.deviceError);
    logs.dataErrors.push_back(e);
  }
  for (uint32_t i = 0, n = r.U32(); i < n && i < kMaxEntries && !r.failed(); ++i) {
    HardwareErrorEntry e;
    e.lba = r.U32();
    ReadFour(r, e.physical);
    e.vendorStatus = r.U8();
    e.deviceStatus = r.U8();
    e.accessCount = r.U8();
    ReadFour(r, e.deviceError);
    logs.hardwareErrors.push_back(e);
  }
}

std::vector<uint8_t> EncodeFirmware(const FirmwareRecord& f) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.Bytes(f.revisionRecord);
  w.U32(f.imageBytes);
  w.U32(f.imageSum);
  return out;
}

void DecodeFirmware(ByteReader& r, FirmwareRecord& f) {
  ReadFour(r, f.revisionRecord);
  f.imageBytes = r.U32();
  f.imageSum = r.U32();
}

std::vector<uint8_t> EncodeServo(const ServoCalibration& servo) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U64(servo.seed);
  w.U8(static_cast<uint8_t>(servo.heads.size()));
  for (const HeadCalibration& h : servo.heads) {
    // Signed values are stored as their two's complement bits and cast back in DecodeServo: a
    // temperature of -5 is written as 0xFFFB and read as -5 again.
    w.U16(static_cast<uint16_t>(h.temperature));
    w.U8(static_cast<uint8_t>(h.offset));
    w.U8(h.iterations);
  }
  return out;
}

void DecodeServo(ByteReader& r, ServoCalibration& servo) {
  servo.seed = r.U64();
  for (uint8_t i = 0, n = r.U8(); i < n && !r.failed(); ++i) {
    HeadCalibration h;
    h.temperature = static_cast<int16_t>(r.U16());
    h.offset = static_cast<int8_t>(r.U8());
    h.iterations = r.U8();
    servo.heads.push_back(h);
  }
}

// Each image: its key, then its length and bytes.
std::vector<uint8_t> EncodeImages(const std::map<uint64_t, std::vector<uint8_t>>& images) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U32(static_cast<uint32_t>(images.size()));
  for (const auto& [key, image] : images) {
    w.U64(key);
    // The length field has 16 bits, so an image may hold at most 65535 bytes.
    w.U16(static_cast<uint16_t>(image.size()));
    w.Bytes(image);
  }
  return out;
}

void DecodeImages(ByteReader& r, std::map<uint64_t, std::vector<uint8_t>>& images) {
  for (uint32_t i = 0, n = r.U32(); i < n && i < kMaxEntries && !r.failed(); ++i) {
    const uint64_t key = r.U64();
    const auto bytes = r.Bytes(r.U16());
    // A truncated image must not enter the map as if it were a complete one.
    if (!r.failed()) images[key].assign(bytes.begin(), bytes.end());
  }
}

template <size_t N>
void DecodeMemory(ByteReader& r, std::array<uint8_t, N>& memory) {
  // The payload has no length of its own; it must be exactly N bytes. A longer one leaves bytes
  // behind, which the caller's atEnd() test catches.
  const auto b = r.Bytes(N);
  if (b.size() == N) std::copy(b.begin(), b.end(), memory.begin());
}

}  // namespace

std::vector<uint8_t> EncodeNvram(const Nvram& nv) {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> sections = {
      {kIdentity, EncodeIdentity(nv.identity)},
      {kSavedPages, EncodePages(nv.savedPages)},
      {kPrimaryDefects, EncodeDefects(nv.primaryDefects)},
      {kGrownDefects, EncodeDefects(nv.grownDefects)},
      {kLogs, EncodeLogs(nv.logs)},
      {kPcaMemory, {nv.pcaMemory.begin(), nv.pcaMemory.end()}},
      {kHdaMemory, {nv.hdaMemory.begin(), nv.hdaMemory.end()}},
  };
  // An absent list writes no section, while a present but empty one writes a count of zero, so the
  // difference survives a reload.
  if (nv.formattedDefects) sections.emplace_back(kFormattedDefects, EncodeDefects(*nv.formattedDefects));
  sections.emplace_back(kFirmware, EncodeFirmware(nv.firmware));
  sections.emplace_back(kServo, EncodeServo(nv.servo));
  if (!nv.alteredImages.empty()) sections.emplace_back(kAlteredImages, EncodeImages(nv.alteredImages));
  // Sections that DecodeNvram did not recognise are written back unchanged, so a load followed by
  // a save does not lose them.
  for (const auto& [id, bytes] : nv.foreignSections) sections.emplace_back(id, bytes);

  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  ByteWriter w(out);
  w.U16(kVersion);
  w.U16(static_cast<uint16_t>(sections.size()));
  for (const auto& [id, bytes] : sections) {
    w.U16(id);
    w.U32(static_cast<uint32_t>(bytes.size()));
    w.Bytes(bytes);
  }
  // The checksum is computed before its own four bytes are appended, so it covers everything from
  // the magic to the last section.
  w.U32(Crc32(out));
  return out;
}

bool DecodeNvram(std::span<const uint8_t> bytes, Nvram& out, std::string& error) {
  // The smallest valid file has 16 bytes: 8 of magic, 2 of version, 2 of section count and 4 of
  // checksum. Checking this first also keeps the size - 4 below from wrapping.
  if (bytes.size() < sizeof kMagic + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    error = "not an nvram file of this drive family";
    return false;
  }
  const auto body = bytes.first(bytes.size() - 4);
  if (Crc32(body) != GetBe32(bytes, bytes.size() - 4)) {
    error = "nvram checksum does not match (the file is damaged)";
    return false;
  }
  ByteReader r(body.subspan(sizeof kMagic));
  if (r.U16() != kVersion) {
    error = "nvram was written by another firmware generation";
    return false;
  }
  // Decoding fills a local record that is moved to the caller at the very end, so a failure at any
  // section leaves out untouched.
  Nvram nv;
  const uint16_t count = r.U16();
  for (uint16_t i = 0; i < count && !r.failed(); ++i) {
    const uint16_t id = r.U16();
    const auto payload = r.Bytes(r.U32());
    ByteReader s(payload);
    switch (id) {
      case kIdentity: DecodeIdentity(s, nv.identity); break;
      case kSavedPages: DecodePages(s, nv.savedPages); break;
      case kPrimaryDefects: DecodeDefects(s, nv.primaryDefects); break;
      case kGrownDefects: DecodeDefects(s, nv.grownDefects); break;
      case kLogs: DecodeLogs(s, nv.logs); break;
      case kPcaMemory: DecodeMemory(s, nv.pcaMemory); break;
      case kHdaMemory: DecodeMemory(s, nv.hdaMemory); break;
      // emplace() creates the list even when the section holds no defects, which marks it as
      // present.
      case kFormattedDefects: DecodeDefects(s, nv.formattedDefects.emplace()); break;
      case kFirmware: DecodeFirmware(s, nv.firmware); break;
      case kServo: DecodeServo(s, nv.servo); break;
      case kAlteredImages: DecodeImages(s, nv.alteredImages); break;
      // The continue skips the test below: s has read nothing of a foreign payload, so atEnd()
      // would fail for one that isn't empty.
      default: nv.foreignSections[id].assign(payload.begin(), payload.end()); continue;
    }
    // A known section must be consumed exactly; both missing and surplus bytes are errors.
    if (s.failed() || !s.atEnd()) {
      error = "nvram section " + std::to_string(id) + " is malformed";
      return false;
    }
  }
  if (r.failed() || !r.atEnd()) {
    error = "nvram is cut short or has trailing bytes";
    return false;
  }
  out = std::move(nv);
  return true;
}

NvramLoad LoadNvram(const std::filesystem::path& file, Nvram& nv, std::string& error) {
  const platform::Descriptor fd = platform::Descriptor::Open(file.string(), O_RDONLY);
  if (!fd) {
    // A file that does not exist is reported apart from one that cannot be opened or decoded, and
    // without an error text.
    if (errno == ENOENT) return NvramLoad::Missing;
    error = file.string() + ": " + std::strerror(errno);
    return NvramLoad::Damaged;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  // The loop may overshoot the cap by up to one chunk; that is how an oversized file is noticed
  // without reading it whole.
  while (bytes.size() <= kMaxFile) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // A read interrupted by a signal has delivered nothing and is simply repeated.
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

bool SaveNvram(const std::filesystem::path& file, const Nvram& nv, std::string& error) {
  return ReplaceFile(file, EncodeNvram(nv), error);
}

}  // namespace simdrive
