// The temporary file a new content is written to before it takes the
// file's name, and the names such files have; not for other layers.
#pragma once

#include "fileio/platform.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel::platform {

// A temporary file beside the file it is written for: unnamed where it can
// be, so that a run killed while it writes leaves nothing, and named only
// once its content is on the disk. It is removed when it goes away, unless
// it has been renamed meanwhile.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // A new temporary file in folder (which must outlive it) for the file
    // named target; the leftovers of dead runs on an existing target go.
    Outcome create(const Folder& folder, const NativeName& target, bool targetExists);
    const Handle& file() const { return m_file; }
    // Gives an unnamed file its name, which a rename needs, and closes it.
    Outcome nameAndClose();
    const NativeName& name() const { return m_name; }
    // Another name of the same pattern, which no file has yet.
    NativeName freshName() const;
    // The file now has another name, which is not the temporary's to remove.
    void renamed() { m_name.clear(); }

private:
    template <class Create> Outcome underFreshName(Create create);

    const Folder* m_folder = nullptr;
    QByteArray m_prefix; // of the temporary names of this file and this process
    Handle m_file;
    NativeName m_name; // once it has one
};

// A step of making a temporary file complete that failed, and why.
struct StepFailure {
    const char* what;
    Failure why;
};

// Makes the temporary file of the file at path complete: the metadata of
// from (when given), the sync of its content and the close that names it.
std::optional<StepFailure> completeTemporary(const QString& path, TempFile& temp,
                                             const Handle* from, MetadataFor kind);

} // namespace vantrel::platform
