// Batch files of commands and answers.
#pragma once

namespace drvbench {
struct Bench;
}

namespace shell {

// Runs BatchFile from its current position to its end, each line echoed after the
// prompt and dispatched like a typed one.
void RunBatchFile(drvbench::Bench& bench);
void BatchCommand(drvbench::Bench& bench);

}  // namespace shell
