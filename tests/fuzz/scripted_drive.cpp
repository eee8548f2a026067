/*
 * Answers the console's requests from a byte script instead of a disk. Submit takes the answer
 * from the front of the script and holds it; Service then hands it over once, or lets the deadline
 * pass for a hang. The script is shared by every ScriptedDrive, so SetDriveScript has to come
 * before the requests it should answer.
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

// A view, not a copy: the bytes must outlive the requests that read them.
std::span<const uint8_t> gScript;

uint8_t NextByte() {
  if (gScript.empty()) return 0;
  uint8_t b = gScript.front();
  gScript = gScript.subspan(1);
  return b;
}

// Up to n bytes of the script into out; the rest of out's first n bytes are 0.
void NextBytes(std::span<uint8_t> out) {
  // With 4 bytes left and room for 6, 4 are copied and 2 zeroed.
  size_t n = std::min(out.size(), gScript.size());
  std::copy_n(gScript.begin(), n, out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0);
  gScript = gScript.subspan(n);
}

class ScriptedDrive final : public scsimgr::Device {
 public:
  void Submit(const scsimgr::DeviceRequest& request) override {
    answer_ = scsimgr::DeviceAnswer{};
    hangs_ = false;
    pending_ = true;
    // The answer just reset stands, and no kind byte is read.
    if (gScript.empty()) return;
    switch (NextByte() & 7) {
      case 4: {
        answer_.targetStatus = 0x02;
        // The cut also keeps first() below within the sense array: a byte of 255 gives 252.
        answer_.senseLength = std::min<uint8_t>(NextByte(), static_cast<uint8_t>(answer_.sense.size()));
        NextBytes(std::span<uint8_t>(answer_.sense).first(answer_.senseLength));
        return;
      }
      case 5:
        answer_.targetStatus = 0x08;
        return;
      case 6: {
        static constexpr uint8_t kHostStatus[] = {0x00, 0x11, 0x12, 0x13, 0x14};
        answer_.targetStatus = NextByte();
        // The status byte comes first, then the index: a byte of 7 gives 7 % 5 = 2, so 12h.
        answer_.hostStatus = kHostStatus[NextByte() % std::size(kHostStatus)];
        return;
      }
      case 7:
        hangs_ = true;
        return;
      default:
        // Requests without data in take no length bytes, so the next script byte is the next
        // request's kind.
        if (request.phase != scsimgr::DataPhase::FromDevice) return;
        size_t length = static_cast<size_t>(NextByte()) << 8;
        length |= NextByte();
        // Bytes 02 00 ask for 512; a 36-byte buffer cuts that to 36, and only 36 data bytes leave
        // the script.
        length = std::min(length, request.data.size());
        NextBytes(request.data.first(length));
        answer_.transferred = static_cast<uint32_t>(length);
        return;
    }
  }

  // A reset takes nothing from the script and is always answered, even after a hang.
  void SubmitReset() override {
    answer_ = scsimgr::DeviceAnswer{};
    hangs_ = false;
    pending_ = true;
  }

  bool Service(uint64_t deadlineMs, scsimgr::DeviceAnswer& answer) override {
    if (!pending_) return false;
    if (hangs_) {
      // The request stays pending, so each further call waits out its deadline too, until Abort or
      // a new submission. The virtual clock keeps this from taking real time.
      platform::SleepUntilMs(deadlineMs);
      return false;
    }
    pending_ = false;
    answer = answer_;
    return true;
  }

  void Abort() override { pending_ = false; }
  void BusReset() override {}
  std::string_view AdapterName() const override { return "SCRIPTED BUS"; }

 private:
  scsimgr::DeviceAnswer answer_;
  bool pending_ = false;
  bool hangs_ = false;
};

}  // namespace

void SetDriveScript(std::span<const uint8_t> script) { gScript = script; }

std::unique_ptr<scsimgr::Device> OpenScriptedDrive(std::string_view uri, std::string& error) {
  if (uri == "sim:scripted") return std::make_unique<ScriptedDrive>();
  return scsimgr::OpenDevice(uri, error);
}

void OpenScriptedManager(drvbench::Bench& bench) {
  // Set before the manager opens, so that the table's entries are opened through it.
  bench.OpenDevice = OpenScriptedDrive;
  if (!transport::OpenAspiManager(bench)) std::abort();
}

}  // namespace fuzz
