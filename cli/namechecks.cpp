/*
 * Guards the commands against file names of the wrong kind and looks up a game executable whose
 * name differs in case. The two specific checks build their own reason and leave the decision to
 * requireKind, which goes by fileKindOf alone. The lookup refuses nothing: when it finds no match
 * it hands back the path it was given.
 */
#include "cli/namechecks.h"

#include "fileio/filenames.h"
#include "gamefile/gameexe.h"
#include "packfile/jsonpack.h"
#include "physfile/physfile.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel::cli {

int requireKind(Console& console, const QString& path, FileKind expected, const QString& why) {
    if (fileKindOf(path) == expected) {
        return kExitOk;
    }
    return refuse(console, path, why);
}

namespace {

// The extension of a physics file or a pack, with its dot.
QLatin1String extensionOf(FileKind kind) {
    // Any kind but Json gives the physics file extension, so the result has meaning only for those
    // two kinds.
    return QLatin1String(kind == FileKind::Json ? kJsonExtension : kPhysicsFileExtension);
}

} // namespace

int requireOutputKind(Console& console, const QString& path, FileKind kind,
                      const QString& command) {
    return requireKind(console, path, kind,
                       QStringLiteral("the name does not end in %1; %2 writes %3 only, so that a "
                                      "mistyped name never overwrites a game executable")
                           .arg(extensionOf(kind), command,
                                kind == FileKind::Json ? QStringLiteral("packs")
                                                       : QStringLiteral("physics files")));
}

int requireGameExe(Console& console, const QString& path) {
    const FileKind kind = fileKindOf(path);
    // The reason is put together even when the name is fine; for a GameExe its wording would be
    // wrong, but requireKind then returns without using it.
    return requireKind(console, path, FileKind::GameExe,
                       QStringLiteral("the name ends in %1, so it is %2, not a game executable")
                           .arg(extensionOf(kind), kind == FileKind::Json
                                                       ? QStringLiteral("a pack of values")
                                                       : QStringLiteral("a physics file")));
}

QString gameExeAsFound(const QString& path) {
    const QFileInfo given(path);
    const QString name = given.fileName();
    const QString folder = given.path();
    // Cut from the path as typed, so the result keeps the user's own spelling of the folder:
    // games/gp3.exe leaves games/, and a bare gp3.exe leaves nothing, where QFileInfo::path would
    // give a dot.
    const QString inFolder = path.chopped(name.size());
    // The isFile test keeps a folder of that name from passing as the executable.
    if (const NameInFolder exe = findNameIgnoringCase(folder, name);
        QFileInfo(QDir(folder), exe.name).isFile()) {
        return inFolder + exe.name;
    }
    const QLatin1String copySuffix(kSafetyCopySuffix);
    // Reached when the executable itself is gone. The suffix is cut off by length, since its case
    // on disk may differ too: a copy named GP3.EXE plus the suffix gives GP3.EXE, a file that need
    // not exist.
    if (const NameInFolder copy = findNameIgnoringCase(folder, name + copySuffix);
        QFileInfo(QDir(folder), copy.name).isFile()) {
        return inFolder + copy.name.chopped(copySuffix.size());
    }
    return path;
}

// So that neither a mistyped name nor a link ever overwrites a game
// executable.
QString outputRulesHelp() {
    return QStringLiteral(
               "OUT.qvp must end in .qvp, and so must the file it leads to when it is a\n"
               "link; an existing file longer than %1 bytes, far too long for a physics\n"
               "file, is never replaced. An existing OUT.qvp is replaced and keeps its\n"
               "permissions; a link to it stays a link. When OUT.qvp has been written but\n"
               "its folder cannot be synced to the disk, the exit status is 3.\n")
        .arg(kLongestReplacedPhysicsFile);
}

} // namespace vantrel::cli
