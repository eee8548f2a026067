#include "sense/sense_text.h"

#include <array>

namespace {

constexpr std::array<const char*, 16> kSenseKeyTexts = {
    "No Sense",        "Recovered Error", "Not Ready",         "Medium Error",
    "Hardware Error",  "Illegal Request", "Unit Attention",    "Data Protected",
    "Blank Check",     "Unknown Error",   "Copy Aborted",      "Aborted Command",
    "Search Data Equal", "Volume Overflow", "Data Miscompare", "Unknown Error",
};

struct SenseCodeEntry {
  uint8_t asc, ascq;
  const char* text;
};

// The codes the drive family reports, with the wording the bench has always used
// (the misspellings are the drive documentation's and stay as they are).
constexpr SenseCodeEntry kSenseCodes[] = {
    {0x00, 0x00, "No additional sense information"},
    {0x00, 0x06, "I/O Process Terminated"},
    {0x01, 0x00, "No Index/Sector Signal"},
    {0x02, 0x00, "No Seek Complete"},
    {0x03, 0x00, "Write Fault"},
    {0x04, 0x00, "Logical Unit Not Ready, Cause not Reportable"},
    {0x04, 0x01, "Logical Unit is in Process of Becoming Ready"},
    {0x04, 0x02, "Logical Unit Not Ready, Initializing Command Required"},
    {0x04, 0x03, "Logical Unit Not Ready, Manual Intervention Required"},
    {0x04, 0x04, "Logical Unit Not Ready, Format in Progress"},
    {0x05, 0x00, "Drive Not Selected"},
    {0x06, 0x00, "No Track Zero Found"},
    {0x07, 0x00, "Multiple Drives Selected"},
    {0x08, 0x00, "Logical Unit Communication Failure"},
    {0x08, 0x01, "Logical Unit Communication Time-Out"},
    {0x08, 0x02, "Logical Unit Communication Parity Error"},
    {0x09, 0x00, "Track Following Error"},
    {0x0A, 0x00, "Error Log Overflow"},
    {0x10, 0x00, "ID CRC or ECC Error"},
    {0x11, 0x00, "Unrecovered Data Read Error"},
    {0x11, 0x01, "Read Retries Exhausted"},
    {0x11, 0x02, "Error Too Long To Correct"},
    {0x11, 0x03, "Multiple Read Errors"},
    {0x12, 0x00, "No Address Mark Found in ID Field"},
    {0x13, 0x00, "No Address Mark Found in Data Field"},
    {0x14, 0x00, "No Record Found"},
    {0x15, 0x00, "Seek Positioning Error"},
    {0x15, 0x02, "Positioning Error Detected by Read of Medium"},
    {0x16, 0x00, "Data Synchronization Mark Error"},
    {0x17, 0x00, "Recovered Read Data (with Retries)"},
    {0x18, 0x00, "Recovered Read Data (ECC Recovered)"},
    {0x18, 0x01, "Recovered Data with ECC & Retries"},
    {0x18, 0x02, "Recovered Data - Data Auto-Reallocated"},
    {0x19, 0x00, "Defect List Error"},
    {0x19, 0x01, "Defect List Not Available"},
    {0x19, 0x02, "Defect List Error in Primary List"},
    {0x19, 0x03, "Defect List Error in Grown List"},
    {0x1A, 0x00, "Parameter List Length Error"},
    {0x1B, 0x00, "Synchronous Transfer Error"},
    {0x1C, 0x00, "Defect List Not Found"},
    {0x1C, 0x01, "Primary Defect List Not Found"},
    {0x1C, 0x02, "Grown Defect List Not Found"},
    {0x1D, 0x00, "Compare Error"},
    {0x1E, 0x00, "Recovered ID with Targets ECC"},
    {0x20, 0x00, "Invalid Command Operation Code"},
    {0x21, 0x00, "Illegal Block Address"},
    {0x22, 0x00, "Illegal Function for Device Type"},
    {0x24, 0x00, "Illegal Field in CDB"},
    {0x25, 0x00, "Logical Unit not Supported"},
    {0x26, 0x00, "Invalid Field in Parameter List"},
    {0x26, 0x01, "Parameter Not Supported"},
    {0x26, 0x02, "Parameter Value Invalid"},
    {0x27, 0x00, "Write Protected"},
    {0x28, 0x00, "Medium Changed"},
    {0x29, 0x00, "Power On, Reset, or Bus Device Reset Occurred"},
    {0x2A, 0x00, "Mode Select Parameters Changed"},
    {0x2A, 0x01, "Mode Parameters Changed"},
    {0x2A, 0x02, "Log Parameters Changed"},
    {0x2B, 0x00, "Copy Cannot Execute Since Host Cannot Disconnect"},
    {0x2C, 0x00, "Command Sequence Error"},
    {0x2F, 0x00, "Commands Cleared by another Initiator"},
    {0x30, 0x00, "Incompatable Medium Installed"},
    {0x30, 0x01, "Cannot Read Medium - unknown format"},
    {0x30, 0x02, "Cannot Read Medium - incompatible format"},
    {0x31, 0x00, "Medium Format Corrupted"},
    {0x31, 0x01, "Format Command Failed"},
    {0x32, 0x00, "No Defect Spare Location Available"},
    {0x32, 0x01, "Defect List Update Failure"},
    {0x33, 0x00, "Spare Operation Failed"},
    {0x39, 0x00, "Saving Parameters Not Supported"},
    {0x3D, 0x00, "Invalid Bits in Identify Message"},
    {0x3E, 0x00, "Invalid Microcode"},
    {0x3F, 0x00, "Target Operating Conditions Have Changed"},
    {0x3F, 0x01, "Microcode has been Changed"},
    {0x3F, 0x02, "Changed Operating Definition"},
    {0x3F, 0x03, "Inquiry Data has Changed"},
    {0x40, 0x00, "RAM Failure"},
    {0x41, 0x00, "Data Path Diagnostic Failure"},
    {0x42, 0x00, "Power On Diagnostic Failure"},
    {0x43, 0x00, "Message Reject Error"},
    {0x44, 0x00, "Internal Controller Error"},
    {0x45, 0x00, "Select/Reselect Failed"},
    {0x46, 0x00, "Unsuccessful Soft Reset"},
    {0x47, 0x00, "SCSI Interface Parity Error"},
    {0x48, 0x00, "Initator Detected Error"},
    {0x49, 0x00, "Inappropriate/Illegal Message"},
    {0x4A, 0x00, "Command Phase Error"},
    {0x4B, 0x00, "Data Phase Error"},
    {0x4C, 0x00, "Microcode Programming Failed"},
    {0x4E, 0x00, "Overlapped Commands Attempted"},
    {0x5B, 0x00, "Log Exception"},
    {0x5B, 0x02, "Log Counter at Maximum"},
    {0x5B, 0x03, "Log List Codes Exhausted"},
    {0x5C, 0x01, "Spindles Synchronized"},
    {0x5C, 0x02, "Spindles no Synchronized"},
    {0x80, 0x00, "Diagnostic Mode Error"},
    {0x95, 0x00, "Waiting for Spin Up"},
};

}  // namespace

uint16_t SenseCodeOf(uint8_t asc, uint8_t ascq) {
  return static_cast<uint16_t>(asc << 8 | (ascq >= 0x79 ? 0 : ascq));
}

std::string_view SenseKeyText(uint8_t senseKey) { return kSenseKeyTexts[senseKey & 0x0F]; }

std::string_view SenseCodeText(uint16_t senseCode) {
  for (const SenseCodeEntry& entry : kSenseCodes) {
    if ((entry.asc << 8 | entry.ascq) == senseCode) return entry.text;
  }
  return "Unknown sense code";
}
