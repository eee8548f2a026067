// ADDRESS and TRANSLATE, answered from a batch file. No SCSI manager is open: a
// translation by the drive fails with "Invalid Host Adapter number".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "address/prompts.h"
#include "bench.h"
#include "console/params.h"
#include "target/address_commands.h"
#include "target/model_class.h"

namespace {

class AddressCommands : public ::testing::Test {
 protected:
  drvbench::Bench Bench_;
  std::string Path_;

  void SetUp() override {
    Bench_.Output.ReportChannel.OpenScreen();
    Bench_.Output.ConsoleChannel.OpenScreen();
    target::TargetState& t = Bench_.Target;
    t.BlockLength = 512;
    t.BytesPerSector = 512;
    t.Heads = 4;
    t.BytesPerTrack = 512 * 32;
    t.MaxBlock = 1000;
    t.MaxCylinder = 997;
    t.MaxHead = 3;
    t.MaxSector = 31;
  }
  void TearDown() override {
    if (!Path_.empty()) std::remove(Path_.c_str());
  }

  template <typename F>
  std::string Answer(const std::string& answers, F body) {
    Path_ = ::testing::TempDir() + "/address-command-" + std::to_string(getpid()) + ".txt";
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

  void ExpectCurrent(int32_t block, int32_t c, int32_t h, int32_t s) {
    EXPECT_EQ(Bench_.Address.CurrentBlock, block);
    EXPECT_EQ(Bench_.Address.CurrentVector.Cylinder, c);
    EXPECT_EQ(Bench_.Address.CurrentVector.Head, h);
    EXPECT_EQ(Bench_.Address.CurrentVector.Sector, s);
  }
};

const std::string kModeQuestion = "\nDo you want block or vector address (B/V)[B]? ";

TEST_F(AddressCommands, AddressVectorWantedFromBlock) {
  std::string out = Answer("v\n200\n", [&] { target::AddressCommand(Bench_); });
  EXPECT_EQ(out, kModeQuestion + "V\n" +
                     "\nBlock address (0 - 1000)[0]? 200\n"
                     "\nBlock Address 200\n"
                     "  is Cylinder 1, Head 2, Sector 8\n");
  EXPECT_FALSE(Bench_.Address.BlockMode);
  ExpectCurrent(200, 1, 2, 8);
  // The next vector prompt offers the converted address.
  out = Answer("\n\n\n", [&] { address::PromptVectorAddress(Bench_); });
  EXPECT_EQ(out,
            "\nCylinder address (0 - 997)[1]? \n\nHead address (0 - 3)[2]? \n\nSector address (0 - 31)[8]? \n");
}

TEST_F(AddressCommands, AddressBlockWantedFromVector) {
  Bench_.Address.BlockMode = false;
  std::string out = Answer("\n1\n2\n8\n", [&] { target::AddressCommand(Bench_); });
  EXPECT_EQ(out, kModeQuestion + "\n" +
                     "\nCylinder address (0 - 997)[0]? 1\n"
                     "\nHead address (0 - 3)[0]? 2\n"
                     "\nSector address (0 - 31)[0]? 8\n"
                     "\nCylinder 1, Head 2, Sector 8\n"
                     "  is Block 200\n");
  EXPECT_TRUE(Bench_.Address.BlockMode);
  ExpectCurrent(200, 1, 2, 8);
}

TEST_F(AddressCommands, AddressEndsAtExit) {
  Bench_.Address.BlockMode = false;
  std::string out = Answer("EXIT\n5\n", [&] { target::AddressCommand(Bench_); });
  EXPECT_EQ(out, kModeQuestion + "EXIT\n");
  EXPECT_FALSE(Bench_.Address.BlockMode);
  ExpectCurrent(0, 0, 0, 0);
}

TEST_F(AddressCommands, AddressOnADriveThatFailsToTranslate) {
  Bench_.Target.ProductId = "ZQ23            ";
  Bench_.Target.Model = target::ClassifyModel(Bench_.Target.ProductId);
  Bench_.Target.DriveTranslates = DriveTranslatesFor(Bench_.Target.Model);
  std::string out = Answer("V\n300\n", [&] { target::AddressCommand(Bench_); });
  EXPECT_EQ(out, kModeQuestion + "V\n" +
                     "\nBlock address (0 - 1000)[0]? 300\n"
                     "Invalid Host Adapter number\n"
                     "Command Failed\n");
  EXPECT_FALSE(Bench_.Address.BlockMode);
  ExpectCurrent(300, 0, 0, 0);
}

TEST_F(AddressCommands, TranslateRejectsBadFormatFields) {
  for (const char* params : {"X", "0,Z", "!G", "6,12X"}) {
    Bench_.Shell.ParamText = params;
    std::string out = Answer("", [&] { target::TranslateCommand(Bench_); });
    EXPECT_EQ(out, std::string("\nBad parameter input: ") + params + "\n") << params;
  }
}

TEST_F(AddressCommands, TranslatePromptsInTheSuppliedFormat) {
  const struct {
    const char* Params;
    const char* Answers;
    std::string Output;
  } cases[] = {
      {"", "4096\n", "\nblock address? 4096\n"},
      {"0,6", "-1\n\n", "\nblock address? -1\nInput error - try again\n\nblock address? \n"},
      {"6,0", "!123\n7\n$10\n", "\nCylinder address? !123\n\nhead address? 7\n\nsector address? $10\n"},
      {"5,5", "1\n2\n3\n", "\nCylinder address? 1\n\nhead address? 2\n\nsector address? 3\n"},
      // Any non-zero supplied code asks for cylinder, head and sector; an empty
      // answer is address 0.
      {"!7", "2147483647\n", "\nCylinder address? 2147483647\n\nhead address? \n\nsector address? \n"},
      {"0", "2147483648\n5\n", "\nblock address? 2147483648\nInput error - try again\n\nblock address? 5\n"},
  };
  for (const auto& c : cases) {
    Bench_.Shell.ParamText = c.Params;
    Bench_.Address.BlockMode = false;
    Bench_.Address.CurrentBlock = 55;
    Bench_.Address.CurrentVector = address::Vector{4, 3, 2};
    std::string out = Answer(c.Answers, [&] { target::TranslateCommand(Bench_); });
    // The codes go to the drive even though it does not translate by itself; the
    // failed translation is reported and ends the command.
    EXPECT_EQ(out, c.Output + "Invalid Host Adapter number\nCommand Failed\n") << c.Params;
    EXPECT_EQ(Bench_.Transport.CdbBuffer[0], 0x1D) << c.Params;
    EXPECT_TRUE(Bench_.Transport.CommandFailed);
    // TRANSLATE leaves the current address and its mode alone.
    EXPECT_FALSE(Bench_.Address.BlockMode);
    ExpectCurrent(55, 4, 3, 2);
  }
}

}  // namespace
