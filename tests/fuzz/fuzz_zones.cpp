// Fuzz target: the manufacturing page (21h) and its recording zones, printed
// from page bytes of any length and contents: the page runs to the end of the
// input, so that a read past it is a sanitizer finding.
#include <cstdint>
#include <vector>

#include "bench.h"
#include "harness.h"
#include "modepages/page_display.h"

namespace {
drvbench::Bench* gBench = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietScreen();
  gBench = new drvbench::Bench;
  fuzz::KnowTargetAs(*gBench, 5);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> page(data, data + size);
  modepages::PrintManufacturingPage(*gBench, page);
  return 0;
}
