// A file of the real machine: a POSIX file descriptor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace pc {

// Opens name for reading (not a directory) or creates it; nullptr when that
// fails. A created file is written under a temporary name in the same folder
// and replaces an old file of the name (keeping its mode; a new one gets
// 0644 less the umask) only when it is closed; discarded, it leaves nothing.
// An old file that may not be written is not replaced. A file opened for
// reading that is no regular file (a pipe, a terminal) waits for its bytes
// where a stop signal ends the wait; beforeWait is called each time it is
// about to wait.
std::unique_ptr<FileImpl> OpenPosixFile(std::string_view name, bool create,
                                        std::function<void()> beforeWait = {});

// Standard input to read (waiting for its bytes as a pipe's), or standard
// output to write, as a file of their own descriptor; nullptr for a
// terminal.
std::unique_ptr<FileImpl> OpenPosixStandardStream(bool output, std::function<void()> beforeWait);

// The folder a file of that name is in: "." for a bare name.
std::string FolderOfFile(std::string_view path);

// Both names lead to the same existing file (links followed).
bool SamePosixFile(std::string_view a, std::string_view b);

}  // namespace pc
