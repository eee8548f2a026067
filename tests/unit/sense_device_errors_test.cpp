// The vendor device-error bytes of both drive generations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sense/device_errors.h"

namespace {

using Lines = std::vector<std::string>;

// The rows of this file's field tests use this aggregate, so the order of its members is the order
// of the values in each brace list. An empty Lines expects no output at all, not even the heading.
// The member hides the alias of the same name, which is why its type is written with a leading ::.
struct FieldCase {
  uint8_t F0, F1, F2, F3;
  ::Lines Lines;
};

// Each set bit of F1, F2 and F3 adds one line, and the rows with a single FFh byte pin every bit
// to its text. In the long format row, F1 = 12h has bits 4 and 1 set: bit 4 gives the invalid
// command line, and bit 1 gives the DERROR line, which prints F0 as two hex digits.
TEST(DeviceErrorFieldLines, NewerGenerations) {
  // The all-zero row must give an empty vector, while 3Ch in F0 alone gives the heading without a
  // detail. One non-zero byte is therefore enough for the heading, whether or not it has a text.
  const FieldCase cases[] = {
      {0, 0, 0, 0, {}},
      // Class E long format 05h 12h 00h 01h.
      {0x05, 0x12, 0x00, 0x01,
       {"", "Device Error Fields:", "  Invalid Command Fault", "  DERROR Status Available: Status = 05",
        "  Header sector miscompare"}},
      // F0 alone is only shown as the DERROR status: the heading, and nothing else.
      {0x3C, 0x00, 0x00, 0x00, {"", "Device Error Fields:"}},
      {0xAB, 0xFF, 0x00, 0x00,
       {"", "Device Error Fields:", "  Spindle Motor Stopped", "  Command Data Parity Fault", "  Interface Fault",
        "  Invalid Command Fault", "  Seek Fault", "  Write Gate with Track Offset Fault",
        "  DERROR Status Available: Status = AB", "  Write Fault"}},
      {0x00, 0x00, 0xFF, 0x00,
       {"", "Device Error Fields:", "  Buffer Parity Fault", "  TOVRA FIFO underflow/overflow", "  Status not read",
        "  Data not complete", "  ESDI device atention", "  Status not complete", "  Command Timeout",
        "  End of Sector"}},
      {0x00, 0x00, 0x00, 0xFF,
       {"", "Device Error Fields:", "  Error would have been silent", "  Data ECC3 error", "  Data ECC1 error",
        "  Header ECC1 error", "  Data sync fault", "  Header sync fault", "  Header track miscompare",
        "  Header sector miscompare"}},
      // Order is F1, F2, F3, most significant bit first.
      {0x00, 0x01, 0x80, 0x40,
       {"", "Device Error Fields:", "  Write Fault", "  Buffer Parity Fault", "  Data ECC3 error"}},
  };
  for (const FieldCase& c : cases) {
    // Comparing whole vectors catches a wrong order, a missing line and an extra one alike. The
    // casts to int make the message show numbers, since a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(sense::DeviceErrorFieldLines(c.F0, c.F1, c.F2, c.F3), c.Lines)
        << std::hex << int(c.F0) << " " << int(c.F1) << " " << int(c.F2) << " " << int(c.F3);
  }
}

// The older decoder's heading says "Field" where the newer one says "Fields", so a report shows
// which decoder ran.
const std::string kHeader = "Device Error Field:";

// Bit 7 of F0 selects this reading. F3 is then a retry count, printed in decimal even when it is
// 0. In the last row F1 = 04h has only bit 2 set, which gives "Sector not found", and F3 = 03h
// gives the count of 3.
TEST(OlderDeviceErrorLines, ControllerState) {
  const FieldCase cases[] = {
      {0x80, 0x00, 0x00, 0x00, {"", kHeader, "  Number of retries = 0"}},
      {0xFF, 0xFF, 0x77, 0xFF,
       {"", kHeader, "  Correction cycle active", "  Local command busy", "  Remote command busy", "  Local request",
        "  Header match complete", "  Next disc command", "  Late interlock", "  Correction failed",
        "  FIFO data lost", "  No data sync", "  Sector overrun", "  Sector not found", "  Data field error",
        "  Header failed although sector matched", "  Number of retries = 255"}},
      // F0 bits 7 and 0 carry no text.
      {0x81, 0x04, 0x00, 0x03, {"", kHeader, "  Sector not found", "  Number of retries = 3"}},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(sense::OlderDeviceErrorLines(c.F0, c.F1, c.F2, c.F3), c.Lines) << int(c.F0);
}

// With bits 7 and 6 of F0 clear, F0 and F1 are read as drive state. F2 and F3 cannot start a
// report by themselves: FFh in both still gives an empty result. F3 matters once bit 2 of F1
// announces an extended status.
TEST(OlderDeviceErrorLines, DriveState) {
  // F1 = 16h shows the order: bit 4 gives the seek fault, bit 1 the write fault, and bit 2 the
  // extended status. That block comes last although bit 2 is above bit 1, because its detail line
  // has to follow its own heading.
  const FieldCase cases[] = {
      {0x00, 0x00, 0x00, 0x00, {}},
      {0x00, 0x00, 0xFF, 0xFF, {}},
      {0x03, 0x00, 0x00, 0x00, {"", kHeader, "  Spindle Motor stopped", "  Reset condition exists"}},
      // F1 bit 0 is not shown, but the header is.
      {0x00, 0x01, 0x00, 0x00, {"", kHeader}},
      // F0 bits above 1 carry no text either.
      {0x3C, 0x00, 0x00, 0x00, {"", kHeader}},
      {0x00, 0xFB, 0x00, 0x00,
       {"", kHeader, "  Command data parity fault", "  Interface fault", "  Invalid command fault", "  Seek fault",
        "  Write Gate with track offset fault", "  Write fault"}},
      {0x00, 0x04, 0x00, 0x01, {"", kHeader, "  Extended status:", "    Spindle won't start"}},
      {0x02, 0x16, 0x00, 0x1D,
       {"", kHeader, "  Spindle Motor stopped", "  Seek fault", "  Write fault", "  Extended status:",
        "    Write while offtrack (not seek releated)"}},
      {0x00, 0x04, 0x00, 0x05, {"", kHeader, "  Extended status:", "    Extended status unavailable"}},
      {0x3F, 0x04, 0x00, 0x1E, {"", kHeader, "  Spindle Motor stopped", "  Reset condition exists",
                                "  Extended status:", "    Extended status unavailable"}},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(sense::OlderDeviceErrorLines(c.F0, c.F1, c.F2, c.F3), c.Lines) << std::hex << int(c.F0) << " " << int(c.F1);
  }
}

// F3 is looked up as a code here, not read bit by bit. Values without a text of their own, such as
// 09h, 0Eh and FFh, share the answer that 05h gives. Code 1Dh is checked in DriveState.
TEST(OlderDeviceErrorLines, ExtendedStatusTexts) {
  const struct {
    uint8_t F3;
    const char* Text;
  } cases[] = {
      {0x01, "Spindle won't start"},
      {0x02, "Spindle spinning but not at speed"},
      {0x03, "Spindle at speed but no lock"},
      {0x04, "Command interface timeout"},
      {0x05, "Extended status unavailable"},
      {0x06, "Write while offtrack"},
      {0x07, "Write while offspeed"},
      {0x08, "Write when 2 STP's missing"},
      {0x09, "Extended status unavailable"},
      {0x0B, "Command parity error"},
      {0x0C, "Illegal command"},
      {0x0D, "Write while illegal head selected"},
      {0x0E, "Extended status unavailable"},
      {0x10, "Status timeout"},
      {0x11, "Target cylinder exceeds maximum"},
      {0x12, "Wrong mode fault"},
      {0x13, "Consecutive sectors skipped"},
      {0x14, "Servo timeout for Gray Code validation"},
      {0x15, "Servo fine settle fault"},
      {0x16, "Servo gross settle fault"},
      {0x17, "Servo interrupt timeout"},
      {0x18, "Seek while servo shut down"},
      {0x19, "Aggressive seek write fault"},
      {0x1A, "Write while protected"},
      {0x1B, "Possible stuck latch (at power on)"},
      {0x1C, "Aggressive write while offtrack"},
      {0x00, "Extended status unavailable"},
      {0xFF, "Extended status unavailable"},
  };
  for (const auto& c : cases) {
    // F1 = 04h sets the extended status bit alone, so the result is the empty line, the heading,
    // the "Extended status:" line and the text, which is at index 3.
    Lines lines = sense::OlderDeviceErrorLines(0x00, 0x04, 0x00, c.F3);
    // This has to be an ASSERT, because a shorter vector would make the access to lines[3] below
    // undefined.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], std::string("    ") + c.Text) << std::hex << int(c.F3);
  }
}

// Bit 6 of F0 with bit 7 clear selects a failed unit. F0 picks the unit and F1 picks the detail
// within that unit, so the same F1 differs by unit: 11h is a data register failure under 41h but a
// walking 0's failure under 42h. Under 47h, the rows at 00h, 10h and 7Fh defer to the additional
// sense code, while 80h and 82h have no further data and 81h has a text of its own.
TEST(OlderDeviceErrorLines, FailedUnits) {
  const struct {
    uint8_t F0, F1;
    const char* Unit;
    const char* Detail;   // nullptr: no detail line
  } cases[] = {
      {0x41, 0x11, "  Microprocessor failure", "Data register failure"},
      {0x41, 0x12, "  Microprocessor failure", "Data register fade failure"},
      {0x41, 0x21, "  Microprocessor failure", "Address register failure"},
      {0x41, 0x22, "  Microprocessor failure", "Address register fade failure"},
      {0x41, 0x31, "  Microprocessor failure", "Condition code failure"},
      {0x41, 0x32, "  Microprocessor failure", "Addressing mode failure"},
      {0x41, 0x40, "  Microprocessor failure", "No additional failure data"},
      {0x42, 0x11, "  Microprocessor RAM failure", "RAM failed walking 0's test"},
      {0x42, 0x40, "  Microprocessor RAM failure", "RAM failed address test"},
      {0x42, 0x21, "  Microprocessor RAM failure", "No additional failure data"},
      {0x43, 0x11, "  ROM checksum failure", nullptr},
      {0x44, 0x30, "  SCSI interface chip failure", "BRIXA failed RAM test"},
      {0x44, 0x50, "  SCSI interface chip failure", "BRIXA failed register test"},
      {0x44, 0x51, "  SCSI interface chip failure", "BRIXA failed command test"},
      {0x44, 0x52, "  SCSI interface chip failure", "BRIXA failed message out test"},
      {0x44, 0x53, "  SCSI interface chip failure", "BRIXA failed message in test"},
      {0x44, 0x54, "  SCSI interface chip failure", "BRIXA functional failure"},
      {0x44, 0x55, "  SCSI interface chip failure", "BRIXA failed status test"},
      {0x44, 0x56, "  SCSI interface chip failure", "BRIXA failed data path test"},
      {0x44, 0x57, "  SCSI interface chip failure", "No additional failure data"},
      {0x45, 0x12, "  Buffer RAM failure", "RAM failed walking 1's test"},
      {0x45, 0x20, "  Buffer RAM failure", "RAM failed marching test"},
      {0x45, 0x30, "  Buffer RAM failure", "RAM failed compliment test"},
      {0x46, 0x60, "  HDC chip failure", "HDC failed register test"},
      {0x46, 0x61, "  HDC chip failure", "No additional failure data"},
      {0x47, 0x10, "  Write/Read failure", "Same as additional sense code"},
      {0x47, 0x00, "  Write/Read failure", "Same as additional sense code"},
      {0x47, 0x7F, "  Write/Read failure", "Same as additional sense code"},
      {0x47, 0x80, "  Write/Read failure", "No additional failure data"},
      {0x47, 0x81, "  Write/Read failure", "Buffer compare error"},
      {0x47, 0x82, "  Write/Read failure", "No additional failure data"},
  };
  for (const auto& c : cases) {
    Lines expected = {"", kHeader, c.Unit};
    // The test for nullptr must come first, since building a std::string from a null pointer is
    // undefined. The indent is added here for Detail, while the Unit texts already carry theirs.
    if (c.Detail != nullptr) expected.push_back(std::string("    ") + c.Detail);
    EXPECT_EQ(sense::OlderDeviceErrorLines(c.F0, c.F1, 0, 0), expected) << std::hex << int(c.F0) << " " << int(c.F1);
  }
}

// An unknown unit code suppresses even the heading, unlike the drive state reading, where 3Ch
// alone still prints it. The other bytes are FFh so that falling through to another reading would
// produce lines and fail the test.
TEST(OlderDeviceErrorLines, OtherUnitCodesPrintNothing) {
  for (uint8_t f0 : {0x40, 0x48, 0x50, 0x7F}) {
    EXPECT_TRUE(sense::OlderDeviceErrorLines(f0, 0xFF, 0xFF, 0xFF).empty()) << int(f0);
  }
}

}  // namespace
