#include "fileio/fileio.h"

#include "fileio/faults.h"

#include <QDir>

namespace vantrel {
namespace {

FaultInjector* g_faultInjector = nullptr;

} // namespace

bool fault::injected(FileOp op, const QString& path) {
    return g_faultInjector != nullptr && g_faultInjector->shouldFail(op, path);
}

QString FileError::message() const {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

FileError makeFileError(FileErrorKind kind, const QString& path, const QString& reason) {
    return FileError{kind, path, reason};
}

void setFaultInjector(FaultInjector* injector) {
    g_faultInjector = injector;
}

} // namespace vantrel
