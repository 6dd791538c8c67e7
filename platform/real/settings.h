// The settings a program takes from its environment, checked before it
// starts: a value a setting does not take is one line on standard error and
// exit code 2, so that a mistyped setting is never taken silently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::settings {

// The variable's value, "" when it is unset.
std::string Read(const char* name);

// "PROGRAM: NAME=VALUE is not accepted: NAME takes WHAT." on standard error,
// then exit code 2 (ExitBadSetting). For the settings the machine needs
// before the program runs; inside the run, RefuseSetting does the same.
[[noreturn]] void Refuse(std::string_view name, std::string_view value, std::string_view takes);

// The checked settings of the platform.
std::uint32_t Heap();       // PC_HEAP: decimal bytes, default 524288
std::string Display();      // PC_DISPLAY: "", window, terminal or none
std::string CapturePath();  // PC_CAPTURE: "" or a file in an existing folder
std::string Terminal();     // PC_TERMINAL: "", auto, kitty, iterm, sixel, symbols or halfblocks

}  // namespace pc::settings
