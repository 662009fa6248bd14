#include "ui/applicationicon.h"

#include "ui/resources.h"

#include <QIconEngine>
#include <QPainter>

namespace vantrel::ui {
namespace {

// The pixel-exact small images, and the drawing for every larger size. The
// drawing is read only when such a size is asked for (a screen of high
// resolution): parsing and drawing it takes longer than the images, and
// the sizes a window uses at start-up do not need it. Where Qt has no SVG
// renderer (a Qt built without Qt Svg) the drawing's 256-pixel picture
// stands in for it.
class ApplicationIconEngine : public QIconEngine {
public:
    ApplicationIconEngine() {
        for (const char* size : {"16", "32", "48"}) {
            m_images.addPixmap(
                readPng(QStringLiteral(":/icons/vantrel-%1.png").arg(QLatin1String(size))));
        }
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        iconFor(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return iconFor(size).pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return iconFor(size).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_images.availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new ApplicationIconEngine(*this); }

private:
    const QIcon& iconFor(const QSize& size) {
        const QSize largest = m_images.availableSizes().constLast();
        if (size.width() <= largest.width() && size.height() <= largest.height()) {
            return m_images;
        }
        if (m_drawing.isNull()) {
            // Without an SVG renderer the icon is not null, it only draws
            // nothing; the pixmap drawn here stays in Qt's pixmap cache.
            m_drawing = QIcon(QStringLiteral(":/icons/vantrel.svg"));
            if (m_drawing.pixmap(size, 1.0).isNull()) {
                m_drawing = QIcon(QStringLiteral(":/icons/vantrel-256.png"));
            }
        }
        return m_drawing;
    }

    QIcon m_images;
    QIcon m_drawing;
};

} // namespace

QIcon applicationIcon() {
    return QIcon(new ApplicationIconEngine);
}

} // namespace vantrel::ui
