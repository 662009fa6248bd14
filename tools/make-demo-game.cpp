// vantrel-demo-game DIR [HELP_PAGE]: makes DIR a demo game directory, with a
// synthetic gp3.exe that holds the factory values and, when given, a copy of
// the help page. No real game file is involved.

#include "fileio/fileio.h"
#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "model/defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdio>
#include <cstring>

namespace {

// Past the end of the parameters, as a real executable goes on.
constexpr qint64 kTrailingBytes = 4096;

QByteArray demoExeImage() {
    // A repeating pattern stands for the code and data around the values.
    QByteArray image(vantrel::kExeMapEnd + kTrailingBytes, '\0');
    for (qint64 i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>((i * 31) & 0xFF);
    }
    // The executable signature, with the PE header right after the first
    // header, as the update requires it.
    constexpr quint32 kPeHeaderOffset = 0x40;
    std::memcpy(image.data(), vantrel::kMzSignature, 2);
    qToLittleEndian(kPeHeaderOffset, image.data() + vantrel::kPeOffsetAt);
    std::memcpy(image.data() + kPeHeaderOffset, vantrel::kPeSignature,
                sizeof vantrel::kPeSignature);
    vantrel::ParameterSet set;
    vantrel::storeFactoryDefaults(set.records());
    vantrel::patchImage(image, set.records());
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("Usage: vantrel-demo-game DIR [HELP_PAGE]\n", stderr);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "vantrel-demo-game: cannot create %s\n", argv[1]);
        return 1;
    }
    const QString exe = dir.filePath(QString::fromLatin1(vantrel::kExeFileName));
    const vantrel::FileError error =
        vantrel::replaceFile(exe, demoExeImage(), vantrel::ReplacePolicy::CreateOrReplace);
    if (!error.ok()) {
        std::fprintf(stderr, "vantrel-demo-game: %s\n", qPrintable(error.message()));
        return 1;
    }
    if (argc == 3) {
        const QString help = QString::fromLocal8Bit(argv[2]);
        const QString copy = dir.filePath(QFileInfo(help).fileName());
        QFile::remove(copy);
        if (!QFile::copy(help, copy)) {
            std::fprintf(stderr, "vantrel-demo-game: cannot copy %s\n", qPrintable(help));
            return 1;
        }
    }
    return 0;
}
