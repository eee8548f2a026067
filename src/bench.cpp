#include "bench.h"

#include "scsimgr/manager.h"

Bench::Bench() : DataBuffer(new uint8_t[kDataBufferSize]()) {}
Bench::~Bench() = default;
