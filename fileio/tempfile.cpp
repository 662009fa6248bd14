// Temporary files and their names, for every system.
#include "fileio/tempfile.h"

#include "fileio/faults.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

namespace vantrel::platform {
namespace {

using fault::attempt;

// --- Temporary names and the leftovers of killed runs ---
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
QByteArray tempPrefix(const NativeName& name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : hashedBytes(name)) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return kTempTag + QByteArray::number(hash, 16).rightJustified(8, '0') + '.';
}

QByteArray randomPart() {
    static std::mt19937 generator{std::random_device{}() ^
                                  static_cast<unsigned>(platform::processId())};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kRandomAlphabet) - 2);
    QByteArray part(kRandomLength, '\0');
    for (char& c : part) {
        c = kRandomAlphabet[pick(generator)];
    }
    return part;
}

bool isRandomPart(const QByteArray& text) {
    return text.size() == kRandomLength && std::all_of(text.begin(), text.end(), [](char c) {
               return c != '\0' && std::strchr(kRandomAlphabet, c) != nullptr;
           });
}

// The writer's pid when entry is exactly a temporary name of the file with
// this prefix.
std::optional<std::uint64_t> writerOf(const QByteArray& entry, const QByteArray& prefix) {
    if (!entry.startsWith(prefix)) {
        return std::nullopt;
    }
    const QByteArray rest = entry.mid(prefix.size());
    std::uint64_t pid = 0;
    qsizetype count = 0;
    for (; count < rest.size() && rest[count] >= '0' && rest[count] <= '9'; ++count) {
        if (count == kMaxPidDigits || (count == 0 && rest[0] == '0')) {
            return std::nullopt;
        }
        pid = pid * 10 + static_cast<std::uint64_t>(rest[count] - '0');
    }
    if (count == 0 || count >= rest.size() || rest[count] != '.' ||
        pid > std::numeric_limits<std::uint32_t>::max() || !isRandomPart(rest.mid(count + 1))) {
        return std::nullopt;
    }
    return pid;
}

// Removes the temporary files of runs on this file that are no longer
// alive: plain files of exactly our pattern only. Nothing depends on it, so
// any failure here just leaves them. While the file itself is missing they
// all stay: a run killed inside a system's replacement may have left the
// original under a temporary name only.
void removeLeftovers(const Folder& folder, const QByteArray& prefix) {
    for (const NativeName& name : plainFilesStartingWith(folder, prefix)) {
        const std::optional<std::uint64_t> writer = writerOf(asAscii(name), prefix);
        if (writer && *writer != processId() && processIsGone(*writer)) {
            removeEntry(folder, name);
        }
    }
}

} // namespace

TempFile::~TempFile() {
    m_file.close();
    if (!m_name.isEmpty()) {
        removeEntry(*m_folder, m_name);
    }
}

template <class Create> Outcome TempFile::underFreshName(Create create) {
    constexpr int kAttempts = 64;
    Outcome failure;
    for (int i = 0; i < kAttempts; ++i) {
        failure = create(freshName());
        if (!failure || failure->why != Why::Exists) {
            return failure;
        }
    }
    return failure;
}

Outcome TempFile::create(const Folder& folder, const NativeName& target, bool targetExists) {
    m_folder = &folder;
    const QByteArray prefix = tempPrefix(target);
    if (targetExists) {
        removeLeftovers(folder, prefix);
    }
    m_prefix = prefix + QByteArray::number(static_cast<qulonglong>(processId())) + '.';
    if (Outcome unnamed = createFile(folder, {}, targetExists, m_file);
        !unnamed || unnamed->why != Why::Unsupported) {
        return unnamed;
    }
    return underFreshName([&](const NativeName& name) {
        Outcome failure = createFile(folder, name, targetExists, m_file);
        if (!failure) {
            m_name = name;
        }
        return failure;
    });
}

Outcome TempFile::nameAndClose() {
    if (m_name.isEmpty()) {
        if (Outcome failure = underFreshName([&](const NativeName& name) {
                Outcome named = nameFile(m_file, *m_folder, name);
                if (!named) {
                    m_name = name;
                }
                return named;
            })) {
            return failure;
        }
    }
    return closeFile(m_file);
}

NativeName TempFile::freshName() const {
    return asciiName(m_prefix + randomPart());
}

std::optional<StepFailure> completeTemporary(const QString& path, TempFile& temp,
                                             const Handle* from, MetadataFor kind) {
    if (from != nullptr) {
        if (const Outcome failure = attempt(
                FileOp::Metadata, path, [&] { return giveMetadata(*from, temp.file(), kind); })) {
            return StepFailure{"giving it the original's metadata failed", *failure};
        }
    }
    if (const Outcome failure = attempt(FileOp::Sync, path, [&] { return sync(temp.file()); })) {
        return StepFailure{"writing it to the disk failed", *failure};
    }
    if (const Outcome failure = attempt(FileOp::Close, path, [&] { return temp.nameAndClose(); })) {
        return StepFailure{"closing the temporary file failed", *failure};
    }
    return std::nullopt;
}

} // namespace vantrel::platform
