// The number syntax, the field splitting and the prompted conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "bench.h"
#include "console/params.h"

namespace {

struct ConvertCase {
  const char* Text;
  bool Converts;
  int32_t Value;
};

TEST(ConvertNumber, AcceptsDecimalAndDollarHexOnly) {
  const ConvertCase cases[] = {
      {"0", true, 0},           {"42", true, 42},         {"  42", true, 42},     {"+7", true, 7},
      {"-7", true, -7},         {"$1F", true, 31},        {"$1f", true, 31},      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},  {"$000000001", true, 1},  {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"$100000000", false, 0}, {"", false, 0},         {"$", false, 0},
      {"-", false, 0},          {"12X", false, 0},        {"42 ", false, 0},      {"0B101", false, 0},
      {"!A", false, 0},         {"1 2", false, 0},
  };
  for (const ConvertCase& c : cases) {
    std::optional<int32_t> value = console::ConvertNumber(c.Text);
    EXPECT_EQ(value.has_value(), c.Converts) << "\"" << c.Text << "\"";
    if (c.Converts && value) {
      EXPECT_EQ(*value, c.Value) << "\"" << c.Text << "\"";
    }
  }
}

TEST(ParseHexText, UpToEightUpperCaseDigits) {
  const struct {
    const char* Text;
    bool Error;
    uint32_t Value;
  } cases[] = {
      {"", false, 0},          {"A", false, 10},         {"FF", false, 255},     {"FFFFFFFF", false, 0xFFFFFFFF},
      {"123456789", true, 0},  {"G1", true, 1},          {"1G", true, 16},       {"ff", true, 0},
      {"FF ", false, 255},     {"1%", true, 16},
  };
  for (const auto& c : cases) {
    bool error = false;
    uint32_t value = console::ParseHexText(c.Text, error);
    EXPECT_EQ(error, c.Error) << "\"" << c.Text << "\"";
    EXPECT_EQ(value, c.Value) << "\"" << c.Text << "\"";
  }
}

TEST(StripTrailingBlank, RemovesOneBlankAndKeepsPercent) {
  EXPECT_EQ(console::StripTrailingBlank("AB  "), "AB ");
  EXPECT_EQ(console::StripTrailingBlank("AB"), "AB");
  EXPECT_EQ(console::StripTrailingBlank(""), "");
  EXPECT_EQ(console::StripTrailingBlank("A%B "), "A%B");
  std::string full(72, 'X');
  EXPECT_EQ(console::StripTrailingBlank(full), full);
  // A blank in the last of 72 columns goes too, while a full line without one, as above, keeps its
  // length.
  EXPECT_EQ(console::StripTrailingBlank(std::string(71, 'X') + " "), std::string(71, 'X'));
}

TEST(GetParam, EverySeparatorEndsAField) {
  const struct {
    const char* Source;
    const char* Separator;
    int N;
    bool Found;
    const char* Field;
  } cases[] = {
      {"5  7", " ", 1, true, "5"},     {"5  7", " ", 2, false, ""},    {"5  7", " ", 3, true, "7"},
      {"A  B", " ", 2, false, ""},     {"A  B", " ", 3, true, "B"},    {"!FF,20", ",", 2, true, "20"},
      {"!FF,20", ",", 3, false, ""},   {"", ",", 1, false, ""},        {" ", ",", 1, false, ""},
      {"READ DATA", ",", 1, true, "READ DATA"},                        {"X,,Y", ",", 2, false, ""},
      {"X,,Y", ",", 3, true, "Y"},     {"X ", ",", 1, true, "X"},
  };
  for (const auto& c : cases) {
    std::string field = "stale";
    EXPECT_EQ(console::GetParam(c.Source, c.N, field, c.Separator), c.Found) << c.Source << " field " << c.N;
    EXPECT_EQ(field, c.Field) << c.Source << " field " << c.N;
  }
}

TEST(GetIntParam, ConvertsFieldsAndFlagsBadOnes) {
  drvbench::Bench bench;
  const struct {
    const char* Source;
    int N;
    bool Found;
    bool ParseError;
    int16_t Value;
  } cases[] = {
      {"!FF,20", 1, true, false, 255},  {"!FF,20", 2, true, false, 20},  {"!FF,20", 3, false, false, -5},
      {"12X", 1, false, true, -5},      {"!G1", 1, false, true, -5},     {"!123456789", 1, false, true, -5},
      {"$1F", 1, true, false, 31},      {"0B101", 1, false, true, -5},   {"70000", 1, true, false, 4464},
      {"!FFFF", 1, true, false, -1},    {"!", 1, true, false, 0},
  };
  for (const auto& c : cases) {
    int16_t value = 0;
    EXPECT_EQ(console::GetIntParam(bench, c.Source, c.N, value, -5, ","), c.Found) << c.Source;
    EXPECT_EQ(bench.Shell.ParseError, c.ParseError) << c.Source;
    EXPECT_EQ(value, c.Value) << c.Source;
  }
  int32_t wide = 0;
  EXPECT_TRUE(console::GetLongParam(bench, "!FFFFFFFF", 1, wide, 0, ","));
  EXPECT_EQ(wide, -1);
  EXPECT_TRUE(console::GetLongParam(bench, "100000", 1, wide, 0, ","));
  EXPECT_EQ(wide, 100000);
}

// Answers come from the batch file while a batch runs; a file of answers drives
// the prompted conversions without a terminal.
class Answers : public ::testing::Test {
 protected:
  drvbench::Bench Bench_;
  std::string Path_;
  std::string Run(const std::string& lines, const std::function<void()>& body) {
    Path_ = ::testing::TempDir() + "/answers-" + std::to_string(getpid()) + ".txt";
    FILE* f = std::fopen(Path_.c_str(), "w");
    std::fputs(lines.c_str(), f);
    std::fclose(f);
    Bench_.Output.ReportChannel.OpenScreen();
    Bench_.Output.ConsoleChannel.OpenScreen();
    EXPECT_TRUE(Bench_.Shell.BatchFile.Open(Path_));
    Bench_.Shell.BatchMode = true;
    console::StartCommand(Bench_);  // each run is a command of its own, as in the main loop
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  void TearDown() override { std::remove(Path_.c_str()); }
};

TEST_F(Answers, ReadNumberSyntax) {
  const struct {
    const char* Answer;
    int32_t Value;
    bool ParseError;
    bool ExitRequested;
    const char* Output;
  } cases[] = {
      {"", 5, false, false, "\n"},
      {"!A", 10, false, false, "!A\n"},
      {"0b101", 5, false, false, "0B101\n"},
      {"0B12", 4, false, false, "0B12\n"},
      {"0B", 0, false, false, "0B\n"},
      {"0B123456789", 0, true, false, "0B123456789\nInput error - try again\n"},
      {"0B1X", 1 << 1, true, false, "0B1X\nInput error - try again\n"},
      {"11", 11, true, false, "11\nInput error - try again\n"},
      // EXIT or E abandons the command: the default comes back, unchecked and unused.
      {"EXIT", 5, false, true, "EXIT\n"},
      {"e", 5, false, true, "E\n"},
      {"$A", 10, false, false, "$A\n"},
      {"-1", -1, true, false, "-1\nInput error - try again\n"},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    std::string out = Run(std::string(c.Answer) + "\n", [&] { value = console::ReadNumber(Bench_, 5, 0, 10); });
    EXPECT_EQ(value, c.Value) << c.Answer;
    EXPECT_EQ(Bench_.Shell.ParseError, c.ParseError) << c.Answer;
    EXPECT_EQ(Bench_.Shell.ExitRequested, c.ExitRequested) << c.Answer;
    EXPECT_EQ(out, c.Output) << c.Answer;
  }
}

TEST_F(Answers, CheckNumberTextWarnsOnlyOutOfRange) {
  int16_t value = 0;
  std::string out = Run("", [&] { value = console::CheckNumberText(Bench_, "12X", 0, 10, 3); });
  EXPECT_TRUE(Bench_.Shell.ParseError);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(out, "");
  out = Run("", [&] { value = console::CheckNumberText(Bench_, "12X", 1, 10, 3); });
  EXPECT_EQ(out, "number is out of range - try again\n");
  out = Run("", [&] { value = console::CheckNumberText(Bench_, "", 0, 10, 3); });
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(Bench_.Shell.ParseError);
}

TEST_F(Answers, AskYesNoRepeatsUntilYOrN) {
  bool answer = true;
  std::string out = Run("\n", [&] { answer = console::AskYesNo(Bench_, "Sure (Y/N)[N]? ", 'N'); });
  EXPECT_FALSE(answer);
  EXPECT_EQ(out, "\nSure (Y/N)[N]? \n");
  out = Run("maybe\nyes\n", [&] { answer = console::AskYesNo(Bench_, "Sure? ", 'N'); });
  EXPECT_TRUE(answer);
  EXPECT_EQ(out, "\nSure? MAYBE\nInput error - try again\n\nSure? YES\n");
  // EXIT abandons the command: no, and nothing more is asked.
  out = Run("exit\nyes\n", [&] { answer = console::AskYesNo(Bench_, "Sure? ", 'Y'); });
  EXPECT_FALSE(answer);
  EXPECT_TRUE(Bench_.Shell.Abandoned);
  EXPECT_EQ(out, "\nSure? EXIT\n");
}

TEST_F(Answers, AtTheEndOfTheBatchEveryAnswerIsEmpty) {
  int32_t first = 0, second = 0;
  Run("7\n", [&] {
    first = console::ReadNumber(Bench_, 5, 0, 10);
    second = console::ReadNumber(Bench_, 5, 0, 10);
  });
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 5);
  EXPECT_FALSE(Bench_.Shell.ParseError);
}

TEST_F(Answers, LongLinesAreCutTo72) {
  Run(std::string(100, 'a') + "\n", [&] { console::ReadInputLine(Bench_); });
  EXPECT_EQ(Bench_.Shell.CommandLine, std::string(72, 'A'));
  EXPECT_EQ(Bench_.Shell.InputLength, 72);
}

}  // namespace

namespace {

// Block numbers are 64-bit in every syntax; the 32-bit numbers of every other
// parameter keep their limits beside them.
TEST(ConvertBlockNumber, ReachesTwoToTheSixtyThreeMinusOneInEverySyntax) {
  const struct {
    const char* Text;
    bool Converts;
    int64_t Value;
  } cases[] = {
      {"2147483647", true, 2147483647},
      {"2147483648", true, 2147483648},
      {"4294967295", true, 4294967295},
      {"4294967296", true, 4294967296},
      {"6442450943", true, 6442450943},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"99999999999999999999", false, 0},
      {"-9223372036854775807", true, -INT64_MAX},
      {"$FFFFFFFF", true, 4294967295},
      {"$100000000", true, 4294967296},
      {"$7FFFFFFFFFFFFFFF", true, INT64_MAX},
      {"$FFFFFFFFFFFFFFFF", true, -1},
      {"$00000000000000001", true, 1},
      {"$10000000000000000", false, 0},
      {"12X", false, 0},
  };
  for (const auto& c : cases) {
    std::optional<int64_t> value = console::ConvertBlockNumber(c.Text);
    EXPECT_EQ(value.has_value(), c.Converts) << c.Text;
    if (c.Converts && value) {
      EXPECT_EQ(*value, c.Value) << c.Text;
    }
  }
  // The 32-bit conversion is untouched by the wider one.
  EXPECT_FALSE(console::ConvertNumber("2147483648").has_value());
  EXPECT_EQ(console::ConvertNumber("$FFFFFFFF"), -1);
}

TEST(GetBlockParam, SixteenHexDigitsAfterTheExclamationMark) {
  drvbench::Bench bench;
  const struct {
    const char* Source;
    bool Found;
    int64_t Value;
  } cases[] = {
      {"!FFFFFFFF", true, 4294967295},
      {"!17FFFFFFF", true, 6442450943},
      {"!7FFFFFFFFFFFFFFF", true, INT64_MAX},
      {"!10000000000000000", false, -1},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, -1},
      {"4294967296,5", true, 4294967296},
  };
  for (const auto& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(console::GetBlockParam(bench, c.Source, 1, value, -1, ","), c.Found) << c.Source;
    EXPECT_EQ(bench.Shell.ParseError, !c.Found) << c.Source;
    EXPECT_EQ(value, c.Value) << c.Source;
  }
  int32_t narrow = 0;
  EXPECT_FALSE(console::GetLongParam(bench, "4294967296", 1, narrow, 7, ","));
  EXPECT_EQ(narrow, 7);
}

TEST_F(Answers, ReadBlockNumberAtThe32And64BitEdges) {
  const struct {
    const char* Answer;
    int64_t Value;
    bool ParseError;
  } cases[] = {
      {"2147483648", 2147483648, false},
      {"4294967296", 4294967296, false},
      {"!100000000", 4294967296, false},
      {"$17FFFFFFF", 6442450943, false},
      {"0B11111111111111111111111111111111", 4294967295, false},  // 32 ones
      {"6442450944", 6442450944, true},                            // one past the maximum
      {"9223372036854775807", INT64_MAX, true},
      {"9223372036854775808", 0, true},
      {"0B1111111111111111111111111111111111111111111111111111111111111111", 0, true},  // 64 digits
  };
  for (const auto& c : cases) {
    int64_t value = 0;
    std::string out = Run(std::string(c.Answer) + "\n", [&] { value = console::ReadBlockNumber(Bench_, 5, 0, 6442450943); });
    EXPECT_EQ(value, c.Value) << c.Answer;
    EXPECT_EQ(Bench_.Shell.ParseError, c.ParseError) << c.Answer;
    EXPECT_EQ(out, std::string(c.Answer) + "\n" + (c.ParseError ? "Input error - try again\n" : "")) << c.Answer;
  }
}

}  // namespace
