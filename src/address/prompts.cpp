#include "address/prompts.h"

#include <cstdint>
#include <string>

#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"

namespace address {

namespace {

constexpr int16_t kPhysicalFormat = 1;
constexpr int16_t kLogicalBlockFormat = 2;

// "Cylinder address (0 - 1023)[5]? ", after an empty line.
void WriteAddressPrompt(drvbench::Bench& bench, const std::string& label, int64_t maximum, int64_t defaultValue) {
  console::ConsoleWrite(bench, "\n" + label + " address (0 - " + console::Decimal(maximum) + ")[" + console::Decimal(defaultValue) + "]? ");
}

// The answer is stored before it is checked, so a rejected number is the default
// of the repeated prompt. Blocks are read as 64-bit numbers, the rest as 32-bit.
template <typename Int>
void PromptInto(drvbench::Bench& bench, const std::string& label, Int maximum, Int& value) {
  if (!console::CanAskNumber(bench, label + " address", 0, maximum, value)) return;
  do {
    WriteAddressPrompt(bench, label, maximum, value);
    if constexpr (sizeof(Int) == sizeof(int64_t)) {
      value = console::ReadBlockNumber(bench, value, 0, maximum);
    } else {
      value = console::ReadNumber(bench, value, 0, maximum);
    }
  } while (bench.Shell.ParseError);
}

// The physical prompts keep offering the same default: they do not change the
// current address.
int32_t PromptFrom(drvbench::Bench& bench, const std::string& label, int32_t maximum, int32_t defaultValue) {
  int32_t value = defaultValue;
  if (!console::CanAskNumber(bench, label + " address", 0, maximum, defaultValue)) return value;
  do {
    WriteAddressPrompt(bench, label, maximum, defaultValue);
    value = console::ReadNumber(bench, defaultValue, 0, maximum);
  } while (bench.Shell.ParseError);
  return value;
}

// Without a layout the cylinder, head and sector prompts would offer an empty range.
bool LayoutGiven(drvbench::Bench& bench, bool given) {
  if (!given) console::AbandonCommand(bench, "The drive reports no cylinder/head/sector layout");
  return given;
}

}  // namespace

bool BlockFitsField32(drvbench::Bench& bench) {
  if (static_cast<uint64_t>(bench.Address.CurrentBlock) <= UINT32_MAX) return true;
  console::AbandonCommand(bench, "Block " + console::Decimal(bench.Address.CurrentBlock) + " is beyond the 32-bit block field of this command");
  return false;
}

bool HasGeometry(drvbench::Bench& bench) {
  const target::TargetState& target = bench.Target;
  return LayoutGiven(bench, target.MaxCylinder >= 0 && target.MaxHead >= 0 && target.MaxSector >= 0);
}

void AskAddressMode(drvbench::Bench& bench) {
  shell::ShellState& shell = bench.Shell;
  do {
    console::ConsoleWrite(bench, "\nDo you want block or vector address (B/V)[B]? ");
    shell.ParseError = false;
    char answer = console::ReadInputLine(bench) == 0 ? 'B' : shell.FirstChar;
    if (shell.Abandoned) {
      shell.ParseError = true;
      return;
    }
    if (answer == 'B') {
      bench.Address.BlockMode = true;
    } else if (answer == 'V') {
      bench.Address.BlockMode = false;
    } else {
      console::ReportInputError(bench);
      shell.ParseError = true;
    }
  } while (shell.ParseError && !shell.ExitRequested);
}

void PromptBlockAddress(drvbench::Bench& bench) {
  PromptInto(bench, "Block", bench.Target.MaxBlock, bench.Address.CurrentBlock);
}

void PromptVectorAddress(drvbench::Bench& bench) {
  if (!HasGeometry(bench)) return;
  const target::TargetState& target = bench.Target;
  Vector& v = bench.Address.CurrentVector;
  PromptInto(bench, "Cylinder", target.MaxCylinder, v.Cylinder);
  PromptInto(bench, "Head", target.MaxHead, v.Head);
  PromptInto(bench, "Sector", target.MaxSector, v.Sector);
}

void PromptAddress(drvbench::Bench& bench) {
  if (bench.Address.BlockMode) {
    PromptBlockAddress(bench);
  } else {
    PromptVectorAddress(bench);
  }
}

void PromptPhysicalAddress(drvbench::Bench& bench, int32_t& first, int32_t& head, int32_t& sector, int16_t& addressFormat) {
  AddressState& address = bench.Address;
  if (!console::AskYesNo(bench, "Set physical address bit (Y/N)[N]? ", 'N')) {
    addressFormat = kLogicalBlockFormat;
    address.BlockMode = true;
    PromptAddress(bench);
    SyncCurrentAddress(bench);
    if (!BlockFitsField32(bench)) return;
    first = static_cast<int32_t>(address.CurrentBlock);
    head = 0;
    sector = 0;
    return;
  }
  addressFormat = kPhysicalFormat;
  // Without a layout the mode stays block: no vector can be given.
  if (!HasGeometry(bench)) return;
  address.BlockMode = false;
  const target::TargetState& target = bench.Target;
  // A drive of the family takes physical cylinders up to its last one, spares
  // included; class B drives also count the spare sector of each track.
  bool family = target.Model.Recognised;
  bool classB = target.Model.Is('B');
  int32_t maxCylinder = family ? static_cast<int32_t>(target.Cylinders) - 1 : target.MaxCylinder;
  int32_t maxSector = classB ? target.MaxSector + 1 : target.MaxSector;
  if (!LayoutGiven(bench, maxCylinder >= 0)) return;
  first = PromptFrom(bench, family ? "Physical Cylinder" : "Cylinder", maxCylinder, address.CurrentVector.Cylinder);
  head = PromptFrom(bench, "Head", target.MaxHead, address.CurrentVector.Head);
  sector = PromptFrom(bench, classB ? "Physical Sector" : "Sector", maxSector, address.CurrentVector.Sector);
}

}  // namespace address
