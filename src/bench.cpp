#include "bench.h"

#include "console/request_messages.h"
#include "scsimgr/manager.h"

namespace drvbench {

// The transport only says what happened to a request; the console tells the user.
Bench::Bench() : DataBuffer(platform::MakeIoBuffer(kDataBufferSize)) { Transport.Tell = console::SayTransportEvent; }
Bench::~Bench() = default;

}  // namespace drvbench
