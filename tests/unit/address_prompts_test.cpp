// The address prompts, the current address and the drive translation's
// bookkeeping, answered from a batch file of answers. No SCSI manager is open, so
// a translation by the drive fails ("Invalid Host Adapter number").
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "address/prompts.h"
#include "address/translation.h"
#include "bench.h"
#include "console/params.h"
#include "target/model_class.h"

namespace {

class AddressPrompts : public ::testing::Test {
 protected:
  drvbench::Bench Bench_;
  std::string Path_;

  void SetUp() override {
    Bench_.Output.ReportChannel.OpenScreen();
    Bench_.Output.ConsoleChannel.OpenScreen();
    // 512-byte blocks and sectors, 4 heads of 32 sectors.
    target::TargetState& t = Bench_.Target;
    t.BlockLength = 512;
    t.BytesPerSector = 512;
    t.Heads = 4;
    t.BytesPerTrack = 512 * 32;
    t.Cylinders = 1000;
    t.MaxBlock = 1000;
    t.MaxCylinder = 997;
    t.MaxHead = 3;
    t.MaxSector = 31;
  }
  void TearDown() override {
    if (!Path_.empty()) std::remove(Path_.c_str());
  }

  void SetModel(const char* product) {
    Bench_.Target.ProductId = product;
    Bench_.Target.Model = target::ClassifyModel(product);
    Bench_.Target.DriveTranslates = DriveTranslatesFor(Bench_.Target.Model);
  }

  // Runs the body with the answers as the batch file's lines; gives what was written.
  template <typename F>
  std::string Answer(const std::string& answers, F body) {
    Path_ = ::testing::TempDir() + "/address-answers-" + std::to_string(getpid()) + ".txt";
    FILE* f = std::fopen(Path_.c_str(), "w");
    std::fputs(answers.c_str(), f);
    std::fclose(f);
    EXPECT_TRUE(Bench_.Shell.BatchFile.Open(Path_));
    Bench_.Shell.BatchMode = true;
    console::StartCommand(Bench_);  // each run is a command of its own, as in the main loop
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

const char* const kModeQuestion = "\nDo you want block or vector address (B/V)[B]? ";

TEST_F(AddressPrompts, AskAddressMode) {
  const struct {
    const char* Answers;
    bool Before, After, Exit;
    std::string Output;
  } cases[] = {
      {"\n", false, true, false, std::string(kModeQuestion) + "\n"},
      {"v\n", true, false, false, std::string(kModeQuestion) + "V\n"},
      {"BLOCK\n", false, true, false, std::string(kModeQuestion) + "BLOCK\n"},
      {"VECTOR\n", true, false, false, std::string(kModeQuestion) + "VECTOR\n"},
      {"X\nv\n", true, false, false,
       std::string(kModeQuestion) + "X\nInput error - try again\n" + kModeQuestion + "V\n"},
      // EXIT or E abandons the command: the mode stays, nothing more is asked or said.
      {"EXIT\nV\n", true, true, true, std::string(kModeQuestion) + "EXIT\n"},
      {"E\n", false, false, true, std::string(kModeQuestion) + "E\n"},
  };
  for (const auto& c : cases) {
    Bench_.Address.BlockMode = c.Before;
    std::string out = Answer(c.Answers, [&] { address::AskAddressMode(Bench_); });
    EXPECT_EQ(Bench_.Address.BlockMode, c.After) << c.Answers;
    EXPECT_EQ(Bench_.Shell.ExitRequested, c.Exit) << c.Answers;
    EXPECT_EQ(Bench_.Shell.ParseError, c.Exit) << c.Answers;
    EXPECT_EQ(out, c.Output) << c.Answers;
  }
}

TEST_F(AddressPrompts, BlockPromptRepeatsWithTheRejectedNumber) {
  Bench_.Address.CurrentBlock = 12;
  std::string out = Answer("1001\n\n500\n", [&] { address::PromptBlockAddress(Bench_); });
  EXPECT_EQ(out,
            "\nBlock address (0 - 1000)[12]? 1001\nInput error - try again\n"
            "\nBlock address (0 - 1000)[1001]? \nInput error - try again\n"
            "\nBlock address (0 - 1000)[1001]? 500\n");
  EXPECT_EQ(Bench_.Address.CurrentBlock, 500);
}

TEST_F(AddressPrompts, BlockPromptWithMaxBlockZeroTakesOnlyZero) {
  Bench_.Target.MaxBlock = 0;
  std::string out = Answer("1\n0\n", [&] { address::PromptBlockAddress(Bench_); });
  EXPECT_EQ(out,
            "\nBlock address (0 - 0)[0]? 1\nInput error - try again\n"
            "\nBlock address (0 - 0)[1]? 0\n");
  EXPECT_EQ(Bench_.Address.CurrentBlock, 0);
}

TEST_F(AddressPrompts, EmptyAnswerKeepsTheCurrentBlock) {
  Bench_.Address.CurrentBlock = 321;
  Answer("\n", [&] { address::PromptBlockAddress(Bench_); });
  EXPECT_EQ(Bench_.Address.CurrentBlock, 321);
  EXPECT_FALSE(Bench_.Shell.ParseError);
}

TEST_F(AddressPrompts, VectorPrompts) {
  Bench_.Address.CurrentVector = address::Vector{5, 1, 2};
  std::string out = Answer("10\n4\n3\n\n", [&] { address::PromptVectorAddress(Bench_); });
  EXPECT_EQ(out,
            "\nCylinder address (0 - 997)[5]? 10\n"
            "\nHead address (0 - 3)[1]? 4\nInput error - try again\n"
            "\nHead address (0 - 3)[4]? 3\n"
            "\nSector address (0 - 31)[2]? \n");
  EXPECT_EQ(Bench_.Address.CurrentVector.Cylinder, 10);
  EXPECT_EQ(Bench_.Address.CurrentVector.Head, 3);
  EXPECT_EQ(Bench_.Address.CurrentVector.Sector, 2);
}

TEST_F(AddressPrompts, PromptAddressFollowsTheMode) {
  Bench_.Address.BlockMode = true;
  EXPECT_EQ(Answer("7\n", [&] { address::PromptAddress(Bench_); }), "\nBlock address (0 - 1000)[0]? 7\n");
  Bench_.Address.BlockMode = false;
  EXPECT_EQ(Answer("1\n2\n3\n", [&] { address::PromptAddress(Bench_); }),
            "\nCylinder address (0 - 997)[0]? 1\n\nHead address (0 - 3)[0]? 2\n\nSector address (0 - 31)[0]? 3\n");
  EXPECT_EQ(Bench_.Address.CurrentBlock, 7);
}

TEST_F(AddressPrompts, SyncAndClearByArithmetic) {
  Bench_.Address.BlockMode = true;
  Bench_.Address.CurrentBlock = 200;
  address::SyncCurrentAddress(Bench_);
  EXPECT_EQ(Bench_.Address.CurrentVector.Cylinder, 1);
  EXPECT_EQ(Bench_.Address.CurrentVector.Head, 2);
  EXPECT_EQ(Bench_.Address.CurrentVector.Sector, 8);
  Bench_.Address.BlockMode = false;
  Bench_.Address.CurrentVector = address::Vector{2, 0, 1};
  address::SyncCurrentAddress(Bench_);
  EXPECT_EQ(Bench_.Address.CurrentBlock, 257);
  address::ClearCurrentAddress(Bench_);
  EXPECT_EQ(Bench_.Address.CurrentBlock, 0);
  EXPECT_EQ(Bench_.Address.CurrentVector.Cylinder, 0);
  EXPECT_EQ(Bench_.Address.CurrentVector.Head, 0);
  EXPECT_EQ(Bench_.Address.CurrentVector.Sector, 0);
  EXPECT_FALSE(Bench_.Address.BlockMode);
}

TEST_F(AddressPrompts, PhysicalAddressNoGivesABlock) {
  Bench_.Address.BlockMode = false;
  int32_t first = -1, head = -1, sector = -1;
  int16_t format = -1;
  std::string out = Answer("\n200\n", [&] { address::PromptPhysicalAddress(Bench_, first, head, sector, format); });
  EXPECT_EQ(out, "\nSet physical address bit (Y/N)[N]? \n\nBlock address (0 - 1000)[0]? 200\n");
  EXPECT_EQ(format, 2);
  EXPECT_EQ(first, 200);
  EXPECT_EQ(head, 0);
  EXPECT_EQ(sector, 0);
  EXPECT_TRUE(Bench_.Address.BlockMode);
  EXPECT_EQ(Bench_.Address.CurrentVector.Cylinder, 1);
  EXPECT_EQ(Bench_.Address.CurrentVector.Head, 2);
  EXPECT_EQ(Bench_.Address.CurrentVector.Sector, 8);
}

TEST_F(AddressPrompts, PhysicalAddressYesByModel) {
  const struct {
    const char* Product;
    const char* CylinderPrompt;
    const char* SectorPrompt;
  } cases[] = {
      {"OTHER DISK      ", "\nCylinder address (0 - 997)[7]? ", "\nSector address (0 - 31)[9]? "},
      {"ZQ10            ", "\nPhysical Cylinder address (0 - 999)[7]? ", "\nSector address (0 - 31)[9]? "},
      {"ZQ11            ", "\nPhysical Cylinder address (0 - 999)[7]? ", "\nPhysical Sector address (0 - 32)[9]? "},
      {"ZQ22            ", "\nPhysical Cylinder address (0 - 999)[7]? ", "\nPhysical Sector address (0 - 32)[9]? "},
      {"ZQ21            ", "\nPhysical Cylinder address (0 - 999)[7]? ", "\nSector address (0 - 31)[9]? "},
  };
  for (const auto& c : cases) {
    SetModel(c.Product);
    Bench_.Address.BlockMode = true;
    Bench_.Address.CurrentVector = address::Vector{7, 1, 9};
    bool recognised = Bench_.Target.Model.Recognised;
    bool classB = Bench_.Target.Model.Is('B');
    // 998 is over MaxCylinder and 32 over MaxSector: those answers are refused
    // unless the drive's physical limits allow them. A repeated prompt offers the
    // current vector's part again.
    std::string answers = std::string("Y\n998\n") + (recognised ? "" : "5\n") + "2\n32\n" + (classB ? "" : "6\n");
    int32_t first = -1, head = -1, sector = -1;
    int16_t format = -1;
    std::string out = Answer(answers, [&] { address::PromptPhysicalAddress(Bench_, first, head, sector, format); });
    std::string expected = "\nSet physical address bit (Y/N)[N]? Y\n" + std::string(c.CylinderPrompt) + "998\n";
    if (!recognised) expected += "Input error - try again\n" + std::string(c.CylinderPrompt) + "5\n";
    expected += "\nHead address (0 - 3)[1]? 2\n" + std::string(c.SectorPrompt) + "32\n";
    if (!classB) expected += "Input error - try again\n" + std::string(c.SectorPrompt) + "6\n";
    EXPECT_EQ(out, expected) << c.Product;
    EXPECT_EQ(format, 1);
    EXPECT_EQ(first, recognised ? 998 : 5) << c.Product;
    EXPECT_EQ(head, 2);
    EXPECT_EQ(sector, classB ? 32 : 6) << c.Product;
    EXPECT_FALSE(Bench_.Address.BlockMode);
    EXPECT_EQ(Bench_.Address.CurrentVector.Cylinder, 7);
    EXPECT_EQ(Bench_.Address.CurrentVector.Head, 1);
    EXPECT_EQ(Bench_.Address.CurrentVector.Sector, 9);
  }
}

// Captures what the body writes without setting up a batch file or starting a command, so the
// shell state stays as it was.
template <typename F>
std::string Quiet(F body) {
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST_F(AddressPrompts, FailedDriveTranslationKeepsBufferAndOutputs) {
  for (size_t i = 0; i < 300; ++i) Bench_.DataBuffer[i] = static_cast<uint8_t>(i * 7 + 1);
  int32_t block = 11, cylinder = 22, head = 33, sector = 44;
  std::string out = Quiet([&] { address::TranslateAddressOnDrive(Bench_, block, cylinder, head, sector, 0, 6); });
  EXPECT_EQ(out, "Invalid Host Adapter number\n");
  EXPECT_TRUE(Bench_.Transport.CommandFailed);
  // SEND DIAGNOSTIC with PF and a 14-byte parameter list.
  EXPECT_EQ(Bench_.Transport.CdbBuffer[0], 0x1D);
  EXPECT_EQ(Bench_.Transport.CdbBuffer[1], 0x10);
  EXPECT_EQ(Bench_.Transport.CdbBuffer[4], 14);
  EXPECT_EQ(block, 11);
  EXPECT_EQ(cylinder, 22);
  EXPECT_EQ(head, 33);
  EXPECT_EQ(sector, 44);
  for (size_t i = 0; i < 300; ++i) EXPECT_EQ(Bench_.DataBuffer[i], static_cast<uint8_t>(i * 7 + 1)) << i;
}

TEST_F(AddressPrompts, DriveThatTranslatesIsAskedAndKeepsAddressOnFailure) {
  SetModel("ZQ20            ");
  Bench_.Address.BlockMode = true;
  Bench_.Address.CurrentBlock = 200;
  Bench_.Address.CurrentVector = address::Vector{3, 2, 1};
  EXPECT_EQ(Quiet([&] { address::SyncCurrentAddress(Bench_); }), "Invalid Host Adapter number\n");
  EXPECT_EQ(Bench_.Address.CurrentVector.Cylinder, 3);
  EXPECT_EQ(Bench_.Address.CurrentVector.Head, 2);
  EXPECT_EQ(Bench_.Address.CurrentVector.Sector, 1);
  Bench_.Address.BlockMode = false;
  EXPECT_EQ(Quiet([&] { address::SyncCurrentAddress(Bench_); }), "Invalid Host Adapter number\n");
  EXPECT_EQ(Bench_.Address.CurrentBlock, 200);
  int32_t block = 5;
  Quiet([&] { block = address::VectorToBlock(Bench_, 1, 2, 3); });
  EXPECT_EQ(block, 0);
  int32_t c = 9, h = 9, s = 9;
  Quiet([&] { address::BlockToVector(Bench_, 100, c, h, s); });
  EXPECT_EQ(c, 9);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(s, 9);
}

}  // namespace

namespace {

// A drive that gave no cylinder/head/sector layout (no format device page, or no
// cylinders): no vector prompt is asked, whose range would hold no value; the
// command is given up with the reason instead.
TEST_F(AddressPrompts, NoLayoutAsksNoVectorAddress) {
  Bench_.Target.MaxSector = -1;
  std::string out;
  EXPECT_NO_THROW(out = Answer("5\n", [&] { address::PromptVectorAddress(Bench_); }));
  EXPECT_EQ(out, "\nThe drive reports no cylinder/head/sector layout\n");
  EXPECT_TRUE(Bench_.Shell.Abandoned);
  EXPECT_TRUE(Bench_.Transport.RequestsHeld);

  SetModel("ZQ2085S");
  Bench_.Target.MaxSector = 31;
  Bench_.Target.Cylinders = 0;  // a family drive's physical cylinders: 0 - -1
  int32_t first = 0, head = 0, sector = 0;
  int16_t format = 0;
  EXPECT_NO_THROW(out = Answer("Y\n5\n", [&] { address::PromptPhysicalAddress(Bench_, first, head, sector, format); }));
  EXPECT_EQ(out, "\nSet physical address bit (Y/N)[N]? Y\n\nThe drive reports no cylinder/head/sector layout\n");
  EXPECT_TRUE(Bench_.Shell.Abandoned);
}

// An empty range anywhere else is said as such.
TEST_F(AddressPrompts, EmptyBlockRangeIsNotAsked) {
  Bench_.Target.MaxBlock = -1;
  Bench_.Address.CurrentBlock = 0;
  std::string out;
  EXPECT_NO_THROW(out = Answer("\n", [&] { address::PromptBlockAddress(Bench_); }));
  EXPECT_EQ(out, "\nCannot ask for Block address: no value lies in 0 - -1\n");
  EXPECT_TRUE(Bench_.Shell.Abandoned);
}

}  // namespace
