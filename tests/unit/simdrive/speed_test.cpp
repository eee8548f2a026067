// The drive adds next to nothing to the cost of moving data: no allocation per
// request and about the time of the pread itself.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
  auto d = ReadyDrive(dir.path());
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

// Timing means something only in an optimised build without sanitizers.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kTimingBuild = true;
#else
constexpr bool kTimingBuild = false;
#endif

TEST(Speed, A127BlockReadCostsAboutWhatItsPreadCosts) {
  if (!kTimingBuild) GTEST_SKIP() << "timing is measured in optimised builds only";
  TempDir dir;
  auto d = ReadyDrive(dir.path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data(127 * 512, 9);
  for (uint32_t lba = 0; lba < 127 * 64; lba += 127) Exec(*d, Write10(lba, 127), data);
  const int fd = ::open((dir / "media.img").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  using Clock = std::chrono::steady_clock;
  const auto measure = [&](auto&& one) {
    auto best = Clock::duration::max();
    for (int trial = 0; trial < 7; ++trial) {
      const auto start = Clock::now();
      for (uint32_t i = 0; i < 64 * 8; ++i) one((i % 64) * 127u);
      best = std::min(best, Clock::now() - start);
    }
    return std::chrono::duration<double, std::micro>(best).count();
  };
  const double raw = measure([&](uint32_t lba) { ASSERT_EQ(::pread(fd, data.data(), data.size(), lba * 512), 65024); });
  Cdb cdb = Read10(0, 127);
  const double drive = measure([&](uint32_t lba) {
    PutBE(std::span(cdb), 2, 4, lba);
    d->Execute(0, cdb, data, DataDirection::FromDevice);
  });
  ::close(fd);
  // 512 reads each way; the drive may add a fraction of a microsecond to each.
  EXPECT_LT(drive, raw * 1.25 + 100.0) << "raw " << raw << " us, drive " << drive << " us";
}

}  // namespace
}  // namespace simtest
