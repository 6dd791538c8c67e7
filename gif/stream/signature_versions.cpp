// Which signatures a host accepts: the version list its user gave, and the
// comparison of the six signature characters with it.
#include "gif/stream/decoder.h"

namespace mirpa {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<SignatureVersions> ParseVersionList(std::string_view list) {
  if (Trimmed(list).empty()) return SignatureVersions::Gif87aOnly();
  SignatureVersions accepted{false, false};
  for (;;) {
    const auto comma = list.find(',');
    const std::string_view item = Trimmed(list.substr(0, comma));
    if (item == "87a")
      accepted.Gif87a = true;
    else if (item == "89a")
      accepted.Gif89a = true;
    else
      return std::nullopt;
    if (comma == std::string_view::npos) return accepted;
    list.remove_prefix(comma + 1);
  }
}

bool IsAcceptedSignature(std::string_view signature, SignatureVersions accepted) {
  return (accepted.Gif87a && signature == "GIF87a") || (accepted.Gif89a && signature == "GIF89a");
}

}  // namespace mirpa
