/*
 * Binds each opcode the drive answers to its CDB length, name, data phase, flags and handler. Rows
 * are written in one constant table, which is turned at compile time into an array of pointers
 * indexed by opcode, so a look-up is a single array read and nothing has to be set up before the
 * first call. The same rows can also be walked in table order. Both ways hand out references to
 * constant static data, which stay valid for the life of the program.
 */
#include <array>

#include "commands.h"
#include "maintenance_commands.h"
#include "protocol/scsi_codes.h"
#include "raw_sector_commands.h"

namespace simdrive {

namespace {

using P = Phase;
namespace op = protocol::op;
constexpr uint8_t kReady = flag::kNeedsReady;
// Leaves out kNeedsReady, so REQUEST SENSE and INQUIRY, the two rows that use it, are not tied to
// the spindle being at speed.
constexpr uint8_t kAlways = flag::kIgnoresReservation | flag::kIgnoresAttention | flag::kAnyLun;

// A row with flags 0, such as MODE SENSE(6), does not need the spindle at speed but gets no
// exemption either. RESERVE and RELEASE are exempt from the reservation alone, so a pending unit
// attention still counts for them.
constexpr Command kCommands[] = {
    {op::kTestUnitReady, 6, "TEST UNIT READY", P::None, kReady, TestUnitReady},
    {op::kRezeroUnit, 6, "REZERO UNIT", P::None, kReady, RezeroUnit},
    {op::kRequestSense, 6, "REQUEST SENSE", P::In, kAlways, RequestSense},
    {op::kFormatUnit, 6, "FORMAT UNIT", P::Out, kReady, FormatUnit},
    {op::kReassignBlocks, 6, "REASSIGN BLOCKS", P::Out, kReady, ReassignBlocks},
    {op::kSeek6, 6, "SEEK(6)", P::None, kReady, Seek6},
    {op::kInquiry, 6, "INQUIRY", P::In, kAlways, Inquiry},
    {op::kModeSelect6, 6, "MODE SELECT(6)", P::Out, 0, ModeSelect6},
    {op::kReserve, 6, "RESERVE", P::None, flag::kIgnoresReservation, Reserve},
    {op::kRelease, 6, "RELEASE", P::None, flag::kIgnoresReservation, Release},
    {op::kModeSense6, 6, "MODE SENSE(6)", P::In, 0, ModeSense6},
    {op::kStartStopUnit, 6, "START STOP UNIT", P::None, 0, StartStopUnit},
    {op::kReceiveDiagnostic, 6, "RECEIVE DIAGNOSTIC RESULTS", P::In, 0, ReceiveDiagnosticResults},
    {op::kSendDiagnostic, 6, "SEND DIAGNOSTIC", P::Out, 0, SendDiagnostic},
    {op::kReadCapacity, 10, "READ CAPACITY", P::In, kReady, ReadCapacity},
    {op::kRead10, 10, "READ(10)", P::In, kReady, Read10},
    {op::kWrite10, 10, "WRITE(10)", P::Out, kReady, Write10},
    {op::kSeek10, 10, "SEEK(10)", P::None, kReady, Seek10},
    {op::kVerify10, 10, "VERIFY(10)", P::Out, kReady, Verify10},
    {op::kReadDefectData, 10, "READ DEFECT DATA", P::In, kReady, ReadDefectData},
    {op::kWriteBuffer, 10, "WRITE BUFFER", P::Out, 0, WriteBufferOrDownload},
    {op::kReadBuffer, 10, "READ BUFFER", P::In, 0, ReadBuffer},
    {op::kReadLong, 10, "READ LONG", P::In, kReady, ReadLong},
    {op::kWriteLong, 10, "WRITE LONG", P::Out, kReady, WriteLong},
    {op::kChangeDefinition, 10, "CHANGE DEFINITION", P::None, 0, ChangeDefinition},
    {op::kWriteSame, 10, "WRITE SAME", P::Out, kReady, WriteSame},
    {op::kModeSense10, 10, "MODE SENSE(10)", P::In, 0, ModeSense10},
    {op::kRead16, 16, "READ(16)", P::In, kReady, Read16},
    {op::kWrite16, 16, "WRITE(16)", P::Out, kReady, Write16},
    {op::kVerify16, 16, "VERIFY(16)", P::Out, kReady, Verify16},
    {op::kPreFetch16, 16, "PRE-FETCH(16)", P::None, kReady, PreFetch16},
    {op::kWriteSame16, 16, "WRITE SAME(16)", P::Out, kReady, WriteSame16},
    {op::kServiceActionIn16, 16, "SERVICE ACTION IN(16)", P::In, kReady, ServiceActionIn16},
    {op::kChangeIdC1, 6, "CHANGE ID", P::None, 0, ChangeIdC1},
    {op::kChangeIdC2, 6, "CHANGE ID (second form)", P::None, 0, ChangeIdC2},
    {op::kReformatTrack, 10, "REFORMAT TRACK", P::None, kReady, ReformatTrack},
    {op::kInternalCommand, 10, "INTERNAL COMMAND", P::In, 0, InternalCommand},
    {op::kReadFull, 10, "READ FULL", P::In, kReady, ReadFull},
    {op::kAccessLog, 10, "ACCESS LOG", P::In, kReady, AccessLog},
    {op::kWriteFull, 10, "WRITE FULL", P::Out, kReady, WriteFull},
    {op::kManagePrimary, 10, "MANAGE PRIMARY", P::Out, kReady, ManagePrimaryList},
};

struct Index {
  // 256 slots cover each value a uint8_t can take, which is why FindCommand needs no range check.
  // The braces make the slots without a row null.
  std::array<const Command*, 256> ByOpcode{};
  constexpr Index() {
    // Two rows with the same opcode would still compile, and the later one would silently win, so
    // opcodes in the table must stay unique.
    for (const Command& c : kCommands) ByOpcode[c.Opcode] = &c;
  }
};

constexpr Index kIndex;

}  // namespace

// Null for an opcode without a row, so the caller has to test the result before using it.
const Command* FindCommand(uint8_t opcode) { return kIndex.ByOpcode[opcode]; }

std::span<const Command> AllCommands() { return kCommands; }

}  // namespace simdrive
