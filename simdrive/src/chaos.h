// A drive gone mad, for testing how an initiator copes: every answer is drawn
// from the seed in drive.ini and the number of the request, so the same seed and
// the same requests give the same answers, run after run.
#pragma once

#include <cstdint>
#include <span>

#include "simdrive/drive.h"
#include "target.h"

namespace simdrive {

class ChaosRng {
 public:
  ChaosRng(uint64_t seed, uint64_t request) : State_(seed ^ (request * 0x9E3779B97F4A7C15ull)) { Next(); }
  uint64_t Next();  // splitmix64
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }

 private:
  uint64_t State_;
};

// Runs a request on a chaotic drive; `genuine` runs it as a sane drive would.
Outcome ChaosExecute(Target& t, uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data,
                     DataDirection dir, Outcome (*genuine)(Target&, uint8_t, std::span<const uint8_t>, std::span<uint8_t>));

}  // namespace simdrive
