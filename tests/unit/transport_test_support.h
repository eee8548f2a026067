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
    Path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(Path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return Path_; }

 private:
  std::filesystem::path Path_;
};

// Sets or unsets environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
 public:
  // Newest first, so a variable set twice gets its first value back.
  ~ScopedEnvironment() {
    for (auto it = Saved_.rbegin(); it != Saved_.rend(); ++it) {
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
    Saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved_;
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
  ASSERT_TRUE(bench.Output.ReportChannel.OpenFile((dir / "report.txt").string(), error)) << error;
  ASSERT_TRUE(bench.Output.ConsoleChannel.OpenFile((dir / "console.txt").string(), error)) << error;
  bench.Output.FileOutput = true;  // no More prompt in a file
  bench.Output.PageLength = 32767;
}

// One simulated drive at 0:2 (the ID not 0, so that an empty slot at 0:0 can be tried too).
struct SimBus {
  static constexpr int16_t kDriveId = 2;

  explicit SimBus(const std::string& faults = "", const std::string& traceData = "") {
    Drive = Temp.Path() / "drive";
    MakeDrive(Drive, faults);
    CaptureOutput(Bench, Temp.Path());
    scsimgr::Settings settings;
    settings.Table = "0:" + std::to_string(kDriveId) + "=sim:" + Drive.string();
    settings.TraceFile = (Temp.Path() / "trace.txt").string();
    if (!traceData.empty()) settings.TraceData = traceData;
    std::string notice, error;
    Bench.Transport.Manager = scsimgr::Manager::Open(
        settings, std::span<uint8_t>(Bench.DataBuffer.get(), drvbench::kDataBufferSize), notice, error);
    EXPECT_TRUE(Bench.Transport.Manager) << error;
    EXPECT_EQ(notice, "");
    Bench.Target.HostAdapter = 0;
    Bench.Target.TargetId = kDriveId;
    Bench.Target.Lun = 0;
    Bench.Target.BlockLength = 512;
  }

  std::string Report() {
    Bench.Output.ReportChannel.Flush();
    return ReadText(Temp.Path() / "report.txt");
  }
  std::string Console() {
    Bench.Output.ConsoleChannel.Flush();
    return ReadText(Temp.Path() / "console.txt");
  }
  std::string Trace() { return ReadText(Temp.Path() / "trace.txt"); }

  TempDir Temp;
  std::filesystem::path Drive;
  drvbench::Bench Bench;
};

}  // namespace transport_test
