#include <array>

#include "commands.h"
#include "maintenance_commands.h"
#include "raw_sector_commands.h"

namespace simdrive {

namespace {

using P = Phase;
constexpr uint8_t kReady = flag::kNeedsReady;
constexpr uint8_t kAlways = flag::kIgnoresReservation | flag::kIgnoresAttention | flag::kAnyLun;

constexpr Command kCommands[] = {
    {0x00, 6, "TEST UNIT READY", P::None, kReady, TestUnitReady},
    {0x01, 6, "REZERO UNIT", P::None, kReady, RezeroUnit},
    {0x03, 6, "REQUEST SENSE", P::In, kAlways, RequestSense},
    {0x04, 6, "FORMAT UNIT", P::Out, kReady, FormatUnit},
    {0x07, 6, "REASSIGN BLOCKS", P::Out, kReady, ReassignBlocks},
    {0x0B, 6, "SEEK(6)", P::None, kReady, Seek6},
    {0x12, 6, "INQUIRY", P::In, kAlways, Inquiry},
    {0x15, 6, "MODE SELECT(6)", P::Out, 0, ModeSelect6},
    {0x16, 6, "RESERVE", P::None, flag::kIgnoresReservation, Reserve},
    {0x17, 6, "RELEASE", P::None, flag::kIgnoresReservation, Release},
    {0x1A, 6, "MODE SENSE(6)", P::In, 0, ModeSense6},
    {0x1B, 6, "START STOP UNIT", P::None, 0, StartStopUnit},
    {0x1C, 6, "RECEIVE DIAGNOSTIC RESULTS", P::In, 0, ReceiveDiagnosticResults},
    {0x1D, 6, "SEND DIAGNOSTIC", P::Out, 0, SendDiagnostic},
    {0x25, 10, "READ CAPACITY", P::In, kReady, ReadCapacity},
    {0x28, 10, "READ(10)", P::In, kReady, Read10},
    {0x2A, 10, "WRITE(10)", P::Out, kReady, Write10},
    {0x2B, 10, "SEEK(10)", P::None, kReady, Seek10},
    {0x2F, 10, "VERIFY(10)", P::Out, kReady, Verify10},
    {0x37, 10, "READ DEFECT DATA", P::In, kReady, ReadDefectData},
    {0x3B, 10, "WRITE BUFFER", P::Out, 0, WriteBufferOrDownload},
    {0x3C, 10, "READ BUFFER", P::In, 0, ReadBuffer},
    {0x3E, 10, "READ LONG", P::In, kReady, ReadLong},
    {0x3F, 10, "WRITE LONG", P::Out, kReady, WriteLong},
    {0x40, 10, "CHANGE DEFINITION", P::None, 0, ChangeDefinition},
    {0x41, 10, "WRITE SAME", P::Out, kReady, WriteSame},
    {0x5A, 10, "MODE SENSE(10)", P::In, 0, ModeSense10},
    {0x88, 16, "READ(16)", P::In, kReady, Read16},
    {0x8A, 16, "WRITE(16)", P::Out, kReady, Write16},
    {0x8F, 16, "VERIFY(16)", P::Out, kReady, Verify16},
    {0x90, 16, "PRE-FETCH(16)", P::None, kReady, PreFetch16},
    {0x93, 16, "WRITE SAME(16)", P::Out, kReady, WriteSame16},
    {0x9E, 16, "SERVICE ACTION IN(16)", P::In, kReady, ServiceActionIn16},
    {0xC1, 6, "CHANGE ID", P::None, 0, ChangeIdC1},
    {0xC2, 6, "CHANGE ID (second form)", P::None, 0, ChangeIdC2},
    {0xED, 10, "REFORMAT TRACK", P::None, kReady, ReformatTrack},
    {0xEF, 10, "INTERNAL COMMAND", P::In, 0, InternalCommand},
    {0xF0, 10, "READ FULL", P::In, kReady, ReadFull},
    {0xF2, 10, "ACCESS LOG", P::In, kReady, AccessLog},
    {0xFC, 10, "WRITE FULL", P::Out, kReady, WriteFull},
    {0xFD, 10, "MANAGE PRIMARY", P::Out, kReady, ManagePrimaryList},
};

struct Index {
  std::array<const Command*, 256> byOpcode{};
  constexpr Index() {
    for (const Command& c : kCommands) byOpcode[c.opcode] = &c;
  }
};

constexpr Index kIndex;

}  // namespace

const Command* FindCommand(uint8_t opcode) { return kIndex.byOpcode[opcode]; }

std::span<const Command> AllCommands() { return kCommands; }

}  // namespace simdrive
