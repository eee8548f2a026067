// The drvbench-sim command: making drives and showing them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace simdrive {

// Runs `drvbench-sim ARGS...` (the program name not included); returns the exit
// status: 0 done, 1 the drive could not be made or read, 2 a usage error.
int RunSimTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace simdrive
