// The fault injector as the file code asks it; not for other layers.
#pragma once

#include "fileio/fileio.h"

#include <QString>

namespace vantrel::fault {

// True when a test's injector wants this operation to fail.
bool injected(FileOp op, const QString& path);

// The cause a failed operation reports when the injector failed it.
inline QString injectedReason() {
    return QStringLiteral("simulated I/O error");
}

} // namespace vantrel::fault
