// Copies under a new name, and the safety copy a replacement keeps of the
// original: choosing it, making it and checking one that is there; not for
// other layers.
#pragma once

#include "fileio/fileio.h"
#include "fileio/platform.h"
#include "fileio/tempfile.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantrel::platform {

// Where a copy is: its folder and name as the system holds them, and its
// path as the user reads it.
struct CopyName {
    NativeName folder;
    NativeName name;
    QString shown;
};

CopyName copyNameOf(const QString& path);

// Why a file found at a name is not a file of its own, or empty.
QString notOwnFileReason(const Entry& entry, const FileStamp& original);

// One copy of an open file to a name that nothing has yet, or the check of
// the file that has the name. A copy, once it has its name, stays: another
// writer may already have found it and relied on it.
class NewCopy {
public:
    NewCopy(const QString& from, const Handle& source, const FileStamp& original,
            const CopyName& to);
    NewCopy(const NewCopy&) = delete;
    NewCopy& operator=(const NewCopy&) = delete;

    // Opens the copy's folder; exists then says whether the name is taken.
    // The name itself is never followed: a link there is a file there.
    FileError locate();
    bool exists() const { return m_exists; }

    // The file already at the name must be a file of its own, which a
    // restore could take: not a link (to the original or anywhere), not
    // another name of the original or of any file. It is opened (never
    // through a link), checked, and synced with its folder, so that what
    // is relied on is on the disk whoever made it; a dry run syncs nothing.
    FileError
    checkExisting(const std::function<FileError(const QString& keptPath, const SourceFile&)>& check,
                  bool dryRun);

    // Makes the copy; a dry run stops after its temporary file's owner.
    FileError make(bool dryRun);

private:
    FileError failed(FileErrorKind kind, const QString& what, const Failure& why) const;

    QString m_from;
    const Handle& m_source;
    FileStamp m_original;
    QString m_to;
    Folder m_folder;
    NativeName m_name; // in m_folder
    bool m_exists = false;
    Entry m_entry;
    TempFile m_temp;
};

// A file a replacement has located: the path given, and the folder and name
// its links lead to.
struct LocatedFile {
    const QString& path;
    const Folder& folder;
    const NativeName& name;
};

// The kept copy of the file: the one beside the name given when one is
// there, else the one beside the file itself, so that every name leading to
// the file shares one copy and a copy made beside a name before still
// counts. Two that are not one file are refused: which of them holds the
// original cannot be told.
FileError chooseKeptCopy(const LocatedFile& file, const QString& suffix, CopyName& chosen);

// The checks of a kept copy, and when there is none the copy itself: what
// comes before the first write of the replacement, and what comes after.
class KeptCopy {
public:
    // source is the located file open for reading, original its state then.
    KeptCopy(const LocatedFile& file, const Handle& source, const FileStamp& original,
             const PatchedCopyPlan& plan)
        : m_file(file)
        , m_source(source)
        , m_original(original)
        , m_plan(plan) {}
    FileError check();
    FileError make();
    bool wouldMake() const { return m_copy && !m_copy->exists(); }
    bool made() const { return m_made; }
    const QString& path() const { return m_path; }

private:
    LocatedFile m_file;
    const Handle& m_source;
    const FileStamp& m_original;
    const PatchedCopyPlan& m_plan;
    QString m_path; // once chosen
    std::optional<NewCopy> m_copy;
    bool m_made = false;
};

} // namespace vantrel::platform
