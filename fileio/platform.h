// The primitives each system gives the file layer: small calls on names and
// open files that know nothing of the order of a replacement, its checks or
// its messages (fileio/replacement.cpp and the files beside it hold those,
// once for every system).
// posixfile.cpp implements them with POSIX calls through the folder's
// descriptor, winfile.cpp with Win32 calls on long names; not for other
// layers.
#pragma once

#include "fileio/fileio.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::platform {

#ifdef _WIN32
using NativeName = QString; // a long name (\\?\), or one part of it
using NativeHandle = void*; // a HANDLE
#else
using NativeName = QByteArray; // the bytes the system holds
using NativeHandle = int;      // a descriptor
#endif

NativeHandle noHandle();
// Closes the handle; false when the system reports the close as failed.
bool closeHandle(NativeHandle handle);

// An open file or folder, closed when it goes away.
class Handle {
public:
    Handle() = default;
    explicit Handle(NativeHandle handle)
        : m_handle(handle) {}
    ~Handle() { close(); }
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, noHandle())) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, noHandle());
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    NativeHandle get() const { return m_handle; }
    bool valid() const { return m_handle != noHandle(); }
    // Closes now and says whether the system reported the close as done.
    bool close() {
        const NativeHandle handle = std::exchange(m_handle, noHandle());
        return handle == noHandle() || closeHandle(handle);
    }

private:
    NativeHandle m_handle = noHandle();
};

// What made a primitive fail, as far as the orchestration tells cases
// apart; the reason is the system's own text.
enum class Why {
    Other,
    Missing,     // no such file or folder
    Exists,      // the name is taken
    InUse,       // another program holds the file open (Windows)
    Denied,      // this user may not do it (EACCES, EPERM, access denied)
    Folder,      // a folder where a file was expected
    NotAFile,    // a pipe, a device, a link where none may be
    ReadOnly,    // marked read-only (Windows)
    EndedEarly,  // the file ended before the bytes it was measured to hold
    Unsupported, // not possible on this system or file system
};

struct Failure {
    QString reason;
    Why why = Why::Other;
};
using Outcome = std::optional<Failure>;

// A folder as the primitives reach it: its name, and where the system can,
// an open handle, so that every later step acts in the same folder.
struct Folder {
    NativeName name;
    Handle handle;
};

// An entry of a folder as it stands, not followed if it is a link.
struct Entry {
    FileStamp stamp;
    bool regular = false; // a regular file (not a link, folder, pipe or device)
    bool folder = false;
    std::uint64_t links = 1; // its number of names (hard links)
};

// --- Names ---

// The file path names once its links are followed, as a folder and a
// name in it (a link to nothing names the file to create).
Outcome resolve(const QString& path, NativeName& folder, NativeName& name);
// path's own folder and name, its links not followed.
void split(const QString& path, NativeName& folder, NativeName& name);
Outcome openFolder(Folder& folder);
// The name of a file in a folder as the user reads it, in full.
QString shownName(const Folder& folder, const NativeName& name);
// Plain ASCII as a name, and a name as ASCII (empty when it is not).
NativeName asciiName(const QByteArray& ascii);
QByteArray asAscii(const NativeName& name);
// The bytes the temporary names' hash is taken over.
QByteArray hashedBytes(const NativeName& name);

// --- Entries ---

Outcome entryAt(const Folder& folder, const NativeName& name, Entry& entry);
// The entries of the folder whose names start with prefix; plain files only.
std::vector<NativeName> plainFilesStartingWith(const Folder& folder, const QByteArray& prefix);
// The entries of the folder, of any kind, whose names differ from name at
// most in the case of their letters, in the order of their names.
std::vector<NativeName> namesIgnoringCase(const Folder& folder, const NativeName& name);
// A name as the user reads it.
QString decodedName(const NativeName& name);
void removeEntry(const Folder& folder, const NativeName& name);
std::uint64_t processId();
bool processIsGone(std::uint64_t pid);

// --- Opening ---

// Opens a regular file by its path for reading, following links.
Outcome openPathForReading(const QString& path, Handle& file, FileStamp& stamp);
// Opens the regular file of that name for reading, never through a link.
Outcome openForReading(const Folder& folder, const NativeName& name, Handle& file,
                       FileStamp& stamp);
// Opens it for writing, which proves it writable (and on Windows keeps other
// writers out); where the system follows links at the open, folder and name
// then say where they led.
Outcome openForWriting(Folder& folder, NativeName& name, Handle& file, FileStamp& stamp);
Outcome stampOf(const Handle& file, FileStamp& stamp);
// Closes the file, as a failure the system reports.
Outcome closeFile(Handle& file);

// --- Temporary files ---

// A new file of that name (Exists when it is taken), or an unnamed one
// when name is empty (Unsupported where the system has none). A file that
// replaces another is private to its writer until it has the original's
// owner and mode; a new file gets the mode every new file gets.
Outcome createFile(const Folder& folder, const NativeName& name, bool replacesAFile, Handle& file);
// Gives an unnamed file a name (Exists when it is taken).
Outcome nameFile(const Handle& file, const Folder& folder, const NativeName& name);

// --- Content and metadata ---

Outcome readAt(const Handle& file, char* bytes, qint64 size, qint64 offset);
Outcome writeAt(const Handle& file, const QByteArray& bytes, qint64 offset);
// Copies the first size bytes, holes kept where the system can, through a
// buffer of bounded size.
Outcome copyContent(const Handle& from, const Handle& to, qint64 size);
// Gives to the owner and group of from as far as the writer may; loss is
// then why the result would take away access from's owner or group had
// (empty when it takes nothing).
Outcome giveOwner(const Handle& from, const Handle& to, QString& loss);

enum class MetadataFor {
    Replacement, // exactly the original's mode, attributes and access lists
    Copy,        // the same, set-ID bits only where owner and group are kept,
                 // the read-only mark too, and the modification time
    Restored,    // as a copy, but writable by its owner: a game executable put
                 // back from a copy marked read-only must take the next update
};
Outcome giveMetadata(const Handle& from, const Handle& to, MetadataFor kind);
Outcome sync(const Handle& file);

// --- Putting it in place ---

// Renames from over to; backup is a free name of the temporary pattern
// where a system that moves the original aside on the way may keep it.
Outcome renameOver(const Folder& folder, const NativeName& from, const NativeName& to,
                   const NativeName& backup);
// Renames without replacing (Exists when to is taken).
Outcome renameNoReplace(const Folder& folder, const NativeName& from, const NativeName& to);
Outcome syncFolder(const Folder& folder);

} // namespace vantrel::platform
