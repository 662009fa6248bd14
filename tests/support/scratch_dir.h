// A temporary folder that the acting user (see child_process.h) owns and can
// reach, for files whose permissions a case takes away.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

namespace vantrel::test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Every name in the folder, hidden ones included: a temporary file left
    // behind shows here.
    QStringList entries() const;

    // Hands a file or the folder itself to the acting user, with this mode.
    bool handOver(const QString& path, mode_t mode) const;

private:
    QTemporaryDir m_dir;
};

} // namespace vantrel::test
