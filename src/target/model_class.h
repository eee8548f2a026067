// The drive family's model classes, told apart by the product identification.
#pragma once
#include <string_view>

#include "target/target_state.h"

namespace target {

// Class by the first four characters, the T/P variant by the sixth.
ModelClass ClassifyModel(std::string_view productId);
// Classes C to H convert between block and cylinder/head/sector addresses themselves.
bool DriveTranslatesFor(const ModelClass& model);

}  // namespace target
