#include "ui/resources.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QtGlobal>

// The resources live in a static library: referencing them here keeps the
// linker from dropping them.
static void initVantrelResources() {
    Q_INIT_RESOURCE(vantrel);
}

namespace vantrel::ui {

namespace {

// Calls use with a reader that takes the file as a PNG and as nothing else.
template <class Use> auto withPngReader(const QString& path, Use use) {
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return use(reader);
}

} // namespace

void initResources() {
    initVantrelResources();
}

QSize pngSize(const QString& path) {
    return withPngReader(path, [](QImageReader& reader) { return reader.size(); });
}

QPixmap readPng(const QString& path) {
    return withPngReader(path,
                         [](QImageReader& reader) { return QPixmap::fromImage(reader.read()); });
}

QIcon themeIcon(const QString& name, const QIcon& builtIn) {
    if (QIcon::themeName() == QLatin1String("hicolor")) {
        return builtIn;
    }
    return QIcon::fromTheme(name, builtIn);
}

} // namespace vantrel::ui
