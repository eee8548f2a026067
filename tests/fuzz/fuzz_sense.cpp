// Fuzz target: the failure report on any 64 sense bytes, for every model class.
//
// Input: byte 0 picks the product identification (and so the model class and
// whether the drive translates addresses), byte 1 holds flags (bit 0 block
// addressing, bit 1 the request went to an empty slot, so that the commands of the
// report itself fail), byte 2 the sense length the request allowed, then the sense
// bytes (those missing are 0). The drive at ID 0 answers the error address
// translation and the capacity re-read after a reset condition.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench.h"
#include "harness.h"
#include "target/identify.h"
#include "target/model_class.h"
#include "target/report.h"
#include "transport/aspi.h"

namespace {

drvbench::Bench* gBench = nullptr;
target::TargetState gIdentified;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ReportSense: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SafeEnvironment();
  fuzz::MakeSimDrives({{0, "ZQ2085S", 2000}});
  fuzz::QuietScreen();
  gBench = new drvbench::Bench;
  if (!transport::OpenAspiManager(*gBench)) std::abort();
  gBench->Target.HostAdapter = 0;
  gBench->Target.TargetId = 0;
  target::IdentifyTarget(*gBench);
  if (gBench->Transport.CommandFailed) std::abort();
  gIdentified = gBench->Target;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return -1;
  drvbench::Bench& bench = *gBench;
  auto products = fuzz::ProductIds();
  bench.Target = gIdentified;
  bench.Target.ProductId = products[data[0] % products.size()];
  bench.Target.Model = target::ClassifyModel(bench.Target.ProductId);
  bench.Target.DriveTranslates = DriveTranslatesFor(bench.Target.Model);
  bench.Target.TargetId = (data[1] & 2) ? 5 : 0;
  bench.Address.BlockMode = (data[1] & 1) != 0;

  transport::TransportState& t = bench.Transport;
  t.SenseBuffer.fill(0);
  const size_t returned = std::min<size_t>(size - 3, t.SenseBuffer.size());
  std::copy_n(data + 3, returned, t.SenseBuffer.begin());
  t.SenseReturned = static_cast<uint16_t>(returned);
  t.SenseLength = data[2];
  t.CommandFailed = true;
  t.SenseValid = true;
  t.TimedOut = false;
  const auto sense = t.SenseBuffer;

  target::ReportSense(bench);

  // The report sends commands of its own; the outcome reported stays as it was.
  Require(t.CommandFailed && t.SenseValid && !t.TimedOut, "the outcome flags changed");
  Require(t.SenseBuffer == sense, "the sense data changed");
  Require(t.SenseLength == data[2], "the sense length changed");
  return 0;
}
