// drvbench-sim: makes and shows simulated drives.
#include <iostream>
#include <string>
#include <vector>

#include "sim_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return simdrive::RunSimTool(args, std::cout, std::cerr);
}
