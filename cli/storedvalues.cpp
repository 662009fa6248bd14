/*
 * Reads a path into stored values with the reader for its kind of file; both outputs are cleared
 * first, so nothing from an earlier call survives a failed read.
 */
#include "cli/storedvalues.h"

#include "gamefile/gameexe.h"
#include "packfile/jsonpack.h"

namespace vantrel::cli {

FileError readStoredValues(const QString& path, StoredValues& out, ExeFingerprint* fingerprint) {
    out = StoredValues{};
    if (fingerprint != nullptr) {
        *fingerprint = {};
    }
    switch (fileKindOf(path)) {
    case FileKind::PhysicsFile:
        return readPhysicsFileValues(path, out);
    case FileKind::Json:
        return readJsonPack(path, out);
    case FileKind::GameExe:
        break;
    }
    // Imported apart from out, which receives the set only once the import has succeeded.
    ParameterSet imported;
    if (FileError error = fingerprint != nullptr
                              ? ImportFromExe(path, imported.records(), *fingerprint)
                              : ImportFromExe(path, imported.records());
        !error.ok()) {
        return error;
    }
    out = StoredValues::whole(imported);
    return {};
}

} // namespace vantrel::cli
