// The name a new file has while it has one, for the handlers of
// GuardNewFiles (Process.h) to remove by exit or an ending signal.
// posix/Process.cpp.
#pragma once

#include <string>

// One for each file being written, so that runs at once (a stopped run
// still ending beside a new one) each have theirs removed.  Up to 64 are
// registered at a time.
class TPendingName {
public:
    TPendingName() = default;
    ~TPendingName()
    {
        Clear();
    }
    TPendingName(const TPendingName&) = delete;
    TPendingName& operator=(const TPendingName&) = delete;

    // Registers a name in a directory, in the place of the one before.
    void Set(int directory, const std::string& name) noexcept;
    void Clear() noexcept;

    // What the handlers read: set while the name is not registered.
    int Directory = -1;
    char Name[32] {};

private:
    int Slot = -1; // where it is registered, or -1
};
