// A file of the real machine: a POSIX file descriptor.
#pragma once

#include <memory>
#include <string_view>

#include "platform/machine.h"

namespace pc {

// Opens name for reading (not a directory) or creates it (replacing an old
// one, mode 0644); nullptr when that fails.
std::unique_ptr<FileImpl> OpenPosixFile(std::string_view name, bool create);

// Both names lead to the same existing file (links followed).
bool SamePosixFile(std::string_view a, std::string_view b);

}  // namespace pc
