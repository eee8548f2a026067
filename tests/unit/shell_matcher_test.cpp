// The unique-prefix matcher over the command table.
#include <gtest/gtest.h>

#include "bench.h"
#include "shell/command_table.h"

namespace {

// Exact, case-sensitive lookup, so the cases below can name a command instead of its table
// position. A name that isn't in the table gives -1.
int16_t Index(const char* name) {
  for (int16_t i = shell::kFirstCommand; i < shell::kCommandCount; ++i) {
    if (std::string(shell::CommandTable[i].Name) == name) return i;
  }
  return -1;
}

// Pins six positions as numbers: an entry inserted above one of them shifts it and fails here.
TEST(CommandTable, HasTheIndexesCommandsAreKnownBy) {
  EXPECT_STREQ(shell::CommandTable[3].Name, "ACCESS LOGS");
  EXPECT_STREQ(shell::CommandTable[23].Name, "EXIT");
  EXPECT_STREQ(shell::CommandTable[37].Name, "QUIT");
  EXPECT_STREQ(shell::CommandTable[44].Name, "READ DATA");
  EXPECT_STREQ(shell::CommandTable[48].Name, "READ HEADER");
  EXPECT_STREQ(shell::CommandTable[71].Name, "WRITE DATA");
  for (int i = shell::kFirstCommand; i < shell::kCommandCount; ++i) {
    EXPECT_LE(std::string(shell::CommandTable[i].Name).size(), size_t{shell::kNameWidth}) << i;
    // A complete name must resolve to its own entry, even if a longer name begins with it.
    EXPECT_EQ(shell::MatchCommandWord(shell::CommandTable[i].Name), i) << shell::CommandTable[i].Name;
  }
}

// Two trailing blanks count as an empty parameter ("DB  "), one does not ("DB "). An ambiguous
// word reports no parameters even when text follows it, as in "MODE 3".
TEST(MatchCommandLine, ExamplesAndEdges) {
  const struct {
    const char* Line;
    int16_t Result;
    bool HasParams;
    const char* Params;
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
  // One bench serves every case, so a match has to reset what the previous one stored: "E" comes
  // right after "DB   100" and must show no parameters.
  drvbench::Bench bench;
  for (const auto& c : cases) {
    bench.Shell.CommandLine = c.Line;
    EXPECT_EQ(shell::MatchCommandLine(bench), c.Result) << "\"" << c.Line << "\"";
    EXPECT_EQ(bench.Shell.HasParams, c.HasParams) << "\"" << c.Line << "\"";
    EXPECT_EQ(bench.Shell.ParamText, c.Params) << "\"" << c.Line << "\"";
  }
}

TEST(MatchCommandWord, SingleLettersAndLongWords) {
  // The empty word is a prefix of every name, hence ambiguous rather than unknown. "READ" fits
  // both READ DATA and READ HEADER.
  for (const char* ambiguous : {"R", "S", "C", "D", "T", "W", "M", "H", "READ", ""}) {
    EXPECT_EQ(shell::MatchCommandWord(ambiguous), shell::kNotUnique) << ambiguous;
  }
  EXPECT_EQ(shell::MatchCommandWord("DB  "), Index("DB"));
  // A name padded past 20 characters is a candidate longer than any entry.
  EXPECT_EQ(shell::MatchCommandWord(std::string("DB") + std::string(19, ' ')), shell::kNoCommand);
  // 16 characters and 4 blanks make exactly 20, the longest word still matched; the case above has
  // 21.
  EXPECT_EQ(shell::MatchCommandWord("WRITE SERIAL NUM    "), Index("WRITE SERIAL NUM"));
}

}  // namespace
