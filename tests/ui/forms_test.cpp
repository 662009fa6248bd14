// The pages as drawn: each row's texts from left to right and the rows from
// top to bottom, each edit's kind of entry, the keyboard's way through each
// page and what a screen reader is told of every edit. The expected texts
// are written out here, so a typo in the field table fails a test.

#include "support/editor_support.h"
#include "support/own_home.h"
#include "support/synthetic_exe.h"
#include "ui/aboutpage.h"
#include "ui/chassispage.h"
#include "ui/drivetrainpage.h"
#include "ui/textdlg.h"
#include "ui/tirepage.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;
using vantrel::ui::CPropertyPage;

namespace {

// Builds one page on its own, without an editor around it, and hands ownership to the caller. The
// Tires case breaks out to the shared return at the end, so each path through the function yields
// a page.
std::unique_ptr<CPropertyPage> makePage(Page page) {
    switch (page) {
    case Page::Chassis:
        return std::make_unique<ui::CChassisPage>();
    case Page::Drivetrain:
        return std::make_unique<ui::CDrivetrainPage>();
    case Page::Tires:
        break;
    }
    return std::make_unique<ui::CTirePage>();
}

// The cast gives null for a missing control as well as for one of another kind, and qFatal then
// ends the whole test program. Callers can therefore use the result without a check of their own.
// QVERIFY would not do here, since it returns without a value and this function has to return one.
QLineEdit* editWithId(const CPropertyPage& page, int controlId) {
    auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItem(controlId));
    if (!edit) {
        qFatal("no edit %d on the page", controlId);
    }
    return edit;
}

// How a widget reads in a drawn row: a text as it stands, an edit as its
// control id in brackets, a button as its text in angle brackets.
QString token(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return QStringLiteral("<%1>").arg(button->text());
    }
    if (qobject_cast<const QSlider*>(widget)) {
        return QStringLiteral("<slider>");
    }
    // A widget without the controlId property reads as "[0]", because an invalid QVariant converts
    // to 0. An edit that lost its id thus shows up as a wrong row and is not dropped in silence.
    return QStringLiteral("[%1]").arg(widget->property("controlId").toInt());
}

// The page's texts, edits, buttons and slider as the screen shows them:
// rows from top to bottom (widgets whose vertical middles fall within the
// first one's height share its row), each from left to right, " | "
// between two.
QStringList drawnRows(CPropertyPage& page) {
    // isVisible() is true only once the page itself is shown, so without this the loop below would
    // collect nothing.
    page.show();
    // Makes the layout place its widgets now, without waiting for the event loop. The positions
    // read below would otherwise not be settled yet.
    page.layout()->activate();
    struct Placed {
        QRect rect;
        QString text;
    };
    QList<Placed> placed;
    // The search goes through all levels, so widgets inside group boxes are found too. The boxes
    // themselves are none of the four kinds kept here, which is why their titles never appear in a
    // row.
    for (QWidget* w : page.findChildren<QWidget*>()) {
        const bool drawn = qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
                           qobject_cast<QAbstractButton*>(w) || qobject_cast<QSlider*>(w);
        if (drawn && w->isVisible()) {
            // A widget's own position is relative to its parent. Mapping it to the page puts
            // nested and direct children into one coordinate system, so that they can be compared.
            placed.append({QRect(w->mapTo(&page, QPoint(0, 0)), w->size()), token(w)});
        }
    }
    // Sorting by the middle and not by the top keeps a low label and a taller edit on the same
    // line next to each other. The order within a line is still open here and is settled by the
    // second sort.
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.rect.center().y() < b.rect.center().y();
    });
    QList<QList<Placed>> rows;
    for (const Placed& p : placed) {
        // The conditional yields a copy of the rectangle, kept alive by the reference. It stays
        // valid when the append below makes the list move its rows.
        const QRect& first = rows.isEmpty() ? QRect() : rows.last().first().rect;
        // Each widget is measured against the first one of the row and not against its neighbour,
        // so a row cannot creep downwards. With a first widget at y 10 and height 20, bottom() is
        // 29: a middle at 25 joins the row, one at 30 opens the next.
        if (rows.isEmpty() || p.rect.center().y() > first.bottom()) {
            rows.append(QList<Placed>());
        }
        rows.last().append(p);
    }
    QStringList texts;
    for (QList<Placed>& row : rows) {
        // Widgets with equal middles come out of the first sort in no set order, so the order from
        // left to right has to be made here for each row.
        std::sort(row.begin(), row.end(),
                  [](const Placed& a, const Placed& b) { return a.rect.x() < b.rect.x(); });
        QStringList cells;
        for (const Placed& p : row) {
            cells.append(p.text);
        }
        texts.append(cells.join(QStringLiteral(" | ")));
    }
    return texts;
}

// The control ids of the page's tab stops, in the order Tab visits them.
QList<int> tabOrder(CPropertyPage& page) {
    QList<int> ids;
    // Where the page passes its focus on to a proxy, the walk starts at that proxy. The starting
    // widget itself is never added, because the loop begins at the one after it.
    QWidget* start = page.focusProxy() ? page.focusProxy() : &page;
    // Qt's focus chain is a ring through the whole window, so the walk ends when it is back at the
    // start, and widgets outside the page have to be filtered out. Visibility is not asked for,
    // since tabOrders() never shows the page it passes in.
    for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
        if (page.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            ids.append(w->property("controlId").toInt());
        }
    }
    return ids;
}

// Asks through Qt's accessibility layer and not the widget's own properties, so the answer is what
// assistive software receives. The interface belongs to Qt and must not be deleted here. A widget
// without one gives a marker text, which a comparison then prints.
QString accessibleText(QWidget* widget, QAccessible::Text text) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(text) : QStringLiteral("<not accessible>");
}

// Only for failure messages: a rectangle at 10, 20 that is 300 wide and 200 high reads
// "300x200+10+20".
QString toText(const QRect& rect) {
    return QStringLiteral("%1x%2+%3+%4")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x())
        .arg(rect.y());
}

} // namespace

// Qt Test calls the private slots one after the other and feeds each test from the slot with the
// same name and "_data", once for each row. The two names of a pair must be changed together. No
// state is kept in the class: each test builds the pages or the window it looks at.
class FormsTest : public QObject {
    Q_OBJECT

private slots:
    void rowsAsDrawn_data();
    void rowsAsDrawn();
    void tireEditsStandInTheirGroups();
    void pageTitlesAreTheTabTexts();
    void aboutLinesAreLeftAlignedInCentredBoxes();
    void kindsOfEntry_data();
    void kindsOfEntry();
    void controlIdsNameOneControlEach();
    void tabOrders_data();
    void tabOrders();
    void screenReaderNamesAndDescribesEveryEdit();
    void everyTabStopOfTheWindowHasAName();
    void textWindowFitsTheScreen_data();
    void textWindowFitsTheScreen();
};

// Rows stand in the order seen on the screen, which is not the order of Tab: Wheelbase 1038 is
// drawn above Braking Force 1016 but visited after it. The page travels as an int and is turned
// back into a Page by the test. The tire rows repeat their labels because group titles are not
// part of a drawn row.
void FormsTest::rowsAsDrawn_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("chassis")
        << int(Page::Chassis)
        << QStringList{
               "Downforce Coefficient | [1001] | unknown | all cars",
               "Downforce/Drag Ratio | [1021] | kg/kg | all cars",
               "Mass | [1002] | kg | all cars",
               "X-axis Rotational Inertia | [1009] | kg m^2 | human only",
               "Y-axis Rotational Inertia | [1010] | kg m^2 | human only",
               "Z-axis Rotational Inertia | [1011] | kg m^2 | human only",
               "Front Track | [1014] | mm | human only",
               "Rear Track | [1015] | mm | human only",
               "Wheelbase | [1038] | mm | human only",
               "CoG Height | [1039] | mm | human only",
               "Braking Force | [1016] | lb ft(?) | all cars",
               "Weight Distribution (human only)",
               "Front | [1006] | <slider> | [1005] | Rear",
               "Human Mechanical Grip (weight) | [1008] | unknown | human only",
           };
    QTest::newRow("drivetrain")
        << int(Page::Drivetrain)
        << QStringList{
               "Human Race Power | [1005] | BHP @ 16600 RPM | human only",
               "Human Qualy Power | [1006] | BHP @ 16600 RPM | human only",
               "Upshift \"Penalty\" | [1013] | unknown | human only",
               "Flywheel Inertia | [1017] | kg m^2 | all cars",
               "Final Drive Ratio | [1018] | <Optimize> | all cars",
               "Max RPM | [1024] | RPM | all cars",
               "Actual Race Power | [1025] | BHP @ Max. RPM | human only*",
               "Actual Qualy Power | [1026] | BHP @ Max. RPM | human only*",
               "Maximum Race Torque | [1027] | lb ft @ 10000 RPM | all cars",
               "Maximum Qualy Torque | [1028] | lb ft @ 10000 RPM | all cars",
               "*Max RPM affects actual power of all cars",
           };
    QTest::newRow("tires") << int(Page::Tires)
                           << QStringList{
                                  "Lateral Grip | [1018] | unk | all cars",
                                  "Longitudinal Grip | [1019] | unk | all cars",
                                  "Slip Angle? | [1020] | unk | all cars",
                                  "Lateral Grip | [1021] | unk | all cars",
                                  "Longitudinal Grip | [1022] | unk | all cars",
                                  "Slip Angle? | [1023] | unk | all cars",
                                  "Grip | [1025] | unk | all cars",
                                  "Slip Angle? | [1026] | unk | all cars",
                              };
}

void FormsTest::rowsAsDrawn() {
    QFETCH(int, page);
    QFETCH(QStringList, rows);
    const auto shown = makePage(Page(page));
    QCOMPARE(drawnRows(*shown), rows);
}

// Two groups of tire edits have the same labels, so the drawn rows alone could not tell front from
// rear. This test ties each id to the title of the box around it.
void FormsTest::tireEditsStandInTheirGroups() {
    const QList<QPair<int, QString>> groups{
        {1018, "Front Tires"},         {1019, "Front Tires"},         {1020, "Front Tires"},
        {1021, "Rear Tires"},          {1022, "Rear Tires"},          {1023, "Rear Tires"},
        {1025, "All-wheel Easy-Edit"}, {1026, "All-wheel Easy-Edit"},
    };
    ui::CTirePage tires;
    for (const auto& [id, title] : groups) {
        // Only the direct parent is looked at. An edit put into a further container inside the box
        // would give null here and fail, with its id as the message.
        auto* group = qobject_cast<QGroupBox*>(editWithId(tires, id)->parentWidget());
        QVERIFY2(group, qPrintable(QString::number(id)));
        QCOMPARE(group->title(), title);
    }
}

void FormsTest::pageTitlesAreTheTabTexts() {
    QCOMPARE(makePage(Page::Chassis)->windowTitle(), QStringLiteral("Chassis/General"));
    QCOMPARE(makePage(Page::Drivetrain)->windowTitle(), QStringLiteral("Engine/Drivetrain"));
    QCOMPARE(makePage(Page::Tires)->windowTitle(), QStringLiteral("Tires"));
    // makePage() does not build the About page, so it is made directly. The temporary lives until
    // the title has been read from it.
    QCOMPARE(ui::CAboutPage().windowTitle(), QStringLiteral("About"));
}

// The version line in a box of 120 dialog units, the author line in one of
// 140, both centred under the picture and their text at the boxes' left:
// the version starts further right than the author line.
void FormsTest::aboutLinesAreLeftAlignedInCentredBoxes() {
    ui::CAboutPage page;
    // The page is never shown, so the layout has to be run by hand before positions and widths
    // mean anything.
    page.layout()->activate();
    const auto* picture = page.findChild<QLabel*>(QStringLiteral("picture"));
    const auto* version = page.findChild<QLabel*>(QStringLiteral("versionText"));
    const auto* author = page.findChild<QLabel*>(QStringLiteral("authorText"));
    QVERIFY(picture && version && author);
    for (const QLabel* line : {version, author}) {
        // The mask leaves only the horizontal part of the alignment. A vertical flag set on the
        // label does not disturb the comparison.
        QCOMPARE(line->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        // One pixel of tolerance is needed because QRect::center() is a whole number: a width of
        // 120 from x 0 has its centre at 59, a width of 121 at 60. The geometries are compared
        // unmapped, which holds only while the labels share one parent.
        QVERIFY(qAbs(line->geometry().center().x() - picture->geometry().center().x()) <= 1);
        QVERIFY(line->width() >= line->sizeHint().width());
    }
    // With one common centre the narrower box begins further right, by half the difference in
    // width: (140 - 120) / 2 = 10 dialog units. Equal starts would mean that the lines are aligned
    // to each other and not centred one by one.
    QVERIFY2(version->x() > author->x(),
             qPrintable(QStringLiteral("%1 %2").arg(version->x()).arg(author->x())));
}

// What the keyboard can put into each edit when "-1.5e3-" is typed: all of
// it into a value edit, the digits into an integer edit (with the leading
// sign where the range goes below zero, never a later one); a read-only
// edit takes no focus.
void FormsTest::kindsOfEntry_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QString>("typed");
    const QString value = QStringLiteral("-1.5e3-");
    const QString digits = QStringLiteral("153");
    const QString signedDigits = QStringLiteral("-153");
    // A marker and not a text to expect: kindsOfEntry() compares against this word to choose the
    // checks for an edit that takes no typing.
    const QString readOnly = QStringLiteral("read-only");
    QTest::newRow("chassis values")
        << int(Page::Chassis)
        << QList<int>{1021, 1002, 1009, 1010, 1011, 1014, 1015, 1016, 1006, 1005, 1038, 1039}
        << value;
    QTest::newRow("chassis digits") << int(Page::Chassis) << QList<int>{1001} << digits;
    // 1008 is the one integer edit here whose range lies below zero (-99999999 to 0), so the first
    // minus is kept. The point, the "e" and the last minus are dropped, which leaves "-153".
    QTest::newRow("chassis signed") << int(Page::Chassis) << QList<int>{1008} << signedDigits;
    QTest::newRow("drivetrain values")
        << int(Page::Drivetrain) << QList<int>{1017, 1026, 1018, 1024, 1025} << value;
    QTest::newRow("drivetrain digits")
        << int(Page::Drivetrain) << QList<int>{1005, 1006, 1013} << digits;
    QTest::newRow("drivetrain torques")
        << int(Page::Drivetrain) << QList<int>{1028, 1027} << readOnly;
    QTest::newRow("tires") << int(Page::Tires)
                           << QList<int>{1018, 1019, 1020, 1021, 1022, 1023, 1026, 1025} << value;
}

void FormsTest::kindsOfEntry() {
    QFETCH(int, page);
    QFETCH(QList<int>, ids);
    QFETCH(QString, typed);
    const auto shown = makePage(Page(page));
    for (int id : ids) {
        QLineEdit* edit = editWithId(*shown, id);
        const bool readOnly = typed == QStringLiteral("read-only");
        QCOMPARE(edit->isReadOnly(), readOnly);
        // Compared in both directions: a read-only edit must refuse the focus, and an edit for
        // typing must be able to take it.
        QCOMPARE(edit->focusPolicy() == Qt::NoFocus, readOnly);
        if (!readOnly) {
            edit->clear();
            // The characters arrive one by one as key presses, so each passes the edit's own
            // filter. A refused one is left out and the next still lands. Setting the text in one
            // go would not exercise that filter.
            QTest::keyClicks(edit, QStringLiteral("-1.5e3-"));
            QCOMPARE(edit->text(), typed);
        }
    }
}

// A page finds each control by its id: two controls with one id would leave
// one of them out of the exchange.
void FormsTest::controlIdsNameOneControlEach() {
    for (Page page : {Page::Chassis, Page::Drivetrain, Page::Tires}) {
        const auto shown = makePage(page);
        // The set starts afresh for each page, because ids are unique only within a page: 1018 is
        // the final drive on the drivetrain page and the front lateral grip on the tires page.
        QSet<int> ids;
        for (const QWidget* control : shown->findChildren<QWidget*>()) {
            // Widgets without the property, for which property() returns an invalid QVariant, take
            // no part. Without this test they would all count as id 0 and collide.
            if (const QVariant id = control->property("controlId"); id.isValid()) {
                QVERIFY2(!ids.contains(id.toInt()), qPrintable(QString::number(id.toInt())));
                ids.insert(id.toInt());
            }
        }
    }
}

// The slider 1034, the Optimize button 1000 and the read-only torques 1027 and 1028 are absent, so
// Tab must pass them by. Making any of them a tab stop would put an extra entry into the list and
// fail the row.
void FormsTest::tabOrders_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("chassis") << int(Page::Chassis)
                             << QList<int>{1001, 1021, 1002, 1009, 1010, 1011, 1014,
                                           1015, 1016, 1006, 1005, 1008, 1038, 1039};
    QTest::newRow("drivetrain") << int(Page::Drivetrain)
                                << QList<int>{1005, 1006, 1013, 1017, 1018, 1024, 1025, 1026};
    QTest::newRow("tires") << int(Page::Tires)
                           << QList<int>{1018, 1019, 1020, 1021, 1022, 1023, 1025, 1026};
}

void FormsTest::tabOrders() {
    QFETCH(int, page);
    QFETCH(QList<int>, order);
    QCOMPARE(tabOrder(*makePage(Page(page))), order);
}

// Over the accessibility interface, as a screen reader asks: each of the
// 32 edits has a name of its own that says what it is, and a description
// with its unit, the cars it applies to and its range.
void FormsTest::screenReaderNamesAndDescribesEveryEdit() {
    struct Told {
        Page page;
        int id;
        QString name;
        QString description;
    };
    // The footnote drawn under the drivetrain page is told with the edits it belongs to. The
    // asterisk of "human only*" would say nothing when read aloud, so the whole sentence takes its
    // place.
    const QString footnoted = QStringLiteral(
        "Scope: human only (Max RPM affects actual power of all cars). Range: 0 to 99999.");
    // Spoken names carry what the eye takes from the surroundings: the drawn "Front" becomes
    // "Front Weight", and "Lateral Grip" becomes "Front Lateral Grip" or "Rear Lateral Grip". The
    // final drive has no unit part, since its row draws the Optimize button in that place.
    const QList<Told> edits{
        {Page::Chassis, 1001, "Downforce Coefficient",
         "Unit: unknown. Scope: all cars. Range: 0 to 999999."},
        {Page::Chassis, 1021, "Downforce/Drag Ratio",
         "Unit: kg/kg. Scope: all cars. Range: any number."},
        {Page::Chassis, 1002, "Mass", "Unit: kg. Scope: all cars. Range: any number."},
        {Page::Chassis, 1008, "Human Mechanical Grip (weight)",
         "Unit: unknown. Scope: human only. Range: -99999999 to 0."},
        {Page::Chassis, 1009, "X-axis Rotational Inertia",
         "Unit: kg m^2. Scope: human only. Range: any number."},
        {Page::Chassis, 1010, "Y-axis Rotational Inertia",
         "Unit: kg m^2. Scope: human only. Range: any number."},
        {Page::Chassis, 1011, "Z-axis Rotational Inertia",
         "Unit: kg m^2. Scope: human only. Range: any number."},
        {Page::Chassis, 1014, "Front Track", "Unit: mm. Scope: human only. Range: any number."},
        {Page::Chassis, 1015, "Rear Track", "Unit: mm. Scope: human only. Range: any number."},
        {Page::Chassis, 1016, "Braking Force",
         "Unit: lb ft(?). Scope: all cars. Range: any number."},
        {Page::Chassis, 1006, "Front Weight", "Unit: percent. Scope: human only. Range: 0 to 100."},
        {Page::Chassis, 1005, "Rear Weight", "Unit: percent. Scope: human only. Range: 0 to 100."},
        {Page::Chassis, 1038, "Wheelbase", "Unit: mm. Scope: human only. Range: any number."},
        {Page::Chassis, 1039, "CoG Height", "Unit: mm. Scope: human only. Range: any number."},
        {Page::Drivetrain, 1005, "Human Race Power",
         "Unit: BHP @ 16600 RPM. Scope: human only. Range: 0 to 65535."},
        {Page::Drivetrain, 1006, "Human Qualy Power",
         "Unit: BHP @ 16600 RPM. Scope: human only. Range: 0 to 65535."},
        {Page::Drivetrain, 1013, "Upshift \"Penalty\"",
         "Unit: unknown. Scope: human only. Range: 0 to 65535."},
        {Page::Drivetrain, 1017, "Flywheel Inertia",
         "Unit: kg m^2. Scope: all cars. Range: 0 to 99999."},
        {Page::Drivetrain, 1026, "Actual Qualy Power", "Unit: BHP @ Max. RPM. " + footnoted},
        {Page::Drivetrain, 1018, "Final Drive Ratio", "Scope: all cars. Range: 0 to 99999."},
        {Page::Drivetrain, 1024, "Max RPM", "Unit: RPM. Scope: all cars. Range: 0 to 20000."},
        {Page::Drivetrain, 1025, "Actual Race Power", "Unit: BHP @ Max. RPM. " + footnoted},
        {Page::Drivetrain, 1028, "Maximum Qualy Torque",
         "Unit: lb ft @ 10000 RPM. Scope: all cars. Range: any number."},
        {Page::Drivetrain, 1027, "Maximum Race Torque",
         "Unit: lb ft @ 10000 RPM. Scope: all cars. Range: any number."},
        {Page::Tires, 1018, "Front Lateral Grip", "Unit: unk. Scope: all cars. Range: 0 to 99999."},
        {Page::Tires, 1019, "Front Longitudinal Grip",
         "Unit: unk. Scope: all cars. Range: -99999 to 0."},
        {Page::Tires, 1020, "Front Slip Angle", "Unit: unk. Scope: all cars. Range: -90 to 0."},
        {Page::Tires, 1021, "Rear Lateral Grip", "Unit: unk. Scope: all cars. Range: 0 to 99999."},
        {Page::Tires, 1022, "Rear Longitudinal Grip",
         "Unit: unk. Scope: all cars. Range: -99999 to 0."},
        {Page::Tires, 1023, "Rear Slip Angle", "Unit: unk. Scope: all cars. Range: -90 to 0."},
        {Page::Tires, 1026, "Easy-Edit Slip Angle", "Unit: unk. Scope: all cars. Range: -90 to 0."},
        {Page::Tires, 1025, "Easy-Edit Grip", "Unit: unk. Scope: all cars. Range: 0 to 99999."},
    };
    // Guards the table itself: a row lost in an edit of this list would otherwise just leave one
    // control unchecked. The cast gives both sides the same type, which QCOMPARE asks for.
    QCOMPARE(edits.size(), qsizetype(32));
    const auto chassis = makePage(Page::Chassis);
    const auto drivetrain = makePage(Page::Drivetrain);
    const auto tires = makePage(Page::Tires);
    QSet<QString> names;
    for (const Told& told : edits) {
        const CPropertyPage& page = told.page == Page::Chassis      ? *chassis
                                    : told.page == Page::Drivetrain ? *drivetrain
                                                                    : *tires;
        QLineEdit* edit = editWithId(page, told.id);
        QCOMPARE(accessibleText(edit, QAccessible::Name), told.name);
        QCOMPARE(accessibleText(edit, QAccessible::Description), told.description);
        names.insert(told.name);
    }
    // A set keeps equal names once, so a smaller count means that two edits share a name. The
    // check spans all three pages and not only the edits of one.
    QCOMPARE(names.size(), edits.size());
    // The slider is not among the 32 edits and is asked for apart. The downcast holds because
    // makePage() returns a CChassisPage for Page::Chassis.
    QCOMPARE(
        accessibleText(weightSlider(static_cast<ui::CChassisPage&>(*chassis)), QAccessible::Name),
        QStringLiteral("Rear Weight Slider"));
}

// Whatever Tab reaches in the editor's window is named for a screen reader.
void FormsTest::everyTabStopOfTheWindowHasAName() {
    FakePlatform platform;
    GameDir game;
    // The executable must be in the game directory before the editor starts. The locals are
    // destroyed in reverse order, so the editor goes first, while the directory and the platform
    // still exist.
    game.writeExe(factorySet().records());
    const auto editor = startEditor();
    constexpr int kPageCount = 4;
    for (int page = 0; page < kPageCount; ++page) {
        // Widgets on a page that is not in front are not visible and would be skipped, so each
        // page is brought forward in turn. The controls outside the pages are simply checked again
        // each time.
        editor->sheet().SetActivePage(page);
        for (QWidget* w : editor->findChildren<QWidget*>()) {
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                QVERIFY2(!accessibleText(w, QAccessible::Name).isEmpty(),
                         qPrintable(QStringLiteral("%1 %2").arg(
                             QString::fromLatin1(w->metaObject()->className()), w->objectName())));
            }
        }
    }
}

// What the editor tells where no console shows it (its help, a usage
// error) stands in a window within the screen's free area, its OK button
// there too; a text taller or wider than that scrolls, a short one is
// shown whole.
void FormsTest::textWindowFitsTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");
    QString tall;
    for (int line = 0; line < 200; ++line) {
        tall += QStringLiteral("line %1 of a help text laid out in columns\n").arg(line);
    }
    QTest::newRow("taller than the screen") << tall << true;
    QTest::newRow("wider than the screen") << QString(400, QLatin1Char('w')) << true;
    QTest::newRow("one line") << QStringLiteral("vantrel 1.02\n") << false;
}

void FormsTest::textWindowFitsTheScreen() {
    QFETCH(QString, text);
    QFETCH(bool, scrolls);
    ui::TextDlg window(text);
    window.show();
    // The frame around the window is known only once the window system has shown it, and
    // frameGeometry() below includes that frame.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(
        available.contains(window.frameGeometry()),
        qPrintable(
            QStringLiteral("%1 beyond %2").arg(toText(window.frameGeometry()), toText(available))));
    auto* ok = window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(ok && ok->isVisible());
    // The button's own geometry is relative to its parent, so its corner is mapped to the screen
    // before it is compared with the free area.
    QVERIFY(available.contains(QRect(ok->mapToGlobal(QPoint()), ok->size())));
    QPlainTextEdit* view = window.textView();
    QCOMPARE(view->toPlainText(), text);
    // A scroll bar's maximum stays at 0 while everything fits in its direction. Either bar will
    // do, because the rows overflow in different directions.
    const bool scrollable =
        view->verticalScrollBar()->maximum() > 0 || view->horizontalScrollBar()->maximum() > 0;
    QCOMPARE(scrollable, scrolls);
    QTest::mouseClick(ok, Qt::LeftButton);
    // A dialog's result starts as Rejected, so Accepted here shows that the click on OK reached
    // the dialog.
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

// The moc include after this line is needed because the Q_OBJECT class is declared in a .cpp file.
// It has to come after the class.
VANTREL_QTEST_MAIN(FormsTest)
#include "forms_test.moc"
