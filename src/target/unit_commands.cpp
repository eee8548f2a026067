#include "target/unit_commands.h"

#include <cstdio>
#include <span>

#include "address/prompts.h"
#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "console/results_log.h"
#include "protocol/bytes.h"
#include "target/identify.h"
#include "target/option_fields.h"
#include "target/report.h"
#include "transport/aspi.h"
#include "transport/builders.h"

namespace target {

namespace {

constexpr uint32_t kMsPerDay = 24u * 60 * 60 * 1000;

// A command that failed is reported; true when it did.
bool Failed(drvbench::Bench& bench) {
  if (!bench.Transport.CommandFailed) return false;
  ReportFailure(bench);
  return true;
}

// The option fields of a command that knows only the letters given: the first
// field with another letter is reported ("Bad parameter input: " and the field).
// False when the command ends.
bool ReadLetterOptions(drvbench::Bench& bench, int first, std::string_view letters, std::string& given) {
  return ForEachOptionField(bench, first, [&](const std::string& field) {
    char letter = OptionLetter(field);
    if (letter == 0 || letters.find(letter) == std::string_view::npos) {
      console::ReportBadParameter(bench, field);
      return false;
    }
    given += letter;
    return true;
  });
}

bool Has(const std::string& given, char letter) { return given.find(letter) != std::string::npos; }

// RESERVE and RELEASE act for this initiator or for a third party it names.
struct Party {
  bool ThirdParty = false;
  uint8_t Id = 0;
};

Party AskParty(drvbench::Bench& bench) {
  Party party;
  if (!console::AskYesNo(bench, "Third party reservation (Y/N)[N]? ", 'N')) return party;
  party.ThirdParty = true;
  int32_t id;
  do {
    console::ConsoleWrite(bench, "\nInput 3rd party ID (0-7)[6]? ");
    id = console::ReadNumber(bench, 6, 0, 7);
  } while (bench.Shell.ParseError);
  party.Id = static_cast<uint8_t>(id);
  return party;
}

// START UNIT and STOP UNIT: one command, timed from before the target selection.
void StartStopUnit(drvbench::Bench& bench, bool start) {
  const uint32_t startedMs = console::TimeOfDayMs();
  int first = FirstOwnField(bench);
  if (first == 0) return;
  std::string given;
  if (!ReadLetterOptions(bench, first, "I", given)) return;
  const bool immediate = Has(given, 'I');
  transport::BuildStartStopUnit(bench, bench.Target.Lun, immediate, start);
  if (Failed(bench) || immediate) return;
  const uint32_t endedMs = console::TimeOfDayMs();
  const std::string seconds = ElapsedSecondsText(startedMs, endedMs);
  console::LogMeasured(bench).SetDecimal("seconds", ElapsedMs(startedMs, endedMs) / 1000.0, 3);
  console::ConsoleMessage(bench, std::string(start ? "Start" : "Stop") + " Command Completed! (" + seconds + " sec)");
  if (start) IdentifyTarget(bench);
}

// The base ports a host adapter of the kind RESET /B:port names can sit at
// (/B alone: 330h).
constexpr int32_t kAdapterPorts[] = {0x130, 0x134, 0x230, 0x234, 0x330, 0x334};

bool IsAdapterPort(int32_t port) {
  for (int32_t p : kAdapterPorts) {
    if (p == port) return true;
  }
  return false;
}

}  // namespace

std::string ThousandsGrouped(ByteCount value) {
  std::string reversed;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) reversed.push_back(',');
    reversed.push_back(static_cast<char>('0' + value % 10));
    value /= 10;
    ++digits;
  } while (value != 0);
  return std::string(reversed.rbegin(), reversed.rend());
}

uint32_t ElapsedMs(uint32_t startMs, uint32_t nowMs) {
  return nowMs >= startMs ? nowMs - startMs : nowMs + kMsPerDay - startMs;
}

std::string ElapsedSecondsText(uint32_t startMs, uint32_t nowMs) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ElapsedMs(startMs, nowMs) / 1000.0);
  return text;
}

namespace {

// The capacity listing. A drive of 4096-byte physical blocks under smaller
// logical ones (what READ CAPACITY(16) tells) gets the physical block length and,
// when its first aligned block is not block 0, that block too; a drive that
// reports nothing of the kind gets the listing of old.
void ShowCapacity(drvbench::Bench& bench, const protocol::CapacityData& capacity, bool pmi) {
  const uint64_t blockAddress = capacity.LastBlock;
  const uint32_t blockLength = capacity.BlockLength;
  console::ReportLine(bench, "");
  if (bench.Address.BlockMode) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(blockAddress));
    console::ReportLine(bench, "Block Address = " + console::Decimal(static_cast<int64_t>(blockAddress)) + " ($" + hex + ")");
  }
  console::ReportLine(bench, "Block Length  = " + console::Decimal(blockLength));
  if (capacity.PhysicalExponent != 0) {
    console::ReportLine(bench, "Physical Block Length = " + console::Decimal(static_cast<int64_t>(capacity.PhysicalBlockLength())));
  }
  if (capacity.LowestAligned != 0) console::ReportLine(bench, "Lowest Aligned Block  = " + console::Decimal(capacity.LowestAligned));
  console::JsonObject& measured = console::LogMeasured(bench);
  measured.SetNumber("last_block", static_cast<int64_t>(blockAddress)).SetNumber("block_length", blockLength);
  if (!pmi) {
    const ByteCount capacityBytes = (ByteCount{blockAddress} + 1) * blockLength;
    console::ReportLine(bench, "");
    console::ReportLine(bench, "Drive Capacity = " + ThousandsGrouped(capacityBytes) + " bytes");
    measured.SetNumber("capacity_bytes", static_cast<int64_t>(capacityBytes));
  }
}

}  // namespace

void ReadCapacityCommand(drvbench::Bench& bench) {
  int first = FirstOwnField(bench);
  if (first == 0) return;
  bool pmi = false;
  bool optionsRead = ForEachOptionField(bench, first, [&](const std::string& field) {
    if (OptionLetter(field) == 'P') {
      pmi = true;
      return true;
    }
    console::ConsoleMessage(bench, "Incorrect Parameter");
    return false;
  });
  if (!optionsRead) return;

  address::AddressState& address = bench.Address;
  if (pmi) {
    address.BlockMode = true;
    address::PromptBlockAddress(bench);
  } else {
    address.CurrentBlock = 0;
  }
  if (std::optional<protocol::CapacityData> capacity = ReadCapacityData(bench, pmi, address.CurrentBlock)) {
    ShowCapacity(bench, *capacity, pmi);
  } else {
    ReportFailure(bench);
  }
  address::ClearCurrentAddress(bench);
}

void RezeroUnitCommand(drvbench::Bench& bench) {
  if (FirstOwnField(bench) == 0) return;
  transport::BuildRezeroUnit(bench, bench.Target.Lun);
  if (!Failed(bench)) console::ConsoleMessage(bench, "Rezero Unit Successful!");
}

void ReleaseCommand(drvbench::Bench& bench) {
  Party party = AskParty(bench);
  transport::BuildRelease(bench, bench.Target.Lun, party.ThirdParty, party.Id);
  if (!Failed(bench)) console::ConsoleMessage(bench, "Release of target successful!");
}

void ReserveCommand(drvbench::Bench& bench) {
  Party party = AskParty(bench);
  transport::BuildReserve(bench, bench.Target.Lun, party.ThirdParty, party.Id);
  if (!Failed(bench)) console::ConsoleMessage(bench, "Reserve of target successful!");
}

// SEEK [target]: the heads to a prompted block, with SEEK(10) so that every block
// address of 32 bits can be reached (PRE-FETCH(16) beyond).
void SeekCommand(drvbench::Bench& bench) {
  if (FirstOwnField(bench) == 0) return;
  bench.Address.BlockMode = true;
  address::PromptBlockAddress(bench);
  transport::BuildSeekBlock(bench, bench.Target.Lun, static_cast<uint64_t>(bench.Address.CurrentBlock));
  if (!Failed(bench)) console::ConsoleMessage(bench, "Seek Successful!");
}

void SendDiagnosticCommand(drvbench::Bench& bench) {
  int first = FirstOwnField(bench);
  if (first == 0) return;
  int16_t passes = 1;
  bool optionsRead = ForEachOptionField(bench, first, [&](const std::string& field) {
    std::optional<std::string> value = OptionValue(field);
    std::optional<int32_t> number = value ? OptionNumber(*value) : std::nullopt;
    if (OptionLetter(field) != 'L' || !number) {
      console::ReportBadParameter(bench, field);
      return false;
    }
    passes = static_cast<int16_t>(*number);  // a 16-bit count: the low 16 bits
    return true;
  });
  if (!optionsRead) return;

  console::ReportLine(bench, "");
  int32_t pass = 1;
  bool failed;
  do {
    console::ReportLine(bench, "Send Diagnostic pass = " + console::Decimal(pass));
    transport::BuildSendDiagnostic(bench, bench.Target.Lun, true, false, false, false, 0);
    failed = Failed(bench);
    ++pass;
  } while (pass <= passes && !failed && !console::AbortKeyPressed(bench));
}

void StartUnitCommand(drvbench::Bench& bench) { StartStopUnit(bench, true); }

void StopUnitCommand(drvbench::Bench& bench) { StartStopUnit(bench, false); }

void ResetCommand(drvbench::Bench& bench) {
  int first = FirstOwnField(bench);
  if (first == 0) return;
  bool busReset = false;
  bool optionsRead = ForEachOptionField(bench, first, [&](const std::string& field) {
    char letter = OptionLetter(field);
    if (letter == 'D') {
      busReset = false;
      return true;
    }
    if (letter != 'B') {
      console::ReportBadParameter(bench, field);
      return false;
    }
    // The reset reaches the bus through the adapter's backend; a port, when one is
    // named, only has to be one at which such an adapter can sit.
    if (std::optional<std::string> value = OptionValue(field)) {
      std::optional<int32_t> port = console::ConvertNumber(*value);
      if (!port || !IsAdapterPort(*port)) {
        console::ConsoleMessage(bench, "Invalid Port Address");
        return false;
      }
    }
    busReset = true;
    return true;
  });
  if (!optionsRead) return;
  if (busReset) {
    transport::ResetBus(bench);
  } else {
    transport::ResetDevice(bench);
  }
}

void TestUnitReadyCommand(drvbench::Bench& bench) {
  int first = FirstOwnField(bench);
  if (first == 0) return;
  std::string given;
  if (!ReadLetterOptions(bench, first, "L", given)) return;
  if (!Has(given, 'L')) {
    transport::BuildTestUnitReady(bench, bench.Target.Lun);
    if (!Failed(bench)) console::ConsoleMessage(bench, "Device is ready!");
    return;
  }
  // Until the drive answers GOOD; its failures are not reported, only what the
  // transport itself says about them.
  const uint32_t startedMs = console::TimeOfDayMs();
  int64_t attempts = 0;
  for (;;) {
    transport::BuildTestUnitReady(bench, bench.Target.Lun);
    console::LogMeasured(bench).SetNumber("attempts", ++attempts);
    if (!bench.Transport.CommandFailed) break;
    if (console::AbortKeyPressed(bench)) return;
  }
  const uint32_t readyMs = console::TimeOfDayMs();
  console::LogMeasured(bench).SetDecimal("ready_seconds", ElapsedMs(startedMs, readyMs) / 1000.0, 3);
  console::ConsoleMessage(bench, "Device is ready! (" + ElapsedSecondsText(startedMs, readyMs) + " sec)");
}

}  // namespace target
