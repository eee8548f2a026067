// REASSIGN BLOCK: the drive moves defective blocks to spare sectors.
#include <span>

#include "address/prompts.h"
#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "defects/defect_commands.h"
#include "protocol/bytes.h"
#include "target/report.h"
#include "transport/builders.h"

namespace defects {

namespace {

constexpr size_t kReassignHeader = 4;
constexpr size_t kAddressLength = 4;

// Asks until the answer parses. The limit of 255 keeps the list within 4 + 4 x 255 = 1024 bytes.
int32_t AskCount(drvbench::Bench& bench, const char* question) {
  int32_t count = 1;
  do {
    console::ConsoleWrite(bench, question);
    count = console::ReadNumber(bench, 1, 1, 255);
  } while (bench.Shell.ParseError);
  return count;
}

// The parameter list: a 4-byte header, then one block address after another.
class BlockList {
 public:
  // Addresses go straight into DataBuffer, so nothing may write over its start between the first
  // Append and the command.
  explicit BlockList(drvbench::Bench& bench) : Bench_(bench), Buffer_(bench.DataBuffer.get(), drvbench::kDataBufferSize) {}

  void Append(int32_t block) {
    const size_t offset = kReassignHeader + kAddressLength * Count_;
    if (Bench_.Shell.DebugMode) {
      console::ConsoleLine(Bench_, "address = " + console::Decimal(block));
      // The debug line counts the buffer's bytes from 1.
      console::ConsoleLine(Bench_, "ptr = " + console::Decimal(static_cast<int64_t>(offset + 1)));
    }
    protocol::PutBe32(Buffer_, offset, static_cast<uint32_t>(block));
    ++Count_;
  }

  // The length in the header leaves the header out, while the returned transfer length includes
  // it: three blocks give 12 and 16. Call it once the last block is in.
  uint32_t Finish() {
    protocol::PutBe16(Buffer_, 0, 0);
    protocol::PutBe16(Buffer_, 2, static_cast<uint32_t>(kAddressLength * Count_));
    return static_cast<uint32_t>(kReassignHeader + kAddressLength * Count_);
  }

 private:
  drvbench::Bench& Bench_;
  std::span<uint8_t> Buffer_;
  size_t Count_ = 0;
};

}  // namespace

// Both branches fill the same list and a single command at the end sends it, so leaving early over
// an address that does not fit reassigns no block at all.
void ReassignBlockCommand(drvbench::Bench& bench) {
  address::AddressState& address = bench.Address;
  BlockList list(bench);
  if (console::AskYesNo(bench, "Reassign entire track(Y/N)[N]? ", 'N')) {
    address.BlockMode = true;
    address::PromptAddress(bench);
    if (!address::BlockFitsField32(bench)) return;
    const int32_t count = AskCount(bench, "\nNumber of sectors to spare (1 <= num <= 255)[1]? ");
    // The track is spared as a run of consecutive blocks whose length the user gives: block 100
    // with a count of 3 lists 100, 101 and 102 and leaves CurrentBlock at 103.
    for (int32_t i = 0; i < count; ++i) list.Append(static_cast<int32_t>(address.CurrentBlock++));
  } else {
    const int32_t count = AskCount(bench, "\nNumber of defects to input (1 <= num <= 255)[1]? ");
    address.BlockMode = true;
    for (int32_t i = 0; i < count; ++i) {
      address::PromptAddress(bench);
      address::SyncCurrentAddress(bench);
      if (!address::BlockFitsField32(bench)) return;
      list.Append(static_cast<int32_t>(address.CurrentBlock));
    }
  }
  // Finish runs as an argument, so the header is in the buffer before the command is built.
  transport::BuildReassignBlocks(bench, bench.Target.Lun, list.Finish());
  if (bench.Transport.CommandFailed) target::ReportFailure(bench);
}

}  // namespace defects
