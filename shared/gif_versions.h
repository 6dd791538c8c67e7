// Which GIF versions the programs open (GIF_VERSIONS): the setting, the
// signature check and the hint after a refused GIF89a file.
#pragma once

#include <string>

#include "gif/decoder.h"

namespace shared {

// The versions GIF_VERSIONS accepts; GIF87a alone by default.
extern mirpa::SignatureVersions AcceptedVersions;

// Reads GIF_VERSIONS before the program does anything else: a value that is
// no version list ends the program with exit code 2. Forgets any signature
// refused before.
void ReadVersionsSetting();
// True when the signature just read (mirpa::GifSignature) is an accepted one.
bool IsAcceptedSignature();
// After the program's own refusal message: a hint on standard error when a
// signature it refused was GIF89a.
void HintAtVersions();
// That hint, or "" when the signature refused was no GIF89a.
std::string VersionsHint();

}  // namespace shared
