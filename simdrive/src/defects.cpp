#include "defects.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_map>

#include "altered_images.h"
#include "bytes.h"
#include "target.h"

namespace simdrive {

namespace {

struct Track {
  uint32_t Cylinder = 0;
  uint32_t Head = 0;
  auto operator<=>(const Track&) const = default;
};

DefectEntry EntryAt(const Chs& p) { return {p.Cylinder, static_cast<uint8_t>(p.Head), p.Sector}; }

void AddUnique(std::vector<DefectEntry>& list, const DefectEntry& e) {
  if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
}

void SortUnique(std::vector<DefectEntry>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

uint16_t SectorsOn(const Geometry& g, uint32_t cylinder) { return g.ZoneOf(cylinder).SectorsPerTrack; }

bool IsUserCylinder(const Geometry& g, uint32_t cylinder) { return g.NaturalPlace({cylinder, 0, 0}) == Place::User; }

// Finds spare room for blocks that cannot stay where the plain layout puts them.
// While a finder lives, spare room only gets used up: a sector it handed out is
// taken, and the sectors blocks leave are retired. So each track keeps a cursor
// below which nothing is free, and the tracks found full are dropped from the
// search; each search is then a look-up rather than a walk over every track the
// blocks before it filled (a drive without spare tracks and with long tracks
// otherwise took seconds to lay out its factory defects).
class SpareFinder {
 public:
  SpareFinder(const Target& t, Geometry& g) : G_(g) {
    for (const auto& r : g.Layout().Reserved) {
      for (uint32_t c = r.First; c <= r.Last && c < g.Layout().Cylinders; ++c) {
        for (uint32_t h = 0; h < g.Layout().Heads; ++h) {
          if (UseOfTrack(t, c, h) == TrackUse::Spare) SpareTracks_.push_back({c, h});
        }
      }
    }
  }

  // A spare sector for a block that lived at `near`: a free spare sector of the
  // same track, else the first free sector of the spare tracks, else (a drive
  // without spare tracks) a free spare sector of the next user tracks inwards.
  std::optional<Chs> Sector(const Chs& near) {
    if (IsUserCylinder(G_, near.Cylinder)) {
      if (auto s = OnTrack({near.Cylinder, near.Head})) return s;
    }
    for (; FirstOpenSpare_ < SpareTracks_.size(); ++FirstOpenSpare_) {
      if (auto s = OnTrack(SpareTracks_[FirstOpenSpare_])) return s;
    }
    return OnUserTrackFrom(near.Cylinder);
  }

  // A spare track with room for `sectors` blocks and nothing on it yet.
  std::optional<Track> WholeTrack(uint32_t sectors) {
    for (const Track& tr : SpareTracks_) {
      const uint32_t n = SectorsOn(G_, tr.Cylinder);
      bool empty = n >= sectors;
      for (uint32_t s = 0; s < n && empty; ++s) empty = Free({tr.Cylinder, tr.Head, s});
      if (empty) return tr;
    }
    return std::nullopt;
  }

 private:
  uint64_t IndexOf(const Track& tr) const { return uint64_t{tr.Cylinder} * G_.Layout().Heads + tr.Head; }

  // The user tracks in order from `cylinder` inwards, round to the outermost.
  std::optional<Chs> OnUserTrackFrom(uint32_t cylinder) {
    const uint32_t heads = G_.Layout().Heads;
    if (!UserTracksListed_) {
      UserTracksListed_ = true;
      for (uint32_t c = 0; c < G_.Layout().Cylinders; ++c) {
        if (!IsUserCylinder(G_, c)) continue;
        for (uint32_t h = 0; h < heads; ++h) OpenUserTracks_.insert(IndexOf({c, h}));
      }
    }
    auto it = OpenUserTracks_.lower_bound(IndexOf({cylinder, 0}));
    while (!OpenUserTracks_.empty()) {
      if (it == OpenUserTracks_.end()) it = OpenUserTracks_.begin();
      const Track tr{static_cast<uint32_t>(*it / heads), static_cast<uint32_t>(*it % heads)};
      if (auto s = OnTrack(tr)) return s;
      it = OpenUserTracks_.erase(it);
    }
    return std::nullopt;
  }

  std::optional<Chs> OnTrack(const Track& tr) {
    const uint32_t n = SectorsOn(G_, tr.Cylinder);
    uint32_t& s = Cursor_[IndexOf(tr)];
    for (; s < n; ++s) {
      if (Free({tr.Cylinder, tr.Head, s})) return Chs{tr.Cylinder, tr.Head, s};
    }
    return std::nullopt;
  }
  bool Free(const Chs& p) const {
    const Place place = G_.NaturalPlace(p);
    return (place == Place::SpareSector || place == Place::ReservedCylinder) && !G_.IsRetired(p) && !G_.BlockAt(p);
  }
  Geometry& G_;
  std::vector<Track> SpareTracks_;
  size_t FirstOpenSpare_ = 0;  // the spare tracks before it are full
  std::unordered_map<uint64_t, uint32_t> Cursor_;  // a track's first sector that may be free
  std::set<uint64_t> OpenUserTracks_;              // user tracks not yet found full
  bool UserTracksListed_ = false;
};

// On a user track with defective sectors, the track's blocks take the good
// sectors in order; those that find none left on the track are homeless.
void Slip(Geometry& g, const Track& tr, std::vector<std::pair<uint64_t, Chs>>& homeless) {
  const uint32_t sectors = SectorsOn(g, tr.Cylinder);
  const uint32_t userSectors = g.UserSectors(g.ZoneOf(tr.Cylinder));
  uint32_t position = 0;
  for (uint32_t j = 0; j < userSectors; ++j) {
    while (position < sectors && g.IsRetired({tr.Cylinder, tr.Head, position})) ++position;
    const Chs own{tr.Cylinder, tr.Head, j};
    const uint64_t sector = *g.NaturalBlockAt(own);
    if (position >= sectors) {
      homeless.emplace_back(sector, own);
    } else if (position != j) {
      g.MoveBlock(sector, {tr.Cylinder, tr.Head, position});
    }
    ++position;
  }
}

// The layout a format gives: every listed sector retired, the blocks slipped,
// whole defective tracks moved to spare tracks, then what is left over moved
// to spare sectors. What finds no spare stays on its sector.
void LayOut(const Target& t, Geometry& g, const std::vector<DefectEntry>& list) {
  g.ClearRemapping();
  std::set<Track> withDefects, whole;
  for (const auto& e : list) {
    if (e.Cylinder >= g.Layout().Cylinders || e.Head >= g.Layout().Heads) continue;
    const uint32_t sectors = SectorsOn(g, e.Cylinder);
    if (e.Sector == kWholeTrack) {
      whole.insert({e.Cylinder, e.Head});
      for (uint32_t s = 0; s < sectors; ++s) g.RetireSector({e.Cylinder, e.Head, s});
    } else if (e.Sector < sectors) {
      withDefects.insert({e.Cylinder, e.Head});
      g.RetireSector({e.Cylinder, e.Head, e.Sector});
    }
  }
  std::vector<std::pair<uint64_t, Chs>> homeless;
  for (const Track& tr : withDefects) {
    if (!whole.contains(tr) && IsUserCylinder(g, tr.Cylinder)) Slip(g, tr, homeless);
  }
  SpareFinder spares(t, g);
  for (const Track& tr : whole) {
    if (!IsUserCylinder(g, tr.Cylinder)) continue;
    const uint32_t userSectors = g.UserSectors(g.ZoneOf(tr.Cylinder));
    const auto spare = spares.WholeTrack(userSectors);
    for (uint32_t j = 0; j < userSectors; ++j) {
      const Chs own{tr.Cylinder, tr.Head, j};
      const uint64_t sector = *g.NaturalBlockAt(own);
      if (spare) {
        g.MoveBlock(sector, {spare->Cylinder, spare->Head, j});
      } else {
        homeless.emplace_back(sector, own);
      }
    }
  }
  for (const auto& [sector, own] : homeless) {
    if (const auto to = spares.Sector(own)) g.MoveBlock(sector, *to);
  }
}

// Moves one block off the sector it is on, which is retired.
bool Relocate(SpareFinder& spares, Geometry& g, uint64_t sector, const Chs& from) {
  const auto to = spares.Sector(from);
  if (!to) return false;
  g.RetireSector(from);
  g.MoveBlock(sector, *to);
  return true;
}

// A grown defect found since the last format: its sector is retired and the block on it moved.
void RetireGrown(SpareFinder& spares, Geometry& g, const Chs& p) {
  if (const auto block = g.BlockAt(p)) {
    Relocate(spares, g, *block, p);
  } else {
    g.RetireSector(p);
  }
}

void ExpandSectors(const Geometry& g, const DefectEntry& e, std::vector<Chs>& out) {
  if (e.Cylinder >= g.Layout().Cylinders || e.Head >= g.Layout().Heads) return;
  const uint32_t sectors = SectorsOn(g, e.Cylinder);
  if (e.Sector != kWholeTrack) {
    if (e.Sector < sectors) out.push_back({e.Cylinder, e.Head, e.Sector});
    return;
  }
  for (uint32_t s = 0; s < sectors; ++s) out.push_back({e.Cylinder, e.Head, s});
}

// The layout now: the last format's, then the grown defects found after it.
void RebuildLayout(Target& t) {
  const auto& formatted = *t.Nvram.FormattedDefects;
  LayOut(t, t.Geometry, formatted);
  SpareFinder spares(t, t.Geometry);
  for (const auto& e : t.Nvram.GrownDefects) {
    if (std::find(formatted.begin(), formatted.end(), e) != formatted.end()) continue;
    std::vector<Chs> sectors;
    ExpandSectors(t.Geometry, e, sectors);
    for (const Chs& p : sectors) RetireGrown(spares, t.Geometry, p);
  }
  t.Defects.AsFactory = t.Geometry.SameRemapping(t.Defects.Factory);
}

bool UnreadableAt(const Target& t, const Chs& p) {
  if (t.Defects.Factory.IsRetired(p)) return true;
  const auto home = t.Defects.Factory.BlockAt(p);
  return home && t.Config.Faults.FirstMediumError(*home / t.SectorsPerBlock(), 1);
}

// Moves the sectors of a logical block to spares, each one's old place to the G
// list; false when a spare or room in the list ran out.
bool RelocateBlock(Target& t, SpareFinder& spares, uint64_t lba) {
  const uint64_t k = t.SectorsPerBlock();
  for (uint64_t sector = lba * k; sector < (lba + 1) * k; ++sector) {
    if (t.Nvram.GrownDefects.size() >= kMaxDefectEntries) return false;
    const Chs from = PhysicalOfSector(t, sector);
    if (!Relocate(spares, t.Geometry, sector, from)) return false;
    t.Nvram.GrownDefects.push_back(EntryAt(from));
  }
  return true;
}

// Certification reads every block back: those on flaws join the G list and move.
void Certify(Target& t) {
  const uint64_t k = t.SectorsPerBlock();
  const uint64_t sectors = std::min<uint64_t>(t.Blocks() * k, t.Geometry.UserBlocks());
  const Geometry& factory = t.Defects.Factory;
  std::vector<Chs> flaws;
  for (const auto& r : t.Config.Faults.MediumErrors) {
    for (uint64_t s = r.First * k; s <= r.Last * k + k - 1 && s < sectors; ++s) {
      flaws.push_back(*factory.LogicalToPhysical(*factory.BlockToLogical(s)));
    }
  }
  for (const auto& e : t.Defects.FactoryList) ExpandSectors(factory, e, flaws);
  std::set<uint64_t> failing;  // logical blocks
  for (const Chs& p : flaws) {
    const auto at = t.Geometry.BlockAt(p);
    if (at && *at < sectors) failing.insert(*at / k);
  }
  SpareFinder spares(t, t.Geometry);
  for (const uint64_t lba : failing) {
    if (!RelocateBlock(t, spares, lba)) break;
  }
}

// Formatting writes every sector; the data is gone.
void EraseMedium(Target& t) {
  const uint64_t bytes = uint64_t{t.Blocks()} * t.BlockLength();
  if (t.Media.Zero(0, bytes)) return;
  std::fill(t.Scratch.begin(), t.Scratch.end(), 0);
  for (uint64_t done = 0; done < bytes; done += t.Scratch.size()) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(t.Scratch.size(), bytes - done));
    if (!t.Media.Write(done, std::span(t.Scratch).first(n))) ThrowSense(key::kMediumError, 0x31, 0x00);
  }
}

// A format takes a revolution per track that holds data, two when it certifies.
void StartFormatClock(Target& t, bool certify, bool immediate, uint64_t& serviceUs) {
  const uint64_t sectors = t.Blocks() * t.SectorsPerBlock();
  const auto last = t.Geometry.BlockToLogical(sectors > 0 ? sectors - 1 : 0);
  const uint64_t tracks = last ? uint64_t{last->Cylinder} * t.Geometry.Layout().Heads + last->Head + 1 : 0;
  const uint32_t slowMs = t.Config.Faults.SlowMs;
  uint64_t ms = 0;
  if (t.Config.MechanicalTiming) {
    // A drive told to be slow takes that long for a format too, so tests need not wait minutes.
    ms = slowMs != 0 ? slowMs : tracks * t.Timing->RevolutionUs() * (certify ? 2 : 1) / 1000;
  }
  t.Defects.FormatStartMs = t.Clock();
  t.Defects.FormatEndMs = t.Defects.FormatStartMs + ms;
  if (!immediate && slowMs == 0) serviceUs += ms * 1000;
  t.HeadCylinder = t.Geometry.Layout().Cylinders - 1;
  t.NextLba = UINT64_MAX;
}

uint64_t Mix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

TrackUse UseOfTrack(const Target& t, uint32_t cylinder, uint32_t head) {
  const auto& reserved = t.Geometry.Layout().Reserved;
  for (size_t i = 0; i < reserved.size(); ++i) {
    const CylinderRange& r = reserved[i];
    if (cylinder < r.First || cylinder > r.Last) continue;
    if (i > 0) return TrackUse::Spare;  // the extra inner cylinders of T/P variants and maker's drives
    if (cylinder == r.Last && r.Last > r.First) return TrackUse::Maintenance;
    if (t.Model->ReservedLayout == ReservedLayout::Middle) {
      return cylinder == r.First && head == 0 ? TrackUse::Log : TrackUse::Spare;
    }
    if (cylinder == r.First) return head <= 2 ? TrackUse::DefectList : head == 3 ? TrackUse::Log : TrackUse::Spare;
    return TrackUse::Spare;
  }
  return TrackUse::User;
}

std::vector<DefectEntry> FactoryPrimaryList(const Target& t) {
  const Geometry& g = t.Geometry;
  uint64_t state = 1469598103934665603ull;
  for (unsigned char c : t.Config.Product + "/" + t.Config.Vendor) state = (state ^ c) * 1099511628211ull;
  state ^= (uint64_t{t.Config.Blocks} << 16) ^ t.Config.BlockLength;
  std::vector<DefectEntry> list;
  const uint32_t heads = g.Layout().Heads;
  const auto add = [&](uint32_t cylinder, uint32_t head, bool wholeTrack) {
    const uint32_t sector = wholeTrack ? kWholeTrack : static_cast<uint32_t>(Mix(state) % SectorsOn(g, cylinder));
    list.push_back({cylinder, static_cast<uint8_t>(head), sector});
  };

  // User tracks: flaws over the whole stroke, the outermost and innermost few
  // cylinders aside (the factory selects heads and disks for clean edges).
  const uint32_t users = g.UserCylinders();
  const uint32_t edge = users > 64 ? 16 : 0;
  const uint32_t singles = 20 + static_cast<uint32_t>(Mix(state) % 12);
  for (uint32_t i = 0; i < singles + 2 && users > 2 * edge; ++i) {
    const uint32_t logical = edge + static_cast<uint32_t>(Mix(state) % (users - 2 * edge));
    const uint32_t cylinder = g.LogicalToPhysical({logical, 0, 0})->Cylinder;
    add(cylinder, static_cast<uint32_t>(Mix(state) % heads), i >= singles);
  }
  // The reserved tracks have their flaws too: some spare tracks (one of them
  // wholly bad), the log track and the maintenance track.
  std::vector<Track> spare, other;
  for (const auto& r : g.Layout().Reserved) {
    for (uint32_t c = r.First; c <= r.Last; ++c) {
      for (uint32_t h = 0; h < heads; ++h) {
        (UseOfTrack(t, c, h) == TrackUse::Spare ? spare : other).push_back({c, h});
      }
    }
  }
  for (int i = 0; i < 6 && !spare.empty(); ++i) {
    const Track& tr = spare[Mix(state) % spare.size()];
    add(tr.Cylinder, tr.Head, i == 5);
  }
  for (const TrackUse use : {TrackUse::Log, TrackUse::Maintenance}) {
    std::vector<Track> tracks;
    std::copy_if(other.begin(), other.end(), std::back_inserter(tracks),
                 [&](const Track& tr) { return UseOfTrack(t, tr.Cylinder, tr.Head) == use; });
    if (tracks.empty()) continue;
    const Track& tr = tracks[Mix(state) % tracks.size()];
    add(tr.Cylinder, tr.Head, false);
  }
  SortUnique(list);
  return list;
}

namespace {

// A defect entry of one layout in another with other sectors per track: the
// sector at the same place on its track (the same fraction of a revolution from
// the index). A whole track stays a whole track.
void TranslateEntries(const Geometry& from, const Geometry& to, std::vector<DefectEntry>& list) {
  for (DefectEntry& e : list) {
    if (e.Sector == kWholeTrack || e.Cylinder >= from.Layout().Cylinders) continue;
    e.Sector = static_cast<uint32_t>(uint64_t{e.Sector} * SectorsOn(to, e.Cylinder) / SectorsOn(from, e.Cylinder));
  }
  SortUnique(list);
}

// A format takes the sector size MODE SELECT left pending: the tracks are laid
// out again with fewer, larger sectors (or more, smaller ones), the defect lists
// and the factory's flaws follow to the sectors now at their places, and the
// block length and capacity follow from the new sectors (ReformattedFormat).
// The new format goes into the HDA memory at once: it is what the medium holds.
void AdoptSectorSize(Target& t) {
  const uint16_t size = t.Format.NextSectorBytes;
  Geometry relaid;
  std::string error;
  if (!Geometry::Build(LayoutForSectorSize(t, size), relaid, error)) ThrowSense(key::kHardwareError, 0x44, 0x00);
  const BlockFormat next = ReformattedFormat(t, size);
  Nvram& nv = t.Nvram;
  TranslateEntries(t.Geometry, relaid, nv.PrimaryDefects);
  TranslateEntries(t.Geometry, relaid, nv.GrownDefects);
  TranslateEntries(t.Geometry, relaid, t.Defects.FactoryList);
  ApplyFormat(t, next);
  t.Geometry = std::move(relaid);
  t.Defects.Factory = t.Geometry;
  LayOut(t, t.Defects.Factory, t.Defects.FactoryList);
  StoreFormat(t, next);
  ShowFormatInPages(t);
}

}  // namespace

bool LoadDefects(Target& t, std::string& error) {
  t.Defects.FactoryList = FactoryPrimaryList(t);
  if (t.Format.SectorBytes != t.Config.BlockLength) {
    // Formatted with another sector size: the tracks as that format laid them
    // out, the factory's flaws at the sectors now in their places.
    Geometry relaid;
    if (!Geometry::Build(LayoutForSectorSize(t, t.Format.SectorBytes), relaid, error)) return false;
    TranslateEntries(t.Geometry, relaid, t.Defects.FactoryList);
    t.Geometry = std::move(relaid);
  }
  t.Defects.Factory = t.Geometry;
  LayOut(t, t.Defects.Factory, t.Defects.FactoryList);
  if (!t.Nvram.FormattedDefects) {
    // First power on: the factory's list goes into the drive's memory.
    t.Nvram.PrimaryDefects = t.Defects.FactoryList;
    t.Nvram.GrownDefects.clear();
    t.Nvram.FormattedDefects = t.Defects.FactoryList;
    if (!SaveNvram(t.Dir / "nvram", t.Nvram, error)) return false;
  }
  RebuildLayout(t);
  return true;
}

Chs PhysicalOfSector(const Target& t, uint64_t sector) {
  return *t.Geometry.LogicalToPhysical(*t.Geometry.BlockToLogical(sector));
}

Chs PhysicalOfBlock(const Target& t, uint64_t lba) { return PhysicalOfSector(t, lba * t.SectorsPerBlock()); }

std::optional<uint64_t> FirstUnreadableBlock(const Target& t, uint64_t lba, uint64_t count) {
  // Laid out as it left the factory, the blocks named by medium_error are on the
  // flaws and every other flaw holds no block.
  if (t.Defects.AsFactory) return t.Config.Faults.FirstMediumError(lba, count);
  const uint64_t k = t.SectorsPerBlock();
  for (uint64_t y = lba; y < lba + count; ++y) {
    for (uint64_t sector = y * k; sector < (y + 1) * k; ++sector) {
      if (UnreadableAt(t, PhysicalOfSector(t, sector))) return y;
    }
  }
  return std::nullopt;
}

void ReassignBlock(Target& t, uint64_t lba) {
  t.Defects.AsFactory = false;
  if (t.Nvram.GrownDefects.size() + t.SectorsPerBlock() > kMaxDefectEntries) {
    throw SenseError{.Key = key::kMediumError, .Asc = 0x32, .Ascq = 0x01, .Information = static_cast<uint32_t>(lba)};
  }
  SpareFinder spares(t, t.Geometry);
  if (!RelocateBlock(t, spares, lba)) {
    throw SenseError{.Key = key::kMediumError, .Asc = 0x32, .Ascq = 0x00, .Information = static_cast<uint32_t>(lba)};
  }
}

void FormatMedium(Target& t, const FormatRequest& request, uint64_t& serviceUs) {
  Nvram& nv = t.Nvram;
  if (!request.KeepGrown) nv.GrownDefects.clear();
  for (const auto& e : request.Added) {
    if (nv.GrownDefects.size() >= kMaxDefectEntries) ThrowSense(key::kMediumError, 0x32, 0x01);
    AddUnique(nv.GrownDefects, e);
  }
  if (t.Format.NextSectorBytes != 0) AdoptSectorSize(t);
  std::vector<DefectEntry> formatted = request.KeepPrimary ? nv.PrimaryDefects : std::vector<DefectEntry>{};
  for (const auto& e : nv.GrownDefects) AddUnique(formatted, e);
  nv.FormattedDefects = formatted;
  RebuildLayout(t);
  if (request.Certify) {
    Certify(t);
    t.Defects.AsFactory = t.Geometry.SameRemapping(t.Defects.Factory);
  }
  EraseMedium(t);
  ForgetAlteredImages(t);
  PersistNvram(t);
  StartFormatClock(t, request.Certify, request.Immediate, serviceUs);
}

void ManagePrimary(Target& t, const std::optional<std::vector<DefectEntry>>& list, bool replace,
                   uint64_t& serviceUs) {
  std::vector<DefectEntry> primary;
  if (list) {
    primary = replace ? *list : t.Nvram.PrimaryDefects;
    if (!replace) primary.insert(primary.end(), list->begin(), list->end());
    SortUnique(primary);
    if (primary.size() > kMaxDefectEntries) ThrowInvalidParameter(2);
  }
  t.Nvram.PrimaryDefects = primary;
  std::erase_if(t.Nvram.GrownDefects, [&](const DefectEntry& e) {
    return std::find(primary.begin(), primary.end(), e) != primary.end();
  });
  FormatMedium(t, FormatRequest{}, serviceUs);
}

std::optional<SenseError> FormatInProgressSense(Target& t) {
  if (t.Defects.FormatEndMs == 0) return std::nullopt;
  const uint64_t now = t.Clock();
  if (now >= t.Defects.FormatEndMs) {
    t.Defects.FormatEndMs = 0;
    return std::nullopt;
  }
  // The sense-key specific bytes tell how far the format has come, in 65536ths.
  const uint64_t span = t.Defects.FormatEndMs - t.Defects.FormatStartMs;
  const uint64_t done = std::min<uint64_t>((now - t.Defects.FormatStartMs) * 65536 / span, 0xFFFF);
  return SenseError{.Key = key::kNotReady, .Asc = 0x04, .Ascq = 0x04, .FieldPointer = static_cast<int>(done),
                    .InCdb = false};
}

std::vector<DefectEntry> ParseDefectEntries(const Target& t, std::span<const uint8_t> entries, size_t firstByte) {
  const GeometrySpec& layout = t.Geometry.Layout();
  std::vector<DefectEntry> out;
  for (size_t at = 0; at + 8 <= entries.size(); at += 8) {
    const auto cylinder = GetBe24(entries, at);
    const uint8_t head = entries[at + 3];
    const auto sector = GetBe32(entries, at + 4);
    const int field = static_cast<int>(firstByte + at);
    if (cylinder >= layout.Cylinders) ThrowInvalidParameter(field);
    if (head >= layout.Heads) ThrowInvalidParameter(field + 3);
    if (sector != kWholeTrack && sector >= SectorsOn(t.Geometry, cylinder)) ThrowInvalidParameter(field + 4);
    out.push_back({cylinder, head, sector});
  }
  return out;
}

}  // namespace simdrive
