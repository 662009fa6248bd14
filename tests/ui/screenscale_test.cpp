// The reduced scale for a window that would not fit the screen at its own
// resolution. The expected values are worked out by hand from the room the
// window takes at 96 dpi, 640 x 600: the largest scale s with 600 s within
// the work area's height (and 640 s within its width), drawn as floor(s)
// device pixels to a pixel and text at floor(96 s / floor(s)) dpi.

#include "ui/screenscale.h"

#include <QTest>

using vantrel::ui::ReducedScale;
using vantrel::ui::reducedScaleFor;

Q_DECLARE_METATYPE(std::optional<ReducedScale>)

class ScreenScaleTest : public QObject {
    Q_OBJECT

private slots:
    void reducedWhereTheWindowWouldNotFit_data();
    void reducedWhereTheWindowWouldNotFit();
};

void ScreenScaleTest::reducedWhereTheWindowWouldNotFit_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("workArea");
    QTest::addColumn<std::optional<ReducedScale>>("expected");
    const std::optional<ReducedScale> none;
    const QSize laptop(1366, 768);
    QTest::newRow("96 dpi") << 96 << laptop << none;
    // 800 x 750 fits.
    QTest::newRow("120 dpi, 1366x768") << 120 << laptop << none;
    // 960 x 900 does not; s = 768 / 600 = 1.28.
    QTest::newRow("144 dpi, 1366x768") << 144 << laptop << std::optional(ReducedScale{1, 122});
    QTest::newRow("192 dpi, 1366x768") << 192 << laptop << std::optional(ReducedScale{1, 122});
    // A taskbar of 48 pixels: s = 720 / 600 = 1.2.
    QTest::newRow("144 dpi, 1366x720")
        << 144 << QSize(1366, 720) << std::optional(ReducedScale{1, 115});
    // 1280 x 1200 fits 3840 x 2160 and exactly 1280 x 1200.
    QTest::newRow("192 dpi, 3840x2160") << 192 << QSize(3840, 2160) << none;
    QTest::newRow("192 dpi, exactly the room") << 192 << QSize(1280, 1200) << none;
    // The width decides: s = 1000 / 640 = 1.5625.
    QTest::newRow("192 dpi, 1000x1000")
        << 192 << QSize(1000, 1000) << std::optional(ReducedScale{1, 150});
    // s = 2160 / 600 = 3.6: 3 device pixels, text at 96 x 1.2.
    QTest::newRow("384 dpi, 3840x2160")
        << 384 << QSize(3840, 2160) << std::optional(ReducedScale{3, 115});
    // A screen too small even at 96 dpi: never below it.
    QTest::newRow("192 dpi, 800x480")
        << 192 << QSize(800, 480) << std::optional(ReducedScale{1, 96});
    QTest::newRow("96 dpi, 800x480") << 96 << QSize(800, 480) << none;
}

void ScreenScaleTest::reducedWhereTheWindowWouldNotFit() {
    QFETCH(int, dpi);
    QFETCH(QSize, workArea);
    QFETCH(std::optional<ReducedScale>, expected);
    const std::optional<ReducedScale> reduced = reducedScaleFor(dpi, workArea);
    QCOMPARE(reduced.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(reduced->devicePixelsPerPixel, expected->devicePixelsPerPixel);
        QCOMPARE(reduced->fontDpi, expected->fontDpi);
    }
}

QTEST_APPLESS_MAIN(ScreenScaleTest)
#include "screenscale_test.moc"
