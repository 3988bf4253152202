// The name a new file has while it has one, for the handlers of
// GuardNewFiles (Process.h) to remove by exit or an ending signal.
// posix/Process.cpp.
#pragma once

#include <string>

// Registers the name a new file has in a directory, on this thread (a file
// is written on one thread), or no name.  The latest registration counts.
void SetPendingName(int directory, const std::string& name) noexcept;
void ClearPendingName() noexcept;
