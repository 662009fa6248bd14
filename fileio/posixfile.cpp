// The file access of POSIX systems, through the system's own calls: every
// failure is seen with its errno, names of any length the system takes are
// reached through their folder, and a replacement carries everything the
// file had.
#include "fileio/fileio.h"

#include "fileio/faults.h"
#include "fileio/platformshared.h"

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

// The text of an errno value; never "Unknown error".
QString errnoText(int error) {
    const char* text = std::strerror(error);
    if (error == 0 || text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) {
        return QStringLiteral("system error %1").arg(error);
    }
    return QString::fromLocal8Bit(text);
}

// The cause of a failed operation: the injected fault or errno's text.
struct Failure {
    QString reason;
};

// Asks the injector, then runs the call; a call reports failure by false
// with errno set.
template <class Call> std::optional<Failure> attempt(FileOp op, const QString& path, Call call) {
    if (fault::injected(op, path)) {
        return Failure{fault::injectedReason()};
    }
    if (call()) {
        return std::nullopt;
    }
    return Failure{errnoText(errno)};
}

FileError nothingWritten(FileErrorKind kind, const QString& path, const QString& what,
                         const QString& why) {
    return makeFileError(kind, path, QStringLiteral("%1 (%2); nothing was written").arg(what, why));
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and says whether the system reported the close as done.
    bool close() {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    int m_fd = -1;
};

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
// or read as empty, a device has no length of its own, and a rename would
// put a plain file in their place.
QString notAFileReason(mode_t mode) {
    return S_ISDIR(mode) ? QStringLiteral("is a folder") : QStringLiteral("is not a regular file");
}

// Whether two states of a file are the same file with the same content as
// far as the system tells: any write or change of metadata moves the change
// time, whatever it does to the size and the modification time.
bool sameFileUnchanged(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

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
int openForReading(const QByteArray& path) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK;
    const int fd = openAt(AT_FDCWD, path, kFlags);
    if (fd >= 0 || errno != ENAMETOOLONG) {
        return fd;
    }
    const Location location = locationOf(path);
    const Fd folder(openAt(AT_FDCWD, location.folder, O_RDONLY | O_DIRECTORY));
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

// --- Temporary files and the leftovers of killed runs ---
//
// ".vantrel.<hash of the file's name>.<writer's pid>.<6 random characters>":
// short whatever the name, so that every name the system takes can be
// replaced, and telling which file it belongs to and whether its writer
// still runs.

constexpr char kTempTag[] = ".vantrel.";
constexpr int kRandomLength = 6;
constexpr int kMaxPidDigits = 10;
constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// FNV-1a: the name hashed to 8 hex digits, so that leftovers of another
// file in the folder are never taken for this one's.
QByteArray tempPrefix(const QByteArray& name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return kTempTag + QByteArray::number(hash, 16).rightJustified(8, '0') + '.';
}

bool isRandomPart(const char* text) {
    for (int i = 0; i < kRandomLength; ++i) {
        if (text[i] == '\0' || std::strchr(kRandomAlphabet, text[i]) == nullptr) {
            return false;
        }
    }
    return text[kRandomLength] == '\0';
}

// The writer's pid when entry is exactly a temporary name of the file with
// this prefix.
std::optional<pid_t> writerOf(const char* entry, const QByteArray& prefix) {
    if (std::strncmp(entry, prefix.constData(), static_cast<std::size_t>(prefix.size())) != 0) {
        return std::nullopt;
    }
    const char* digits = entry + prefix.size();
    long long pid = 0;
    int count = 0;
    for (; digits[count] >= '0' && digits[count] <= '9'; ++count) {
        if (count == kMaxPidDigits || (count == 0 && digits[0] == '0')) {
            return std::nullopt;
        }
        pid = pid * 10 + (digits[count] - '0');
    }
    if (count == 0 || digits[count] != '.' || pid > std::numeric_limits<pid_t>::max() ||
        !isRandomPart(digits + count + 1)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

bool writerIsGone(pid_t pid) {
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporary files of runs on this file that are no longer alive:
// regular files of exactly our pattern only. Nothing depends on it, so any
// failure here just leaves them.
void removeLeftovers(int folder, const QByteArray& name) {
    const int listing = openAt(folder, QByteArrayLiteral("."), O_RDONLY | O_DIRECTORY);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    const QByteArray prefix = tempPrefix(name);
    std::vector<QByteArray> gone;
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<pid_t> writer = writerOf(entry->d_name, prefix);
        struct stat info {};
        if (writer && ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && writerIsGone(*writer)) {
            gone.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    for (const QByteArray& leftover : gone) {
        ::unlinkat(folder, leftover.constData(), 0);
    }
}

QByteArray randomPart() {
    static std::mt19937 generator{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kRandomAlphabet) - 2);
    QByteArray part(kRandomLength, '\0');
    for (char& c : part) {
        c = kRandomAlphabet[pick(generator)];
    }
    return part;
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
std::optional<Failure> copyAttributes(int from, int to) {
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

std::optional<Failure> copyAttributes(int, int) {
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
std::optional<Failure> copyMetadata(int from, int to, mode_t mode) {
    if (std::optional<Failure> failure = copyAttributes(from, to)) {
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

// --- The replacement ---

// Creates a file of the temporary pattern that did not exist; false (errno
// set) when no name could be had.
template <class Create>
bool createUnderFreshName(const QByteArray& prefix, QByteArray& name, Create create) {
    constexpr int kAttempts = 64;
    for (int i = 0; i < kAttempts; ++i) {
        const QByteArray candidate = prefix + randomPart();
        if (create(candidate)) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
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

// A temporary file beside the file it is written for: unnamed where it can
// be, so that a run killed while it writes leaves nothing, and named only
// once its content is on the disk. It is removed when it goes away, unless
// it has been renamed meanwhile.
class TempFile {
public:
    TempFile() = default;
    ~TempFile() {
        m_fd.close();
        if (!m_name.isEmpty()) {
            ::unlinkat(m_folder, m_name.constData(), 0);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Opens a new temporary file in folder (which must outlive it) for the
    // file named `name`; false with errno set when that fails.
    bool create(int folder, const QByteArray& name, mode_t mode) {
        m_folder = folder;
        m_prefix = tempPrefix(name) + QByteArray::number(::getpid()) + '.';
        removeLeftovers(folder, name);
#ifdef O_TMPFILE
        if (unnamedFilesPossible()) {
            m_fd = Fd(openAt(folder, QByteArrayLiteral("."), O_TMPFILE | O_RDWR, mode));
            if (m_fd.valid() || !unnamedFilesUnsupported(errno)) {
                return m_fd.valid();
            }
        }
#endif
        return createUnderFreshName(m_prefix, m_name, [&](const QByteArray& candidate) {
            m_fd = Fd(openAt(folder, candidate, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
            return m_fd.valid();
        });
    }
    int fd() const {
        return m_fd.get();
    }
    // Gives an unnamed file its name, which a rename needs, and closes it.
    bool nameAndClose() {
        if (m_name.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
            const bool named = createUnderFreshName(m_prefix, m_name, [&](const QByteArray& name) {
                return ::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(),
                                AT_SYMLINK_FOLLOW) == 0;
            });
            if (!named) {
                return false;
            }
        }
        return m_fd.close();
    }
    const QByteArray& name() const {
        return m_name;
    }
    // The file now has another name, which is not the temporary's to remove.
    void renamed() {
        m_name.clear();
    }

private:
    int m_folder = -1;
    QByteArray m_prefix; // of the temporary names of this file and this process
    Fd m_fd;
    QByteArray m_name; // once it has one
};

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
bool renameNoReplace(int folder, const QByteArray& from, const QByteArray& to) {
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
// the copy's folder and its temporary file. The copy, once in place, can be
// taken away again while it is still the file this copy made.
class NewCopy {
public:
    NewCopy(const QString& from, int source, const struct stat& original, const QString& to)
        : m_from(from)
        , m_source(source)
        , m_original(original)
        , m_to(to) {}
    NewCopy(const NewCopy&) = delete;
    NewCopy& operator=(const NewCopy&) = delete;

    // Opens the copy's folder; exists then says whether the name is taken.
    // The name itself is never followed: a link there is a file there.
    FileError locate() {
        const Location location = locationOf(QFile::encodeName(m_to));
        m_name = location.name;
        m_folder = Fd(openAt(AT_FDCWD, location.folder, O_RDONLY | O_DIRECTORY));
        if (!m_folder.valid()) {
            return failed(FileErrorKind::NotWritable,
                          QStringLiteral("cannot create a temporary file beside it"),
                          Failure{errnoText(errno)});
        }
        struct stat info {};
        m_exists = ::fstatat(m_folder.get(), m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!m_exists && errno != ENOENT) {
            return failed(FileErrorKind::NotWritable, QStringLiteral("cannot be written"),
                          Failure{errnoText(errno)});
        }
        return {};
    }
    bool exists() const { return m_exists; }

    FileError make();

    // Removes the copy made, unless another file has its name by now.
    void takeAway() {
        struct stat now {};
        if (m_inPlace &&
            ::fstatat(m_folder.get(), m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == m_made.st_dev && now.st_ino == m_made.st_ino &&
            ::unlinkat(m_folder.get(), m_name.constData(), 0) == 0) {
            ::fsync(m_folder.get());
        }
        m_inPlace = false;
    }

private:
    FileError failed(FileErrorKind kind, const QString& what, const Failure& why) const {
        return makeFileError(kind, m_to, QStringLiteral("%1 (%2)").arg(what, why.reason));
    }

    QString m_from;
    int m_source;
    struct stat m_original;
    QString m_to;
    Fd m_folder;
    QByteArray m_name; // in m_folder
    bool m_exists = false;
    TempFile m_temp;
    struct stat m_made {}; // the copy, once synced
    bool m_inPlace = false;
};

FileError NewCopy::make() {
    if (const std::optional<Failure> failure = attempt(FileOp::Open, m_to, [this] {
            return m_temp.create(m_folder.get(), m_name, S_IRUSR | S_IWUSR);
        })) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    struct stat owned {};
    if (const std::optional<Failure> failure = attempt(FileOp::Owner, m_to, [&] {
            return giveOwnerAndGroup(m_temp.fd(), m_original) && ::fstat(m_temp.fd(), &owned) == 0;
        })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("giving it its owner failed"),
                      *failure);
    }
    const std::optional<Failure> copyFailure = attempt(FileOp::Copy, m_to, [this] {
        return copySparse(m_source, m_temp.fd(), m_original.st_size);
    });
    struct stat now {};
    if (::fstat(m_source, &now) != 0 || !sameFileUnchanged(now, m_original)) {
        return makeFileError(FileErrorKind::Changed, m_to,
                             QStringLiteral("another program changed %1 while it was being copied")
                                 .arg(QDir::toNativeSeparators(m_from)));
    }
    if (copyFailure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("copying failed"), *copyFailure);
    }
    const std::optional<Failure> metadataFailure =
        fault::injected(FileOp::Metadata, m_to)
            ? Failure{fault::injectedReason()}
            : copyMetadata(m_source, m_temp.fd(), copyMode(m_original, owned));
    if (metadataFailure) {
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("giving it the original's metadata failed"), *metadataFailure);
    }
    if (const std::optional<Failure> failure = attempt(FileOp::Sync, m_to, [this] {
            return ::fsync(m_temp.fd()) == 0 && ::fstat(m_temp.fd(), &m_made) == 0;
        })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing it to the disk failed"),
                      *failure);
    }
    if (const std::optional<Failure> failure =
            attempt(FileOp::Close, m_to, [this] { return m_temp.nameAndClose(); })) {
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("closing the temporary file failed"), *failure);
    }
    bool taken = false;
    if (const std::optional<Failure> failure = attempt(FileOp::Rename, m_to, [&] {
            const bool renamed = renameNoReplace(m_folder.get(), m_temp.name(), m_name);
            taken = !renamed && errno == EEXIST;
            return renamed;
        })) {
        return taken ? makeFileError(FileErrorKind::Changed, m_to,
                                     QStringLiteral("another program created it meanwhile; it "
                                                    "was left as it is"))
                     : failed(FileErrorKind::WriteFailed,
                              QStringLiteral("giving it its name failed"), *failure);
    }
    m_temp.renamed();
    m_inPlace = true;
    if (const std::optional<Failure> failure =
            attempt(FileOp::SyncFolder, m_to, [this] { return ::fsync(m_folder.get()) == 0; })) {
        // A copy that may vanish in a power cut is no copy to rely on.
        takeAway();
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("writing its folder to the disk failed, so it was removed "
                                     "again"),
                      *failure);
    }
    return {};
}

// One replacement of one file: the steps share the folder, the file as it
// was when the replacement began, and the temporary file, which is removed
// unless it has been renamed over the file.
class Replacement final : public SourceFile {
public:
    explicit Replacement(const QString& path)
        : m_path(path) {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Finds the file that path really names and opens its folder; exists
    // then says whether there is a file to replace.
    FileError locate(ReplacePolicy policy);
    bool exists() const { return m_exists; }

    // Opens the existing file for reading, as the source of the copy.
    FileError openSource();
    // Proves the existing file writable by opening it for writing. Without
    // a source, the file opened becomes the source of the metadata.
    FileError checkWritable();
    qint64 size() const override { return m_original.st_size; }
    // Reads the file the replacement copies.
    FileContent read(qint64 offset, qint64 length) const override;

    FileError createTemporary();
    FileError takeOwnerAndGroup();
    FileError copySource();
    FileError writePatches(const std::vector<FilePatch>& patches);
    // Gives the temporary file its metadata, syncs and closes it.
    FileError complete();
    // Copies the file as it was to `to`, unless something has that name;
    // kept holds the copy made.
    FileError keepOriginal(const QString& to, std::optional<NewCopy>& kept);
    // Renames the temporary file over the file and syncs the folder.
    FileError commit();

private:
    FileError failed(FileErrorKind kind, const QString& what, const Failure& why) const {
        return nothingWritten(kind, m_path, what, why.reason);
    }
    FileError notFound() const {
        return makeFileError(FileErrorKind::NotFound, m_path, QStringLiteral("no such file"));
    }
    std::optional<Failure> giveMetadata();
    FileError rename();

    QString m_path;
    Fd m_folder;
    QByteArray m_name; // in m_folder
    bool m_exists = false;
    Fd m_source;            // the existing file
    struct stat m_original; // as it was when the replacement began
    TempFile m_temp;
};

FileError Replacement::locate(ReplacePolicy policy) {
    int error = 0;
    const std::optional<QByteArray> target = followLinks(QFile::encodeName(m_path), error);
    if (!target) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             QStringLiteral("cannot be written (%1)").arg(errnoText(error)));
    }
    const Location location = locationOf(*target);
    m_name = location.name;
    m_folder = Fd(openAt(AT_FDCWD, location.folder, O_RDONLY | O_DIRECTORY));
    if (!m_folder.valid()) {
        if (errno == ENOENT && policy == ReplacePolicy::ExistingOnly) {
            return notFound();
        }
        return nothingWritten(FileErrorKind::NotWritable, m_path,
                              QStringLiteral("cannot create a temporary file beside it"),
                              errnoText(errno));
    }
    struct stat info {};
    m_exists = ::fstatat(m_folder.get(), m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!m_exists && errno != ENOENT) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             QStringLiteral("cannot be written (%1)").arg(errnoText(errno)));
    }
    if (!m_exists && policy == ReplacePolicy::ExistingOnly) {
        return notFound();
    }
    return {};
}

FileError Replacement::openSource() {
    bool missing = false;
    const std::optional<Failure> failure = attempt(FileOp::Open, m_path, [&] {
        m_source = Fd(openAt(m_folder.get(), m_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
        missing = !m_source.valid() && errno == ENOENT;
        return m_source.valid() && ::fstat(m_source.get(), &m_original) == 0;
    });
    if (failure) {
        return missing
                   ? notFound()
                   : makeFileError(FileErrorKind::CannotOpen, m_path,
                                   QStringLiteral("cannot be opened (%1)").arg(failure->reason));
    }
    if (!S_ISREG(m_original.st_mode)) {
        return makeFileError(
            FileErrorKind::CannotOpen, m_path,
            QStringLiteral("cannot be opened (%1)").arg(notAFileReason(m_original.st_mode)));
    }
    return {};
}

FileError Replacement::checkWritable() {
    Fd writable;
    struct stat info {};
    bool isFolder = false;
    const std::optional<Failure> failure = attempt(FileOp::Open, m_path, [&] {
        writable = Fd(openAt(m_folder.get(), m_name, O_RDWR | O_NONBLOCK | O_NOFOLLOW));
        isFolder = !writable.valid() && errno == EISDIR;
        return writable.valid() && ::fstat(writable.get(), &info) == 0;
    });
    if (failure) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             QStringLiteral("cannot be written (%1)")
                                 .arg(isFolder ? notAFileReason(S_IFDIR) : failure->reason));
    }
    if (!S_ISREG(info.st_mode)) {
        return makeFileError(
            FileErrorKind::NotWritable, m_path,
            QStringLiteral("cannot be written (%1)").arg(notAFileReason(info.st_mode)));
    }
    if (!m_source.valid()) {
        m_source = std::move(writable);
        m_original = info;
    } else if (info.st_dev != m_original.st_dev || info.st_ino != m_original.st_ino) {
        return makeFileError(FileErrorKind::Changed, m_path,
                             QStringLiteral("another program replaced it while it was being "
                                            "read; nothing was written"));
    }
    return {};
}

// Unnamed where it can be, so that a run killed while it writes leaves
// nothing; it gets its name only once its content is on the disk.
FileError Replacement::createTemporary() {
    // A new file gets the mode every new file gets; a replacement is private
    // to its writer until it has the original's owner and mode.
    const mode_t mode = m_exists ? S_IRUSR | S_IWUSR : 0666;
    const std::optional<Failure> failure =
        attempt(FileOp::Open, m_path, [&] { return m_temp.create(m_folder.get(), m_name, mode); });
    if (failure) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    return {};
}

// Before any byte is written, the result must not take away what the file
// gave.
FileError Replacement::takeOwnerAndGroup() {
    struct stat owned {};
    const std::optional<Failure> failure = attempt(FileOp::Owner, m_path, [&] {
        return giveOwnerAndGroup(m_temp.fd(), m_original) && ::fstat(m_temp.fd(), &owned) == 0;
    });
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("giving it its owner failed"),
                      *failure);
    }
    const QString loss = accessLossReason(m_original, owned, hasAccessList(m_source.get()));
    if (!loss.isEmpty()) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             QStringLiteral("cannot be replaced without changing who may use "
                                            "it: %1; nothing was written")
                                 .arg(loss));
    }
    return {};
}

FileError Replacement::copySource() {
    const std::optional<Failure> failure = attempt(FileOp::Copy, m_path, [this] {
        return copySparse(m_source.get(), m_temp.fd(), m_original.st_size);
    });
    struct stat now {};
    if (failure && ::fstat(m_source.get(), &now) == 0 && !sameFileUnchanged(now, m_original)) {
        return makeFileError(FileErrorKind::Changed, m_path,
                             QStringLiteral("another program changed it while it was being "
                                            "copied; nothing was written"));
    }
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("copying it failed"), *failure);
    }
    return {};
}

FileError Replacement::writePatches(const std::vector<FilePatch>& patches) {
    const std::optional<Failure> failure = attempt(FileOp::Write, m_path, [&] {
        return std::all_of(patches.begin(), patches.end(), [this](const FilePatch& patch) {
            return writeAllAt(m_temp.fd(), patch.bytes.constData(), patch.bytes.size(),
                              patch.offset);
        });
    });
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing failed"), *failure);
    }
    return {};
}

std::optional<Failure> Replacement::giveMetadata() {
    if (fault::injected(FileOp::Metadata, m_path)) {
        return Failure{fault::injectedReason()};
    }
    return copyMetadata(m_source.get(), m_temp.fd(), m_original.st_mode & 07777);
}

FileContent Replacement::read(qint64 offset, qint64 length) const {
    FileContent content;
    content.size = m_original.st_size;
    const qint64 start = std::clamp<qint64>(offset, 0, content.size);
    content.data = QByteArray(std::clamp<qint64>(length, 0, content.size - start), '\0');
    bool endedEarly = false;
    if (const std::optional<Failure> failure = attempt(FileOp::Read, m_path, [&] {
            return readAllAt(m_source.get(), content.data.data(), content.data.size(), start,
                             endedEarly);
        })) {
        content.data.clear();
        content.error = platform::readFailed(m_path, endedEarly, failure->reason);
    }
    return content;
}

FileError Replacement::complete() {
    if (m_exists) {
        if (const std::optional<Failure> failure = giveMetadata()) {
            return failed(FileErrorKind::WriteFailed,
                          QStringLiteral("giving it the original's metadata failed"), *failure);
        }
    }
    if (const std::optional<Failure> failure =
            attempt(FileOp::Sync, m_path, [this] { return ::fsync(m_temp.fd()) == 0; })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing it to the disk failed"),
                      *failure);
    }
    if (const std::optional<Failure> failure =
            attempt(FileOp::Close, m_path, [this] { return m_temp.nameAndClose(); })) {
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("closing the temporary file failed"), *failure);
    }
    return {};
}

FileError Replacement::keepOriginal(const QString& to, std::optional<NewCopy>& kept) {
    kept.emplace(m_path, m_source.get(), m_original, to);
    FileError error = kept->locate();
    if (error.ok() && !kept->exists()) {
        error = kept->make();
    }
    if (!error.ok() || kept->exists()) {
        kept.reset();
    }
    return error;
}

FileError Replacement::commit() {
    if (FileError error = rename(); !error.ok()) {
        return error;
    }
    if (const std::optional<Failure> failure =
            attempt(FileOp::SyncFolder, m_path, [this] { return ::fsync(m_folder.get()) == 0; })) {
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
// lost.
FileError Replacement::rename() {
    const auto changed = [this](const QString& what) {
        return makeFileError(
            FileErrorKind::Changed, m_path,
            QStringLiteral("%1 while it was being updated; nothing was written").arg(what));
    };
    bool renamed = false;
    std::optional<FileError> refused;
    const std::optional<Failure> failure = attempt(FileOp::Rename, m_path, [&] {
        struct stat now {};
        const int folder = m_folder.get();
        const bool present = ::fstatat(folder, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        if (m_exists && (!present || !sameFileUnchanged(now, m_original))) {
            refused = changed(QStringLiteral("another program changed it"));
            return false;
        }
        if (!m_exists && present) {
            refused = changed(QStringLiteral("another program created it"));
            return false;
        }
#ifdef __linux__
        if (!m_exists) {
            // Atomically: a file created since the check is not replaced.
            if (::renameat2(folder, m_temp.name().constData(), folder, m_name.constData(),
                            RENAME_NOREPLACE) == 0) {
                return renamed = true;
            }
            if (errno == EEXIST) {
                refused = changed(QStringLiteral("another program created it"));
                return false;
            }
            if (errno != EINVAL && errno != ENOSYS) {
                return false;
            }
        }
#endif
        renamed = ::renameat(folder, m_temp.name().constData(), folder, m_name.constData()) == 0;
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

using platform::firstFailure;

} // namespace

FileSpansContent readFileSpans(const QString& path, const std::vector<FileSpan>& spans) {
    FileSpansContent content;
    Fd file(openForReading(QFile::encodeName(path)));
    const int openError = errno;
    if (!file.valid() && openError == ENOENT) {
        content.error =
            makeFileError(FileErrorKind::NotFound, path, QStringLiteral("no such file"));
        return content;
    }
    struct stat info {};
    const std::optional<Failure> failure = attempt(FileOp::Open, path, [&] {
        errno = openError;
        return file.valid() && ::fstat(file.get(), &info) == 0;
    });
    if (failure || !S_ISREG(info.st_mode)) {
        const QString why = failure ? failure->reason : notAFileReason(info.st_mode);
        content.error = makeFileError(FileErrorKind::CannotOpen, path,
                                      QStringLiteral("cannot be opened (%1)").arg(why));
        return content;
    }
    content.size = info.st_size;
    std::vector<QByteArray> data = platform::spanBuffers(spans, content.size);
    bool endedEarly = false;
    const std::optional<Failure> readFailure = attempt(FileOp::Read, path, [&] {
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (!readAllAt(file.get(), data[i].data(), data[i].size(), spans[i].offset,
                           endedEarly)) {
                return false;
            }
        }
        return true;
    });
    if (readFailure) {
        content.error = platform::readFailed(path, endedEarly, readFailure->reason);
        return content;
    }
    content.data = std::move(data);
    return content;
}

FileError replaceFile(const QString& path, const QByteArray& data, ReplacePolicy policy) {
    Replacement r(path);
    return firstFailure({
        [&] { return r.locate(policy); },
        [&] { return r.exists() ? r.checkWritable() : FileError{}; },
        [&] { return r.createTemporary(); },
        [&] { return r.exists() ? r.takeOwnerAndGroup() : FileError{}; },
        [&] {
            return r.writePatches({{0, data}});
        },
        [&] { return r.complete(); },
        [&] { return r.commit(); },
    });
}

FileError replaceWithPatchedCopy(const QString& path, const PatchedCopyPlan& plan,
                                 bool* originalKept) {
    Replacement r(path);
    std::optional<NewCopy> original;
    const FileError error = firstFailure({
        [&] { return r.locate(ReplacePolicy::ExistingOnly); },
        [&] { return r.openSource(); },
        [&] { return plan.check ? plan.check(r) : FileError{}; },
        [&] { return r.checkWritable(); },
        [&] { return r.createTemporary(); },
        [&] { return r.takeOwnerAndGroup(); },
        [&] { return r.copySource(); },
        [&] { return r.writePatches(plan.patches); },
        [&] { return r.complete(); },
        [&] {
            return plan.keepOriginalAt.isEmpty() ? FileError{}
                                                 : r.keepOriginal(plan.keepOriginalAt, original);
        },
        [&] { return r.commit(); },
    });
    // Once the file is replaced its copy stays, even when the folder's sync
    // failed: the original is then gone but for the copy.
    const bool replaced = error.ok() || error.kind == FileErrorKind::NotDurable;
    if (original && !replaced) {
        original->takeAway();
    }
    if (originalKept != nullptr) {
        *originalKept = original && replaced;
    }
    return error;
}

FileError copyToNewFile(const QString& from, const QString& to) {
    Fd source;
    struct stat original {};
    bool missing = false;
    const std::optional<Failure> failure = attempt(FileOp::Open, from, [&] {
        source = Fd(openForReading(QFile::encodeName(from)));
        missing = !source.valid() && errno == ENOENT;
        return source.valid() && ::fstat(source.get(), &original) == 0;
    });
    if (failure && missing) {
        return makeFileError(FileErrorKind::NotFound, from, QStringLiteral("no such file"));
    }
    if (failure || !S_ISREG(original.st_mode)) {
        const QString why = failure ? failure->reason : notAFileReason(original.st_mode);
        return makeFileError(FileErrorKind::CannotOpen, from,
                             QStringLiteral("cannot be opened (%1)").arg(why));
    }
    NewCopy copy(from, source.get(), original, to);
    if (FileError error = copy.locate(); !error.ok()) {
        return error;
    }
    if (copy.exists()) {
        return makeFileError(FileErrorKind::NotWritable, to,
                             QStringLiteral("already exists; it was left as it is"));
    }
    return copy.make();
}

} // namespace vantrel
