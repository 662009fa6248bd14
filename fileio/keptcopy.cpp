// Copies under a new name and the safety copy, for every system.
#include "fileio/keptcopy.h"

#include "fileio/faults.h"
#include "fileio/messages.h"
#include "fileio/openedfile.h"
#include "fileio/platformshared.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantrel::platform {
namespace {

using fault::attempt;

// Whether two names of a folder hold the same bytes (or are one file); a
// file that cannot be read counts as different. Through a bounded buffer,
// whatever their size.
bool sameBytes(const Folder& folder, const NativeName& a, const NativeName& b) {
    Handle first;
    Handle second;
    FileStamp firstStamp;
    FileStamp secondStamp;
    if (openForReading(folder, a, first, firstStamp) ||
        openForReading(folder, b, second, secondStamp)) {
        return false;
    }
    if (firstStamp.sameFile(secondStamp)) {
        return true;
    }
    if (firstStamp.size != secondStamp.size) {
        return false;
    }
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray left(kChunk, '\0');
    QByteArray right(kChunk, '\0');
    for (qint64 offset = 0; offset < firstStamp.size; offset += kChunk) {
        const qint64 length = std::min(kChunk, firstStamp.size - offset);
        if (readAt(first, left.data(), length, offset) ||
            readAt(second, right.data(), length, offset) ||
            std::memcmp(left.constData(), right.constData(), static_cast<std::size_t>(length)) !=
                0) {
            return false;
        }
    }
    return true;
}

// The copy beside a file: where it is, and what stands there.
struct CopyProbe {
    CopyName name;
    bool exists = false;
    Entry entry;
};

// The copy of the file named exe in a folder: an entry named exe with the
// suffix, whatever the case of the letters of either (a copy made through
// GP3.EXE on one system and looked for through gp3.exe on another is the
// same copy). A new one takes the name of the file as the folder spells
// it. Names that differ only in case are one copy when they hold the same
// bytes; otherwise which of them holds the original cannot be told.
// shownFolder is how the user reads the folder, up to the name.
FileError probeCopy(const NativeName& folderName, const NativeName& exe, const QString& suffix,
                    const QString& shownFolder, const QString& exePath, CopyProbe& probe) {
    Folder folder;
    folder.name = folderName;
    const NativeName tail = asciiName(suffix.toLatin1());
    const auto shown = [&](const NativeName& name) { return shownFolder + decodedName(name); };
    if (const Outcome failure = openFolder(folder)) {
        probe.name = {folderName, exe + tail, shown(exe + tail)};
        return failure->why == Why::Missing ? FileError{}
                                            : nothingWritten(probe.name.shown, *failure);
    }
    const std::vector<NativeName> spellings = namesIgnoringCase(folder, exe);
    const bool asGiven = std::find(spellings.begin(), spellings.end(), exe) != spellings.end();
    const NativeName real = asGiven || spellings.empty() ? exe : spellings.front();
    const std::vector<NativeName> copies = namesIgnoringCase(folder, real + tail);
    const auto exact = std::find(copies.begin(), copies.end(), real + tail);
    const NativeName chosen =
        exact != copies.end() || copies.empty() ? real + tail : copies.front();
    for (const NativeName& other : copies) {
        if (other != chosen && !sameBytes(folder, chosen, other)) {
            return makeFileError(FileErrorKind::NotWritable, exePath,
                                 QStringLiteral("has two safety copies whose names differ only "
                                                "in the case of their letters and whose contents "
                                                "differ, %1 and %2; keep the true one, move the "
                                                "other away; nothing was written")
                                     .arg(native(shown(chosen)), native(shown(other))));
        }
    }
    // A name that cannot be looked up is reported where the copy is used.
    probe.name = {folderName, chosen, shown(chosen)};
    probe.exists = !entryAt(folder, chosen, probe.entry);
    return {};
}

// The folder of path as the user gave it, up to its name.
QString shownFolderOf(const QString& path, const NativeName& name) {
    const QString leaf = decodedName(name);
    return path.endsWith(leaf) ? path.chopped(leaf.size()) : path + QLatin1Char('/');
}

// Whether the name given is the located file itself, spelled otherwise
// (its case, a short form), and no link to it: its copy is beside it.
bool spellsTheFile(const CopyName& given, const LocatedFile& file) {
    Folder folder;
    folder.name = given.folder;
    Entry atName;
    Entry atFile;
    return !openFolder(folder) && !entryAt(folder, given.name, atName) && atName.regular &&
           !entryAt(file.folder, file.name, atFile) && atName.stamp.sameFile(atFile.stamp);
}

} // namespace

CopyName copyNameOf(const QString& path) {
    CopyName copy;
    split(path, copy.folder, copy.name);
    copy.shown = path;
    return copy;
}

QString notOwnFileReason(const Entry& entry, const FileStamp& original) {
    if (entry.folder) {
        return QStringLiteral("it is a folder");
    }
    if (!entry.regular) {
        return QStringLiteral("it is a link or no regular file, not a copy of its own");
    }
    if (entry.stamp.sameFile(original)) {
        return QStringLiteral("it is another name of the file itself, not a copy");
    }
    if (entry.links > 1) {
        return QStringLiteral("it has %1 names, so it is not a copy of its own").arg(entry.links);
    }
    return {};
}

NewCopy::NewCopy(const QString& from, const Handle& source, const FileStamp& original,
                 const CopyName& to)
    : m_from(from)
    , m_source(source)
    , m_original(original)
    , m_to(to.shown) {
    m_folder.name = to.folder;
    m_name = to.name;
}

FileError NewCopy::locate() {
    const NameLookup found = lookUp(m_folder, m_name);
    if (found.folderFailure) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"),
                      *found.folderFailure);
    }
    if (found.entryFailure) {
        return failed(FileErrorKind::NotWritable, QStringLiteral("cannot be written"),
                      *found.entryFailure);
    }
    m_exists = found.exists;
    m_entry = found.entry;
    return {};
}

FileError NewCopy::checkExisting(
    const std::function<FileError(const QString& keptPath, const SourceFile&)>& check,
    bool dryRun) {
    if (const QString why = notOwnFileReason(m_entry, m_original); !why.isEmpty()) {
        return makeFileError(FileErrorKind::NotOwnFile, m_to,
                             QStringLiteral("cannot be used (%1)").arg(why));
    }
    OpenedFile kept(m_to);
    if (FileError error = kept.openIn(m_folder, m_name); !error.ok()) {
        return error;
    }
    if (!kept.stamp().sameFile(m_entry.stamp)) {
        return makeFileError(FileErrorKind::Changed, m_to,
                             QStringLiteral("another program replaced it while it was checked"));
    }
    if (FileError error = check ? check(m_to, kept) : FileError{}; !error.ok() || dryRun) {
        return error;
    }
    if (const Outcome failure = attempt(FileOp::Sync, m_to, [&] { return sync(kept.file()); })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing it to the disk failed"),
                      *failure);
    }
    if (const Outcome failure =
            attempt(FileOp::SyncFolder, m_to, [this] { return syncFolder(m_folder); })) {
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("writing its folder to the disk failed"), *failure);
    }
    return {};
}

FileError NewCopy::make(bool dryRun) {
    if (const Outcome failure =
            attempt(FileOp::Open, m_to, [this] { return m_temp.create(m_folder, m_name, true); })) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    QString loss; // a copy is a file of its own: whoever owns it, the original keeps its access
    if (const Outcome failure = attempt(FileOp::Owner, m_to,
                                        [&] { return giveOwner(m_source, m_temp.file(), loss); })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("giving it its owner failed"),
                      *failure);
    }
    if (dryRun) {
        return {};
    }
    const Outcome copyFailure = attempt(FileOp::Copy, m_to, [this] {
        return copyContent(m_source, m_temp.file(), m_original.size);
    });
    FileStamp now;
    if (stampOf(m_source, now) || !now.sameFileUnchanged(m_original)) {
        return makeFileError(FileErrorKind::Changed, m_to,
                             QStringLiteral("another program changed %1 while it was being copied")
                                 .arg(native(m_from)));
    }
    if (copyFailure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("copying failed"), *copyFailure);
    }
    if (const auto failure = completeTemporary(m_to, m_temp, &m_source, MetadataFor::Copy)) {
        return failed(FileErrorKind::WriteFailed, QLatin1String(failure->what), failure->why);
    }
    if (const Outcome failure = attempt(FileOp::Rename, m_to, [this] {
            return renameNoReplace(m_folder, m_temp.name(), m_name);
        })) {
        return failure->why == Why::Exists
                   ? makeFileError(FileErrorKind::Changed, m_to,
                                   QStringLiteral("another program created it meanwhile; it was "
                                                  "left as it is"))
                   : failed(FileErrorKind::WriteFailed, QStringLiteral("giving it its name failed"),
                            *failure);
    }
    m_temp.renamed();
    if (const Outcome failure =
            attempt(FileOp::SyncFolder, m_to, [this] { return syncFolder(m_folder); })) {
        // Complete, but its name may not survive a power cut: it stays (the
        // next update syncs its folder before it relies on it), and nothing
        // is written that would need it now.
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("writing its folder to the disk failed"), *failure);
    }
    return {};
}

FileError NewCopy::failed(FileErrorKind kind, const QString& what, const Failure& why) const {
    return makeFileError(kind, m_to, QStringLiteral("%1 (%2)").arg(what, reasonOf(why)));
}

FileError chooseKeptCopy(const LocatedFile& file, const QString& suffix, CopyName& chosen) {
    CopyName given;
    split(file.path, given.folder, given.name);
    const QString givenFolder = shownFolderOf(file.path, given.name);
    CopyProbe atGiven;
    if (FileError error =
            probeCopy(given.folder, given.name, suffix, givenFolder, file.path, atGiven);
        !error.ok()) {
        return error;
    }
    if ((given.folder == file.folder.name && given.name == file.name) ||
        spellsTheFile(given, file)) {
        chosen = atGiven.name;
        return {};
    }
    const QString real = shownName(file.folder, file.name);
    CopyProbe atReal;
    if (FileError error = probeCopy(file.folder.name, file.name, suffix,
                                    shownFolderOf(real, file.name), file.path, atReal);
        !error.ok()) {
        return error;
    }
    if (atGiven.exists && atReal.exists && !atGiven.entry.stamp.sameFile(atReal.entry.stamp)) {
        return makeFileError(FileErrorKind::NotWritable, file.path,
                             QStringLiteral("has two safety copies that are not the same file, "
                                            "%1 beside its name and %2 beside the file it leads "
                                            "to; keep the true one, move the other away; nothing "
                                            "was written")
                                 .arg(native(atGiven.name.shown), native(atReal.name.shown)));
    }
    chosen = atGiven.exists ? atGiven.name : atReal.name;
    return {};
}

FileError KeptCopy::check() {
    if (m_plan.keepOriginalSuffix.isEmpty()) {
        return {};
    }
    CopyName name;
    if (FileError error = chooseKeptCopy(m_file, m_plan.keepOriginalSuffix, name); !error.ok()) {
        return error;
    }
    m_path = name.shown;
    m_copy.emplace(m_file.path, m_source, m_original, name);
    if (FileError error = m_copy->locate(); !error.ok()) {
        return error;
    }
    if (m_copy->exists()) {
        return m_copy->checkExisting(m_plan.checkKept, m_plan.dryRun);
    }
    return m_plan.dryRun ? m_copy->make(true) : FileError{};
}

FileError KeptCopy::make() {
    if (!m_copy || m_copy->exists()) {
        return {};
    }
    FileError error = m_copy->make(false);
    m_made = error.ok();
    return error;
}

} // namespace vantrel::platform
