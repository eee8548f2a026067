#include "target/inquiry_display.h"

#include <algorithm>
#include <optional>
#include <string>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "protocol/scsi_codes.h"
#include "target/identify_data.h"
#include "target/option_fields.h"
#include "target/report.h"
#include "target/vpd_pages.h"
#include "transport/aspi.h"
#include "transport/builders.h"

namespace target {

namespace {

// Both the allocation length sent and the size of the view Answer gives, so the two stay equal.
// The fixed offsets in the tables below reach byte 55 and need a view at least that long.
constexpr uint16_t kInquiryLength = 255;
namespace vpd = protocol::vpd;

// The answer of the last INQUIRY: what the allocation length let the drive send.
std::span<const uint8_t> Answer(const drvbench::Bench& bench) { return {bench.DataBuffer.get(), kInquiryLength}; }

// Bit 7 of byte 1 of the standard data.
constexpr uint8_t kRemovableBit = 7;

struct DeviceTypeText {
  uint8_t Code;
  const char* Text;
};
constexpr DeviceTypeText kDeviceTypes[] = {
    {0x00, "  Direct Access Device"},
    {0x01, "  Sequential Access Device"},
    {0x02, "  Printer Device"},
    {0x03, "  Processor Device"},
    {0x04, "  Write-Once Read-Multiple Device"},
    {0x05, "  Read Only Direct Access Device"},
};
constexpr const char* kNoDeviceText = "  Logical unit not present";

// A number in a bit field of the standard data, in decimal.
struct NumberField {
  const char* Label;
  uint8_t Byte;
  uint8_t Shift;
  uint8_t Mask;
};
constexpr NumberField kQualifierField = {"  Device Type Qualifier = ", 1, 0, 0xFF};
// Three of these share byte 2. With 4Ah there, ISO is 4Ah >> 6 = 1, ECMA is (4Ah >> 3) & 7 = 1 and
// ANSI is 4Ah & 7 = 2.
constexpr NumberField kVersionFields[] = {
    {"  ISO Version           = ", 2, 6, 0x03},
    {"  ECMA Version          = ", 2, 3, 0x07},
    {"  ANSI Version          = ", 2, 0, 0x07},
    {"  Response Data Format  = ", 3, 0, 0x0F},
};

// One line per feature bit that is set.
struct FeatureBit {
  uint8_t Byte;
  uint8_t Bit;
  const char* Text;
};
constexpr FeatureBit kFeatureBits[] = {
    {3, 7, "    Asynchronous Event Notification"},
    {3, 6, "    Terminate I/O Process"},
    {7, 7, "    Relative Addressing"},
    {7, 6, "    Wide bus - 32 bits"},
    {7, 5, "    Wide bus - 16 bits"},
    {7, 4, "    Synchronous Data Transfer"},
    {7, 3, "    Linked Commands"},
    {7, 2, "    Target Transfer Disable/Continue I/O Process"},
    {7, 1, "    Command Queuing"},
    {7, 0, "    Soft Reset"},
};

// Text fields of the manufacturing page, byte for byte.
struct TextField {
  const char* Label;
  uint8_t First;
  uint8_t Count;
};
// The four fields lie end to end from byte 8 to byte 47, just before the jumper bytes. The second
// covers the same bytes 18 to 27 as HdaNumberFromPage.
constexpr TextField kManufacturingFields[] = {
    {"Product Number:        ", 8, 10},
    {"HDA sequence number:   ", 18, 10},
    {"SCSI firmware version: ", 28, 10},
    {"ESDI firmware version: ", 38, 10},
};
// The jumper block as the label on the drive reads it: bytes 54 to 52, the fixed
// "-XX-", bytes 51 to 48, then byte 55. 0 stands for the fixed part.
constexpr uint8_t kJumperBytes[] = {54, 53, 52, 0, 51, 50, 49, 48, 55};
constexpr const char* kJumpersLabel = "Jumpers:               ";

const char* DeviceType(uint8_t code) {
  for (const DeviceTypeText& row : kDeviceTypes) {
    if (row.Code == code) return row.Text;
  }
  return kNoDeviceText;
}

std::string NumberLine(std::span<const uint8_t> data, const NumberField& f) {
  return f.Label + console::Decimal((data[f.Byte] >> f.Shift) & f.Mask);
}

// The rule is the number of dashes, not worked out from the title. Callers with a literal title
// pass its length by hand, such as 31 for the host adapter, so a reworded title needs a new
// number.
void ShowHeading(drvbench::Bench& bench, const char* title, size_t rule) {
  console::ReportLine(bench, "");
  console::ReportLine(bench, title);
  console::ReportLine(bench, std::string(rule, '-'));
}

// One option: the INQUIRY it sends (none for the host adapter) and its display.
struct InquiryOption {
  char Letter;
  bool SendsInquiry;
  bool Evpd;
  uint8_t Page;
  bool (*Show)(drvbench::Bench&);
};

// The host adapter's own answer; a failure there leaves the other options to run.
bool ShowHostAdapter(drvbench::Bench& bench) {
  std::optional<transport::AdapterInquiry> adapter = transport::HostAdapterInquiry(bench);
  if (!adapter) return true;
  ShowHeading(bench, "Inquiry Data - Host Bus Adapter", 31);
  console::ReportLine(bench, "HBA: " + std::to_string(bench.Target.HostAdapter));
  console::ReportLine(bench, "Number of HBA's: " + std::to_string(adapter->AdapterCount));
  console::ReportLine(bench, "SCSI Initiator: " + std::to_string(adapter->InitiatorId));
  console::ReportLine(bench, "SCSI Manager: " + adapter->ManagerId);
  console::ReportLine(bench, "Adapter Name: " + adapter->AdapterId);
  return true;
}

constexpr InquiryOption kOptions[] = {
    {'D', true, false, 0x00, ShowStandardInquiry},
    {'H', false, false, 0x00, ShowHostAdapter},
    {'M', true, true, vpd::kManufacturing, ShowManufacturingPage},
    {'P', true, true, vpd::kSupportedPages, ShowSupportedPages},
    {'S', true, true, vpd::kSerialNumber, ShowSerialNumberPage},
};
// Bound to the first row by position: another row placed before D would become the display of a
// plain INQUIRY.
constexpr const InquiryOption& kStandardOption = kOptions[0];
// Has no row in kOptions because its page comes from the field, so InquiryCommand tests for it
// before FindOption.
constexpr char kPageOptionLetter = 'V';

const InquiryOption* FindOption(char letter) {
  for (const InquiryOption& option : kOptions) {
    if (option.Letter == letter) return &option;
  }
  return nullptr;
}

// An INQUIRY into DataBuffer; false, with the failure reported, when it failed.
bool SendInquiry(drvbench::Bench& bench, bool evpd, uint8_t page) {
  transport::BuildInquiry(bench, bench.Target.Lun, kInquiryLength, evpd, page);
  if (bench.Transport.CommandFailed) {
    ReportFailure(bench);
    return false;
  }
  return true;
}

// /V:page, the page named by its sg_vpd abbreviation or its code in hex; a
// value that names no page is a bad parameter, as an unknown option is.
bool RunPageOption(drvbench::Bench& bench, const std::string& field) {
  std::optional<std::string> value = OptionValue(field);
  std::optional<uint8_t> page = value ? VpdPageCode(*value) : std::nullopt;
  if (!page) {
    console::ReportBadParameter(bench, bench.Shell.ParamText);
    return false;
  }
  return SendInquiry(bench, true, *page) && ShowDecodedPage(bench);
}

// False when the INQUIRY failed: the command ends there.
bool RunOption(drvbench::Bench& bench, const InquiryOption& option) {
  if (option.SendsInquiry && !SendInquiry(bench, option.Evpd, option.Page)) return false;
  return option.Show(bench);
}

}  // namespace

void InquiryCommand(drvbench::Bench& bench) {
  int first = FirstOwnField(bench);
  if (first == 0) return;
  bool anyOption = false;
  bool completed = ForEachOptionField(bench, first, [&](const std::string& field) {
    anyOption = true;
    if (OptionLetter(field) == kPageOptionLetter) return RunPageOption(bench, field);
    const InquiryOption* option = FindOption(OptionLetter(field));
    if (option == nullptr) {
      console::ReportBadParameter(bench, bench.Shell.ParamText);
      return false;
    }
    return RunOption(bench, *option);
  });
  if (completed && !anyOption) RunOption(bench, kStandardOption);
}

bool ShowStandardInquiry(drvbench::Bench& bench) {
  std::span<const uint8_t> data = Answer(bench);
  ApplyStandardInquiry(bench.Target, data);
  const TargetState& target = bench.Target;
  console::ReportLine(bench, "");
  console::ReportLine(bench, "Inquiry Values:");
  bool removable = console::BitIsSet(data[1], kRemovableBit);
  console::ReportLine(bench, std::string(DeviceType(data[0])) + " - " + (removable ? "Removable Media" : "Fixed Media"));
  console::ReportLine(bench, NumberLine(data, kQualifierField));
  for (const NumberField& field : kVersionFields) console::ReportLine(bench, NumberLine(data, field));
  console::ReportLine(bench, "");
  console::ReportLine(bench, "  Vendor ID             = " + target.VendorId);
  console::ReportLine(bench, "  Product ID            = " + target.ProductId);
  console::ReportLine(bench, "  Firmware Revision     = " + target.Revision);
  console::ReportLine(bench, "");
  console::ReportLine(bench, "  SCSI-2 Supported Features:");
  for (const FeatureBit& feature : kFeatureBits) {
    if (console::BitIsSet(data[feature.Byte], feature.Bit)) console::ReportLine(bench, feature.Text);
  }
  return true;
}

bool ShowSupportedPages(drvbench::Bench& bench) {
  std::span<const uint8_t> data = Answer(bench);
  // The codes follow a four-byte header whose byte 3 counts them. A count of 255 is cut to 255 - 4
  // = 251, which keeps subspan inside the answer.
  constexpr size_t kListStart = 4;
  // The page list ends where the answer ends, whatever its length byte claims.
  size_t length = std::min<size_t>(data[3], data.size() - kListStart);
  // An empty list prints nothing, not even the heading, and lets the next option run.
  if (length == 0) return true;
  ShowHeading(bench, "Inquiry Data - Supported Pages", 30);
  for (uint8_t code : data.subspan(kListStart, length)) {
    console::ReportLine(bench, "Page Code " + console::HexByte(code) + " ," + VpdPageName(code));
  }
  return true;
}

bool ShowSerialNumberPage(drvbench::Bench& bench) {
  TargetState& target = bench.Target;
  target.SerialNumber.clear();
  transport::BuildInquiry(bench, target.Lun, kInquiryLength, true, vpd::kSerialNumber);
  if (bench.Transport.CommandFailed) {
    ReportFailure(bench);
    return false;
  }
  target.SerialNumber = SerialNumberFromPage(Answer(bench));
  if (target.SerialNumber.empty()) {
    console::ConsoleMessage(bench, "Error: invalid serial number");
    return true;
  }
  ShowHeading(bench, "Inquiry Data - Serial Number Page", 33);
  console::ReportLine(bench, "Serial Number: " + target.SerialNumber);
  return true;
}

bool ShowManufacturingPage(drvbench::Bench& bench) {
  std::span<const uint8_t> data = Answer(bench);
  ShowHeading(bench, "Inquiry Data - Manufacturing Page", 33);
  for (const TextField& field : kManufacturingFields) {
    console::ReportLine(bench, field.Label + InquiryText(data, field.First, field.Count));
  }
  std::string jumpers = kJumpersLabel;
  for (uint8_t position : kJumperBytes) {
    if (position == 0) {
      jumpers += "-XX-";
    } else {
      jumpers += static_cast<char>(data[position]);
    }
  }
  console::ReportLine(bench, jumpers);
  return true;
}

bool ShowDecodedPage(drvbench::Bench& bench) {
  std::span<const uint8_t> data = Answer(bench);
  // The title follows the page code in the answer's byte 1, not the one requested. A page with an
  // empty name is titled by its code in hex.
  const char* name = VpdPageName(data[1]);
  std::string title = "Inquiry Data - " + (*name != '\0' ? std::string(name) : "Page " + console::HexByte(data[1]) + "h");
  ShowHeading(bench, title.c_str(), title.size());
  for (const std::string& line : DecodeVpdPage(data)) console::ReportLine(bench, line);
  return true;
}

}  // namespace target
