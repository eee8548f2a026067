// The current address that every address prompt offers as its default.
#pragma once
#include <cstdint>

namespace address {

struct Vector {
  int32_t Cylinder = 0, Head = 0, Sector = 0;
};

struct AddressState {
  int64_t CurrentBlock = 0;
  Vector CurrentVector;
  bool BlockMode = true;
};

}  // namespace address
