// Small helpers of the file code every system runs (the order of steps and
// the lookup of a name); not for other layers.
#pragma once

#include "fileio/fileio.h"
#include "fileio/platform.h"

#include <functional>
#include <initializer_list>

namespace vantrel::platform {

// Runs the steps in order up to the first that fails.
FileError firstFailure(std::initializer_list<std::function<FileError()>> steps);

// A name looked up in its folder, which is opened for it; the name itself is
// never followed: a link there is a file there.
struct NameLookup {
    Outcome folderFailure; // the folder could not be opened
    Outcome entryFailure;  // the lookup failed, and not because the name is free
    bool exists = false;
    Entry entry;
};

NameLookup lookUp(Folder& folder, const NativeName& name);

} // namespace vantrel::platform
