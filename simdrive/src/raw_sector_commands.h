// The commands that reach below the logical block: whole sector images (READ FULL,
// WRITE FULL), blocks with their ECC (READ LONG, WRITE LONG) and the reformat of
// one track. cmd_raw_sector.cpp.
#pragma once

namespace simdrive {

struct Target;
struct Request;

void ReadFull(Target&, Request&);       // F0h
void WriteFull(Target&, Request&);      // FCh
void ReadLong(Target&, Request&);       // 3Eh
void WriteLong(Target&, Request&);      // 3Fh
void ReformatTrack(Target&, Request&);  // EDh

}  // namespace simdrive
