// The file access of POSIX systems, through the system's own calls: every
// failure is seen with its errno, names of any length the system takes are
// reached through their folder, and a replacement carries everything the
// file had.
#include "fileio/platform.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

using platform::Failure;
using platform::Outcome;
using platform::Why;

// The text of an errno value; never "Unknown error".
QString errnoText(int error) {
    const char* text = std::strerror(error);
    if (error == 0 || text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) {
        return QStringLiteral("system error %1").arg(error);
    }
    return QString::fromLocal8Bit(text);
}

int openAt(int folder, const QByteArray& name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::openat(folder, name.constData(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAllAt(int fd, const char* bytes, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, static_cast<std::size_t>(size), offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n == 0 ? ENOSPC : errno; // no byte taken: the disk is full
            return false;
        }
        bytes += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Only a regular file holds the editor's data: a pipe would block the open

// --- Where the file is ---

struct Location {
    QByteArray folder;
    QByteArray name;
};

Location locationOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return {QByteArrayLiteral("."), path};
    }
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// Opens a file for reading, through its folder when its path is longer
// than the system takes in one piece.
int openPathFd(const QByteArray& path) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK;
    const int fd = openAt(AT_FDCWD, path, kFlags);
    if (fd >= 0 || errno != ENAMETOOLONG) {
        return fd;
    }
    const Location location = locationOf(path);
    const platform::Handle folder(openAt(AT_FDCWD, location.folder, O_RDONLY | O_DIRECTORY));
    return folder.valid() ? openAt(folder.get(), location.name, kFlags) : -1;
}

// As many links as the system itself follows before it says ELOOP.
constexpr int kMaxLinks = 40;

// Follows a chain of symbolic links to the file a rename would replace; a
// link to nothing names the file to create.
std::optional<QByteArray> followLinks(QByteArray path, int& error) {
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), PATH_MAX);
        if (length < 0 || length >= PATH_MAX) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return std::nullopt;
        }
        target.truncate(length);
        path = target.startsWith('/') ? target : locationOf(path).folder + '/' + target;
    }
    error = ELOOP;
    return std::nullopt;
}

// --- Owner, group and what the owner may still do ---

bool ownerIsInGroup(uid_t owner, gid_t group) {
    const passwd* user = ::getpwuid(owner);
    if (user == nullptr) {
        return false; // unknown to the system: no membership to rely on
    }
    if (user->pw_gid == group) {
        return true;
    }
    int count = 0;
    ::getgrouplist(user->pw_name, user->pw_gid, nullptr, &count);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 1)));
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

QString rightsText(mode_t bits) {
    QStringList rights;
    if (bits & 4) {
        rights << QStringLiteral("read");
    }
    if (bits & 2) {
        rights << QStringLiteral("write");
    }
    if (bits & 1) {
        rights << QStringLiteral("execute");
    }
    return rights.join(QStringLiteral(" and "));
}

// Why a replacement that belongs to who it belongs to would take away what
// the file gave its owner or its group, or make a set-ID bit act for someone
// else; empty when it takes nothing away.
QString accessLossReason(const struct stat& original, const struct stat& replacement,
                         bool hasAccessList) {
    const mode_t mode = original.st_mode;
    const bool ownerKept = replacement.st_uid == original.st_uid;
    const bool groupKept = replacement.st_gid == original.st_gid;
    if (hasAccessList && (!ownerKept || !groupKept)) {
        return QStringLiteral("its access control list names its owner and group, which the new "
                              "file could not keep");
    }
    if (!groupKept && (mode & (S_ISGID | S_IRWXG))) {
        return QStringLiteral("the new file could not keep its group %1, which would lose its "
                              "access")
            .arg(original.st_gid);
    }
    if (ownerKept) {
        return {};
    }
    if (mode & S_ISUID) {
        return QStringLiteral("it is set-user-ID for user %1, and the new file would belong to "
                              "user %2")
            .arg(original.st_uid)
            .arg(replacement.st_uid);
    }
    const mode_t ownerRights = (mode >> 6) & 7;
    const mode_t rightsAfter =
        ownerIsInGroup(original.st_uid, replacement.st_gid) ? (mode >> 3) & 7 : mode & 7;
    const mode_t lost = ownerRights & ~rightsAfter;
    if (lost == 0) {
        return {};
    }
    return QStringLiteral("the new file would belong to user %1, and its owner, user %2, would "
                          "lose %3 access")
        .arg(replacement.st_uid)
        .arg(original.st_uid)
        .arg(rightsText(lost));
}

// --- Extended attributes (on Linux also the access control lists) ---

#ifdef __linux__
// The system gives a new file its security label itself; the original's
// label is carried where the system lets us, and kept as given otherwise.
bool systemLabels(const QByteArray& name) {
    return name == "security.selinux";
}

// NUL-separated names as flistxattr gives them; none on a file system
// without extended attributes.
bool attributeNames(int fd, std::vector<QByteArray>& names) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP;
        }
        QByteArray list(size, '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), static_cast<std::size_t>(size));
        if (got < 0 && errno == ERANGE) {
            continue; // grew meanwhile
        }
        if (got < 0) {
            return false;
        }
        list.truncate(got);
        names.clear();
        for (const QByteArray& name : list.split('\0')) {
            if (!name.isEmpty()) {
                names.push_back(name);
            }
        }
        return true;
    }
}

bool attributeValue(int fd, const QByteArray& name, QByteArray& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value = QByteArray(size, '\0');
        const ssize_t got =
            ::fgetxattr(fd, name.constData(), value.data(), static_cast<std::size_t>(size));
        if (got >= 0) {
            value.truncate(got);
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
}

bool hasAccessList(int fd) {
    return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0;
}

// Gives the replacement exactly the original's extended attributes: each
// one copied, and any the new file got from its folder (a default access
// control list) and the original lacks removed.
Outcome copyAttributes(int from, int to) {
    std::vector<QByteArray> names;
    std::vector<QByteArray> present;
    if (!attributeNames(from, names) || !attributeNames(to, present)) {
        return Failure{
            QStringLiteral("listing its extended attributes failed (%1)").arg(errnoText(errno))};
    }
    for (const QByteArray& name : present) {
        if (!systemLabels(name) && std::find(names.begin(), names.end(), name) == names.end() &&
            ::fremovexattr(to, name.constData()) != 0 && errno != ENODATA) {
            return Failure{QStringLiteral("removing the extended attribute %1 failed (%2)")
                               .arg(QString::fromLatin1(name), errnoText(errno))};
        }
    }
    for (const QByteArray& name : names) {
        QByteArray value;
        if (!attributeValue(from, name, value)) {
            return Failure{QStringLiteral("reading its extended attribute %1 failed (%2)")
                               .arg(QString::fromLatin1(name), errnoText(errno))};
        }
        if (::fsetxattr(to, name.constData(), value.constData(),
                        static_cast<std::size_t>(value.size()), 0) != 0 &&
            !systemLabels(name)) {
            return Failure{QStringLiteral("carrying over its extended attribute %1 failed (%2)")
                               .arg(QString::fromLatin1(name), errnoText(errno))};
        }
    }
    return std::nullopt;
}
#else
bool hasAccessList(int) {
    return false;
}

Outcome copyAttributes(int, int) {
    return std::nullopt;
}
#endif

// --- Copying a file, holes kept ---

constexpr std::size_t kCopyBuffer = 64 * 1024;

bool copyBuffered(int from, int to, qint64 offset, qint64 length) {
    std::vector<char> buffer(kCopyBuffer);
    while (length > 0) {
        const ssize_t n =
            ::pread(from, buffer.data(),
                    static_cast<std::size_t>(std::min<qint64>(length, kCopyBuffer)), offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n == 0 ? EIO : errno; // ended early; the caller looks for a change
            return false;
        }
        if (!writeAllAt(to, buffer.data(), n, offset)) {
            return false;
        }
        offset += n;
        length -= n;
    }
    return true;
}

// Copies bytes [offset, offset + length) to the same place in `to`, by the
// kernel where it can (no copy through memory, extents shared where the file
// system shares them).
bool copyRange(int from, int to, qint64 offset, qint64 length) {
#ifdef __linux__
    off_t in = offset;
    off_t out = offset;
    while (length > 0) {
        const ssize_t n =
            ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(length), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                      errno == EBADF)) {
            return copyBuffered(from, to, in, length);
        }
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return false;
        }
        length -= n;
    }
    return true;
#else
    return copyBuffered(from, to, offset, length);
#endif
}

// Copies the file's data segments into `to`, which is first given the full
// length as one hole, so that holes stay holes.
bool copySparse(int from, int to, qint64 size) {
    if (::ftruncate(to, size) != 0) {
        return false;
    }
    qint64 offset = 0;
    while (offset < size) {
        qint64 data = offset;
        qint64 hole = size;
#ifdef SEEK_DATA
        data = ::lseek(from, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            return true; // a hole up to the end
        }
        if (data < 0) {
            data = offset; // no hole search here: copy the rest as data
        } else {
            hole = std::min<qint64>(::lseek(from, data, SEEK_HOLE), size);
            hole = hole <= data ? size : hole;
        }
#endif
        if (!copyRange(from, to, data, hole - data)) {
            return false;
        }
        offset = hole;
    }
    return true;
}

// After the writes, which clear set-ID bits and file capabilities, and after
// the attributes, since an access control list sets mode bits.
Outcome copyMetadata(int from, int to, mode_t mode) {
    if (Outcome failure = copyAttributes(from, to)) {
        return failure;
    }
    struct stat given {};
    if (::fchmod(to, mode) != 0 || ::fstat(to, &given) != 0) {
        return Failure{errnoText(errno)};
    }
    if ((given.st_mode & 07777) != mode) {
        return Failure{QStringLiteral("the system would not give it its mode %1")
                           .arg(mode, 4, 8, QLatin1Char('0'))};
    }
    return std::nullopt;
}

// Reads size bytes at offset; false with errno set, endedEarly when the
// file ended first.
bool readAllAt(int fd, char* bytes, qint64 size, qint64 offset, bool& endedEarly) {
    for (qint64 got = 0; got < size;) {
        const ssize_t n =
            ::pread(fd, bytes + got, static_cast<std::size_t>(size - got), offset + got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            endedEarly = n == 0;
            return false;
        }
        got += n;
    }
    return true;
}

// Root keeps both; any other writer may keep the group it belongs to, and
// its own user otherwise owns the file, as with every file it writes. False
// (errno set) only when the system fails otherwise than by refusing.
bool giveOwnerAndGroup(int fd, const struct stat& original) {
    const auto refused = [] { return errno == EPERM || errno == EINVAL; };
    if (::fchown(fd, original.st_uid, original.st_gid) == 0) {
        return true;
    }
    return refused() && (::fchown(fd, static_cast<uid_t>(-1), original.st_gid) == 0 || refused());
}

// An unnamed file is named through /proc; without it, or on a file system
// without unnamed files, the temporary file is named from the start.
bool unnamedFilesPossible() {
#ifdef O_TMPFILE
    return ::access("/proc/self/fd", X_OK) == 0;
#else
    return false;
#endif
}

bool unnamedFilesUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// --- A copy under a new name ---

// Set-ID bits act for the file's owner or group: a copy keeps each only
// where it has that owner or group.
mode_t copyMode(const struct stat& original, const struct stat& copy) {
    mode_t mode = original.st_mode & 07777;
    if (copy.st_uid != original.st_uid) {
        mode &= ~S_ISUID;
    }
    if (copy.st_gid != original.st_gid) {
        mode &= ~S_ISGID;
    }
    return mode;
}

// Renames without replacing: a file that has the name meanwhile stays
// (EEXIST).
bool renameWithoutReplacing(int folder, const QByteArray& from, const QByteArray& to) {
#ifdef __linux__
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
#endif
    // A link never replaces either.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0) {
        return false;
    }
    ::unlinkat(folder, from.constData(), 0);
    return true;
}

// One copy of an open file to a name that nothing has yet: the steps share

// --- From errno to a failure ---

Why whyOf(int error) {
    switch (error) {
    case ENOENT:
        return Why::Missing;
    case EEXIST:
        return Why::Exists;
    case EISDIR:
        return Why::Folder;
    case EACCES:
    case EPERM:
        return Why::Denied;
    default:
        return Why::Other;
    }
}

Failure systemFailure(int error = errno) {
    return Failure{errnoText(error), whyOf(error)};
}

// A call that reports failure by false with errno set.
template <class Call> Outcome result(Call call) {
    if (call()) {
        return std::nullopt;
    }
    return systemFailure();
}

FileStamp stampFrom(const struct stat& info) {
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.index = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = info.st_size;
    stamp.modified = qint64{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed = qint64{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

// The stamp of an open file, which must be a regular one.
Outcome regularStamp(int fd, FileStamp& stamp) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return systemFailure();
    }
    if (!S_ISREG(info.st_mode)) {
        return Failure{{}, S_ISDIR(info.st_mode) ? Why::Folder : Why::NotAFile};
    }
    stamp = stampFrom(info);
    return std::nullopt;
}

Outcome openRegular(int folder, const QByteArray& name, int flags, platform::Handle& file,
                    FileStamp& stamp) {
    file = platform::Handle(openAt(folder, name, flags | O_NONBLOCK | O_NOFOLLOW));
    if (!file.valid()) {
        // A link at the name is no file of its own here.
        return errno == ELOOP ? Failure{{}, Why::NotAFile} : systemFailure();
    }
    return regularStamp(file.get(), stamp);
}

} // namespace

namespace platform {

NativeHandle noHandle() {
    return -1;
}

bool closeHandle(NativeHandle handle) {
    return ::close(handle) == 0;
}

Outcome closeFile(Handle& file) {
    return result([&] { return file.close(); });
}

// --- Names ---

Outcome resolve(const QString& path, NativeName& folder, NativeName& name) {
    int error = 0;
    const std::optional<QByteArray> target = followLinks(QFile::encodeName(path), error);
    if (!target) {
        return systemFailure(error);
    }
    const Location location = locationOf(*target);
    folder = location.folder;
    name = location.name;
    return std::nullopt;
}

void split(const QString& path, NativeName& folder, NativeName& name) {
    const Location location = locationOf(QFile::encodeName(path));
    folder = location.folder;
    name = location.name;
}

Outcome openFolder(Folder& folder) {
    folder.handle = Handle(openAt(AT_FDCWD, folder.name, O_RDONLY | O_DIRECTORY));
    return folder.handle.valid() ? std::nullopt : Outcome(systemFailure());
}

// The folder as the system resolves it, through /proc where there is one.
QString shownName(const Folder& folder, const NativeName& name) {
    QByteArray real = folder.name;
#ifdef __linux__
    QByteArray resolved(PATH_MAX, '\0');
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder.handle.get());
    const ssize_t length = ::readlink(self.constData(), resolved.data(), PATH_MAX);
    if (length > 0 && length < PATH_MAX && resolved.startsWith('/')) {
        real = resolved.left(length);
    }
#endif
    return QFile::decodeName(real.endsWith('/') ? real + name : real + '/' + name);
}

NativeName asciiName(const QByteArray& ascii) {
    return ascii;
}

QByteArray asAscii(const NativeName& name) {
    return name;
}

QByteArray hashedBytes(const NativeName& name) {
    return name;
}

// --- Entries ---

Outcome entryAt(const Folder& folder, const NativeName& name, Entry& entry) {
    struct stat info {};
    if (::fstatat(folder.handle.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return systemFailure();
    }
    entry.stamp = stampFrom(info);
    entry.regular = S_ISREG(info.st_mode);
    entry.folder = S_ISDIR(info.st_mode);
    entry.links = static_cast<std::uint64_t>(info.st_nlink);
    return std::nullopt;
}

namespace {

// Calls take with the name of every entry of the folder but . and ..
template <class Take> void forEachEntry(const Folder& folder, Take take) {
    const int listing = openAt(folder.handle.get(), QByteArrayLiteral("."), O_RDONLY | O_DIRECTORY);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            take(name);
        }
    }
    ::closedir(dir);
}

// Case as a case-blind system folds it in the names the editor looks for:
// ASCII letters only, every other byte as it is.
bool equalIgnoringCase(const QByteArray& a, const QByteArray& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&lower](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::vector<NativeName> plainFilesStartingWith(const Folder& folder, const QByteArray& prefix) {
    std::vector<NativeName> found;
    forEachEntry(folder, [&](const QByteArray& name) {
        struct stat info {};
        if (name.startsWith(prefix) &&
            ::fstatat(folder.handle.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            found.push_back(name);
        }
    });
    return found;
}

std::vector<NativeName> namesIgnoringCase(const Folder& folder, const NativeName& name) {
    std::vector<NativeName> found;
    forEachEntry(folder, [&](const QByteArray& entry) {
        if (equalIgnoringCase(entry, name)) {
            found.push_back(entry);
        }
    });
    std::sort(found.begin(), found.end());
    return found;
}

QString decodedName(const NativeName& name) {
    return QFile::decodeName(name);
}

void removeEntry(const Folder& folder, const NativeName& name) {
    ::unlinkat(folder.handle.get(), name.constData(), 0);
}

std::uint64_t processId() {
    return static_cast<std::uint64_t>(::getpid());
}

bool processIsGone(std::uint64_t pid) {
    return pid <= static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()) &&
           ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// --- Opening ---

Outcome openPathForReading(const QString& path, Handle& file, FileStamp& stamp) {
    file = Handle(openPathFd(QFile::encodeName(path)));
    if (!file.valid()) {
        return systemFailure();
    }
    return regularStamp(file.get(), stamp);
}

Outcome openForReading(const Folder& folder, const NativeName& name, Handle& file,
                       FileStamp& stamp) {
    return openRegular(folder.handle.get(), name, O_RDONLY, file, stamp);
}

Outcome openForWriting(Folder& folder, NativeName& name, Handle& file, FileStamp& stamp) {
    return openRegular(folder.handle.get(), name, O_RDWR, file, stamp);
}

Outcome stampOf(const Handle& file, FileStamp& stamp) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return systemFailure();
    }
    stamp = stampFrom(info);
    return std::nullopt;
}

// --- Temporary files ---

Outcome createFile(const Folder& folder, const NativeName& name, bool replacesAFile, Handle& file) {
    const mode_t mode = replacesAFile ? S_IRUSR | S_IWUSR : 0666;
    if (name.isEmpty()) {
#ifdef O_TMPFILE
        if (unnamedFilesPossible()) {
            file = Handle(
                openAt(folder.handle.get(), QByteArrayLiteral("."), O_TMPFILE | O_RDWR, mode));
            if (file.valid()) {
                return std::nullopt;
            }
            if (!unnamedFilesUnsupported(errno)) {
                return systemFailure();
            }
        }
#endif
        return Failure{{}, Why::Unsupported};
    }
    file = Handle(openAt(folder.handle.get(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
    return file.valid() ? std::nullopt : Outcome(systemFailure());
}

Outcome nameFile(const Handle& file, const Folder& folder, const NativeName& name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.get());
    return result([&] {
        return ::linkat(AT_FDCWD, self.constData(), folder.handle.get(), name.constData(),
                        AT_SYMLINK_FOLLOW) == 0;
    });
}

// --- Content and metadata ---

Outcome readAt(const Handle& file, char* bytes, qint64 size, qint64 offset) {
    bool endedEarly = false;
    if (readAllAt(file.get(), bytes, size, offset, endedEarly)) {
        return std::nullopt;
    }
    return endedEarly ? Failure{{}, Why::EndedEarly} : systemFailure();
}

Outcome writeAt(const Handle& file, const QByteArray& bytes, qint64 offset) {
    return result([&] { return writeAllAt(file.get(), bytes.constData(), bytes.size(), offset); });
}

Outcome copyContent(const Handle& from, const Handle& to, qint64 size) {
    return result([&] { return copySparse(from.get(), to.get(), size); });
}

Outcome giveOwner(const Handle& from, const Handle& to, QString& loss) {
    struct stat original {};
    struct stat owned {};
    if (::fstat(from.get(), &original) != 0 || !giveOwnerAndGroup(to.get(), original) ||
        ::fstat(to.get(), &owned) != 0) {
        return systemFailure();
    }
    loss = accessLossReason(original, owned, hasAccessList(from.get()));
    return std::nullopt;
}

Outcome giveMetadata(const Handle& from, const Handle& to, MetadataFor kind) {
    struct stat original {};
    struct stat copy {};
    if (::fstat(from.get(), &original) != 0 || ::fstat(to.get(), &copy) != 0) {
        return systemFailure();
    }
    const bool isCopy = kind != MetadataFor::Replacement;
    const mode_t writable = kind == MetadataFor::Restored ? S_IWUSR : 0;
    if (Outcome failure =
            copyMetadata(from.get(), to.get(),
                         isCopy ? copyMode(original, copy) | writable : original.st_mode & 07777)) {
        return failure;
    }
    // A copy is the file as it was, its modification time included; the
    // access time is left as the system keeps it.
    const struct timespec times[2] = {{0, UTIME_OMIT}, original.st_mtim};
    if (isCopy && ::futimens(to.get(), times) != 0) {
        return systemFailure();
    }
    return std::nullopt;
}

Outcome sync(const Handle& file) {
    return result([&] { return ::fsync(file.get()) == 0; });
}

// --- Putting it in place ---

Outcome renameOver(const Folder& folder, const NativeName& from, const NativeName& to,
                   const NativeName&) {
    return result([&] {
        return ::renameat(folder.handle.get(), from.constData(), folder.handle.get(),
                          to.constData()) == 0;
    });
}

Outcome renameNoReplace(const Folder& folder, const NativeName& from, const NativeName& to) {
    return result([&] { return renameWithoutReplacing(folder.handle.get(), from, to); });
}

Outcome syncFolder(const Folder& folder) {
    return result([&] { return ::fsync(folder.handle.get()) == 0; });
}

} // namespace platform
} // namespace vantrel
