// The data phase a request really has. The console's direction code says it for
// nearly every command; the exceptions are the builders that pass another code
// than the phase their command has on the bus.
#pragma once
#include <cstdint>
#include <span>

#include "scsimgr/device.h"

namespace transport {

scsimgr::DataPhase RealDataPhase(std::span<const uint8_t> cdb, uint16_t direction, uint32_t dataLength);

}  // namespace transport
