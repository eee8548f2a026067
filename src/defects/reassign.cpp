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

// Repeats the question until the answer parses. The upper limit of 255 also bounds the list: 4 + 4
// x 255 = 1024 bytes.
int32_t AskCount(drvbench::Bench& bench, const char* question) {
  int32_t count = 1;
  do {
    console::ConsoleWrite(bench, question);
    count = console::ReadNumber(bench, 1, 1, 255);
  } while (bench.shell.ParseError);
  return count;
}

// The parameter list: a 4-byte header, then one block address after another.
class BlockList {
 public:
  // Borrows both the bench and its DataBuffer, so the bench must outlive the list, and other use
  // of that buffer before the command is sent would overwrite the entries.
  explicit BlockList(drvbench::Bench& bench) : bench_(bench), buffer_(bench.DataBuffer.get(), drvbench::kDataBufferSize) {}

  // Makes no bounds check of its own and relies on the callers' limit of 255 blocks. The third
  // block goes to offset 4 + 4 x 2 = 12, which the debug line shows as 13.
  void Append(int32_t block) {
    const size_t offset = kReassignHeader + kAddressLength * count_;
    if (bench_.shell.DebugMode) {
      console::ConsoleLine(bench_, "address = " + console::Decimal(block));
      // The debug line counts the buffer's bytes from 1.
      console::ConsoleLine(bench_, "ptr = " + console::Decimal(static_cast<int64_t>(offset + 1)));
    }
    // The cast keeps the bit pattern, so a block above 7FFFFFFFh, negative as int32_t, is still
    // stored as its unsigned value.
    protocol::PutBe32(buffer_, offset, static_cast<uint32_t>(block));
    ++count_;
  }

  // To be called after the last Append. The length field leaves out the header and the returned
  // transfer length includes it: 3 blocks give 12 and 16.
  uint32_t Finish() {
    protocol::PutBe16(buffer_, 0, 0);
    protocol::PutBe16(buffer_, 2, static_cast<uint32_t>(kAddressLength * count_));
    return static_cast<uint32_t>(kReassignHeader + kAddressLength * count_);
  }

 private:
  drvbench::Bench& bench_;
  std::span<uint8_t> buffer_;
  size_t count_ = 0;
};

}  // namespace

void ReassignBlockCommand(drvbench::Bench& bench) {
  address::AddressState& address = bench.address;
  BlockList list(bench);
  if (console::AskYesNo(bench, "Reassign entire track(Y/N)[N]? ", 'N')) {
    address.BlockMode = true;
    address::PromptAddress(bench);
    if (!address::BlockFitsField32(bench)) return;
    const int32_t count = AskCount(bench, "\nNumber of sectors to spare (1 <= num <= 255)[1]? ");
    // Takes consecutive blocks from the one address entered: a start of 100 and a count of 3 list
    // 100, 101 and 102, and leave CurrentBlock at 103.
    for (int32_t i = 0; i < count; ++i) list.Append(static_cast<int32_t>(address.CurrentBlock++));
  } else {
    const int32_t count = AskCount(bench, "\nNumber of defects to input (1 <= num <= 255)[1]? ");
    address.BlockMode = true;
    for (int32_t i = 0; i < count; ++i) {
      address::PromptAddress(bench);
      address::SyncCurrentAddress(bench);
      // An address that does not fit ends the command with nothing sent, even for the defects
      // entered before it.
      if (!address::BlockFitsField32(bench)) return;
      list.Append(static_cast<int32_t>(address.CurrentBlock));
    }
  }
  // Finish runs while the arguments are evaluated, so the header is in the buffer before the
  // command is built.
  transport::BuildReassignBlocks(bench, bench.target.Lun, list.Finish());
  if (bench.transport.CommandFailed) target::ReportFailure(bench);
}

}  // namespace defects
