// The unique-prefix matcher over the command table.
#include <gtest/gtest.h>

#include "bench.h"
#include "shell/command_table.h"

namespace {

// Finds the expected index by exact name, so the cases below keep working when rows move. A name
// that is not in the table gives -1.
int16_t Index(const char* name) {
  for (int16_t i = shell::kFirstCommand; i < shell::kCommandCount; ++i) {
    if (std::string(shell::CommandTable[i].name) == name) return i;
  }
  return -1;
}

// These positions are fixed numbers on purpose: a row inserted or removed ahead of one of them
// shifts it and fails here.
TEST(CommandTable, HasTheIndexesCommandsAreKnownBy) {
  EXPECT_STREQ(shell::CommandTable[3].name, "ACCESS LOGS");
  EXPECT_STREQ(shell::CommandTable[23].name, "EXIT");
  EXPECT_STREQ(shell::CommandTable[37].name, "QUIT");
  EXPECT_STREQ(shell::CommandTable[44].name, "READ DATA");
  EXPECT_STREQ(shell::CommandTable[48].name, "READ HEADER");
  EXPECT_STREQ(shell::CommandTable[71].name, "WRITE DATA");
  for (int i = shell::kFirstCommand; i < shell::kCommandCount; ++i) {
    EXPECT_LE(std::string(shell::CommandTable[i].name).size(), size_t{shell::kNameWidth}) << i;
    // A full name must give its own index, even if it is also the start of a longer one.
    EXPECT_EQ(shell::MatchCommandWord(shell::CommandTable[i].name), i) << shell::CommandTable[i].name;
  }
}

TEST(MatchCommandLine, ExamplesAndEdges) {
  // The first space after the name only ends it, so "DB " has no parameters, while "DB  " has
  // parameters that are empty. Further spaces are dropped, as "DB   100" gives "100". A leading
  // space leaves an empty word, which fits every entry and is therefore not unique.
  const struct {
    const char* line;
    int16_t result;
    bool hasParams;
    const char* params;
  } cases[] = {
      {"READ DATA 100 5", Index("READ DATA"), true, "100 5"},
      {"READ DA", Index("READ DATA"), false, ""},
      {"DB   100", Index("DB"), true, "100"},
      {"E", Index("EXIT"), false, ""},
      {"Q", Index("QUIT"), false, ""},
      {"MODE 3", shell::kNotUnique, false, ""},
      {"MODE", shell::kNotUnique, false, ""},
      {"READ H", shell::kNotUnique, false, ""},
      {"READ", shell::kNotUnique, false, ""},
      {"DIR C:", shell::kNoCommand, false, ""},
      {"DEBUG", Index("DEBUG"), false, ""},
      {"FORMAT A:", Index("FORMAT UNIT"), true, "A:"},
      {" DIR", shell::kNotUnique, false, ""},
      {"DB  ", Index("DB"), true, ""},
      {"DB ", Index("DB"), false, ""},
      {"READ DATA", Index("READ DATA"), false, ""},
      {"WRITE SERIAL NUM 123", Index("WRITE SERIAL NUM"), true, "123"},
      {"HELP READ DATA", Index("HELP"), true, "READ DATA"},
      {"ACCESS LOGS EXTRA WORDS HERE", Index("ACCESS LOGS"), true, "EXTRA WORDS HERE"},
      {"XYZZYXYZZYXYZZYXYZZYX", shell::kNoCommand, false, ""},
  };
  // One bench serves all cases, so each call must reset the results of the last: "READ DA" has to
  // clear the "100 5" left by the line before it.
  drvbench::Bench bench;
  for (const auto& c : cases) {
    bench.shell.CommandLine = c.line;
    EXPECT_EQ(shell::MatchCommandLine(bench), c.result) << "\"" << c.line << "\"";
    EXPECT_EQ(bench.shell.HasParams, c.hasParams) << "\"" << c.line << "\"";
    EXPECT_EQ(bench.shell.ParamText, c.params) << "\"" << c.line << "\"";
  }
}

TEST(MatchCommandWord, SingleLettersAndLongWords) {
  // The empty word is in the list because it is a prefix of every name.
  for (const char* ambiguous : {"R", "S", "C", "D", "T", "W", "M", "H", "READ", ""}) {
    EXPECT_EQ(shell::MatchCommandWord(ambiguous), shell::kNotUnique) << ambiguous;
  }
  EXPECT_EQ(shell::MatchCommandWord("DB  "), Index("DB"));
  // A name padded past 20 characters is a candidate longer than any entry.
  EXPECT_EQ(shell::MatchCommandWord(std::string("DB") + std::string(19, ' ')), shell::kNoCommand);
  // 16 characters and 4 spaces make exactly 20, the longest word still matched; the 21 characters
  // above are one too many.
  EXPECT_EQ(shell::MatchCommandWord("WRITE SERIAL NUM    "), Index("WRITE SERIAL NUM"));
}

}  // namespace
