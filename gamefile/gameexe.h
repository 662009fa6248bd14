// Reading the parameter set from gp3.exe and writing it back.
#pragma once

#include "fileio/fileio.h"
#include "gamefile/exefingerprint.h"
#include "gamefile/exemap.h"
#include "model/parameters.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

namespace vantrel {

// The game executable's name, as the game directory holds it.
inline constexpr char kExeFileName[] = "gp3.exe";

// Reads the 26 stored values from an image of gp3.exe into the records, the
// weights converted to percent; nothing derived is computed. An image shorter
// than the map is refused (TooShort) and the records are left untouched.
FileError importFromImage(const QByteArray& image, const QString& path, Records records);

// The 29 values of the map as the bytes to put at their offsets, in the
// update's order.
std::vector<FilePatch> exePatches(ConstRecords records);

// Writes the 29 values of the map into an image of gp3.exe; every other byte
// stays as it was. The image must reach the end of the map.
void patchImage(QByteArray& image, ConstRecords records);

// gp3.exe as one read found it: the bytes of the 29 mapped values, by entry
// of kExeMap, and the file as it was then.
struct ExeReading {
    std::array<QByteArray, kExeWriteCount> values;
    FileStamp stamp;

    bool isSet() const { return stamp.isSet(); }
};

// ImportFromExe's file side: reads path with read access only, and of it only
// the parts that hold the values. On any failure the records are unchanged
// and the error says why. stamp (when given) gets the file as it was read.
FileError ImportFromExe(const QString& path, Records records, FileStamp* stamp = nullptr);

// The import of the file an update is to write: one open file, refused as
// the update refuses it (too short, no executable signature), its values
// read from that file; reading gets the file as it was read (its stamp for
// the update's UpdateOptions::readAs).
FileError importForUpdate(const QString& path, Records records, ExeReading& reading);
// ImportFromExe, and fingerprint (when the import succeeds) says whether the
// file is the build of the game the map describes; reading (when given)
// gets the file as it was read.
FileError ImportFromExe(const QString& path, Records records, ExeFingerprint& fingerprint,
                        ExeReading* reading = nullptr);
// Only the fingerprint of the file at path, and (when given) the file as it
// was read.
FileError readExeFingerprint(const QString& path, ExeFingerprint& fingerprint,
                             ExeReading* reading = nullptr);

// A mapped value whose bytes differ between two readings of gp3.exe, each
// value as the import takes it (the weights in percent; a write-only copy
// as the file holds it).
struct ExeValueChange {
    const ExeMapEntry* entry;
    Value read;    // by the first reading
    Value now;     // by the second
    Value written; // what an update of the records writes there
};
// The values that differ between the two readings, in the update's order.
std::vector<ExeValueChange> exeValueChanges(const ExeReading& read, const ExeReading& now,
                                            ConstRecords written);
// The name of a mapped value for the user: its field's label, and for a
// write-only copy which one it is ("Mass (second copy)").
QString exeValueName(const ExeMapEntry& entry);

// True when an update of the records would write into the file read
// exactly the bytes it holds.
bool updateChangesNothing(const ExeReading& reading, ConstRecords records);

// The stored values as ImportFromExe reads them from a file into which
// UpdateExe has just written these records: the mapped bytes are all the
// update's, so no file is needed.
void importAfterUpdate(ConstRecords written, Records imported);

// Beside the game executable, the copy of it as it was before Vantrel first
// wrote into it: "<exe path>.vantrel-original". It belongs to the file, not
// to a name of it: reached through a symbolic link, the executable's copy
// is the one beside the link's name when one is there (made through that
// name before), else the one beside the file the link leads to; two there
// that are not one file refuse the update and the restore.
inline constexpr char kSafetyCopySuffix[] = ".vantrel-original";
// The safety copy an update or restore of exePath now uses.
QString safetyCopyPath(const QString& exePath);

// The executable signature of a Windows executable: "MZ" at the start, the
// little-endian uint32 offset of the PE header at kPeOffsetAt, and there
// the 4 bytes "PE\0\0".
inline constexpr char kMzSignature[] = "MZ";
inline constexpr qint64 kPeOffsetAt = 0x3C;
inline constexpr char kPeSignature[] = "PE\0"; // with its terminator, the 4 bytes

// Refuses (NotGameExe) a file that does not start with "MZ" and carry
// "PE\0\0" at the little-endian uint32 offset stored at byte 0x3C; the
// message names the file and says it is not a game executable.
FileError checkGameExe(const QString& path);
// checkGameExe on an image of the file, named path in the message.
FileError checkGameExeImage(const QByteArray& image, const QString& path);

// How an update goes.
struct UpdateOptions {
    // The file as the values were read from it: any change since refuses
    // the update (Changed), so that another program's change is never lost.
    const FileStamp* readAs = nullptr;
    // The 29 values' bytes the file must still hold when it is copied (the
    // values the user was shown): other bytes of the file may have changed
    // and are kept, a different value refuses the update (Changed).
    const ExeReading* holding = nullptr;
    // Every step before the first write, then nothing written.
    bool dryRun = false;
};

// What an update did.
struct UpdateResult {
    // The safety copy's path when this update made it (a dry run: would
    // make it), empty otherwise.
    QString safetyCopyMade;
    // The updated file as a read of it would find it (its stamp is the
    // readAs of a later update); unset when nothing was written.
    ExeReading written{};
};

// UpdateExe's file side: the existing file at path gets the 29 values and
// nothing else changes; it is replaced by a patched copy of itself (memory
// bounded whatever its size) only once the copy is complete, as
// replaceFile replaces. Refused before anything is written, in this order:
// a safety copy's own name (Vantrel never writes into one), a missing file
// (NotFound), one too short for the map (TooShort), one without the
// executable signature (NotGameExe, checked on the bytes that are copied), a
// file changed since options.readAs or whose values are no longer
// options.holding (Changed), a file that cannot be
// written, a safety copy that could not restore it (NotGameExe: it must be
// moved away by hand; a link or another name of a file is none). When it
// has no safety copy yet, one is made first, from the file as it was; when
// that fails nothing is written, and once made it is never removed. On
// any failure the file is as it was. result (when given) gets what it did.
FileError UpdateExe(const QString& path, ConstRecords records, const UpdateOptions& options = {},
                    UpdateResult* result = nullptr);

// UpdateExe's dry run without values: every check before its first write.
FileError checkUpdate(const QString& path);

// How a restore goes.
struct RestoreOptions {
    // Every step before the first write, then nothing written.
    bool dryRun = false;
};

// Puts the safety copy back over path (or in its place when it is gone) as
// an update replaces a file: copied with bounded memory, holes kept, the
// copy checked to stay the same file, unchanged, throughout; a new file gets
// the copy's metadata, but is writable whatever the copy's read-only mark. The copy must be a file
// of its own (no link, no other name of any file), a game executable long enough for the map and,
// when path exists, of its length (no update changes the length). The copy
// is kept, so a later update finds it and makes none. A dry run makes every
// step before the first write.
FileError restoreExe(const QString& path, const RestoreOptions& options = {});

// restoreExe's dry run.
FileError checkRestore(const QString& path);

} // namespace vantrel
