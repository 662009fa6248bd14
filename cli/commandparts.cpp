#include "cli/commandparts.h"

#include "cli/valuetext.h"
#include "physfile/physfile.h"

namespace vantrel::cli {

int requireKind(Console& console, const QString& path, FileKind expected, const QString& why) {
    if (fileKindOf(path) == expected) {
        return kExitOk;
    }
    return refuse(console, path, why);
}

int requirePhysicsOutput(Console& console, const QString& path, const QString& command) {
    return requireKind(console, path, FileKind::PhysicsFile,
                       QStringLiteral("the name does not end in %1; %2 writes physics files only, "
                                      "so that a mistyped name never overwrites a game executable")
                           .arg(QLatin1String(kPhysicsFileExtension), command));
}

int requireGameExe(Console& console, const QString& path) {
    return requireKind(console, path, FileKind::GameExe,
                       QStringLiteral("the name ends in %1, so it is a physics file, not a game "
                                      "executable")
                           .arg(QLatin1String(kPhysicsFileExtension)));
}

bool leftWritten(const FileError& error) {
    return error.ok() || error.kind == FileErrorKind::NotDurable;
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

bool printDifferences(Console& console, const StoredValues& from, const StoredValues& to) {
    bool differs = false;
    for (const FieldInfo& field : kFields) {
        if (!field.stored) {
            continue;
        }
        const std::optional<Value> a = from.value(field);
        const std::optional<Value> b = to.value(field);
        if (a.has_value() != b.has_value() || (a && !sameBits(*a, *b))) {
            console.printLine(changeLine(field, a, b));
            differs = true;
        }
    }
    return differs;
}

} // namespace vantrel::cli
