// The opcode table: one row per command the drive answers, walked once into an
// index by opcode. Everything not in it is answered ILLEGAL REQUEST, invalid
// command operation code.
#pragma once

#include <cstdint>
#include <span>

#include "target.h"

namespace simdrive {

enum class Phase : uint8_t { None, In, Out };

namespace flag {
constexpr uint8_t kNeedsReady = 1;          // NOT READY while the spindle is not at speed
constexpr uint8_t kIgnoresReservation = 2;  // served while another device holds the reservation
constexpr uint8_t kIgnoresAttention = 4;    // served, unit attention left pending
constexpr uint8_t kAnyLun = 8;              // answered for logical units the drive does not have
}  // namespace flag

struct Command {
  uint8_t Opcode;
  uint8_t CdbLength;
  const char* Name;
  simdrive::Phase Phase;
  uint8_t Flags;
  void (*Run)(Target&, Request&);
};

const Command* FindCommand(uint8_t opcode);
std::span<const Command> AllCommands();

// Handlers, by file.
// cmd_unit.cpp
void TestUnitReady(Target&, Request&);
void RezeroUnit(Target&, Request&);
void RequestSense(Target&, Request&);
void Seek6(Target&, Request&);
void Seek10(Target&, Request&);
void PreFetch16(Target&, Request&);
void Reserve(Target&, Request&);
void Release(Target&, Request&);
void StartStopUnit(Target&, Request&);
// cmd_identify.cpp
void Inquiry(Target&, Request&);
void ReadCapacity(Target&, Request&);
// SERVICE ACTION IN(16): READ CAPACITY(16) is the one service action served.
void ServiceActionIn16(Target&, Request&);
// cmd_media.cpp
void Read10(Target&, Request&);
void Read16(Target&, Request&);
void Write16(Target&, Request&);
void Verify16(Target&, Request&);
void WriteSame16(Target&, Request&);
void Write10(Target&, Request&);
void Verify10(Target&, Request&);
void WriteSame(Target&, Request&);
// cmd_mode.cpp
void ModeSelect6(Target&, Request&);
void ModeSense6(Target&, Request&);
void ModeSense10(Target&, Request&);
// cmd_definition.cpp
void ChangeDefinition(Target&, Request&);
void ChangeIdC1(Target&, Request&);
void ChangeIdC2(Target&, Request&);
// cmd_diag.cpp
void SendDiagnostic(Target&, Request&);
void ReceiveDiagnosticResults(Target&, Request&);
// cmd_buffer.cpp
void WriteBuffer(Target&, Request&);
void ReadBuffer(Target&, Request&);
// cmd_defects.cpp
void FormatUnit(Target&, Request&);
void ReassignBlocks(Target&, Request&);
void ReadDefectData(Target&, Request&);
void ManagePrimaryList(Target&, Request&);
// cmd_logs.cpp
void AccessLog(Target&, Request&);

}  // namespace simdrive
