#include "support/scratch_dir.h"

#include "support/child_process.h"
#include "support/synthetic_exe.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {
namespace {

// Under root the folder must be reachable by nobody, and a TMPDIR below
// /root is not; /tmp always is.
QString scratchBase() {
    return ::geteuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath();
}

} // namespace

ScratchDir::ScratchDir()
    : m_dir(scratchBase() + QStringLiteral("/vantrel-reliability-XXXXXX")) {
    if (m_dir.isValid() && !handOver(m_dir.path(), 0755)) {
        m_dir.remove();
    }
}

ScratchDir::~ScratchDir() {
    // Give write access back so that the folder and its files can be removed.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
}

QStringList ScratchDir::entries() const {
    return entriesOf(m_dir.path());
}

bool ScratchDir::handOver(const QString& path, mode_t mode) const {
    const ActingUser user = actingUser();
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), user.uid, user.gid) == 0 &&
           ::chmod(name.constData(), mode) == 0;
}

} // namespace vantrel::test
