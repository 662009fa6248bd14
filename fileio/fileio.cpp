/*
 * Holds the parts of file access that are the same on every system. Whole reads become a read of
 * one span, and the simple patched copy becomes a plan with a single check. The injector is one
 * pointer shared by the whole process, which file operations ask through fault::injected.
 */
#include "fileio/fileio.h"

#include "fileio/faults.h"
#include "fileio/platformshared.h"

#include <QDir>

#include <algorithm>
#include <limits>
#include <utility>

namespace vantrel {
namespace {

// Not owned: an injector must outlive its use here, and setting null turns injection off.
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
    FileContent content{{}, read.size, read.error, read.stamp};
    // front() on an empty vector is undefined, so a read that returned no span leaves data empty;
    // size, error and stamp are passed on either way.
    if (!read.data.empty()) {
        content.data = std::move(read.data.front());
    }
    return content;
}

FileError replaceWithPatchedCopy(const QString& path, const std::vector<FilePatch>& patches,
                                 const std::function<FileError(qint64 size)>& acceptSize) {
    PatchedCopyPlan plan;
    plan.patches = patches;
    // Holds acceptSize by reference, which is enough because the plan is used only within this
    // call.
    plan.check = [&](const SourceFile& file) { return acceptSize(file.size()); };
    return replaceWithPatchedCopy(path, plan);
}

void setFaultInjector(FaultInjector* injector) {
    g_faultInjector = injector;
}

FileError platform::firstFailure(std::initializer_list<std::function<FileError()>> steps) {
    for (const std::function<FileError()>& step : steps) {
        if (FileError error = step(); !error.ok()) {
            return error;
        }
    }
    return {};
}

FileError platform::readFailed(const QString& path, bool endedEarly, const QString& reason) {
    const QString why = endedEarly ? QStringLiteral("it became shorter while it was read") : reason;
    return makeFileError(FileErrorKind::ReadFailed, path,
                         QStringLiteral("could not be read (%1)").arg(why));
}

std::vector<QByteArray> platform::spanBuffers(const std::vector<FileSpan>& spans, qint64 size) {
    std::vector<QByteArray> buffers;
    for (const FileSpan& span : spans) {
        // Both ends are cut to the file. With size 100, a span of 20 from 90 gets 10 bytes and one
        // from 150 gets none. Comparing with size - start avoids adding offset and length, which
        // could overflow for the open-ended length of readFile.
        const qint64 start = std::min(span.offset, size);
        buffers.emplace_back(std::min(span.length, size - start), '\0');
    }
    return buffers;
}

} // namespace vantrel
