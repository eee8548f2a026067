// The results log: JSON text, the records of nested commands, and the file that
// keeps whole records only.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench.h"
#include "console/input.h"
#include "console/json_object.h"
#include "console/params.h"
#include "console/results_log.h"
#include "platform/append_file.h"
#include "shell/handlers.h"
#include "shell/program.h"

namespace {

// Binary mode keeps each byte as written, so line ends can be counted and compared exactly. A file
// that does not exist reads as empty text.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process number keeps test processes that run at the same time out of each other's files.
std::string TempPath(const char* name) {
  return ::testing::TempDir() + "/" + name + "-" + std::to_string(getpid());
}

TEST(JsonText, EscapesWhatJsonRequiresAndEveryByteThatIsNotPrintableAscii) {
  EXPECT_EQ(console::JsonString("ZQ2085S"), "\"ZQ2085S\"");
  EXPECT_EQ(console::JsonString("say \"hi\" \\ there"), "\"say \\\"hi\\\" \\\\ there\"");
  // The length of 8 keeps the leading NUL in the string: four control bytes, the escape byte and
  // the three characters after it.
  EXPECT_EQ(console::JsonString(std::string("\x00\x01\t\n\x1b[2J", 8)), "\"\\u0000\\u0001\\u0009\\u000A\\u001B[2J\"");
  EXPECT_EQ(console::JsonString("\x7f\x80\xe9\xff"), "\"\\u007F\\u0080\\u00E9\\u00FF\"");
  EXPECT_EQ(console::JsonString(""), "\"\"");
}

// The second SetNumber for blocks changes the value to -5 but leaves the field between record and
// identified. Decimals are rounded to the given places: 12.3456 with 3 becomes 12.346.
TEST(JsonText, FieldsKeepTheirFirstPlaceWhenSetAgain) {
  console::JsonObject inner;
  inner.SetNumber("f0", 17).SetTexts("texts", {"End of Sector", "a \"b\""});
  console::JsonObject object;
  object.SetText("record", "command")
      .SetNumber("blocks", 1)
      .SetBool("identified", false)
      .SetDecimal("mb_per_s", 12.3456, 3)
      .SetObject("errors", inner)
      .SetObjects("drives", {console::JsonObject(), inner})
      .SetNumber("blocks", -5);
  EXPECT_EQ(object.Encoded(),
            "{\"record\":\"command\",\"blocks\":-5,\"identified\":false,\"mb_per_s\":12.346,"
            "\"errors\":{\"f0\":17,\"texts\":[\"End of Sector\",\"a \\\"b\\\"\"]},"
            "\"drives\":[{},{\"f0\":17,\"texts\":[\"End of Sector\",\"a \\\"b\\\"\"]}]}");
  // JSON has no infinity: such a value is left out.
  console::JsonObject rate;
  // NAN is left out in the same way, and an object that was given nothing else counts as empty.
  rate.SetDecimal("mb_per_s", INFINITY, 3).SetDecimal("x", NAN, 1);
  EXPECT_EQ(rate.Encoded(), "{}");
  EXPECT_TRUE(rate.Empty());
}

class ResultsLogRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    Path_ = TempPath("results-log");
    std::remove(Path_.c_str());
    setenv("DRVBENCH_LOG", Path_.c_str(), 1);
    ASSERT_TRUE(console::OpenResultsLog(Bench_));
    Bench_.Target.TargetId = 2;
  }
  void TearDown() override {
    unsetenv("DRVBENCH_LOG");
    std::remove(Path_.c_str());
  }
  void Begin(const char* typed, const char* command) {
    Bench_.Shell.TypedLine = typed;
    console::LogCommandStart(Bench_, command);
  }
  std::string Path_;
  drvbench::Bench Bench_;
};

// A BATCH's own record follows those of the commands its file ran; each command
// keeps its own answers, outcome, status and measurements.
TEST_F(ResultsLogRecords, NestedCommandsEachGetTheirOwnRecordInnermostFirst) {
  Begin("batch run.bat", "BATCH");
  Begin("READ DATA", "READ DATA");
  console::LogAnswer(Bench_, "0");
  console::LogAnswer(Bench_, "\x7f");
  console::LogMeasured(Bench_).SetNumber("blocks", 10);
  console::LogCommandEnd(Bench_);
  console::LogMeasured(Bench_).SetNumber("commands", 1);
  console::LogCommandEnd(Bench_);
  const std::string text = ReadWhole(Path_);
  const size_t inner = text.find("\"line\":\"READ DATA\",\"command\":\"READ DATA\",\"answers\":[\"0\",\"\\u007F\"],"
                                 "\"outcome\":\"ok\"");
  const size_t outer = text.find("\"line\":\"batch run.bat\",\"command\":\"BATCH\",\"answers\":[],\"outcome\":\"ok\"");
  ASSERT_NE(inner, std::string::npos) << text;
  ASSERT_NE(outer, std::string::npos) << text;
  EXPECT_LT(inner, outer);
  EXPECT_NE(text.find("\"measured\":{\"blocks\":10}}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"measured\":{\"commands\":1}}\n"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(ResultsLogRecords, TheFirstOutcomeAndTheFirstFailureStand) {
  Begin("SEEK", "SEEK");
  console::JsonObject first, second;
  first.SetNumber("request_status", 4);
  second.SetNumber("timeout_seconds", 30);
  console::LogFailureStatus(Bench_, first, false);
  LogFailureStatus(Bench_, second, true);
  console::LogOutcome(Bench_, console::CommandOutcome::Abandoned);
  console::LogCommandEnd(Bench_);
  Begin("X", nullptr);
  LogOutcome(Bench_, console::CommandOutcome::BadParameter);
  LogFailureStatus(Bench_, second, true);
  console::LogCommandEnd(Bench_);
  const std::string text = ReadWhole(Path_);
  EXPECT_NE(text.find("\"target\":2,\"line\":\"SEEK\",\"command\":\"SEEK\",\"answers\":[],\"outcome\":\"failed\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"status\":{\"request_status\":4}}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"line\":\"X\",\"answers\":[],\"outcome\":\"bad_parameter\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"status\":{\"timeout_seconds\":30}}\n"), std::string::npos) << text;
}

TEST_F(ResultsLogRecords, TheEndOfTheProgramWritesEveryCommandInProgress) {
  Begin("batch run.bat", "BATCH");
  Begin("EXIT", "EXIT");
  console::LogEndOfProgram(Bench_);
  const std::string text = ReadWhole(Path_);
  EXPECT_LT(text.find("\"line\":\"EXIT\""), text.find("\"line\":\"batch run.bat\"")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  // Nothing is open any more: an answer now belongs to no record.
  console::LogAnswer(Bench_, "Y");
  console::LogCommandEnd(Bench_);
  EXPECT_EQ(ReadWhole(Path_), text);
}

// A command given up (EXIT or E at a question, input that ran out) is recorded as
// abandoned, whatever its handler does on the way out.
TEST_F(ResultsLogRecords, ACommandGivenUpIsAbandoned) {
  Begin("WRITE DATA", "WRITE DATA");
  testing::internal::CaptureStdout();
  console::AbandonCommand(Bench_, "");
  console::LogCommandEnd(Bench_);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(ReadWhole(Path_).find("\"line\":\"WRITE DATA\",\"command\":\"WRITE DATA\",\"answers\":[],"
                                 "\"outcome\":\"abandoned\""),
            std::string::npos)
      << ReadWhole(Path_);
}

TEST_F(ResultsLogRecords, ExitWritesItsOwnRecord) {
  Begin("E", "EXIT");
  testing::internal::CaptureStdout();
  EXPECT_THROW(shell::ExitCommand(Bench_), shell::ProgramEnd);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(ReadWhole(Path_).find("\"line\":\"E\",\"command\":\"EXIT\",\"answers\":[],\"outcome\":\"ok\""),
            std::string::npos)
      << ReadWhole(Path_);
}

TEST(ResultsLogWithoutFile, NothingIsKeptAndMeasurementsGoNowhere) {
  unsetenv("DRVBENCH_LOG");
  drvbench::Bench bench;
  ASSERT_TRUE(console::OpenResultsLog(bench));
  EXPECT_FALSE(console::ResultsLogOpen(bench));
  console::LogCommandStart(bench, "READ CAPACITY");
  console::LogMeasured(bench).SetNumber("last_block", 9);
  EXPECT_TRUE(console::LogMeasured(bench).Empty());
  console::LogCommandEnd(bench);
  EXPECT_TRUE(bench.Log.Open.empty());
}

// A file that takes only part of a record (here: the file size limit, as a full
// disk would) is cut back to the end of the last whole record.
TEST(AppendFile, ARecordTakenInPartIsCutOffAgain) {
  const std::string path = TempPath("append-file");
  std::remove(path.c_str());
  // The size limit holds for a whole process and, once lowered, cannot in general be raised again,
  // so it is set in a child and the test process keeps its own.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process at the first write past the limit. When it is
    // ignored the write reports an error instead, which Append can handle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    platform::AppendFile file;
    std::string error;
    if (!file.Open(path, error)) _exit(2);
    // With its line end a record is 40 bytes. Two take 80 of the 100 bytes allowed; the third gets
    // only 20 in and must be cut off again.
    const std::string record(39, 'x');
    int whole = 0;
    while (file.Append(record + "\n", error)) ++whole;
    // _exit leaves at once, without running the exit handlers or flushing the output buffers
    // copied from the parent. The code tells the parent what happened: 2 for a failed open, 3 for
    // a wrong count or message.
    _exit(whole == 2 && error == "the record could not be written whole" ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWhole(path), std::string(39, 'x') + "\n" + std::string(39, 'x') + "\n");
  std::remove(path.c_str());
}

// The kernel can stop a write that a kill interrupts at a page boundary: a
// record that would straddle one begins on it, after a line of blanks.
TEST(AppendFile, ARecordThatWouldStraddleAPageBoundaryBeginsOnIt) {
  const std::string path = TempPath("append-page");
  { std::ofstream(path) << std::string(3999, 'a') << "\n"; }
  platform::AppendFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, error));
  // 200 bytes from offset 4000 would cross the boundary at 4096. The filler takes the 96 bytes
  // left, 95 blanks and a line end, and the record starts at 4096.
  const std::string record = std::string(199, 'r') + "\n";
  ASSERT_TRUE(file.Append(record, error));
  // This one starts at 4296 and ends well inside the second page, so no filler comes before it.
  const std::string fits = std::string(99, 'f') + "\n";
  ASSERT_TRUE(file.Append(fits, error));
  EXPECT_EQ(ReadWhole(path), std::string(3999, 'a') + "\n" + std::string(95, ' ') + "\n" + record + fits);
  std::remove(path.c_str());
}

// With one byte of the page left, the filler is the line end alone: an empty line,
// which the log's readers skip as they skip a line of blanks.
TEST(AppendFile, WithOneByteOfThePageLeftTheFillerIsAnEmptyLine) {
  const std::string path = TempPath("append-last-byte");
  { std::ofstream(path) << std::string(4094, 'a') << "\n"; }
  platform::AppendFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, error));
  // The file holds 4095 bytes, so even this 10-byte record would cross the boundary. The single
  // line end fills the page and the record starts at 4096.
  const std::string record = std::string(9, 'r') + "\n";
  ASSERT_TRUE(file.Append(record, error));
  EXPECT_EQ(ReadWhole(path), std::string(4094, 'a') + "\n" + "\n" + record);
  std::remove(path.c_str());
}

TEST(AppendFile, OpensForAppendingAndSaysWhyItCannot) {
  const std::string path = TempPath("append-open");
  { std::ofstream(path) << "kept\n"; }
  platform::AppendFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, error));
  EXPECT_TRUE(file.Append("more\n", error));
  EXPECT_EQ(ReadWhole(path), "kept\nmore\n");
  platform::AppendFile missing;
  // Open does not create missing directories; it returns false and puts the system's own error
  // text in error.
  EXPECT_FALSE(missing.Open(::testing::TempDir() + "/no/such/dir/log", error));
  EXPECT_EQ(error, "No such file or directory");
  std::remove(path.c_str());
}

}  // namespace
