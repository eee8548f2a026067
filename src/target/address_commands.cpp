#include "target/address_commands.h"

#include <limits>
#include <string>

#include "address/prompts.h"
#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "target/report.h"

namespace target {

namespace {

std::string VectorText(const address::Vector& v, const char* cylinder, const char* head, const char* sector) {
  return cylinder + console::Decimal(v.Cylinder) + head + console::Decimal(v.Head) + sector + console::Decimal(v.Sector);
}

// The conversion ran on the drive and failed: its failure is the result.
bool ConversionFailed(drvbench::Bench& bench) {
  if (!bench.Target.DriveTranslates || !bench.Transport.CommandFailed) return false;
  ReportFailure(bench);
  return true;
}

// An address for TRANSLATE: any non-negative 32-bit value, no default. An empty
// answer means 0, as an empty format field does.
int32_t AskTranslateValue(drvbench::Bench& bench, const char* prompt) {
  int32_t value = 0;
  do {
    console::ConsoleWrite(bench, std::string("\n") + prompt);
    value = console::ReadNumber(bench, 0, 0, std::numeric_limits<int32_t>::max());
  } while (bench.Shell.ParseError);
  return value;
}

}  // namespace

void AddressCommand(drvbench::Bench& bench) {
  address::AddressState& address = bench.Address;
  address::AskAddressMode(bench);
  // EXIT at the question ends the command.
  if (bench.Shell.ParseError) return;
  // The answer names the form wanted as the result.
  if (address.BlockMode) {
    address::PromptVectorAddress(bench);
    address.BlockMode = false;
    address::SyncCurrentAddress(bench);
    address.BlockMode = true;
    if (ConversionFailed(bench)) return;
    console::ReportWrite(bench, "\n" + VectorText(address.CurrentVector, "Cylinder ", ", Head ", ", Sector ") + "\n");
    console::ReportWrite(bench, "  is Block " + console::Decimal(address.CurrentBlock) + "\n");
  } else {
    // A drive that translates converts by its own layout; the console's own
    // arithmetic needs the one the drive reported, and makes up none. Addresses
    // stay blocks then: a vector mode would show blocks as vectors no one knows.
    if (!bench.Target.DriveTranslates && !address::HasGeometry(bench)) {
      address.BlockMode = true;
      return;
    }
    address::PromptBlockAddress(bench);
    address.BlockMode = true;
    address::SyncCurrentAddress(bench);
    address.BlockMode = false;
    if (ConversionFailed(bench)) return;
    console::ReportWrite(bench, "\nBlock Address " + console::Decimal(address.CurrentBlock) + "\n");
    console::ReportWrite(bench, VectorText(address.CurrentVector, "  is Cylinder ", ", Head ", ", Sector ") + "\n");
  }
}

void TranslateCommand(drvbench::Bench& bench) {
  const std::string& params = bench.Shell.ParamText;
  int16_t supplied = 0;
  int16_t translate = 0;
  console::GetIntParam(bench, params, 1, supplied, 0, ",");
  if (!bench.Shell.ParseError) console::GetIntParam(bench, params, 2, translate, 0, ",");
  if (bench.Shell.ParseError) {
    console::ReportBadParameter(bench, params);
    return;
  }

  int32_t block = 0;
  address::Vector v;
  if (supplied != 0) {
    v.Cylinder = AskTranslateValue(bench, "Cylinder address? ");
    v.Head = AskTranslateValue(bench, "head address? ");
    v.Sector = AskTranslateValue(bench, "sector address? ");
  } else {
    block = AskTranslateValue(bench, "block address? ");
  }

  // Whatever the drive is, the codes go to it as given: the drive converts by its
  // own layout, so one that reports none to the console may still answer, and one
  // that cannot convert says so in its own sense data.
  address::TranslateAddressOnDrive(bench, block, v.Cylinder, v.Head, v.Sector, supplied, translate);
  if (bench.Transport.CommandFailed) {
    ReportFailure(bench);
    return;
  }
  if (translate == 0) {
    console::ReportWrite(bench, "\nBlock address = " + console::Decimal(block) + "\n");
  } else {
    console::ReportWrite(bench, "\n" + VectorText(v, "Cyl = ", ", Head = ", ", sector = ") + "\n");
  }
}

}  // namespace target
