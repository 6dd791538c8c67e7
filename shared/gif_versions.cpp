// GIF_VERSIONS for every program.
#include "shared/gif_versions.h"

#include <string>

#include "platform/pc.h"

namespace shared {

// ReadVersionsSetting fills this from the setting, and IsAcceptedSignature tests the decoder's
// current signature against it.
mirpa::SignatureVersions AcceptedVersions;

namespace {

// A signature refused since the setting was read was GIF89a.
bool RefusedGif89a = false;

}  // namespace

void ReadVersionsSetting() {
  RefusedGif89a = false;
  const std::string value = pc::Setting("GIF_VERSIONS");
  const auto accepted = mirpa::ParseVersionList(value);
  // RefuseSetting throws ProgramEnd, so the dereference below is reached only with a parsed list.
  if (!accepted)
    pc::RefuseSetting("GIF_VERSIONS", value, "a comma list of 87a and 89a, such as 87a,89a");
  AcceptedVersions = *accepted;
}

bool IsAcceptedSignature() {
  if (mirpa::IsAcceptedSignature(mirpa::GifSignature, AcceptedVersions)) return true;
  // Other refused signatures leave the flag alone; once set, it outlasts later accepted files
  // until ReadVersionsSetting runs again.
  if (mirpa::GifSignature == "GIF89a") RefusedGif89a = true;
  return false;
}

std::string VersionsHint() {
  return RefusedGif89a ? "The file is GIF89a; GIF_VERSIONS=87a,89a opens it." : "";
}

void HintAtVersions() {
  if (RefusedGif89a) pc::WriteNotice(VersionsHint());
}

}  // namespace shared
