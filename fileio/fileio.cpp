#include "fileio/fileio.h"

#include "fileio/faults.h"

#include <QDir>

#include <limits>
#include <utility>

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

FileContent readFile(const QString& path, qint64 maxBytes) {
    const qint64 length = maxBytes < 0 ? std::numeric_limits<qint64>::max() : maxBytes;
    FileSpansContent read = readFileSpans(path, {{0, length}});
    FileContent content{{}, read.size, read.error};
    if (!read.data.empty()) {
        content.data = std::move(read.data.front());
    }
    return content;
}

FileError replaceWithPatchedCopy(const QString& path, const std::vector<FilePatch>& patches,
                                 const std::function<FileError(qint64 size)>& acceptSize) {
    return replaceWithPatchedCopy(
        path, PatchedCopyPlan{
                  patches, [&](const SourceFile& file) { return acceptSize(file.size()); }, {}});
}

void setFaultInjector(FaultInjector* injector) {
    g_faultInjector = injector;
}

} // namespace vantrel
