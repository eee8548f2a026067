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

// Runs the ADDRESS and TRANSLATE commands with answers from a temporary batch file, then compares
// the exact text they write and the address state they leave. SetUp describes a drive of 4 heads
// by 32 sectors, so 128 blocks to a cylinder. Answer writes the answers, starts a command, runs
// the body and returns the captured output. The bench keeps the current block, vector and mode
// from one Answer to the next within a test, and ExpectCurrent checks the first two.
class AddressCommands : public ::testing::Test {
 protected:
  drvbench::Bench bench;
  std::string path;

  void SetUp() override {
    bench.output.ReportChannel.OpenScreen();
    bench.output.ConsoleChannel.OpenScreen();
    target::TargetState& t = bench.target;
    t.BlockLength = 512;
    t.BytesPerSector = 512;
    t.Heads = 4;
    t.BytesPerTrack = 512 * 32;
    // The limits bound the prompts and are not worked out from the geometry above: 998 cylinders
    // of 128 blocks would hold 127744 blocks, not 1001.
    t.MaxBlock = 1000;
    t.MaxCylinder = 997;
    t.MaxHead = 3;
    t.MaxSector = 31;
  }
  void TearDown() override {
    // Answer rewrites the same path on each call, so one removal is enough; the path stays empty
    // if no answers were written.
    if (!path.empty()) std::remove(path.c_str());
  }

  template <typename F>
  std::string Answer(const std::string& answers, F body) {
    // The process id keeps test processes that run side by side from overwriting each other's
    // answers.
    path = ::testing::TempDir() + "/address-command-" + std::to_string(getpid()) + ".txt";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(answers.c_str(), f);
    // Closed before the shell opens it, so that the buffered answers are really in the file.
    std::fclose(f);
    EXPECT_TRUE(bench.shell.BatchFile.Open(path));
    bench.shell.BatchMode = true;
    console::StartCommand(bench);  // each run is a command of its own, as in the main loop
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  void ExpectCurrent(int32_t block, int32_t c, int32_t h, int32_t s) {
    EXPECT_EQ(bench.address.CurrentBlock, block);
    EXPECT_EQ(bench.address.CurrentVector.cylinder, c);
    EXPECT_EQ(bench.address.CurrentVector.head, h);
    EXPECT_EQ(bench.address.CurrentVector.sector, s);
  }
};

const std::string kModeQuestion = "\nDo you want block or vector address (B/V)[B]? ";

// The answer names the form wanted, so V asks for a block and converts it: 200 is one cylinder of
// 128 with 72 left over, which is head 2 (64) and sector 8.
TEST_F(AddressCommands, AddressVectorWantedFromBlock) {
  std::string out = Answer("v\n200\n", [&] { target::AddressCommand(bench); });
  EXPECT_EQ(out, kModeQuestion + "V\n" +
                     "\nBlock address (0 - 1000)[0]? 200\n"
                     "\nBlock Address 200\n"
                     "  is Cylinder 1, Head 2, Sector 8\n");
  EXPECT_FALSE(bench.address.BlockMode);
  ExpectCurrent(200, 1, 2, 8);
  // The next vector prompt offers the converted address.
  out = Answer("\n\n\n", [&] { address::PromptVectorAddress(bench); });
  EXPECT_EQ(out,
            "\nCylinder address (0 - 997)[1]? \n\nHead address (0 - 3)[2]? \n\nSector address (0 - 31)[8]? \n");
}

// The way back is (1 x 4 + 2) x 32 + 8 = 200. The mode starts as vector, so the empty answer has
// to switch it to the default B for the check below to hold.
TEST_F(AddressCommands, AddressBlockWantedFromVector) {
  bench.address.BlockMode = false;
  std::string out = Answer("\n1\n2\n8\n", [&] { target::AddressCommand(bench); });
  EXPECT_EQ(out, kModeQuestion + "\n" +
                     "\nCylinder address (0 - 997)[0]? 1\n"
                     "\nHead address (0 - 3)[0]? 2\n"
                     "\nSector address (0 - 31)[0]? 8\n"
                     "\nCylinder 1, Head 2, Sector 8\n"
                     "  is Block 200\n");
  EXPECT_TRUE(bench.address.BlockMode);
  ExpectCurrent(200, 1, 2, 8);
}

TEST_F(AddressCommands, AddressEndsAtExit) {
  bench.address.BlockMode = false;
  // The 5 stays unread: the expected output stops right after EXIT, with no address prompt.
  std::string out = Answer("EXIT\n5\n", [&] { target::AddressCommand(bench); });
  EXPECT_EQ(out, kModeQuestion + "EXIT\n");
  EXPECT_FALSE(bench.address.BlockMode);
  ExpectCurrent(0, 0, 0, 0);
}

TEST_F(AddressCommands, AddressOnADriveThatFailsToTranslate) {
  bench.target.ProductId = "ZQ23            ";
  bench.target.Model = target::ClassifyModel(bench.target.ProductId);
  // The model comes from the product id and this flag from the model, so the three are set in this
  // order.
  bench.target.DriveTranslates = DriveTranslatesFor(bench.target.Model);
  std::string out = Answer("V\n300\n", [&] { target::AddressCommand(bench); });
  EXPECT_EQ(out, kModeQuestion + "V\n" +
                     "\nBlock address (0 - 1000)[0]? 300\n"
                     "Invalid Host Adapter number\n"
                     "Command Failed\n");
  EXPECT_FALSE(bench.address.BlockMode);
  // The typed block is kept although its translation failed, and the vector stays as it was.
  // Arithmetic would have given cylinder 2, head 1, sector 12, so zeros show that it did not step
  // in.
  ExpectCurrent(300, 0, 0, 0);
}

// A bad character in either field refuses the whole text, which is echoed in full. The batch file
// is empty and the output is matched exactly, so a prompt after the refusal would show.
TEST_F(AddressCommands, TranslateRejectsBadFormatFields) {
  for (const char* params : {"X", "0,Z", "!G", "6,12X"}) {
    bench.shell.ParamText = params;
    std::string out = Answer("", [&] { target::TranslateCommand(bench); });
    EXPECT_EQ(out, std::string("\nBad parameter input: ") + params + "\n") << params;
  }
}

// The first code alone picks the prompts: 0 or nothing asks for a block, as "0,6" does, and "6,0"
// asks for a vector. Answers run from 0 to 2147483647; one more, or a minus sign, repeats the
// prompt. Where the batch file runs out of lines, the remaining prompts read as empty.
TEST_F(AddressCommands, TranslatePromptsInTheSuppliedFormat) {
  const struct {
    const char* params;
    const char* answers;
    std::string output;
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
    bench.shell.ParamText = c.params;
    bench.address.BlockMode = false;
    // Block 55 is 0/1/23 and vector 4/3/2 is block 610, so a conversion in either direction would
    // change one of them.
    bench.address.CurrentBlock = 55;
    bench.address.CurrentVector = address::Vector{4, 3, 2};
    std::string out = Answer(c.answers, [&] { target::TranslateCommand(bench); });
    // The codes go to the drive even though it does not translate by itself; the
    // failed translation is reported and ends the command.
    EXPECT_EQ(out, c.output + "Invalid Host Adapter number\nCommand Failed\n") << c.params;
    // The command block was already filled in with SEND DIAGNOSTIC when the request failed.
    EXPECT_EQ(bench.transport.CdbBuffer[0], 0x1D) << c.params;
    EXPECT_TRUE(bench.transport.CommandFailed);
    // TRANSLATE leaves the current address and its mode alone.
    EXPECT_FALSE(bench.address.BlockMode);
    ExpectCurrent(55, 4, 3, 2);
  }
}

}  // namespace
