// How the drive presents itself on the bus: its operating definition (CHANGE
// DEFINITION) and its SCSI ID setting (the family's CHANGE ID, C1h and C2h).
#include "bytes.h"
#include "commands.h"

namespace simdrive {

namespace {

// CHANGE DEFINITION byte 3: the definition parameter.
constexpr uint8_t kUseCurrent = 0x00;
constexpr uint8_t kScsi1 = 0x01;
constexpr uint8_t kScsi2 = 0x03;

// CHANGE ID byte 4: the older form carries a 3-bit ID with the mode bit above it,
// the newer one a 4-bit ID field (for wide buses) with the mode bit in bit 4.
struct IdForm {
  uint8_t idMask;
  uint8_t modeBit;
};
constexpr IdForm kIdFormC1 = {0x07, 0x08};
constexpr IdForm kIdFormC2 = {0x0F, 0x10};
constexpr uint8_t kBusIds = 8;  // this bus has IDs 0 to 7

void ChangeId(Target& t, Request& rq, const IdForm& form) {
  const uint8_t b4 = rq.cdb[4];
  if (b4 & ~(form.idMask | form.modeBit)) ThrowInvalidCdbField(4);
  const uint8_t id = b4 & form.idMask;
  if (id >= kBusIds) ThrowInvalidCdbField(4);
  // With the mode bit the drive is to answer at the ID given; without it, where
  // its jumpers put it again. Either way from the next power on or reset.
  t.nvram.identity.scsiId = (b4 & form.modeBit) ? static_cast<uint8_t>(kScsiIdSet | id) : 0;
  PersistNvram(t);
}

}  // namespace

// The definition changes at once and lasts until the next power on; with the
// Save bit it is also the one the drive comes up with.
void ChangeDefinition(Target& t, Request& rq) {
  const bool save = rq.cdb[2] & 0x01;
  if (rq.cdb[2] & 0xFE) ThrowInvalidCdbField(2);
  const uint8_t parameter = rq.cdb[3];
  // CCS (02h) is not a definition of this family: its drives switch to CCS mode
  // through page 09h. No parameter data is taken.
  if (parameter != kUseCurrent && parameter != kScsi1 && parameter != kScsi2) ThrowInvalidCdbField(3);
  if (GetBe(rq.cdb, 4, 5) != 0) ThrowInvalidCdbField(8);
  if (parameter == kScsi1) t.definition = 1;
  if (parameter == kScsi2) t.definition = 2;
  if (save && t.nvram.identity.definition != t.definition) {
    t.nvram.identity.definition = t.definition;
    PersistNvram(t);
  }
}

void ChangeIdC1(Target& t, Request& rq) { ChangeId(t, rq, kIdFormC1); }

void ChangeIdC2(Target& t, Request& rq) { ChangeId(t, rq, kIdFormC2); }

}  // namespace simdrive
