// What the main window draws, read back from its pixels: every edit that
// holds a value and every push-button caption must show text in the text
// colour. A font engine that draws nothing (or draws every caption grey)
// passes every test that only reads the widgets' texts.
//
// Started like the editor: under Wine the program's own font-engine choice
// applies, unless the environment names a platform.

#include "support/editor_support.h"

#include "support/synthetic_exe.h"

#include "ui/winefont.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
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
// Glyphs drawn in the text colour give at least 6 such pixels a character
// (a minus sign and a digit); grey captions, frames and focus marks give
// at most about 3.
constexpr int kPixelsPerCharacter = 5;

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

struct Drawn {
    QString what;
    int textPixels;
    qsizetype characters;
};

// What each visible edit holding a value and each visible push button of the
// window shows in its text colour.
QList<Drawn> drawnTexts(QWidget& window) {
    const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QList<Drawn> drawn;
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (edit->isVisible() && !edit->text().isEmpty()) {
            drawn.append(
                {QStringLiteral("edit %1 '%2'").arg(edit->objectName(), edit->text()),
                 pixelsNear(picture, textArea(window, *edit), drawnColour(*edit, QPalette::Text)),
                 edit->text().size()});
        }
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->isVisible()) {
            const QString caption = QString(button->text()).remove(QLatin1Char('&'));
            drawn.append({QStringLiteral("button '%1'").arg(caption),
                          pixelsNear(picture, textArea(window, *button),
                                     drawnColour(*button, QPalette::ButtonText)),
                          caption.size()});
        }
    }
    return drawn;
}

struct Game {
    FakePlatform platform;
    GameDir dir;
};

} // namespace

class DrawingTest : public QObject {
    Q_OBJECT

private slots:
    void everyPageShowsItsValuesAndCaptions_data();
    void everyPageShowsItsValuesAndCaptions();
    void aNamedPlatformKeepsItsFontEngine_data();
    void aNamedPlatformKeepsItsFontEngine();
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
        if (text.textPixels < kPixelsPerCharacter * text.characters) {
            blank.append(QStringLiteral("%1: %2 pixels in the text colour")
                             .arg(text.what)
                             .arg(text.textPixels));
        }
    }
    QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String("; "))));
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

int main(int argc, char** argv) {
    vantrel::ui::chooseFontEngineForWine(false);
    QApplication app(argc, argv);
    DrawingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "drawing_test.moc"
