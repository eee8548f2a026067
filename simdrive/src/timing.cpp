#include "timing.h"

#include <algorithm>
#include <cmath>

namespace simdrive {

uint32_t Timing::SeekUs(uint32_t from, uint32_t to) const {
  if (from == to) return 0;
  const uint32_t distance = from > to ? from - to : to - from;
  const uint32_t span = std::max<uint32_t>(Geometry_.Layout().Cylinders - 1, 1);
  // Short seeks are dominated by settling, long ones by the coast phase: the
  // classic square-root curve between track-to-track and full-stroke times.
  const double fraction = std::sqrt(static_cast<double>(distance) / span);
  return Model_.TrackToTrackUs + static_cast<uint32_t>((Model_.FullStrokeUs - Model_.TrackToTrackUs) * fraction);
}

uint32_t Timing::MediaUs(uint32_t fromCylinder, uint64_t lba, uint64_t count, bool sequential) const {
  const uint32_t target = Geometry_.PhysicalCylinderOf(lba);
  const Zone& zone = Geometry_.ZoneOf(target);
  const uint64_t perTrack = Geometry_.UserSectors(zone);
  const uint64_t revolution = RevolutionUs();
  uint64_t us = 0;
  if (!sequential) us += SeekUs(fromCylinder, target) + revolution / 2;  // average rotational latency
  if (count > 0) {
    // Every track crossed costs a head switch (or a one-cylinder seek, close enough).
    const uint64_t tracks = (count - 1) / perTrack;
    us += count * revolution / zone.SectorsPerTrack + tracks * Model_.HeadSwitchUs;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(us, 0xFFFFFFFFull));
}

uint16_t Timing::SkewSectors(const Zone& zone, uint32_t us) const {
  const uint64_t sectorUs = std::max<uint64_t>(RevolutionUs() / zone.SectorsPerTrack, 1);
  return static_cast<uint16_t>((us + sectorUs - 1) / sectorUs);
}

}  // namespace simdrive
