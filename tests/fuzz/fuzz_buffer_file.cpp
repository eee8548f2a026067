// Fuzz target: the reader of buffer text files (READ FILE, MAKE CMD), on any
// file. Byte 0 of the input is the number of values asked for (1 to 256); the
// rest is the file.
//
// The reader fills the buffer from its start and never beyond the number asked
// for or the buffer's end, whatever the file holds.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench.h"
#include "data/buffer_file.h"
#include "harness.h"

namespace {

constexpr size_t kBufferBytes = 200;
constexpr uint8_t kUntouched = 0xA5;

drvbench::Bench* gBench = nullptr;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ReadBufferFile: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietScreen();
  gBench = new drvbench::Bench;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return -1;
  const int32_t limit = data[0] + 1;
  const std::filesystem::path file = fuzz::WorkDir() / "BUFFER.TXT";
  fuzz::WriteFile(file, {data + 1, size - 1});

  // The buffer given is shorter than the most a file may ask for, and lies
  // between guard bytes that must stay as they are.
  std::array<uint8_t, kBufferBytes + 64> memory;
  memory.fill(kUntouched);
  std::span<uint8_t> buffer(memory.data() + 32, kBufferBytes);
  data::ReadBufferFile(*gBench, "BUFFER.TXT", file.string(), buffer, limit);

  const size_t reach = std::min<size_t>(static_cast<size_t>(limit), kBufferBytes);
  Require(std::all_of(memory.begin() + 32 + static_cast<std::ptrdiff_t>(reach), memory.end(),
                      [](uint8_t b) { return b == kUntouched; }),
          "a byte beyond the values asked for was written");
  Require(std::all_of(memory.begin(), memory.begin() + 32, [](uint8_t b) { return b == kUntouched; }),
          "a byte before the buffer was written");
  return 0;
}
