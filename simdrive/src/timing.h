// How long the mechanism takes: seeks, rotation, head switches and transfers.
#pragma once

#include <cstdint>

#include "geometry.h"
#include "models.h"

namespace simdrive {

class Timing {
 public:
  Timing(const ModelInfo& model, const Geometry& geometry) : Model_(model), Geometry_(geometry) {}

  // Seek from one physical cylinder to another.
  uint32_t SeekUs(uint32_t from, uint32_t to) const;
  // A media transfer of `count` blocks from `lba` with the actuator on `fromCylinder`.
  // `sequential` marks a request that continues where the last one ended: the
  // read-ahead (or write-behind) has the heads in place and no rotation is lost.
  uint32_t MediaUs(uint32_t fromCylinder, uint64_t lba, uint64_t count, bool sequential) const;
  uint32_t RevolutionUs() const { return 60000000u / Geometry_.Layout().Rpm; }
  // Sectors that pass under the heads while the drive switches heads or seeks one
  // cylinder: the track and cylinder skews of a zone.
  uint16_t TrackSkew(const Zone& zone) const { return SkewSectors(zone, Model_.HeadSwitchUs); }
  uint16_t CylinderSkew(const Zone& zone) const { return SkewSectors(zone, Model_.TrackToTrackUs); }

 private:
  uint16_t SkewSectors(const Zone& zone, uint32_t us) const;
  const ModelInfo& Model_;
  const Geometry& Geometry_;
};

inline uint32_t UsToMs(uint64_t us) { return static_cast<uint32_t>((us + 500) / 1000); }

}  // namespace simdrive
