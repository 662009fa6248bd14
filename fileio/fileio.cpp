// The reads of the file layer, its errors and its fault injector, for every
// system.
#include "fileio/fileio.h"

#include "fileio/faults.h"
#include "fileio/messages.h"
#include "fileio/openedfile.h"
#include "fileio/platformshared.h"

#include <QDir>

#include <algorithm>
#include <limits>
#include <utility>

namespace vantrel {
namespace {

using namespace platform;
using fault::attempt;

// Borrowed: nothing here deletes it, so an injector must stay alive until setFaultInjector
// replaces it or sets null. While it is null, injected answers false and attempt runs the real
// operation.
FaultInjector* g_faultInjector = nullptr;

// A buffer of zeros for each span, cut at the end of a file of size bytes.
std::vector<QByteArray> spanBuffers(const std::vector<FileSpan>& spans, qint64 size) {
    std::vector<QByteArray> buffers;
    for (const FileSpan& span : spans) {
        // A start past the end is pulled back to size, which keeps the length below from going
        // negative. For a file of 100 bytes, the span 90, 20 gets 10 bytes and the span 150, 20
        // gets none.
        const qint64 start = std::min(span.offset, size);
        // Compares with size - start instead of adding start and length, since readFile passes the
        // largest qint64 as a length and a sum could overflow.
        buffers.emplace_back(std::min(span.length, size - start), '\0');
    }
    return buffers;
}

} // namespace

bool fault::injected(FileOp op, const QString& path) {
    return g_faultInjector != nullptr && g_faultInjector->shouldFail(op, path);
}

void setFaultInjector(FaultInjector* injector) {
    g_faultInjector = injector;
}

QString FileError::message() const {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

FileError makeFileError(FileErrorKind kind, const QString& path, const QString& reason) {
    return FileError{kind, path, reason};
}

FileError platform::firstFailure(std::initializer_list<std::function<FileError()>> steps) {
    // Later steps do not run after a failure, so a step may rely on what the earlier ones set up.
    for (const std::function<FileError()>& step : steps) {
        if (FileError error = step(); !error.ok()) {
            return error;
        }
    }
    return {};
}

NameLookup platform::lookUp(Folder& folder, const NativeName& name) {
    NameLookup found;
    found.folderFailure = openFolder(folder);
    if (found.folderFailure) {
        return found;
    }
    const Outcome failure = entryAt(folder, name, found.entry);
    found.exists = !failure;
    // A missing name is an answer, not an error: exists is false and entryFailure stays unset.
    // Other causes are passed on, because they leave open whether the name is there.
    if (failure && failure->why != Why::Missing) {
        found.entryFailure = failure;
    }
    return found;
}

FileContent platform::readOf(const Handle& file, const QString& path, qint64 size, qint64 offset,
                             qint64 length) {
    FileContent content;
    content.size = size;
    // The start is clamped first, so that size - start is a valid upper bound for the length. With
    // size 100, offset 90 and length 20 give 10 bytes; a negative length gives none.
    const qint64 start = std::clamp<qint64>(offset, 0, size);
    content.data = QByteArray(std::clamp<qint64>(length, 0, size - start), '\0');
    if (const Outcome failure = attempt(FileOp::Read, path, [&] {
            return readAt(file, content.data.data(), content.data.size(), start);
        })) {
        // The buffer may be partly filled or still zeros, which must not pass for file content.
        content.data.clear();
        content.error = readFailed(path, *failure);
    }
    return content;
}

FileError OpenedFile::openPath() {
    if (const Outcome failure = attempt(
            FileOp::Open, m_path, [this] { return openPathForReading(m_path, m_file, m_stamp); })) {
        return cannotOpen(m_path, *failure);
    }
    return {};
}

// The file is found through folder and name; m_path only serves the injector and the error text.
FileError OpenedFile::openIn(const Folder& folder, const NativeName& name) {
    if (const Outcome failure = attempt(
            FileOp::Open, m_path, [&] { return openForReading(folder, name, m_file, m_stamp); })) {
        return cannotOpen(m_path, *failure);
    }
    return {};
}

FileContent readFile(const QString& path, qint64 maxBytes) {
    const qint64 length = maxBytes < 0 ? std::numeric_limits<qint64>::max() : maxBytes;
    FileSpansContent read = readFileSpans(path, {{0, length}});
    FileContent content{{}, read.size, read.error, read.stamp};
    // After a failed open or read there is no buffer, and front() on an empty vector is undefined.
    if (!read.data.empty()) {
        content.data = std::move(read.data.front());
    }
    return content;
}

FileSpansContent readFileSpans(const QString& path, const std::vector<FileSpan>& spans) {
    FileSpansContent content;
    OpenedFile file(path);
    if (content.error = file.openPath(); !content.error.ok()) {
        return content;
    }
    content.stamp = file.stamp();
    content.size = content.stamp.size;
    std::vector<QByteArray> data = spanBuffers(spans, content.size);
    if (const Outcome failure = attempt(FileOp::Read, path, [&]() -> Outcome {
            for (std::size_t i = 0; i < spans.size(); ++i) {
                // Takes the span's own offset, not the cut one; past the end the buffer is empty,
                // so no bytes are asked for.
                if (Outcome read =
                        readAt(file.file(), data[i].data(), data[i].size(), spans[i].offset)) {
                    return read;
                }
            }
            return std::nullopt;
        })) {
        content.error = readFailed(path, *failure);
        return content;
    }
    // Handed over only once every span is read, so a failure never returns some of them.
    content.data = std::move(data);
    return content;
}

FileError readOpenFile(const QString& path, const std::function<FileError(const SourceFile&)>& read,
                       FileStamp* stamp) {
    OpenedFile file(path);
    if (FileError error = file.openPath(); !error.ok()) {
        return error;
    }
    // Set before read runs, so the callback can already use it; a failed open leaves it untouched.
    if (stamp != nullptr) {
        *stamp = file.stamp();
    }
    // The file is a local object, so read must not keep the reference after it returns.
    return read(file);
}

} // namespace vantrel
