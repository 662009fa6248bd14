// An open file as the checks of a copy read it; not for other layers.
#pragma once

#include "fileio/fileio.h"
#include "fileio/platform.h"

#include <QString>

namespace vantrel::platform {

// Up to length bytes from offset of file, which is size bytes long and
// named path, as SourceFile::read reads them.
FileContent readOf(const Handle& file, const QString& path, qint64 size, qint64 offset,
                   qint64 length);

// A regular file opened once for reading and read through SourceFile.
class OpenedFile final : public SourceFile {
public:
    explicit OpenedFile(const QString& path)
        : m_path(path) {}

    // Opens the file at its path, following links.
    FileError openPath();
    // Opens the regular file of that name in folder, never through a link.
    FileError openIn(const Folder& folder, const NativeName& name);

    qint64 size() const override { return m_stamp.size; }
    FileContent read(qint64 offset, qint64 length) const override {
        return readOf(m_file, m_path, m_stamp.size, offset, length);
    }
    const Handle& file() const { return m_file; }
    // The file as it was opened.
    const FileStamp& stamp() const { return m_stamp; }

private:
    QString m_path;
    Handle m_file;
    FileStamp m_stamp;
};

} // namespace vantrel::platform
