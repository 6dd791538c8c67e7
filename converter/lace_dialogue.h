// The dialogue of each image (lace_dialogue.cpp).
#pragma once

namespace wevlin {

// Reports the rectangle StartImageRows took and asks whether to interlace or
// de-interlace the image (unless EveryImage answers it): sets LaceOutput.
void AskLaceChoice();

}  // namespace wevlin
