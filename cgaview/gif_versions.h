// Which GIF versions the viewers open (GIF_VERSIONS), and what a GIF89a file
// adds for them: the graphic control block in front of an image.
#pragma once

#include "gif/decoder.h"

namespace viewerhost {

// The versions GIF_VERSIONS accepts; GIF87a alone by default.
extern mirpa::SignatureVersions AcceptedVersions;

// Reads GIF_VERSIONS before the viewer does anything else: a value that is no
// version list ends the program with exit code 2.
void ReadVersionsSetting();
// True when the signature just read is an accepted one.
bool IsAcceptedSignature();
// After the viewer's own refusal message: a hint on standard error when a
// signature it refused was GIF89a.
void HintAtVersions();

// After a "!": in a GIF89a file the graphic control block is read for the next
// image; every other extension, and every extension of a GIF87a file, is
// skipped.
void ReadExtensionBlock();
// What the graphic control block in front of the image asks for (all 0 when
// it has none); it holds for this image only.
mirpa::GraphicControlRecord TakeImageControl();

}  // namespace viewerhost
