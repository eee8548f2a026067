// Making, opening and showing drives of every class; the drvbench-sim tool.
#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "sim_tool.h"
#include "support.h"

namespace simtest {
namespace {

struct ModelCase {
  const char* Product;
  const char* ClassText;  // as the summary names it
  uint8_t AnsiVersion;    // older classes are CCS drives
};

// The last product belongs to no known class, yet it must be made, opened and shown like the
// others.
constexpr ModelCase kModels[] = {
    {"ZQ1045S", "class A", 1},          {"ZQ1120S", "class B", 1},   {"ZQ2230S", "class B", 1},
    {"ZQ1260S", "class C", 1},          {"ZQ1370S", "class C", 1},   {"ZQ2085S", "class D", 2},
    {"ZQ2110S", "class E", 2},          {"ZQ2320S", "class F", 2},   {"ZQ3050S", "class G", 2},
    {"ZQ3140S", "class G", 2},          {"ZQ3260S", "class H", 2},   {"ZQ201TS", "class D, T/P variant", 2},
    {"ZQ105PS", "class A, T/P variant", 1}, {"ACME DISK 9000", "no known class", 2},
};

TEST(Create, EveryModelRoundTripsThroughOpenInquiryAndShow) {
  for (const auto& m : kModels) {
    SCOPED_TRACE(m.Product);
    TempDir dir;
    auto options = Options(m.Product, 50000);
    options.VendorId = "TESTVEND";
    options.Serial = "SN12345678";
    options.BlockLength = 1024;
    ASSERT_NE(MakeDrive(dir.Path(), options), nullptr);

    auto d = OpenDrive(dir.Path());  // a second power-on reads it all back
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> inq(96, 0);
    const Outcome o = Exec(*d, Inquiry(96), inq);
    ASSERT_EQ(Condition(o), "GOOD");
    // 96 bytes are asked for, but the drive has only the 36 of its standard inquiry data to send.
    EXPECT_EQ(o.Transferred, 36u);
    EXPECT_EQ(std::string(inq.begin() + 8, inq.begin() + 16), "TESTVEND");
    std::string product = m.Product;
    // The product field is 16 bytes padded with blanks: "ZQ1045S" is followed by nine.
    product.resize(16, ' ');
    EXPECT_EQ(std::string(inq.begin() + 16, inq.begin() + 32), product);
    EXPECT_EQ(inq[2], m.AnsiVersion);

    std::vector<uint8_t> serial(32, 0);
    ASSERT_EQ(Condition(Exec(*d, Inquiry(32, true, 0x80), serial)), "GOOD");
    // Byte 3 of the page is the length of the serial number, which starts at byte 4.
    EXPECT_EQ(serial[3], 10);
    EXPECT_EQ(std::string(serial.begin() + 4, serial.begin() + 14), "SN12345678");

    // INQUIRY is answered while the power-on unit attention is pending, but READ CAPACITY would
    // report it instead of returning data, so it is cleared only here.
    ClearPowerOnAttention(*d);
    std::vector<uint8_t> cap(8, 0);
    ASSERT_EQ(Condition(Exec(*d, ReadCapacity(), cap)), "GOOD");
    // READ CAPACITY returns the address of the last block, one less than the 50,000 blocks made.
    EXPECT_EQ(BE(cap, 0, 4), 49999u);
    EXPECT_EQ(BE(cap, 4, 4), 1024u);

    const std::string summary = d->Summary();
    EXPECT_NE(summary.find("(" + std::string(m.ClassText) + ")"), std::string::npos) << summary;
    EXPECT_NE(summary.find("50,000 blocks of 1024 bytes"), std::string::npos) << summary;
    EXPECT_EQ(fs::file_size(dir / "media.img"), 50000u * 1024u);
  }
}

TEST(Create, DefaultsAreAClassDDriveOfItsFullNativeCapacityOnASparseImage) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(simdrive::CreateDrive(dir.Path(), simdrive::CreateOptions{}, error)) << error;
  auto d = OpenDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> inq(36, 0);
  ASSERT_EQ(Condition(Exec(*d, Inquiry(36), inq)), "GOOD");
  EXPECT_EQ(std::string(inq.begin() + 8, inq.begin() + 16), "ZENQUIST");
  EXPECT_EQ(std::string(inq.begin() + 16, inq.begin() + 32), "ZQ2085S         ");
  EXPECT_NE(d->Summary().find("(class D)"), std::string::npos);

  ClearPowerOnAttention(*d);
  std::vector<uint8_t> cap(8, 0);
  ASSERT_EQ(Condition(Exec(*d, ReadCapacity(), cap)), "GOOD");
  const uint64_t blocks = BE(cap, 0, 4) + 1;
  EXPECT_EQ(BE(cap, 4, 4), 512u);
  // The whole user area: every zone's user sectors on every cylinder not reserved.
  const IniGeometry g = ReadIniGeometry(dir.Path());
  // The drive's answer is checked against a count worked out from the geometry in its ini. The
  // lower bound on the next line catches the two agreeing on a capacity that is far too small.
  EXPECT_EQ(blocks, g.UserBlocks());
  EXPECT_GT(blocks, 1000000u);
  EXPECT_EQ(fs::file_size(dir / "media.img"), blocks * 512);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "media.img").c_str(), &st), 0);
  // st_blocks counts allocated units of 512 bytes, whatever the block length of the drive. Less
  // than 1 MiB may be in use, although the file's size is over 512,000,000 bytes.
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the image must be sparse";

  // The serial number is made up, ten characters, and stays the same.
  std::vector<uint8_t> serial(14, 0);
  // 14 bytes are the 4-byte page header and the ten characters, so everything from byte 4 to the
  // end is the serial number.
  ASSERT_EQ(Condition(Exec(*d, Inquiry(14, true, 0x80), serial)), "GOOD");
  const std::string first(serial.begin() + 4, serial.end());
  d.reset();
  d.reset();
  d = OpenDrive(dir.Path());
  serial.assign(14, 0);
  ASSERT_EQ(Condition(Exec(*d, Inquiry(14, true, 0x80), serial)), "GOOD");
  EXPECT_EQ(std::string(serial.begin() + 4, serial.end()), first);
  EXPECT_EQ(first.find(' '), std::string::npos);
}

TEST(Create, RefusesBadOptionsAndAnExistingDrive) {
  struct Bad {
    const char* What;
    // A plain function pointer is enough because the lambdas capture nothing. Each one spoils a
    // single option of an otherwise valid set, so the refusal can only be about that option.
    void (*Change)(simdrive::CreateOptions&);
    const char* Message;
  };
  // Several cases sit just outside a limit: the product id has 18 characters for a 16-byte field,
  // the serial number nine of ten digits, and 513 is one byte more than a valid block length.
  const Bad cases[] = {
      {"product too long", [](auto& o) { o.ProductId = "ZQ2085S-TOO-LONG-X"; }, "product id"},
      {"empty vendor", [](auto& o) { o.VendorId = ""; }, "vendor id"},
      {"control character", [](auto& o) { o.VendorId = "AB\tC"; }, "printable"},
      {"odd block length", [](auto& o) { o.BlockLength = 513; }, "block length"},
      {"tiny block length", [](auto& o) { o.BlockLength = 128; }, "block length"},
      {"short serial", [](auto& o) { o.Serial = "123456789"; }, "10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    auto options = Options("ZQ2085S");
    c.Change(options);
    std::string error;
    EXPECT_FALSE(simdrive::CreateDrive(dir / "d", options, error));
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    // A refused creation must not leave a drive.ini, the file that makes a directory count as a
    // drive.
    EXPECT_FALSE(fs::exists(dir / "d" / "drive.ini"));
  }
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);
  std::string error;
  // These options are valid in themselves, so it is the drive already in the directory that stops
  // the creation.
  EXPECT_FALSE(simdrive::CreateDrive(dir.Path(), Options("ZQ3050S"), error));
  EXPECT_NE(error.find("already holds a drive"), std::string::npos);
}

TEST(Create, MoreBlocksThanTheModelShipsWithGrowTheCylinders) {
  TempDir dir;
  auto d = MakeDrive(dir.Path(), Options("ZQ1045S", 3000000));  // class A ships with about 870,000
  ASSERT_NE(d, nullptr);
  const std::string ini = ReadFile(dir / "drive.ini");
  const auto at = ini.find("cylinders = ");
  ASSERT_NE(at, std::string::npos);
  // Skips the 12 characters of "cylinders = "; stoul then reads digits and stops at the end of the
  // line.
  EXPECT_GT(std::stoul(ini.substr(at + 12)), 1632u);
  ClearPowerOnAttention(*d);
  std::vector<uint8_t> cap(8, 0);
  ASSERT_EQ(Condition(Exec(*d, ReadCapacity(), cap)), "GOOD");
  EXPECT_EQ(BE(cap, 0, 4), 2999999u);
}

TEST(Create, OpeningADirectoryThatIsNotADriveFails) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(Drive::Open(dir / "nothing-here", error), nullptr);
  EXPECT_NE(error.find("drive.ini"), std::string::npos) << error;
  // A creation cut short before drive.ini was written is not a drive either.
  fs::create_directories(dir / "half");
  WriteFile(dir / "half" / "media.img", "");
  // Emptied so that the last check sees the message of the second open, not the one left by the
  // first.
  error.clear();
  EXPECT_EQ(Drive::Open(dir / "half", error), nullptr);
  EXPECT_FALSE(error.empty());
}

// Runs the tool inside the test process. Both strings are replaced on each call, so a message from
// an earlier run can't satisfy a later check.
int Tool(std::vector<std::string> args, std::string& out, std::string& err) {
  std::ostringstream o, e;
  const int rc = simdrive::RunSimTool(args, o, e);
  out = o.str();
  err = e.str();
  return rc;
}

TEST(SimTool, CreateAndShowWithOptionsAndClearErrors) {
  TempDir dir;
  const std::string d = (dir / "disk").string();
  std::string out, err;
  // Passes values both ways the tool accepts them: as the next argument (--blocks 4096) and after
  // an equals sign (--block-length=2048).
  ASSERT_EQ(Tool({"create", d, "--model", "ZQ3140S", "--vendor", "QZDATA", "--blocks", "4096", "--block-length=2048",
                  "--serial", "3200A00042"},
                 out, err),
            0)
      << err;
  EXPECT_NE(out.find("(class G)"), std::string::npos) << out;
  ASSERT_EQ(Tool({"show", d}, out, err), 0) << err;
  EXPECT_NE(out.find("Serial       3200A00042"), std::string::npos) << out;
  EXPECT_NE(out.find("4,096 blocks of 2048 bytes"), std::string::npos) << out;
  EXPECT_NE(out.find("Vendor       QZDATA"), std::string::npos) << out;

  struct Usage {
    std::vector<std::string> Args;
    int Rc;
    const char* Message;
  };
  // 2 means the command line itself is wrong, 1 that it was understood but could not be carried
  // out. "12x" is no number and gives 2; a block length of 100 is a number the drive refuses and
  // gives 1. The "already holds a drive" case relies on the disk created above.
  const Usage cases[] = {
      {{}, 2, "no command"},
      {{"format", d}, 2, "unknown command"},
      {{"create"}, 2, "needs a directory"},
      {{"create", d + "2", "--blocks"}, 2, "--blocks needs a value"},
      {{"create", d + "2", "--blocks", "12x"}, 2, "bad value for --blocks"},
      {{"create", d + "2", "--colour", "red"}, 2, "unknown option --colour"},
      {{"create", d + "2", "--block-length", "100"}, 1, "block length"},
      {{"create", d}, 1, "already holds a drive"},
      {{"show"}, 2, "exactly one directory"},
      {{"show", d + "-missing"}, 1, "drive.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Tool(c.Args, out, err), c.Rc);
    EXPECT_NE(err.find(c.Message), std::string::npos) << err;
  }
  // None of the failed creations, all aimed at disk2, may leave a drive behind.
  EXPECT_FALSE(fs::exists(dir / "disk2" / "drive.ini"));
}

TEST(SimTool, TheBuiltProgramExitsWithTheToolsStatus) {
#ifndef DRVBENCH_SIM_TOOL
  // The path comes from the build; without it there is no program to run, and the test is reported
  // as skipped rather than passed.
  GTEST_SKIP() << "built without the path of drvbench-sim";
#else
  TempDir dir;
  const std::string tool = DRVBENCH_SIM_TOOL;
  const std::string d = (dir / "disk").string();
  EXPECT_EQ(std::system((tool + " create " + d + " --blocks 1000 > /dev/null").c_str()), 0);
  EXPECT_EQ(std::system((tool + " show " + d + " > /dev/null").c_str()), 0);
  // std::system returns a wait status, not the exit code, so a nonzero code has to be taken out
  // with WEXITSTATUS after WIFEXITED confirms a normal exit.
  const int rc = std::system((tool + " show " + d + "-missing 2> /dev/null").c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1);
  // A create without a directory is a usage error, so the program must exit with 2, the same code
  // RunSimTool returns for it.
  const int usage = std::system((tool + " create 2> /dev/null").c_str());
  EXPECT_TRUE(WIFEXITED(usage) && WEXITSTATUS(usage) == 2);
#endif
}

}  // namespace
}  // namespace simtest
