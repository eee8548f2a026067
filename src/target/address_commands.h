// The commands that expose address conversion to the user.
#pragma once

namespace drvbench {
struct Bench;
}

namespace target {

// ADDRESS: one address converted, block to cylinder/head/sector or back.
void AddressCommand(drvbench::Bench& bench);
// TRANSLATE [supplied[,translate]]: any pair of format codes passed to the drive.
void TranslateCommand(drvbench::Bench& bench);

}  // namespace target
