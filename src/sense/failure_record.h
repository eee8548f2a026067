// The failure of a command in words a program reads: the record of the command
// in the results log gets the request's status and its decoded sense data.
#pragma once

namespace drvbench {
struct Bench;
}

namespace sense {

// Called where the failure is reported, before anything else is sent: the status
// of the request that failed is still in the request block.
void LogFailure(drvbench::Bench& bench);

}  // namespace sense
