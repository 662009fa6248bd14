// The files the reliability cases act on: a synthetic gp3.exe with the
// factory values, a physics file, and the two writes of the edited set.
#pragma once

#include "gamefile/gameexe.h"
#include "model/parameters.h"
#include "physfile/physfile.h"
#include "support/scratch_dir.h"
#include "support/synthetic_exe.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <utility>

namespace vantrel::test {

inline const QString kExeName = QStringLiteral("gp3.exe");
inline const QString kSafetyCopyName = safetyCopyOf(kExeName);
inline const QString kPhysicsName = QStringLiteral("car.qvp");

inline QByteArray syntheticExe() {
    return SyntheticExe().putStoredValues(factorySet().records()).bytes();
}

// A scratch folder holding gp3.exe as original once ready, and the name of
// its safety copy (nothing there yet).
struct GameFolder {
    explicit GameFolder(QByteArray exeBytes = syntheticExe())
        : original(std::move(exeBytes)) {}
    bool ready() { return dir.isValid() && writeAll(exe, original); }

    ScratchDir dir;
    QString exe = dir.filePath(kExeName);
    QString copy = dir.filePath(kSafetyCopyName);
    QByteArray original;
};

// The program's two writes, each of the edited set into a file of its kind.
inline FileError updateWithEditedSet(const QString& path) {
    return UpdateExe(path, editedSet().records());
}

inline FileError saveEditedSet(const QString& path) {
    return SavePhysicsFile(path, editedSet().records());
}

// The permission bits of the file, set-id bits included; 0 when it is gone.
inline mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The mass that the physics file of writeApplyInputs holds.
inline constexpr double kAppliedMass = 611.25;

// A synthetic gp3.exe with the factory values and a physics file that
// changes its mass to kAppliedMass: the inputs of vantrel-cli apply.
inline bool writeApplyInputs(const QString& exe, const QString& in) {
    ParameterSet tuned = factorySet();
    tuned.chassis.m_mass = kAppliedMass;
    return SyntheticExe().putStoredValues(factorySet().records()).writeTo(exe) &&
           writeAll(in, encodePhysicsFile(tuned.records()));
}

} // namespace vantrel::test
