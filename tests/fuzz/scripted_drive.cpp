/*
 * Turns the fuzz input into a SCSI device: Submit takes an answer from the script at once, and
 * Service hands it over later. The script is one position shared by the whole process, so answers
 * depend on the order of the requests. SetDriveScript comes before the manager is opened, so that
 * requests sent while opening also draw on the new input.
 */
#include "scripted_drive.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "bench.h"
#include "platform/wait.h"
#include "scsimgr/device.h"
#include "transport/aspi.h"

namespace fuzz {
namespace {

// A view that owns nothing: the bytes must stay valid as long as requests are made.
std::span<const uint8_t> gScript;

uint8_t NextByte() {
  if (gScript.empty()) return 0;
  uint8_t b = gScript.front();
  gScript = gScript.subspan(1);
  return b;
}

// Up to n bytes of the script into out; the rest of out's first n bytes are 0.
void NextBytes(std::span<uint8_t> out) {
  // With two bytes left and room for four, two are copied, two become 0 and the script is empty.
  size_t n = std::min(out.size(), gScript.size());
  std::copy_n(gScript.begin(), n, out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0);
  gScript = gScript.subspan(n);
}

class ScriptedDrive final : public scsimgr::Device {
 public:
  void Submit(const scsimgr::DeviceRequest& request) override {
    Answer_ = scsimgr::DeviceAnswer{};
    Hangs_ = false;
    Pending_ = true;
    if (gScript.empty()) return;
    // Only the low three bits count, so 0Ch means the same as 04h.
    switch (NextByte() & 7) {
      case 4: {
        Answer_.TargetStatus = 0x02;
        Answer_.SenseLength = std::min<uint8_t>(NextByte(), static_cast<uint8_t>(Answer_.Sense.size()));
        NextBytes(std::span<uint8_t>(Answer_.Sense).first(Answer_.SenseLength));
        return;
      }
      case 5:
        Answer_.TargetStatus = 0x08;
        return;
      case 6: {
        static constexpr uint8_t kHostStatus[] = {0x00, 0x11, 0x12, 0x13, 0x14};
        Answer_.TargetStatus = NextByte();
        Answer_.HostStatus = kHostStatus[NextByte() % std::size(kHostStatus)];
        return;
      }
      case 7:
        Hangs_ = true;
        return;
      default:
        if (request.Phase != scsimgr::DataPhase::FromDevice) return;
        // Two statements, because the operands of a single | could be evaluated in either order.
        // Bytes 01h 02h ask for 258, cut to 36 when the buffer holds 36.
        size_t length = static_cast<size_t>(NextByte()) << 8;
        length |= NextByte();
        length = std::min(length, request.Data.size());
        NextBytes(request.Data.first(length));
        // Counts the zeros filled in for missing script bytes too.
        Answer_.Transferred = static_cast<uint32_t>(length);
        return;
    }
  }

  // A reset takes nothing from the script and always completes.
  void SubmitReset() override {
    Answer_ = scsimgr::DeviceAnswer{};
    Hangs_ = false;
    Pending_ = true;
  }

  bool Service(uint64_t deadlineMs, scsimgr::DeviceAnswer& answer) override {
    if (!Pending_) return false;
    if (Hangs_) {
      // Moves the clock to the deadline so the caller's timeout can expire. The request stays
      // pending until Abort or a new submission.
      platform::SleepUntilMs(deadlineMs);
      return false;
    }
    Pending_ = false;
    answer = Answer_;
    return true;
  }

  void Abort() override { Pending_ = false; }
  void BusReset() override {}
  std::string_view AdapterName() const override { return "SCRIPTED BUS"; }

 private:
  scsimgr::DeviceAnswer Answer_;
  bool Pending_ = false;
  bool Hangs_ = false;
};

}  // namespace

void SetDriveScript(std::span<const uint8_t> script) { gScript = script; }

std::unique_ptr<scsimgr::Device> OpenScriptedDrive(std::string_view uri, std::string& error) {
  if (uri == "sim:scripted") return std::make_unique<ScriptedDrive>();
  return scsimgr::OpenDevice(uri, error);
}

void OpenScriptedManager(drvbench::Bench& bench) {
  // Must be set before the manager opens, since that is when the table's devices are looked up.
  bench.OpenDevice = OpenScriptedDrive;
  if (!transport::OpenAspiManager(bench)) std::abort();
}

}  // namespace fuzz
