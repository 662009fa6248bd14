#include "fileio/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <memory>

#ifdef Q_OS_LINUX
#include <dirent.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vantrel {

bool roundTripsExactly(const QByteArray& nativeName) {
    return QFile::encodeName(QFile::decodeName(nativeName)) == nativeName;
}

QByteArray inexactWorkingFolder() {
#ifdef Q_OS_UNIX
    // Qt's own QDir::currentPath() decodes the name, which is what must
    // not happen here.
    const std::unique_ptr<char, decltype(&std::free)> name(::getcwd(nullptr, 0), &std::free);
    if (name && !roundTripsExactly(name.get())) {
        return name.get();
    }
#endif
    return {};
}

namespace {

constexpr QChar kReplacementCharacter{0xFFFD};

#ifdef Q_OS_LINUX
// True when folder holds an entry whose raw name does not round-trip but
// decodes to name: the two look the same wherever names are shown decoded.
bool hasLookAlikeEntry(const QString& folder, const QString& name) {
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (!roundTripsExactly(raw) && QFile::decodeName(raw) == name) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}
#endif

} // namespace

QString nameProblem(const QString& path) {
#ifdef Q_OS_LINUX
    const QStringList components = path.split(QLatin1Char('/'));
    // The folder so far as path writes it; empty for the working folder.
    QString folder = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& component : components) {
        if (component.isEmpty()) {
            continue;
        }
        const QString searched = folder.isEmpty() ? QStringLiteral(".") : folder;
        if (component.contains(kReplacementCharacter) && hasLookAlikeEntry(searched, component)) {
            return QStringLiteral("The name \"%1\" in %2 cannot be told apart from another name "
                                  "there that is not valid in this system's character encoding "
                                  "and shows the same; choose another name.")
                .arg(component, searched);
        }
        folder = folder.isEmpty() || folder.endsWith(QLatin1Char('/'))
                     ? folder + component
                     : folder + QLatin1Char('/') + component;
    }
#else
    Q_UNUSED(path);
#endif
    return {};
}

QString escapedName(const QByteArray& nativeName) {
    QString shown;
    qsizetype start = 0;
    while (start < nativeName.size()) {
        // The longest piece from here that the system decodes exactly; a
        // UTF-8 sequence is at most four bytes.
        qsizetype length = std::min<qsizetype>(4, nativeName.size() - start);
        while (length > 0 && !roundTripsExactly(nativeName.mid(start, length))) {
            --length;
        }
        if (length == 0) {
            shown += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(nativeName[start]), 2,
                                                 16, QLatin1Char('0'));
            start += 1;
        } else {
            shown += QFile::decodeName(nativeName.mid(start, length));
            start += length;
        }
    }
    return shown;
}

// A case-blind system finds the exact name itself; only where it is no
// file is the folder listed.
NameInFolder findNameIgnoringCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (QFileInfo(dir, name).isFile()) {
        return {name, {}};
    }
    // Files only: without QDir::System, pipes, sockets, devices and
    // dangling links are left out.
    QStringList matches;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            matches.append(entry);
        }
    }
    std::sort(matches.begin(), matches.end());
    return {matches.isEmpty() ? name : matches.constFirst(), matches};
}

} // namespace vantrel
