// What the main window draws, read back from its pixels: every edit that
// holds a value and every push-button caption must show text in the text
// colour, about as much of it as the same text drawn in the widget's own
// font. A font engine that draws nothing (or draws every caption grey)
// passes every test that only reads the widgets' texts. The measure is the
// face the program chose, so any legible face passes: a thin or a narrow
// face draws fewer pixels in both.
//
// Started like the editor: under Wine the program's own font-engine and
// face choices apply, unless the environment names a platform.

#include "support/editor_support.h"

#include "support/synthetic_exe.h"

#include "ui/winefont.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <cstdlib>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A channel distance within which a pixel counts as drawn in the text
// colour: a glyph's stems and most of its anti-aliased edge, not the grey of
// a caption drawn as if disabled.
constexpr int kTextColourTolerance = 96;
// The window's text may be drawn with other hinting or at another place in
// its area than the reference drawing, which moves its anti-aliased edge:
// at least half the reference's pixels in the text colour. Grey captions
// give none, an engine that draws nothing none.
constexpr double kShareOfReference = 0.5;

bool nearColour(QRgb pixel, QColor colour) {
    return std::abs(qRed(pixel) - colour.red()) <= kTextColourTolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= kTextColourTolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= kTextColourTolerance;
}

// The colour the widget draws this role in now.
QColor drawnColour(const QWidget& widget, QPalette::ColorRole role) {
    const QPalette::ColorGroup group = !widget.isEnabled()       ? QPalette::Disabled
                                       : widget.isActiveWindow() ? QPalette::Active
                                                                 : QPalette::Inactive;
    return widget.palette().color(group, role);
}

int pixelsNear(const QImage& image, const QRect& rect, QColor colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            count += nearColour(image.pixel(x, y), colour) ? 1 : 0;
        }
    }
    return count;
}

// The part of the window's picture where the style puts the widget's text.
QRect textArea(const QWidget& window, const QWidget& widget, QStyle::SubElement element,
               QStyleOption& option) {
    option.initFrom(&widget);
    const QRect inWidget = widget.style()->subElementRect(element, &option, &widget);
    const qreal scale = window.devicePixelRatioF();
    return QRect(widget.mapTo(&window, inWidget.topLeft()) * scale, inWidget.size() * scale);
}

QRect textArea(const QWidget& window, const QLineEdit& edit) {
    QStyleOptionFrame option;
    return textArea(window, edit, QStyle::SE_LineEditContents, option);
}

QRect textArea(const QWidget& window, const QPushButton& button) {
    QStyleOptionButton option;
    option.text = button.text();
    return textArea(window, button, QStyle::SE_PushButtonContents, option);
}

// The pixels in the text colour of the text drawn in the widget's font and
// colour on its background, in an area of the given size: what a legible
// drawing of it shows in whatever face the widget has.
int referencePixels(const QWidget& widget, const QString& text, QPalette::ColorRole textRole,
                    QPalette::ColorRole backgroundRole, QSize area, qreal scale) {
    QImage image(area, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(drawnColour(widget, backgroundRole));
    QPainter painter(&image);
    painter.setFont(widget.font());
    painter.setPen(drawnColour(widget, textRole));
    painter.drawText(QRectF(QPointF(), QSizeF(area) / scale), Qt::AlignCenter, text);
    painter.end();
    return pixelsNear(image, image.rect(), drawnColour(widget, textRole));
}

struct Drawn {
    QString what;
    int textPixels;
    int referencePixels;
};

Drawn drawnText(const QImage& picture, const QWidget& window, const QWidget& widget,
                const QString& what, const QString& text, QRect area, QPalette::ColorRole textRole,
                QPalette::ColorRole backgroundRole) {
    return {what, pixelsNear(picture, area, drawnColour(widget, textRole)),
            referencePixels(widget, text, textRole, backgroundRole, area.size(),
                            window.devicePixelRatioF())};
}

// What each visible edit holding a value and each visible push button of the
// window shows in its text colour.
QList<Drawn> drawnTexts(QWidget& window) {
    const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QList<Drawn> drawn;
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (edit->isVisible() && !edit->text().isEmpty()) {
            drawn.append(
                drawnText(picture, window, *edit,
                          QStringLiteral("edit %1 '%2'").arg(edit->objectName(), edit->text()),
                          edit->text(), textArea(window, *edit), QPalette::Text, QPalette::Base));
        }
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->isVisible()) {
            const QString caption = QString(button->text()).remove(QLatin1Char('&'));
            drawn.append(drawnText(
                picture, window, *button, QStringLiteral("button '%1'").arg(caption), caption,
                textArea(window, *button), QPalette::ButtonText, QPalette::Button));
        }
    }
    return drawn;
}

struct Game {
    FakePlatform platform;
    GameDir dir;
};

// What the program's choice gave at start-up, as the editor makes it.
QString chosenFace;

} // namespace

class DrawingTest : public QObject {
    Q_OBJECT

private slots:
    void everyPageShowsItsValuesAndCaptions_data();
    void everyPageShowsItsValuesAndCaptions();
    void aNamedPlatformKeepsItsFontEngine_data();
    void aNamedPlatformKeepsItsFontEngine();
    void underWineTheChosenFaceIsTheOneDrawn();
};

void DrawingTest::everyPageShowsItsValuesAndCaptions_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("chassis") << 0;
    QTest::newRow("drivetrain") << 1;
    QTest::newRow("tires") << 2;
}

void DrawingTest::everyPageShowsItsValuesAndCaptions() {
    QFETCH(int, page);
    Game game;
    game.dir.writeExe(factorySet().records());
    const auto editor = startEditor();
    QVERIFY(editor->sheet().SetActivePage(page));
    const QList<Drawn> drawn = drawnTexts(*editor);
    int edits = 0;
    QStringList blank;
    for (const Drawn& text : drawn) {
        edits += text.what.startsWith(QLatin1String("edit")) ? 1 : 0;
        if (text.referencePixels == 0 ||
            text.textPixels < kShareOfReference * text.referencePixels) {
            blank.append(QStringLiteral("%1: %2 pixels in the text colour, %3 in the face's own "
                                        "drawing")
                             .arg(text.what)
                             .arg(text.textPixels)
                             .arg(text.referencePixels));
        }
    }
    const QString face = QFontInfo(editor->font()).family();
    QVERIFY2(blank.isEmpty(),
             qPrintable(QStringLiteral("in %1: ").arg(face) + blank.join(QLatin1String("; "))));
    // The imported values are on the page, and the commands below it.
    QVERIFY(edits > 0);
    QVERIFY(drawn.size() > edits);
}

// The platform the user names, on the command line or in QT_QPA_PLATFORM,
// is left as it is; only under Wine, and only when none is named, FreeType
// is asked for.
void DrawingTest::aNamedPlatformKeepsItsFontEngine_data() {
    QTest::addColumn<QByteArray>("environment"); // empty: unset
    QTest::addColumn<bool>("platformArgument");
    QTest::addColumn<QByteArray>("underWine");

    const QByteArray freeType("windows:fontengine=freetype");
    QTest::newRow("nothing named") << QByteArray() << false << freeType;
    QTest::newRow("-platform given") << QByteArray() << true << QByteArray();
    QTest::newRow("QT_QPA_PLATFORM set") << QByteArray("windows") << false << QByteArray("windows");
    QTest::newRow("both") << QByteArray("windows:fontengine=gdi") << true
                          << QByteArray("windows:fontengine=gdi");
}

void DrawingTest::aNamedPlatformKeepsItsFontEngine() {
    QFETCH(QByteArray, environment);
    QFETCH(bool, platformArgument);
    QFETCH(QByteArray, underWine);
    const QByteArray before = qgetenv("QT_QPA_PLATFORM");
    if (environment.isEmpty()) {
        qunsetenv("QT_QPA_PLATFORM");
    } else {
        qputenv("QT_QPA_PLATFORM", environment);
    }
    vantrel::ui::chooseFontEngineForWine(platformArgument);
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", before);
    // Elsewhere nothing is ever changed.
    QCOMPARE(chosen, vantrel::ui::runsUnderWine() ? underWine : environment);
}

// Under Wine a face is chosen, and it is the one Qt draws with: not a
// family that stands in for a face Qt cannot find.
void DrawingTest::underWineTheChosenFaceIsTheOneDrawn() {
    if (!vantrel::ui::runsUnderWine()) {
        QCOMPARE(chosenFace, QString());
        return;
    }
    const QString drawn = QFontInfo(QApplication::font()).family();
    qInfo("the face under Wine: %s", qPrintable(drawn));
    QVERIFY2(!chosenFace.isEmpty(), "no face of the dialog font that Qt can draw with");
    QCOMPARE(drawn, chosenFace);
}

int main(int argc, char** argv) {
    vantrel::ui::chooseFontEngineForWine(false);
    QApplication app(argc, argv);
    chosenFace = vantrel::ui::chooseFaceForWine();
    DrawingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "drawing_test.moc"
