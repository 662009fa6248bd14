// Small helpers of the file code every system runs (reads and the order
// of steps); not for other layers.
#pragma once

#include "fileio/fileio.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

namespace vantrel::platform {

// Runs the steps in order up to the first that fails.
FileError firstFailure(std::initializer_list<std::function<FileError()>> steps);

// A read that failed, for the reason given or, when the file ended before
// the bytes it was measured to hold, because it became shorter.
FileError readFailed(const QString& path, bool endedEarly, const QString& reason);

// A buffer of zeros for each span, cut at the end of a file of size bytes.
std::vector<QByteArray> spanBuffers(const std::vector<FileSpan>& spans, qint64 size);

} // namespace vantrel::platform
