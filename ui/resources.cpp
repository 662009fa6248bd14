#include "ui/resources.h"

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <limits>

// The resources live in a static library: referencing them here keeps the
// linker from dropping them.
static void initVantrelResources() {
    Q_INIT_RESOURCE(vantrel);
}

namespace vantrel::ui {

void initResources() {
    initVantrelResources();
}

// From the file's first bytes: its signature, then the image header, which
// must come first. A reader of images would list Qt's image plugins first,
// opening every one of them, before the window's first frame.
QSize pngSize(const QString& path) {
    // The signature, the header's length (13) and type, then its width and
    // height, big-endian.
    static constexpr char kStart[] = "\x89PNG\r\n\x1a\n\0\0\0\x0d"
                                     "IHDR";
    constexpr qsizetype kStartSize = sizeof kStart - 1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray header = file.read(kStartSize + 8);
    if (header.size() < kStartSize + 8 || !header.startsWith(QByteArrayView(kStart, kStartSize))) {
        return {};
    }
    const auto* dimensions = reinterpret_cast<const uchar*>(header.constData()) + kStartSize;
    const auto width = qFromBigEndian<quint32>(dimensions);
    const auto height = qFromBigEndian<quint32>(dimensions + 4);
    constexpr quint32 kLargest = std::numeric_limits<int>::max();
    if (width == 0 || height == 0 || width > kLargest || height > kLargest) {
        return {};
    }
    return QSize(int(width), int(height));
}

QPixmap readPng(const QString& path) {
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon themeIcon(const QString& name, const QIcon& builtIn) {
    if (QIcon::themeName() == QLatin1String("hicolor")) {
        return builtIn;
    }
    return QIcon::fromTheme(name, builtIn);
}

} // namespace vantrel::ui
