// A Bench on a bus of simulated drives made in a temporary directory, with the
// report and the console written to files the test reads back.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"
#include "scsimgr/manager.h"
#include "simdrive/drive.h"

namespace transport_test {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "drvbench-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets or unsets environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
 public:
  // Newest first, so a variable set twice gets its first value back.
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      const auto& [name, value] = *it;
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A drive of the default model in dir, with these lines in its [faults] section.
inline void MakeDrive(const std::filesystem::path& dir, const std::string& faults) {
  std::string error;
  ASSERT_TRUE(simdrive::CreateDrive(dir, simdrive::CreateOptions{}, error)) << error;
  if (faults.empty()) return;
  std::ofstream ini(dir / "drive.ini", std::ios::app);
  ini << "\n[faults]\n" << faults << "\n";
}

// The report and the console go to files, as OUTPUT to a file does for the report.
inline void CaptureOutput(drvbench::Bench& bench, const std::filesystem::path& dir) {
  std::string error;
  ASSERT_TRUE(bench.output.ReportChannel.OpenFile((dir / "report.txt").string(), error)) << error;
  ASSERT_TRUE(bench.output.ConsoleChannel.OpenFile((dir / "console.txt").string(), error)) << error;
  bench.output.FileOutput = true;  // no More prompt in a file
  bench.output.PageLength = 32767;
}

// One simulated drive at 0:2 (the ID not 0, so that an empty slot at 0:0 can be tried too).
struct SimBus {
  static constexpr int16_t kDriveId = 2;

  explicit SimBus(const std::string& faults = "", const std::string& traceData = "") {
    drive = temp.path() / "drive";
    MakeDrive(drive, faults);
    CaptureOutput(bench, temp.path());
    scsimgr::Settings settings;
    settings.table = "0:" + std::to_string(kDriveId) + "=sim:" + drive.string();
    settings.traceFile = (temp.path() / "trace.txt").string();
    if (!traceData.empty()) settings.traceData = traceData;
    std::string notice, error;
    bench.transport.Manager = scsimgr::Manager::Open(
        settings, std::span<uint8_t>(bench.DataBuffer.get(), drvbench::kDataBufferSize), notice, error);
    EXPECT_TRUE(bench.transport.Manager) << error;
    EXPECT_EQ(notice, "");
    bench.target.HostAdapter = 0;
    bench.target.TargetId = kDriveId;
    bench.target.Lun = 0;
    bench.target.BlockLength = 512;
  }

  std::string Report() {
    bench.output.ReportChannel.Flush();
    return ReadText(temp.path() / "report.txt");
  }
  std::string Console() {
    bench.output.ConsoleChannel.Flush();
    return ReadText(temp.path() / "console.txt");
  }
  std::string Trace() { return ReadText(temp.path() / "trace.txt"); }

  TempDir temp;
  std::filesystem::path drive;
  drvbench::Bench bench;
};

}  // namespace transport_test
