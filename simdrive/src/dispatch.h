// The one place a request is turned into an outcome.
#pragma once

#include <cstdint>
#include <span>

#include "protocol/scsi_codes.h"
#include "simdrive/drive.h"
#include "target.h"

namespace simdrive {

namespace status = protocol::status;

// Runs a request as the drive would, faults of drive.ini included.
Outcome Execute(Target& t, uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection dir);

}  // namespace simdrive
