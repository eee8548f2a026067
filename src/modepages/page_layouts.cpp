#include "modepages/page_layouts.h"

namespace modepages {

namespace {

using F = RowForm;

// Continuation lines of a byte's texts line up under the text after "Byte n = "
// and its eight binary digits.
constexpr const char* kUnderText = "                   ";

// Byte 8 of the peripheral device page holds the drive family's own switches.
constexpr ChoiceText kRetries = {"  ", 0x08, 0x08, "Disable retries", "Enable retries", ""};
// The lead is empty here because the text goes on a line of its own, where kUnderText supplies the
// indent. The lead of kRetries has two blanks because it follows the binary digits directly: 9
// label characters, 8 digits and 2 blanks put both at column 19.
constexpr ChoiceText kCcsMode = {"", 0x10, 0x10, "SCSI (CCS) Mode", "SCSI-2 Mode", ""};
// A set bit turns the copying off, so the `yes` text is the negative one. The same holds for the
// retries and the automatic alignments, but not for kAlignAll.
constexpr ChoiceText kLogCopy = {"", 0x20, 0x20, "Don't copy logs to disk", "Copy logs to disk", ""};
constexpr ChoiceText kAutoAlign = {"", 0x40, 0x40, "Disable auto head alignments", "Enable auto head alignments", ""};
constexpr ChoiceText kAlignAll = {"", 0x80, 0x80, "Align all heads", "Align current head or no heads", ""};

// The control mode page. Byte 2 holds RLEC in bit 0 and, in the 10-byte form of
// the page that later drives carry, D_SENSE in bit 2 (the sense format the drive
// answers errors in) beside other switches: each bit is read on its own, so a
// drive with D_SENSE set still shows its RLEC as it is.
constexpr ChoiceText kRlec = {"  RLEC (Report Log Exceptions): ", 0x01, 0x01, "enabled", "disabled", ""};
// The trail follows either text, giving "descriptor format" or "fixed format".
constexpr ChoiceText kDSense = {"D_SENSE (Descriptor Sense): ", 0x04, 0x04, "descriptor", "fixed", " format"};
// The 6-byte page of the older drives has the bit reserved: no line for it there.
constexpr uint8_t kLaterControlLength = 10;
// The whole upper half of the byte is compared, not a single bit: 0x12 & 0xF0 is 0x10 and reads
// "unrestricted reordering", while 0x02 gives 0x00 and reads "restricted reordering".
constexpr ChoiceText kQueueModifier = {"  Queue Algorithm Modifier: ", 0xF0, 0x10, "unrestricted", "restricted",
                                       " reordering"};
// Shares byte 3 with the queue modifier but tests only bit 1, so 0x12 reads "abort" here whatever
// the upper half says.
constexpr ChoiceText kQErr = {"QErr (Queue Error Management): ", 0x02, 0x02, "abort", "continue", ""};

// Its length condition is 0, so it appears for every page length. A blank line that belongs to one
// length needs a row of its own, as in kCaching.
constexpr PageRow kBlank = {F::Blank, "", 0, 0, 0, nullptr, nullptr};

// Byte 2 is shown whole and then bit by bit, but only the whole byte has an editing name. The
// length conditions test for equality, not for a minimum: a page of length 6 ends with byte 7 as
// its time limit, one of length 10 shows byte 7 as reserved and goes on to byte 11, and one of any
// other length stops after byte 6.
constexpr PageRow kErrorRecovery[] = {
    {F::Binary, "Byte 2 = ", 2, 0, 0, "Byte", nullptr},
    kBlank,
    {F::Bit, "AWRE = ", 2, 7, 0, nullptr, nullptr},
    {F::Bit, "ARRE = ", 2, 6, 0, nullptr, nullptr},
    {F::Bit, "TB   = ", 2, 5, 0, nullptr, nullptr},
    {F::Bit, "RC   = ", 2, 4, 0, nullptr, nullptr},
    {F::Bit, "EEC  = ", 2, 3, 0, nullptr, nullptr},
    {F::Bit, "PER  = ", 2, 2, 0, nullptr, nullptr},
    {F::Bit, "DTE  = ", 2, 1, 0, nullptr, nullptr},
    {F::Bit, "DCR  = ", 2, 0, 0, nullptr, nullptr},
    kBlank,
    {F::Field, "Retry count         = ", 3, 1, 0, "Retry Count", nullptr},
    {F::Field, "Correction Span     = ", 4, 1, 0, "Correction Span", nullptr},
    {F::Field, "Head offset         = ", 5, 1, 0, "Head Offset", nullptr},
    {F::Field, "Data Strobe Offset  = ", 6, 1, 0, "Data Strobe Offset", nullptr},
    // The short (SCSI-1) page keeps its time limit in byte 7, the long one in 10-11.
    {F::Field, "Recovery Time Limit = ", 7, 1, 6, "Recovery Time Limit", nullptr},
    {F::Field, "Byte 7 (reserved)   = ", 7, 1, 10, nullptr, nullptr},
    {F::Field, "Write Retry count   = ", 8, 1, 10, "Write Retry Count", nullptr},
    {F::Field, "Byte 9 (reserved)   = ", 9, 1, 10, nullptr, nullptr},
    {F::Field, "Recovery Time Limit = ", 10, 2, 10, "Recovery Time Limit", nullptr},
};

// Bytes 10 and 11 have two readings: two reserved bytes when the page length is 10, one 2-byte
// burst size when it is 14. The conditions exclude each other, so the bytes are never listed
// twice.
constexpr PageRow kDisconnect[] = {
    {F::Field, "Buffer Full Ratio     = ", 2, 1, 0, "Buffer Full Ratio", nullptr},
    {F::Field, "Buffer Empty Ratio    = ", 3, 1, 0, "Buffer Empty Ratio", nullptr},
    {F::Field, "Bus Inactivity Limit  = ", 4, 2, 0, "Bus Inactivity Limit", nullptr},
    {F::Field, "Disconnect Time Limit = ", 6, 2, 0, "Disconnect Time Limit", nullptr},
    {F::Field, "Connect Time Limit    = ", 8, 2, 0, "Connect Time Limit", nullptr},
    {F::Field, "Byte 10 (reserved)    = ", 10, 1, 10, nullptr, nullptr},
    {F::Field, "Byte 11 (reserved)    = ", 11, 1, 10, nullptr, nullptr},
    {F::Field, "Maximum Burst Size    = ", 10, 2, 14, "Maximum Burst Size", nullptr},
    {F::Field, "DTDC                  = ", 12, 1, 14, "Data Transfer Disconnect Control", nullptr},
    {F::Field, "Byte 13 (reserved)    = ", 13, 1, 14, nullptr, nullptr},
    {F::Field, "Byte 14 (reserved)    = ", 14, 1, 14, nullptr, nullptr},
    {F::Field, "Byte 15 (reserved)    = ", 15, 1, 14, nullptr, nullptr},
};

// Every row applies whatever the page length. A 2-byte value is padded by four blanks so that the
// decimals line up: bytes 12-13 holding 02 00 print as 0200, the padding, then (512).
constexpr PageRow kFormat[] = {
    {F::Field, "Tracks/Zone           = ", 2, 2, 0, "Tracks/Zone", nullptr},
    {F::Field, "Alt Sectors/Zone      = ", 4, 2, 0, "Alt Sectors/Zone", nullptr},
    {F::Field, "Alt Tracks/Zone       = ", 6, 2, 0, "Alt Tracks/Zone", nullptr},
    {F::Field, "Alt Tracks/Volume     = ", 8, 2, 0, "Alt Tracks/Volume", nullptr},
    {F::Field, "Sectors/Track         = ", 10, 2, 0, "Sectors/Track", nullptr},
    {F::Field, "Bytes/Physical Sector = ", 12, 2, 0, "Bytes/Physical Sector", nullptr},
    {F::Field, "Interleave            = ", 14, 2, 0, "Interleave", nullptr},
    {F::Field, "Track Skew            = ", 16, 2, 0, "Track Skew", nullptr},
    {F::Field, "Cylinder Skew         = ", 18, 2, 0, "Cylinder Skew", nullptr},
    {F::Binary, "Byte 20               = ", 20, 0, 0, "Byte", nullptr},
    {F::Field, "Byte 21 (reserved)    = ", 21, 1, 0, nullptr, nullptr},
    {F::Field, "Byte 22 (reserved)    = ", 22, 1, 0, nullptr, nullptr},
    {F::Field, "Byte 23 (reserved)    = ", 23, 1, 0, nullptr, nullptr},
};

// Cylinders and heads are shown for any length, the rest only for length 22. The condition matters
// because the data handed to the printing runs on past the page: without it, a shorter page would
// show bytes that follow it as its own. Rows without an editing name are displayed but not offered
// as fields.
constexpr PageRow kGeometry[] = {
    {F::Field, "Cylinders             = ", 2, 3, 0, "Cylinders", nullptr},
    {F::Field, "Heads                 = ", 5, 1, 0, "Heads", nullptr},
    {F::Field, "Write Pre-Comp Cyl    = ", 6, 3, 22, nullptr, nullptr},
    {F::Field, "Reduced Write Current = ", 9, 3, 22, nullptr, nullptr},
    {F::Field, "Step Rate             = ", 12, 2, 22, nullptr, nullptr},
    {F::Field, "Landing Zone Cyl      = ", 14, 3, 22, nullptr, nullptr},
    {F::Field, "RPL Lock Status       = ", 17, 1, 22, "Rotational Position Locking", nullptr},
    {F::Field, "Rotational Offset     = ", 18, 1, 22, "Rotational Offset", nullptr},
    {F::Field, "Byte 19 (reserved)    = ", 19, 1, 22, nullptr, nullptr},
    {F::Field, "Media Rotation Rate   = ", 20, 2, 22, nullptr, nullptr},
    {F::Field, "Byte 22 (reserved)    = ", 22, 1, 22, nullptr, nullptr},
    {F::Field, "Byte 23 (reserved)    = ", 23, 1, 22, nullptr, nullptr},
};

// Byte 2 holding 0x05 prints as 00000101, then write cache 1, multiplier 0 and read cache disable
// 1. The blank rows around byte 12 carry length 18 like their neighbours, so that a page of
// another length does not end in stray empty lines.
constexpr PageRow kCaching[] = {
    {F::Binary, "Byte 2 = ", 2, 0, 0, nullptr, nullptr},
    {F::Bit, "Write Cache Enable = ", 2, 2, 0, nullptr, nullptr},
    {F::Bit, "Multiplier Factor  = ", 2, 1, 0, nullptr, nullptr},
    {F::Bit, "Read Cache Disable = ", 2, 0, 0, nullptr, nullptr},
    kBlank,
    {F::Binary, "Byte 3 = ", 3, 0, 0, nullptr, nullptr},
    kBlank,
    {F::Field, "Disable Pre-Fetch Xfer Len = ", 4, 2, 0, nullptr, nullptr},
    {F::Field, "Minimum Pre-Fetch          = ", 6, 2, 0, nullptr, nullptr},
    {F::Field, "Maximum Pre-Fetch          = ", 8, 2, 0, nullptr, nullptr},
    {F::Field, "Max Pre-Fetch Ceiling      = ", 10, 2, 0, nullptr, nullptr},
    {F::Blank, "", 0, 0, 18, nullptr, nullptr},
    {F::Binary, "Byte 12 = ", 12, 0, 18, nullptr, nullptr},
    {F::Blank, "", 0, 0, 18, nullptr, nullptr},
    {F::Field, "Cache Segments         = ", 13, 1, 18, nullptr, nullptr},
    {F::Field, "Cache Segment Size     = ", 14, 2, 18, nullptr, nullptr},
    {F::Field, "Non-Cache Segment Size = ", 17, 3, 18, nullptr, nullptr},
};

// Byte 8 takes five lines: the Binary row prints the digits and the first text, and the four
// Choice rows read the same byte again. They must stay directly below it, since they print no byte
// number. With 0x90 the lines read "Enable retries", "SCSI (CCS) Mode", "Copy logs to disk",
// "Enable auto head alignments" and "Align all heads".
constexpr PageRow kPeripheral[] = {
    {F::Binary, "Byte 2 = ", 2, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 3 = ", 3, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 4 = ", 4, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 5 = ", 5, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 6 = ", 6, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 7 = ", 7, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 8 = ", 8, 0, 0, nullptr, &kRetries},
    {F::Choice, kUnderText, 8, 0, 0, nullptr, &kCcsMode},
    {F::Choice, kUnderText, 8, 0, 0, nullptr, &kLogCopy},
    {F::Choice, kUnderText, 8, 0, 0, nullptr, &kAutoAlign},
    {F::Choice, kUnderText, 8, 0, 0, nullptr, &kAlignAll},
    kBlank,
    {F::Binary, "Byte 9 = ", 9, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 10 = ", 10, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 11 = ", 11, 0, 0, nullptr, nullptr},
};

// With byte 2 holding 0x04, a page of length 10 shows RLEC disabled and, below it, the descriptor
// format; a page of length 6 shows the RLEC line alone and ends at byte 7.
constexpr PageRow kControl[] = {
    {F::Binary, "Byte 2 = ", 2, 0, 0, nullptr, &kRlec},
    {F::Choice, kUnderText, 2, 0, kLaterControlLength, nullptr, &kDSense},
    kBlank,
    {F::Binary, "Byte 3 = ", 3, 0, 0, nullptr, &kQueueModifier},
    {F::Choice, kUnderText, 3, 0, 0, nullptr, &kQErr},
    kBlank,
    {F::Binary, "Byte 4 = ", 4, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 5 = ", 5, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 6 = ", 6, 0, 0, nullptr, nullptr},
    {F::Binary, "Byte 7 = ", 7, 0, 0, nullptr, nullptr},
    {F::Field, "Busy Timeout Period     = ", 8, 2, kLaterControlLength, nullptr, nullptr},
    {F::Field, "Extended Self-Test Time = ", 10, 2, kLaterControlLength, nullptr, nullptr},
};

// Rotational position sensing and disconnect management timing.
constexpr PageRow kRpsDmb[] = {
    {F::Field, "Read Overhead  = ", 2, 2, 0, "Read Overhead", nullptr},
    {F::Field, "Write Overhead = ", 4, 2, 0, "Write Overhead", nullptr},
    {F::Field, "Write Overlap  = ", 6, 2, 0, "Write Overlap", nullptr},
    {F::Field, "BackOffDBM     = ", 8, 2, 0, "BackOffDBM", nullptr},
    {F::Field, "AggressiveDBM  = ", 10, 2, 0, "AgressiveDBM", nullptr},
};

// Each byte holds a jumper as fitted (bit 1) and the switch that overrides it
// (bit 0); MODE SELECT edits the bytes whole.
constexpr PageRow kJumpers[] = {
    {F::Bit, "SDTR Jumper = ", 2, 1, 0, "SDTR", nullptr},
    {F::Bit, "SDTR Enable = ", 2, 0, 0, nullptr, nullptr},
    {F::Bit, "Unit Attention Jumper  = ", 3, 1, 0, "Unit Attention,", nullptr},
    {F::Bit, "Unit Attention Disable = ", 3, 0, 0, nullptr, nullptr},
    {F::Bit, "SCSI-1 Jumper = ", 4, 1, 0, "SCSI-1", nullptr},
    {F::Bit, "Head Alignment Mode = ", 5, 1, 0, "Head Alignment", nullptr},
    {F::Bit, "Background Head Alignments = ", 5, 0, 0, nullptr, nullptr},
};

using B = EditBase;

// Every code in kDisplayOrder needs an entry here, because PrintModePages uses the layout it finds
// without a null test. The reverse matters too: a code with an entry gets no byte dump, so it must
// also be in kDisplayOrder to be shown. The entries marked for field editing are the codes of
// kFieldEditorOrder. The dash count is stored, not derived from the title: 22H has 35 dashes under
// 29 characters.
constexpr PageLayout kLayouts[] = {
    {0x01, "Page 01H - Error Recovery Parameters", 36, kErrorRecovery, true, B::Hexadecimal},
    {0x02, "Page 02H - Disconnect/Reconnect Parmeters", 41, kDisconnect, true, B::Hexadecimal},
    {0x03, "Page 03H - Direct-Access Device Format", 38, kFormat, true, B::Decimal},
    {0x04, "Page 04H - Rigid Drive Geometry", 31, kGeometry, true, B::Decimal},
    {0x08, "Page 08H - Cache Control Parameters", 35, kCaching, false, B::Hexadecimal},
    {0x09, "Page 09H - Peripheral Device Parameters", 35, kPeripheral, false, B::Hexadecimal},
    {0x0A, "Page 0AH - Control Mode Parameters", 35, kControl, false, B::Hexadecimal},
    {0x22, "Page 22H - RPS/DMB Parameters", 35, kRpsDmb, true, B::Hexadecimal},
    {0x23, "Page 23H - Option Jumper/Head Alignment Parameters", 51, kJumpers, true, B::Hexadecimal},
};

// These rows are printed with a page length of 0, so a row with a length condition would never
// appear. PrintManufacturingPage reads byte 5 again as its loop count, and byte 3 to find the
// first zone: a value of 8 there puts it at byte 12, right after the last row.
constexpr PageRow kManufacturing[] = {
    {F::Field, "Data heads       = ", 4, 1, 0, nullptr, nullptr},
    {F::Field, "Zones            = ", 5, 1, 0, nullptr, nullptr},
    {F::Field, "Raw bytes/sector = ", 6, 2, 0, nullptr, nullptr},
    {F::Field, "Offset to header = ", 8, 2, 0, nullptr, nullptr},
    {F::Field, "Offset to body   = ", 10, 2, 0, nullptr, nullptr},
};

// The rows stop at byte 21, since bytes 22-23 count the records to skip. A 4-byte value fills all
// eight hexadecimal digits and gets no padding. A descriptor that starts beyond the data prints
// every field as 0.
constexpr PageRow kZone[] = {
    {F::Field, "First physical track   = ", 2, 4, 0, nullptr, nullptr},
    {F::Field, "Last physical track    = ", 6, 4, 0, nullptr, nullptr},
    {F::Field, "Physical sectors/track = ", 10, 2, 0, nullptr, nullptr},
    {F::Field, "Logical tracks         = ", 12, 2, 0, nullptr, nullptr},
    {F::Field, "Logical sectors/track  = ", 14, 2, 0, nullptr, nullptr},
    {F::Field, "Track skew             = ", 16, 1, 0, nullptr, nullptr},
    {F::Field, "Cylinder skew          = ", 17, 1, 0, nullptr, nullptr},
    {F::Field, "Raw bytes/track        = ", 18, 4, 0, nullptr, nullptr},
};

}  // namespace

const PageLayout* FindPageLayout(uint8_t code) {
  for (const PageLayout& layout : kLayouts) {
    if (layout.Code == code) return &layout;
  }
  return nullptr;
}

// The span refers to the static table without copying it, so it may be kept.
std::span<const PageRow> ManufacturingRows() { return kManufacturing; }

std::span<const PageRow> ZoneRows() { return kZone; }

}  // namespace modepages
