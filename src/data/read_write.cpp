#include "data/read_write.h"

#include <algorithm>
#include <span>
#include <string>

#include "address/prompts.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "console/results_log.h"
#include "data/block_sweep.h"
#include "target/report.h"
#include "transport/builders.h"
#include "transport/request_queue.h"

namespace data {

namespace {

// One command moves at most 65535 bytes: 127 blocks of 512 bytes, not 128.
constexpr int32_t kMaxCommandBytes = 65535;
// READ DATA n with n not 0 lets the block prompt go this far, past the capacity:
// the largest block from which a count of blocks still fits a positive number,
// of 32 bits for the drives whose blocks they number, else of 64 bits.
constexpr int64_t kAnyBlockLimit32 = INT32_MAX - 1;
constexpr int64_t kAnyBlockLimit64 = INT64_MAX - 1;
constexpr int32_t kLargestNumber = 2147483647;
// The transfer length field of the 10-byte CDBs.
constexpr int32_t kMaxCdbBlocks = 65535;
constexpr int32_t kMaxBufferBytes = 65535;

// The sweeps differ only in the CDB they send for a group of blocks.
using BlockCommand = void (*)(drvbench::Bench& bench, uint16_t blocks, uint64_t block);
constexpr BlockCommand kReadData = [](drvbench::Bench& bench, uint16_t blocks, uint64_t block) {
  transport::BuildReadBlocks(bench, bench.Target.Lun, blocks, block);
};
constexpr BlockCommand kVerifyData = [](drvbench::Bench& bench, uint16_t blocks, uint64_t block) {
  transport::BuildVerifyBlocks(bench, bench.Target.Lun, false, blocks, block);
};
constexpr BlockCommand kWriteData = [](drvbench::Bench& bench, uint16_t blocks, uint64_t block) {
  transport::BuildWriteBlocks(bench, bench.Target.Lun, blocks, block);
};

// A comma-separated parameter, value holding its default; false after "Bad
// parameter input" with the whole ParamText, when the command sends nothing.
bool ReadParam(drvbench::Bench& bench, int n, int16_t& value) {
  console::GetIntParam(bench, bench.Shell.ParamText, n, value, value, ",");
  if (bench.Shell.ParseError) console::ReportBadParameter(bench, bench.Shell.ParamText);
  return !bench.Shell.ParseError;
}

bool ReadBlockParam(drvbench::Bench& bench, int n, int64_t& value) {
  console::GetBlockParam(bench, bench.Shell.ParamText, n, value, value, ",");
  if (bench.Shell.ParseError) console::ReportBadParameter(bench, bench.Shell.ParamText);
  return !bench.Shell.ParseError;
}

int64_t AskBlockCount(drvbench::Bench& bench, int64_t available) {
  return console::AskBlockNumber(bench, "Input number of blocks ", 1, available, 1);
}

// The block increment, at most the count and at most what one command can move;
// an answer beyond the latter is also told why.
int32_t AskIncrement(drvbench::Bench& bench, int64_t count, int32_t perCommand) {
  const int32_t incrementMax = static_cast<int32_t>(std::min<int64_t>(count, perCommand));
  int32_t value = 1;
  if (!console::CanAskNumber(bench, "Input block increment", 1, incrementMax, value)) return value;
  do {
    console::WriteRangeQuestion(bench, "Input block increment", 1, incrementMax, 1);
    value = console::ReadNumber(bench, 1, 1, incrementMax);
    if (value > perCommand) console::ConsoleMessage(bench, "Incorrect length - must be less than " + console::Decimal(perCommand));
  } while (bench.Shell.ParseError);
  return value;
}

bool Failed(drvbench::Bench& bench) {
  if (!bench.Transport.CommandFailed) return false;
  target::ReportFailure(bench);
  return true;
}

// Without a block length (READ CAPACITY failed) there is no telling how many
// bytes a block is: a command would move nothing, or a malformed transfer. False
// after the message.
bool HasBlockLength(drvbench::Bench& bench) {
  if (bench.Target.BlockLength != 0) return true;
  console::ConsoleMessage(bench, "Block length is 0 (the capacity could not be read) - select the target again");
  return false;
}

// The second parameter: how many commands of the sweep may be in flight at once.
// A depth outside 1 .. 64 is a bad parameter like one that does not convert.
bool ReadQueueDepth(drvbench::Bench& bench, int16_t& depth) {
  if (!ReadParam(bench, 2, depth)) return false;
  if (depth >= 1 && static_cast<size_t>(depth) <= transport::RequestQueue::kMaxDepth) return true;
  console::ReportBadParameter(bench, bench.Shell.ParamText);
  return false;
}

// Depth 1: one command, its wait and its evaluation, then the next.
void RunOneByOne(drvbench::Bench& bench, BlockCommand send, const SweepPlan& plan, console::TransferMeter& meter) {
  RunSweepPasses(
      plan, bench.Address.CurrentBlock,
      [&](int64_t block, int32_t blocks) {
        send(bench, static_cast<uint16_t>(blocks), static_cast<uint64_t>(block));
        const bool moved = !Failed(bench);
        meter.Count(static_cast<uint32_t>(blocks), moved);
        return moved;
      },
      [&] { return console::AbortKeyPressed(bench); });
}

// Depth n: the failure is reported once the commands still in flight are done.
void RunQueued(drvbench::Bench& bench, BlockCommand send, const SweepPlan& plan, size_t depth, console::TransferMeter& meter) {
  transport::RequestQueue queue(bench, depth);
  const bool clean = RunQueuedSweepPasses(
      plan, depth, bench.Address.CurrentBlock,
      [&](int64_t block, int64_t blocks) {
        queue.Issue([&] { send(bench, static_cast<uint16_t>(blocks), static_cast<uint64_t>(block)); });
      },
      [&](int64_t, int64_t blocks) {
        queue.CompleteOldest();
        const bool moved = !bench.Transport.CommandFailed;
        meter.Count(static_cast<uint32_t>(blocks), moved);
        return moved;
      },
      [&] { queue.Drain(); }, [&] { return console::AbortKeyPressed(bench); });
  if (!clean) target::ReportFailure(bench);
}

void Sweep(drvbench::Bench& bench, BlockCommand send) {
  int16_t anyBlock = 0;
  int16_t depth = 1;
  if (!ReadParam(bench, 1, anyBlock) || !ReadQueueDepth(bench, depth)) return;
  target::TargetState& target = bench.Target;
  address::AddressState& address = bench.Address;
  if (!HasBlockLength(bench)) return;
  address.BlockMode = true;
  const int64_t savedMaxBlock = target.MaxBlock;
  if (anyBlock != 0) target.MaxBlock = savedMaxBlock <= kAnyBlockLimit32 ? kAnyBlockLimit32 : kAnyBlockLimit64;

  address::PromptBlockAddress(bench);
  SweepPlan plan;
  plan.Start = address.CurrentBlock;
  plan.Count = AskBlockCount(bench, target.MaxBlock - plan.Start + 1);
  plan.Increment = AskIncrement(bench, plan.Count, kMaxCommandBytes / target.BlockLength);
  plan.Loops = console::AskNumber(bench, "Loop count", 1, kLargestNumber, 1);

  console::TransferMeter meter(bench);
  if (depth == 1) {
    RunOneByOne(bench, send, plan, meter);
  } else {
    RunQueued(bench, send, plan, static_cast<size_t>(depth), meter);
  }
  meter.Record(target.BlockLength);

  if (anyBlock != 0) {
    target.MaxBlock = savedMaxBlock;
    address.CurrentBlock = 0;
  } else if (address.CurrentBlock > target.MaxBlock) {
    address.CurrentBlock = target.MaxBlock;
  }
}

}  // namespace

void ReadDataCommand(drvbench::Bench& bench) { Sweep(bench, kReadData); }

void VerifyDataCommand(drvbench::Bench& bench) { Sweep(bench, kVerifyData); }

void WriteDataCommand(drvbench::Bench& bench) { Sweep(bench, kWriteData); }

void ReadBlockCommand(drvbench::Bench& bench) {
  console::ResetOutputForCommand(bench);
  address::AddressState& address = bench.Address;
  const target::TargetState& target = bench.Target;
  address.BlockMode = true;
  int64_t start = -1;
  int64_t count = 0;
  if (!ReadBlockParam(bench, 1, start) || !ReadBlockParam(bench, 2, count)) return;
  if (!HasBlockLength(bench)) return;

  if (start == -1) {
    address::PromptBlockAddress(bench);
  } else if (start < 0 || start > target.MaxBlock) {
    console::ReportBadParameter(bench, bench.Shell.ParamText);
    return;
  } else {
    address.CurrentBlock = start;
  }
  const int64_t available = target.MaxBlock - address.CurrentBlock + 1;
  if (count == 0) {
    count = AskBlockCount(bench, available);
  } else if (count < 0 || count > available) {
    console::ReportBadParameter(bench, bench.Shell.ParamText);
    return;
  }

  const int64_t last = address.CurrentBlock + count - 1;
  std::span<const uint8_t> buffer(bench.DataBuffer.get(), drvbench::kDataBufferSize);
  do {
    transport::BuildReadBlocks(bench, target.Lun, 1, static_cast<uint64_t>(address.CurrentBlock));
    if (Failed(bench)) return;  // CurrentBlock stays at the block that failed
    console::ReportLine(bench, "");
    console::ReportLine(bench, "Block: " + console::Decimal(address.CurrentBlock));
    console::HexDump(bench, buffer, 1, 0, target.BlockLength);
    ++address.CurrentBlock;
  } while (address.CurrentBlock <= last && !bench.Output.OutputAborted && !console::AbortKeyPressed(bench));
  --address.CurrentBlock;  // the last block shown
}

void WriteSameCommand(drvbench::Bench& bench) {
  int16_t flags = 0;
  if (!ReadParam(bench, 1, flags)) return;
  if (!HasBlockLength(bench)) return;
  address::AddressState& address = bench.Address;
  address.BlockMode = true;
  address::PromptBlockAddress(bench);
  const int64_t limit = std::min<int64_t>(bench.Target.MaxBlock - address.CurrentBlock + 1, kMaxCdbBlocks);
  const int64_t blocks = AskBlockCount(bench, limit);
  // The option bits go into byte 1 as typed, beside the LUN.
  transport::BuildWriteSameBlocks(bench, bench.Target.Lun, static_cast<uint8_t>(flags), static_cast<uint16_t>(blocks),
                       static_cast<uint64_t>(address.CurrentBlock));
  Failed(bench);
}

void ReadBufferCommand(drvbench::Bench& bench) {
  int16_t mode = 0;
  if (!ReadParam(bench, 1, mode)) return;
  const int32_t length = console::AskNumber(bench, "Input number of bytes ", 4, kMaxBufferBytes, 4);
  transport::BuildReadBuffer(bench, bench.Target.Lun, static_cast<uint8_t>(mode), static_cast<uint32_t>(length));
  Failed(bench);  // what came back stays in DataBuffer for DB
}

void WriteBufferCommand(drvbench::Bench& bench) {
  int16_t mode = 0;
  if (!ReadParam(bench, 1, mode)) return;
  const int32_t length = console::AskNumber(bench, "Input number of bytes ", 1, kMaxBufferBytes, 1);
  transport::BuildWriteBuffer(bench, bench.Target.Lun, static_cast<uint8_t>(mode), static_cast<uint32_t>(length), true);
  Failed(bench);
}

}  // namespace data
