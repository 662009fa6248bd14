// The fault injector as the file code asks it; not for other layers.
#pragma once

#include "fileio/fileio.h"
#include "fileio/platform.h"

#include <QString>

namespace vantrel::fault {

// True when a test's injector wants this operation to fail.
bool injected(FileOp op, const QString& path);

// The cause a failed operation reports when the injector failed it.
inline QString injectedReason() {
    return QStringLiteral("simulated I/O error");
}

// Asks the injector, then runs the primitive.
template <class Call> platform::Outcome attempt(FileOp op, const QString& path, Call call) {
    if (injected(op, path)) {
        return platform::Failure{injectedReason()};
    }
    return call();
}

} // namespace vantrel::fault
