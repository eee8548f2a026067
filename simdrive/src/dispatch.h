// The one place a request is turned into an outcome.
#pragma once

#include <cstdint>
#include <span>

#include "simdrive/drive.h"
#include "target.h"

namespace simdrive {

namespace status {
constexpr uint8_t kGood = 0x00;
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint8_t kBusy = 0x08;
constexpr uint8_t kReservationConflict = 0x18;
}  // namespace status

// Runs a request as the drive would, faults of drive.ini included.
Outcome Execute(Target& t, uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection dir);

}  // namespace simdrive
