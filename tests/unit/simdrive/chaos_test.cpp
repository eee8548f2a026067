// A chaotic drive answers at random, but the same seed gives the same answers.
#include <random>
#include <set>

#include "support.h"

namespace simtest {
namespace {

// What a caller can observe of one request, compared member by member. Sense and Data are cut to
// the lengths the drive reported, so buffer bytes it never claimed can't make two answers differ.
struct Answer {
  uint8_t Status;
  bool Hangs;
  uint32_t Transferred, ServiceMs;
  std::vector<uint8_t> Sense, Data;
  bool operator==(const Answer&) const = default;
};

// The generator's seed is fixed, so each call returns the same 400 requests and any difference
// between two runs comes from the drive.
std::vector<Cdb> Requests() {
  std::mt19937 rng(99);
  std::vector<Cdb> out;
  for (int i = 0; i < 400; ++i) {
    switch (rng() % 6) {
      case 0: out.push_back(Read10(rng() % 20000, static_cast<uint16_t>(1 + rng() % 8))); break;
      case 1: out.push_back(Inquiry(255)); break;
      case 2: out.push_back(ModeSense6(0x3F, 0)); break;
      case 3: out.push_back(TestUnitReady()); break;
      case 4: out.push_back(RequestSense(64)); break;
      default: out.push_back(ReadCapacity()); break;
    }
  }
  return out;
}

// Runs the requests with guard bytes around the buffer; checks the drive stayed inside it.
std::vector<Answer> RunAll(Drive& d) {
  std::vector<Answer> answers;
  // 32 guard bytes on each side of 4096 data bytes, which is room for the longest read, 8 blocks
  // of 512.
  std::vector<uint8_t> buffer(4096 + 64, 0);
  for (const Cdb& cdb : Requests()) {
    // Refilled before each request, so that neither the guard check nor the copied data sees bytes
    // left by an earlier answer.
    std::fill(buffer.begin(), buffer.end(), 0xA5);
    const std::span<uint8_t> data(buffer.data() + 32, 4096);
    const Outcome o = d.Execute(0, cdb, data, DataDirection::FromDevice);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 32, [](uint8_t b) { return b == 0xA5; }));
    EXPECT_TRUE(std::all_of(buffer.end() - 32, buffer.end(), [](uint8_t b) { return b == 0xA5; }));
    EXPECT_LE(o.Transferred, data.size());
    EXPECT_LE(o.SenseLength, 64);
    answers.push_back({o.Status, o.Hangs, o.Transferred, o.ServiceMs,
                       std::vector<uint8_t>(o.Sense.begin(), o.Sense.begin() + o.SenseLength),
                       std::vector<uint8_t>(data.begin(), data.begin() + o.Transferred)});
  }
  return answers;
}

// The chaos setting is added to the ini after the drive is made, so it takes the second open to
// read it. Returns null if the drive can't be made.
std::unique_ptr<Drive> ChaosDrive(const TempDir& dir, const std::string& seed) {
  auto options = Options("ZQ2085S");
  options.Serial = "CHAOS00001";  // same drive in both directories
  if (MakeDrive(dir.Path(), options) == nullptr) return nullptr;
  AddToIni(dir.Path(), "chaos = " + seed);
  return OpenDrive(dir.Path());
}

TEST(Chaos, TheSameSeedGivesTheSameAnswers) {
  TempDir a, b, c;
  auto first = ChaosDrive(a, "42");
  auto second = ChaosDrive(b, "42");
  auto other = ChaosDrive(c, "43");
  ASSERT_TRUE(first && second && other);
  const auto x = RunAll(*first);
  const auto y = RunAll(*second);
  const auto z = RunAll(*other);
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], y[i]) << "request " << i;
  size_t differ = 0;
  for (size_t i = 0; i < x.size(); ++i) differ += x[i] == z[i] ? 0 : 1;
  // Another seed must change more than half of the answers, over 200 of the 400; some may agree by
  // chance.
  EXPECT_GT(differ, x.size() / 2);

  // A new power-on starts the sequence again.
  first.reset();
  // The old drive is released before this line because an assignment alone would open the new one
  // while the old one still existed.
  first = OpenDrive(a.Path());
  EXPECT_EQ(RunAll(*first), x);
}

TEST(Chaos, EveryKindOfAnswerTurnsUp) {
  TempDir dir;
  auto d = ChaosDrive(dir, "7");
  ASSERT_NE(d, nullptr);
  const auto answers = RunAll(*d);
  std::set<uint8_t> statuses;
  size_t hangs = 0, garbage = 0, oddSense = 0, slow = 0;
  for (const auto& a : answers) {
    statuses.insert(a.Status);
    hangs += a.Hangs;
    garbage += a.Status == 0 && !a.Hangs && a.Transferred > 0;
    // CHECK CONDITION whose sense data is shorter than 18 bytes or has a response code other than
    // 70h; the mask drops the valid bit.
    oddSense += a.Status == 2 && (a.Sense.size() < 18 || (a.Sense[0] & 0x7F) != 0x70);
    slow += a.ServiceMs > 1000;
  }
  for (uint8_t s : {0x00, 0x02, 0x08, 0x18}) EXPECT_TRUE(statuses.count(s)) << int{s};
  // At least six different values, so two or more beyond the four above.
  EXPECT_GT(statuses.size(), 5u);  // other status bytes too
  EXPECT_GT(hangs, 0u);
  EXPECT_GT(garbage, 0u);
  EXPECT_GT(oddSense, 0u);
  EXPECT_GT(slow, 0u);
}

TEST(Chaos, DataOutBuffersAreNeverWrittenTo) {
  TempDir dir;
  auto d = ChaosDrive(dir, "5");
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data(8 * 512);
  for (int i = 0; i < 300; ++i) {
    std::fill(data.begin(), data.end(), static_cast<uint8_t>(i));
    // The outcome is ignored, since a chaotic drive may answer anything; only the buffer matters.
    // The fill byte changes with each request, wrapping after 255.
    d->Execute(0, Write10(static_cast<uint32_t>(i * 8), 8), data, DataDirection::ToDevice);
    ASSERT_TRUE(std::all_of(data.begin(), data.end(), [i](uint8_t b) { return b == static_cast<uint8_t>(i); }));
  }
}

}  // namespace
}  // namespace simtest
