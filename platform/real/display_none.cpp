// No picture at all: the screen lives in the video memory only.
#include "platform/real/display_modes.h"

namespace pc {
namespace {

class NoDisplay : public Display {
 public:
  void ModeChanged(const VideoState&) override {}
  void Refresh(const VideoState&) override {}
  bool Tone(std::uint16_t) override { return false; }
  void PollEvents(std::string&, bool&) override {}
  bool HasInput() const override { return false; }
  bool ShowsPicture() const override { return false; }
  void Restore() override {}
};

}  // namespace

std::unique_ptr<Display> MakeNoDisplay() {
  return std::make_unique<NoDisplay>();
}

}  // namespace pc
