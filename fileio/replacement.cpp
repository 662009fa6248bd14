// The file layer's design, once for every system: the three replacements
// and the copy under a new name, the order of their steps and the checks
// that the file is still the one begun with. The temporary files are
// fileio/tempfile.*, the copies and the safety copy fileio/keptcopy.*, the
// reads fileio/fileio.cpp, the messages fileio/messages.*; the system's own
// calls are the primitives of fileio/platform.h.
#include "fileio/fileio.h"

#include "fileio/faults.h"
#include "fileio/keptcopy.h"
#include "fileio/messages.h"
#include "fileio/openedfile.h"
#include "fileio/platform.h"
#include "fileio/platformshared.h"
#include "fileio/tempfile.h"

#include <QDir>

#include <optional>
#include <utility>

namespace vantrel {
namespace {

using namespace platform;
using fault::attempt;

// The file's own folder is no longer there: moved, renamed or deleted
// while the editor had it open, which "no such file" would not tell.
FileError folderGone(const QString& path) {
    return makeFileError(
        FileErrorKind::NotWritable, path,
        QStringLiteral("its folder %1 is gone (moved, renamed or deleted); "
                       "nothing was written")
            .arg(native(QDir::cleanPath(QDir(path).absoluteFilePath(QStringLiteral(".."))))));
}

bool folderIsGone(const QString& path) {
    Folder folder;
    NativeName name;
    split(path, folder.name, name);
    const Outcome failure = openFolder(folder);
    return failure && failure->why == Why::Missing;
}

// --- The replacement ---

// One replacement of one file: the steps share the folder, the file as it
// was when the replacement began, and the temporary file, which is removed
// unless it has been renamed over the file.
class Replacement final : public SourceFile {
public:
    Replacement(const QString& path, const ReplaceOptions& options)
        : m_path(path)
        , m_options(options) {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Finds the file that path really names and opens its folder; exists
    // then says whether there is a file to replace.
    FileError locate(ReplacePolicy policy);
    bool exists() const { return m_exists; }

    // Opens the existing file for reading, as the source of the copy.
    FileError openSource();
    // The file opened must be the one read before, unchanged.
    FileError checkReadAs(const FileStamp* readAs) const;
    // Proves the existing file writable by opening it for writing. Without
    // a source, the file opened becomes the source.
    FileError checkWritable();
    // The rule of what the write may replace, on the file opened (or, for a
    // new file, on the name it gets).
    FileError checkRule() const;
    qint64 size() const override { return m_original.size; }
    FileContent read(qint64 offset, qint64 length) const override {
        return readOf(source(), m_path, m_original.size, offset, length);
    }

    FileError createTemporary();
    // Before any byte is written, the result must not take away what the
    // file gave (or, for a new file made from another, what that one gave).
    FileError takeOwner(const Handle& from);
    FileError copyFrom(const Handle& from, const FileStamp& fromStamp, const QString& fromPath);
    FileError writePatches(const std::vector<FilePatch>& patches);
    // Gives the temporary file its metadata (from `from`, when given), syncs
    // and closes it.
    FileError complete(const Handle* from, MetadataFor kind);
    // Renames the temporary file over the file, when it is still the one
    // begun with, and syncs the folder.
    FileError commit(FileStamp* written);

    const Handle& source() const { return m_source.valid() ? m_source : m_writable; }
    const FileStamp& original() const { return m_original; }
    const QString& path() const { return m_path; }
    // Where the file is, once located (and, where the system follows links
    // only at the open, once opened for writing).
    const Folder& folder() const { return m_folder; }
    const NativeName& name() const { return m_name; }
    LocatedFile located() const { return {m_path, m_folder, m_name}; }

private:
    FileError failed(FileErrorKind kind, const QString& what, const Failure& why) const {
        return nothingWritten(m_path, why, kind, what);
    }
    FileError rename();

    QString m_path;
    ReplaceOptions m_options;
    Folder m_folder;
    NativeName m_name; // in m_folder
    bool m_exists = false;
    Handle m_source;      // the existing file, for reading
    Handle m_writable;    // the existing file, opened for writing
    FileStamp m_original; // as it was when the replacement began
    TempFile m_temp;
};

FileError Replacement::locate(ReplacePolicy policy) {
    if (const Outcome failure = resolve(m_path, m_folder.name, m_name)) {
        return failure->why == Why::Missing && folderIsGone(m_path)
                   ? folderGone(m_path)
                   : nothingWritten(m_path, *failure);
    }
    const NameLookup found = lookUp(m_folder, m_name);
    if (const Outcome& failure = found.folderFailure) {
        if (failure->why == Why::Missing && folderIsGone(m_path)) {
            return folderGone(m_path);
        }
        if (failure->why == Why::Missing && policy == ReplacePolicy::ExistingOnly) {
            return notFound(m_path);
        }
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    if (found.entryFailure) {
        return nothingWritten(m_path, *found.entryFailure);
    }
    m_exists = found.exists;
    if (!m_exists && policy == ReplacePolicy::ExistingOnly) {
        return notFound(m_path);
    }
    return {};
}

FileError Replacement::openSource() {
    if (const Outcome failure = attempt(FileOp::Open, m_path, [this] {
            return openForReading(m_folder, m_name, m_source, m_original);
        })) {
        // A file held open by another program cannot be replaced now.
        return failure->why == Why::InUse ? nothingWritten(m_path, *failure)
                                          : cannotOpen(m_path, *failure);
    }
    return {};
}

FileError Replacement::checkReadAs(const FileStamp* readAs) const {
    if (readAs != nullptr && !m_original.sameFileUnchanged(*readAs)) {
        return changed(m_path, QStringLiteral("another program changed it since it was read"));
    }
    return {};
}

FileError Replacement::checkWritable() {
    FileStamp stamp;
    if (const Outcome failure = attempt(FileOp::Open, m_path, [&] {
            return openForWriting(m_folder, m_name, m_writable, stamp);
        })) {
        return failure->why == Why::Missing ? notFound(m_path) : nothingWritten(m_path, *failure);
    }
    if (!m_source.valid()) {
        m_original = stamp;
    } else if (!stamp.sameFile(m_original)) {
        return changed(m_path,
                       QStringLiteral("another program replaced it while it was being read"));
    }
    return {};
}

FileError Replacement::checkRule() const {
    const ReplaceRule* rule = m_options.rule;
    if (rule == nullptr) {
        return {};
    }
    const QLatin1String extension(rule->extension);
    const QString real = shownName(m_folder, m_name);
    const auto refused = [this](const QString& problem) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             problem + QStringLiteral("; %1 never replaces a file that is not "
                                                      "one; nothing was written")
                                           .arg(QLatin1String(m_options.rule->what)));
    };
    if (m_path.endsWith(extension, Qt::CaseInsensitive) &&
        !real.endsWith(extension, Qt::CaseInsensitive)) {
        return refused(QStringLiteral("it leads to %1, whose name does not end in %2")
                           .arg(native(real), extension));
    }
    if (m_exists && m_original.size > rule->longest) {
        // In one pass, so that a name holding "%2" stays as it is.
        return refused(QStringLiteral("%1 is %2 bytes, far too long for %3 (at most %4 bytes are "
                                      "replaced)")
                           .arg(native(real), QString::number(m_original.size),
                                QLatin1String(rule->what), QString::number(rule->longest)));
    }
    return {};
}

FileError Replacement::createTemporary() {
    if (const Outcome failure = attempt(
            FileOp::Open, m_path, [this] { return m_temp.create(m_folder, m_name, m_exists); })) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    return {};
}

FileError Replacement::takeOwner(const Handle& from) {
    QString loss;
    if (const Outcome failure =
            attempt(FileOp::Owner, m_path, [&] { return giveOwner(from, m_temp.file(), loss); })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("giving it its owner failed"),
                      *failure);
    }
    if (!loss.isEmpty()) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             QStringLiteral("cannot be replaced without changing who may use "
                                            "it: %1; nothing was written")
                                 .arg(loss));
    }
    return {};
}

// A copy that failed may have failed because the file changed, which is
// then what the user is told.
FileError Replacement::copyFrom(const Handle& from, const FileStamp& fromStamp,
                                const QString& fromPath) {
    const Outcome failure = attempt(
        FileOp::Copy, m_path, [&] { return copyContent(from, m_temp.file(), fromStamp.size); });
    FileStamp now;
    if (failure && !stampOf(from, now) && !now.sameFileUnchanged(fromStamp)) {
        return changed(fromPath,
                       QStringLiteral("another program changed it while it was being copied"));
    }
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("copying it failed"), *failure);
    }
    return {};
}

FileError Replacement::writePatches(const std::vector<FilePatch>& patches) {
    const Outcome failure = attempt(FileOp::Write, m_path, [&]() -> Outcome {
        for (const FilePatch& patch : patches) {
            if (Outcome written = writeAt(m_temp.file(), patch.bytes, patch.offset)) {
                return written;
            }
        }
        return std::nullopt;
    });
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing failed"), *failure);
    }
    return {};
}

FileError Replacement::complete(const Handle* from, MetadataFor kind) {
    if (const auto failure = completeTemporary(m_path, m_temp, from, kind)) {
        return failed(FileErrorKind::WriteFailed, QLatin1String(failure->what), failure->why);
    }
    return {};
}

FileError Replacement::commit(FileStamp* written) {
    // A system may refuse to rename over a file that is open.
    m_source.close();
    m_writable.close();
    if (FileError error = rename(); !error.ok()) {
        return error;
    }
    Entry entry;
    if (written != nullptr && !entryAt(m_folder, m_name, entry)) {
        *written = entry.stamp;
    }
    if (const Outcome failure =
            attempt(FileOp::SyncFolder, m_path, [this] { return syncFolder(m_folder); })) {
        return makeFileError(FileErrorKind::NotDurable, m_path,
                             QStringLiteral("the new content is in place, but writing its folder "
                                            "to the disk failed (%1): after a power cut the file "
                                            "may be as it was")
                                 .arg(failure->reason));
    }
    return {};
}

// The file must still be the one the replacement began with (or still be
// absent), so that a change another program made meanwhile is refused, not
// lost. The instant between this check and the rename cannot be closed on
// every system.
FileError Replacement::rename() {
    std::optional<FileError> refused;
    const Outcome failure = attempt(FileOp::Rename, m_path, [&]() -> Outcome {
        Entry now;
        const bool present = !entryAt(m_folder, m_name, now);
        if (m_exists && (!present || !now.stamp.sameFileUnchanged(m_original))) {
            refused = changed(m_path, QStringLiteral("another program changed it while it was "
                                                     "being updated"));
            return Failure{};
        }
        if (!m_exists && present) {
            refused = changed(m_path, QStringLiteral("another program created it while it was "
                                                     "being updated"));
            return Failure{};
        }
        Outcome renamed = m_exists ? renameOver(m_folder, m_temp.name(), m_name, m_temp.freshName())
                                   : renameNoReplace(m_folder, m_temp.name(), m_name);
        if (renamed && renamed->why == Why::Exists) {
            refused = changed(m_path, QStringLiteral("another program created it while it was "
                                                     "being updated"));
        }
        return renamed;
    });
    if (refused) {
        return *refused;
    }
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("replacing it failed"), *failure);
    }
    m_temp.renamed();
    return {};
}

} // namespace

FileError replaceFile(const QString& path, const QByteArray& data, ReplacePolicy policy,
                      const ReplaceOptions& options) {
    Replacement r(path, options);
    if (FileError error = firstFailure({
            [&] { return r.locate(policy); },
            [&] { return r.exists() ? r.checkWritable() : FileError{}; },
            [&] { return r.checkReadAs(options.readAs); },
            [&] { return r.checkRule(); },
            [&] { return r.createTemporary(); },
            [&] { return r.exists() ? r.takeOwner(r.source()) : FileError{}; },
        });
        !error.ok() || options.dryRun) {
        return error;
    }
    return firstFailure({
        [&] {
            return r.writePatches({{0, data}});
        },
        [&] { return r.complete(r.exists() ? &r.source() : nullptr, MetadataFor::Replacement); },
        [&] { return r.commit(nullptr); },
    });
}

FileError replaceWithPatchedCopy(const QString& path, const PatchedCopyPlan& plan,
                                 PatchedCopyResult* result) {
    Replacement r(path, {});
    std::optional<KeptCopy> kept;
    FileStamp written;
    FileError error = firstFailure({
        [&] { return r.locate(ReplacePolicy::ExistingOnly); },
        [&] { return r.openSource(); },
        [&] { return r.checkReadAs(plan.readAs); },
        [&] { return plan.check ? plan.check(r) : FileError{}; },
        [&] { return r.checkWritable(); },
        [&] { return r.createTemporary(); },
        [&] { return r.takeOwner(r.source()); },
        [&] {
            kept.emplace(r.located(), r.source(), r.original(), plan);
            return kept->check();
        },
    });
    if (error.ok() && !plan.dryRun) {
        error = firstFailure({
            [&] { return r.copyFrom(r.source(), r.original(), r.path()); },
            [&] { return r.writePatches(plan.patches); },
            [&] { return r.complete(&r.source(), MetadataFor::Replacement); },
            [&] { return kept->make(); },
            [&] { return r.commit(&written); },
        });
    }
    if (result != nullptr) {
        const bool replaced = error.ok() || error.kind == FileErrorKind::NotDurable;
        result->originalKept =
            kept && (plan.dryRun ? error.ok() && kept->wouldMake() : kept->made());
        result->written = replaced && !plan.dryRun ? written : FileStamp{};
        result->keptCopy = kept ? kept->path() : QString();
    }
    return error;
}

namespace {

// The copy that replaces the file r has located, at fromName.
FileError replaceWithCopyAt(Replacement& r, const CopyName& fromName, const CopyCheck& check,
                            bool dryRun) {
    const QString& from = fromName.shown;
    OpenedFile copy(from);
    Folder folder;
    folder.name = fromName.folder;
    const NativeName& name = fromName.name;
    Entry entry;
    if (const Outcome failure = openFolder(folder)) {
        return cannotOpen(from, *failure);
    }
    if (const Outcome failure = entryAt(folder, name, entry)) {
        return cannotOpen(from, *failure);
    }
    if (const QString why = notOwnFileReason(entry, FileStamp{}); !why.isEmpty()) {
        return makeFileError(FileErrorKind::NotOwnFile, from,
                             QStringLiteral("cannot be used (%1)").arg(why));
    }
    if (FileError error = copy.openIn(folder, name); !error.ok()) {
        return error;
    }
    const auto own = [&]() -> FileError {
        const FileStamp target = r.exists() ? r.original() : FileStamp{};
        const QString why = notOwnFileReason(entry, target);
        if (!why.isEmpty() || !copy.stamp().sameFile(entry.stamp)) {
            return makeFileError(FileErrorKind::NotOwnFile, from,
                                 QStringLiteral("cannot be used (%1)")
                                     .arg(why.isEmpty() ? QStringLiteral("it was replaced while "
                                                                         "it was opened")
                                                        : why));
        }
        return {};
    };
    const auto fromUnchanged = [&]() -> FileError {
        FileStamp now;
        if (stampOf(copy.file(), now) || !now.sameFileUnchanged(copy.stamp())) {
            return changed(from, QStringLiteral("another program changed it while it was being "
                                                "copied"));
        }
        return {};
    };
    if (FileError error = firstFailure({
            [&] { return r.exists() ? r.openSource() : FileError{}; },
            own,
            [&] { return check ? check(from, copy, r.exists() ? &r : nullptr) : FileError{}; },
            [&] { return r.exists() ? r.checkWritable() : FileError{}; },
            [&] { return r.createTemporary(); },
            [&] { return r.takeOwner(r.exists() ? r.source() : copy.file()); },
        });
        !error.ok() || dryRun) {
        return error;
    }
    // A new file is made as a copy of the copy: its mode, owner, access
    // lists and attributes are the copy's, but it is writable by its owner.
    const Handle& metadataFrom = r.exists() ? r.source() : copy.file();
    return firstFailure({
        [&] { return r.copyFrom(copy.file(), copy.stamp(), from); },
        [&] {
            return r.complete(&metadataFrom,
                              r.exists() ? MetadataFor::Replacement : MetadataFor::Restored);
        },
        fromUnchanged,
        [&] { return r.commit(nullptr); },
    });
}

} // namespace

FileError replaceWithCopyOf(const QString& path, const QString& from, const CopyCheck& check,
                            bool dryRun) {
    Replacement r(path, {});
    if (FileError error = r.locate(ReplacePolicy::CreateOrReplace); !error.ok()) {
        return error;
    }
    return replaceWithCopyAt(r, copyNameOf(from), check, dryRun);
}

FileError replaceWithKeptCopy(const QString& path, const QString& suffix, const CopyCheck& check,
                              bool dryRun, QString* copy) {
    Replacement r(path, {});
    CopyName from;
    if (FileError error = firstFailure({
            [&] { return r.locate(ReplacePolicy::CreateOrReplace); },
            [&] { return chooseKeptCopy(r.located(), suffix, from); },
        });
        !error.ok()) {
        return error;
    }
    if (copy != nullptr) {
        *copy = from.shown;
    }
    return replaceWithCopyAt(r, from, check, dryRun);
}

QString keptCopyPath(const QString& path, const QString& suffix) {
    Replacement r(path, {});
    CopyName copy;
    if (!r.locate(ReplacePolicy::CreateOrReplace).ok() ||
        !chooseKeptCopy(r.located(), suffix, copy).ok()) {
        return path + suffix;
    }
    return copy.shown;
}

FileError copyToNewFile(const QString& from, const QString& to) {
    Handle source;
    FileStamp original;
    if (const Outcome failure = attempt(
            FileOp::Open, from, [&] { return openPathForReading(from, source, original); })) {
        return cannotOpen(from, *failure);
    }
    NewCopy copy(from, source, original, copyNameOf(to));
    if (FileError error = copy.locate(); !error.ok()) {
        return error;
    }
    if (copy.exists()) {
        return makeFileError(FileErrorKind::NotWritable, to,
                             QStringLiteral("already exists; it was left as it is"));
    }
    return copy.make(false);
}

} // namespace vantrel
