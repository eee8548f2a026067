#include "logs.h"

#include <algorithm>

#include "bytes.h"
#include "protocol/access_log.h"
#include "target.h"

namespace simdrive {

namespace {

using namespace protocol;

constexpr uint8_t kVolume = kVolumeArea;
constexpr uint32_t kNoBlock = kOutsideLogicalBlocks;
// The log track holds this many entries of each log; a full log drops its oldest.
constexpr size_t kMaxDataErrors = 200;
constexpr size_t kMaxHardwareErrors = 100;

// The access count code classes a number of seeks: 0 none, 1 one, 2 up to 10,
// 3 up to 100 ... 14 up to a thousand million, 15 more.
uint8_t AccessCountCode(uint64_t seeks) {
  constexpr uint64_t kUpTo[] = {0,       1,        10,        100,        1000,        10000,    100000, 500000,
                                1000000, 5000000, 10000000, 50000000, 100000000, 500000000, 1000000000};
  for (uint8_t code = 0; code < std::size(kUpTo); ++code) {
    if (seeks <= kUpTo[code]) return code;
  }
  return 15;
}

AreaCounters& Area(Logs& logs, uint8_t area) {
  for (auto& c : logs.Counters) {
    if (c.Area == area) return c;
  }
  logs.Counters.push_back(AreaCounters{.Area = area});
  return logs.Counters.back();
}

// A block read again once counts as a first retry; one read again more than once
// also as a multiple retry.
void CountRetries(AreaCounters& c, uint16_t retries) {
  if (retries >= 1 && c.FirstRetries < UINT16_MAX) c.FirstRetries++;
  if (retries > 1 && c.MultipleRetries < UINT16_MAX) c.MultipleRetries++;
}

// Where the block begins now, as the log's physical form gives it: cylinder in
// two bytes, head and sector in one each (FFh where a value does not fit, and
// all FFh for no block of the drive).
std::array<uint8_t, 4> PhysicalForm(const Target& t, uint64_t lba) {
  std::array<uint8_t, 4> out{0xFF, 0xFF, 0xFF, 0xFF};
  if (lba >= t.Blocks()) return out;
  const Chs physical = PhysicalOfBlock(t, lba);
  PutBe16(out, 0, std::min<uint32_t>(physical.Cylinder, 0xFFFF));
  out[2] = static_cast<uint8_t>(std::min<uint32_t>(physical.Head, 0xFF));
  out[3] = static_cast<uint8_t>(std::min<uint32_t>(physical.Sector, 0xFF));
  return out;
}

uint32_t LogAddress(uint64_t lba) { return static_cast<uint32_t>(std::min<uint64_t>(lba, kNoBlock)); }

// The head a block is read with (the volume when the block is not on the medium).
uint8_t HeadOf(const Target& t, uint64_t lba) {
  const auto logical = lba < t.Blocks() ? t.Geometry.BlockToLogical(lba * t.SectorsPerBlock()) : std::nullopt;
  return logical ? static_cast<uint8_t>(logical->Head) : kVolume;
}

// Errors go to nvram at once; a log that cannot be written is lost, and the drive
// still answers the command with what it found.
void SaveLogs(Target& t) {
  try {
    PersistNvram(t);
    t.LogActivity = {};
  } catch (const SenseError&) {
  }
}

template <typename Entry>
void AppendBounded(std::vector<Entry>& log, const Entry& entry, size_t limit) {
  if (log.size() >= limit) log.erase(log.begin(), log.begin() + static_cast<ptrdiff_t>(log.size() - limit + 1));
  log.push_back(entry);
}

void PutCounters(std::vector<uint8_t>& out, const AreaCounters& c) {
  const size_t at = out.size();
  out.resize(at + 2 + kAreaCountersLength);
  const auto e = std::span(out).subspan(at);
  e[0] = kAreaCountersEntry;
  e[1] = kAreaCountersLength;
  e[2] = c.Area;
  e[3] = AccessCountCode(c.Seeks);
  PutBe(e, 4, 6, std::min<uint64_t>(c.BlocksAccessed, 0xFFFFFFFFFFFF));
  PutBe16(e, 10, c.FirstRetries);
  PutBe16(e, 12, c.MultipleRetries);
}

void PutAddress(std::span<uint8_t> at, uint32_t lba, const std::array<uint8_t, 4>& physical, bool usePhysical) {
  if (usePhysical) {
    std::copy(physical.begin(), physical.end(), at.begin());
  } else {
    PutBe32(at, 0, lba);
  }
}

}  // namespace

void CountBlocksAccessed(Target& t, uint64_t lba, uint64_t count) {
  const Geometry& g = t.Geometry;
  const uint64_t k = t.SectorsPerBlock();
  const bool seek = g.PhysicalCylinderOf(lba * k) != t.HeadCylinder || t.NextLba == UINT64_MAX;
  Logs& logs = t.Nvram.Logs;
  AreaCounters& volume = Area(logs, kVolume);
  volume.BlocksAccessed += count;
  if (seek) volume.Seeks++;
  volume.AccessCode = AccessCountCode(volume.Seeks);
  // Track by track over the sectors: every head counts the blocks that begin on it.
  const uint64_t last = (lba + count) * k;
  bool first = true;
  for (uint64_t sector = lba * k; sector < last;) {
    const auto at = g.BlockToLogical(sector);
    if (!at) break;
    const uint32_t nextHead = at->Head + 1;
    const auto trackEnd = nextHead < g.Layout().Heads ? g.LogicalToBlock({at->Cylinder, nextHead, 0})
                                                      : g.LogicalToBlock({at->Cylinder + 1, 0, 0});
    const uint64_t end = std::min(trackEnd.value_or(g.UserBlocks()), last);
    AreaCounters& head = Area(logs, static_cast<uint8_t>(at->Head));
    head.BlocksAccessed += (end + k - 1) / k - (sector + k - 1) / k;
    if (first && seek) head.Seeks++;
    head.AccessCode = AccessCountCode(head.Seeks);
    first = false;
    sector = end;
  }
  t.LogActivity.CountersChanged = true;
}

void RecordReadError(Target& t, uint64_t lba, bool recovered, const ReadErrorDetail& detail) {
  DataErrorEntry entry;
  entry.Lba = LogAddress(lba);
  entry.Physical = PhysicalForm(t, lba);
  entry.ErrorValue = static_cast<uint8_t>((detail.InHeader ? kHeaderFieldError : kDataFieldError) |
                                          (!recovered ? kUnrecoverable : detail.ByEcc ? kRecoveredWithEcc : kRecoveredWithRetries));
  const SenseError usual = recovered ? SenseError{.Key = key::kRecoveredError, .Asc = 0x18}
                                     : SenseError{.Key = key::kMediumError, .Asc = 0x11};
  entry.DeviceError = detail.DeviceError.value_or(DeviceErrorBytes(usual, t.SenseFormat()));

  // A block that fails the same way again counts up on its entry.
  auto& log = t.Nvram.Logs.DataErrors;
  const auto same = std::find_if(log.begin(), log.end(), [&](const DataErrorEntry& e) {
    return e.Lba == entry.Lba && e.ErrorValue == entry.ErrorValue;
  });
  if (same != log.end()) {
    if (same->Count < UINT8_MAX) same->Count++;
    same->DeviceError = entry.DeviceError;
  } else {
    entry.Count = 1;
    AppendBounded(log, entry, kMaxDataErrors);
  }
  CountRetries(Area(t.Nvram.Logs, kVolume), detail.Retries);
  if (const uint8_t head = HeadOf(t, lba); head != kVolume) CountRetries(Area(t.Nvram.Logs, head), detail.Retries);
  SaveLogs(t);
}

void RecordHardwareError(Target& t, uint64_t lba, const SenseError& error, uint8_t vendorStatus) {
  HardwareErrorEntry entry;
  entry.Lba = LogAddress(lba);
  entry.Physical = PhysicalForm(t, lba);
  entry.DeviceError = DeviceErrorBytes(error, t.SenseFormat());
  // The controller's own code for the fault, else the additional sense code it
  // reported; the device status is the drive's status register (Stat).
  entry.VendorStatus = vendorStatus != 0 ? vendorStatus : error.Asc;
  entry.DeviceStatus = entry.DeviceError[1];
  entry.AccessCount = AccessCountCode(Area(t.Nvram.Logs, kVolume).Seeks);
  AppendBounded(t.Nvram.Logs.HardwareErrors, entry, kMaxHardwareErrors);
  SaveLogs(t);
}

void ClearLogs(Target& t) {
  t.Nvram.Logs = Logs{};
  PersistNvram(t);
  t.LogActivity = {};
}

void FlushLogs(Target& t) {
  if (t.LogActivity.CountersChanged) SaveLogs(t);
}

std::vector<uint8_t> EncodeAccessLog(const Target& t, bool physical) {
  std::vector<uint8_t> out(4, 0);
  // The volume first, then every head, also those that have not been used yet.
  Logs logs = t.Nvram.Logs;
  Area(logs, kVolume);
  for (uint16_t h = 0; h < t.Geometry.Layout().Heads && h < kVolume; ++h) Area(logs, static_cast<uint8_t>(h));
  std::sort(logs.Counters.begin(), logs.Counters.end(),
            [](const AreaCounters& a, const AreaCounters& b) { return (a.Area + 1) % 256 < (b.Area + 1) % 256; });
  for (const auto& c : logs.Counters) PutCounters(out, c);

  for (const auto& e : logs.DataErrors) {
    const size_t at = out.size();
    out.resize(at + 2 + kDataErrorLength);
    const auto d = std::span(out).subspan(at);
    d[0] = kDataErrorEntry;
    d[1] = kDataErrorLength;
    PutAddress(d.subspan(2, 4), e.Lba, e.Physical, physical);
    d[6] = e.ErrorValue;
    d[7] = e.Count;
    std::copy(e.DeviceError.begin(), e.DeviceError.end(), d.begin() + 2 + kDataErrorDeviceBytesAt);
  }
  for (const auto& e : logs.HardwareErrors) {
    const size_t at = out.size();
    out.resize(at + 2 + kHardwareErrorLength);
    const auto d = std::span(out).subspan(at);
    d[0] = kHardwareErrorEntry;
    d[1] = kHardwareErrorLength;
    PutAddress(d.subspan(2, 4), e.Lba, e.Physical, physical);
    d[6] = e.VendorStatus;
    d[7] = e.DeviceStatus;
    d[9] = e.AccessCount & 0x0F;
    std::copy(e.DeviceError.begin(), e.DeviceError.end(), d.begin() + 2 + kHardwareErrorDeviceBytesAt);
  }
  PutBe16(out, 2, out.size() - 4);
  return out;
}

}  // namespace simdrive
