// The drive adds next to nothing to the cost of moving data: no allocation per
// request. What a read costs beside the pread itself is bench/run's sim_read_sweep,
// measured against dd in the same run; timed here it failed on a loaded machine.

#include <atomic>
#include <cstdlib>
#include <new>

#include "support.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_allocations{0};
}  // namespace

// The replacement pair hands memory from malloc to free; the compiler cannot see
// that both halves were replaced together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace simtest {
namespace {

TEST(Speed, CommandsAllocateNothing) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data(127 * 512, 3);
  const std::vector<Cdb> cdbs = {Read10(0, 127), Write10(127, 127), Read10(19000, 127), Verify10(5, 100),
                                 TestUnitReady(), Inquiry(36),      ModeSense6(0x3F, 0), ReadCapacity(),
                                 Read10(0xFFFFFF, 1)};  // an error, thrown and turned into sense
  for (const Cdb& cdb : cdbs) Exec(*d, cdb, data);  // warm up
  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 50; ++i) {
    for (const Cdb& cdb : cdbs) d->Execute(0, cdb, data, DataDirection::FromDevice);
  }
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0u);
}

}  // namespace
}  // namespace simtest
