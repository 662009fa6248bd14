// The page exchange: whole-page writes and reads in the table's order, the
// stop at the first refused field, and exact values kept for every edit the
// user left alone.

#include "support/editor_support.h"
#include "support/own_home.h"
#include "ui/chassispage.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A chassis page on screen with distinct values, each shown once.
struct ShownChassis {
    // Declared before the page, so it is constructed first and destroyed last; the tests read from
    // it the messages the page raises.
    FakePlatform platform;
    ui::CChassisPage page;

    ShownChassis() {
        page.m_downforceCoef = 44369;
        page.m_downforceDragRatio = 2.155;
        page.m_mass = 605;
        page.m_frontWeight = 46;
        page.m_rearWeight = 54;
        page.m_wheelbase = 2960;
        page.m_cogHeight = 255;
        // UpdateData(false) copies the members into the edits, so it has to come after the
        // assignments above; UpdateData(true) goes the other way.
        page.UpdateData(false);
        page.show();
        page.activateWindow();
        // The focus checks need an active window: QApplication::focusWidget() has nothing to
        // report while the application has no focus.
        QVERIFY(QTest::qWaitForWindowActive(&page));
    }
};

} // namespace

class ExchangeTest : public QObject {
    Q_OBJECT

private slots:
    void writingShowsTheTextForm();
    void untouchedValuesSurviveAReadBitForBit();
    void aChangedEditIsParsed();
    // Qt Test pairs a slot with its table by name: refusedEntries runs once for each row that
    // refusedEntries_data adds.
    void refusedEntries_data();
    void refusedEntries();
    void unparsableTextStopsTheReadAndKeepsLaterFields();
    void outOfRangeEntryIsStoredAndStopsTheRead();
    void keptValuesAreStillValidated_data();
    void keptValuesAreStillValidated();
};

void ExchangeTest::writingShowsTheTextForm() {
    ShownChassis shown;
    QCOMPARE(editOf(shown.page, FieldId::downforceDragRatio)->text(), QStringLiteral("2.155"));
    QCOMPARE(editOf(shown.page, FieldId::mass)->text(), QStringLiteral("605"));
    // Assigning the member leaves the edit as it was until the next UpdateData(false). One third
    // then shows with fifteen significant digits, fewer than the double needs to be read back
    // exactly.
    shown.page.m_mass = 1.0 / 3.0;
    shown.page.UpdateData(false);
    QCOMPARE(editOf(shown.page, FieldId::mass)->text(), QStringLiteral("0.333333333333333"));
}

void ExchangeTest::untouchedValuesSurviveAReadBitForBit() {
    ShownChassis shown;
    const double manyDigits = 0.1 + 0.2; // 0.30000000000000004, shown as 0.3
    shown.page.m_mass = manyDigits;
    shown.page.UpdateData(false);
    QVERIFY(shown.page.UpdateData(true));
    // Compared as bit patterns because QCOMPARE on doubles is approximate: it would take 0.3,
    // parsed back from the text, for 0.30000000000000004 and miss the loss.
    QCOMPARE(std::bit_cast<quint64>(shown.page.m_mass), std::bit_cast<quint64>(manyDigits));
    QVERIFY(shown.platform.messages.isEmpty());
}

void ExchangeTest::aChangedEditIsParsed() {
    ShownChassis shown;
    shown.page.m_mass = 0.1 + 0.2;
    shown.page.UpdateData(false);
    // The text now differs from the 0.3 on show, so the edit counts as changed and is parsed, with
    // the blank and the tab around the number tolerated.
    typeInto(editOf(shown.page, FieldId::mass), QStringLiteral(" 0.3\t"));
    QVERIFY(shown.page.UpdateData(true));
    QCOMPARE(shown.page.m_mass, 0.3);
}

void ExchangeTest::refusedEntries_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // The field travels through the table as an int, and refusedEntries turns it back into a
    // FieldId.
    const auto row = [](const char* name, FieldId field, const char* typed, const char* message) {
        QTest::newRow(name) << int(field) << QString::fromLatin1(typed)
                            << QString::fromLatin1(message);
    };
    // An empty edit is refused, not read as zero.
    row("empty double", FieldId::mass, "", "Please enter a number.");
    // The comma is taken neither as a decimal sign nor as a thousands separator.
    row("comma", FieldId::mass, "6,5", "Please enter a number.");
    row("nan typed", FieldId::mass, "nan", "Please enter a number.");
    row("empty integer", FieldId::downforceCoef, "", "Please enter an integer.");
    // One above the upper limit: the text parses as an integer, so the message names the range.
    row("integer above range", FieldId::downforceCoef, "1000000",
        "Please enter an integer between 0 and 999999.");
    // Too large for 32 bits, so it already fails as an integer and gets the message without a
    // range, unlike the row above.
    row("integer beyond int32", FieldId::downforceCoef, "99999999999", "Please enter an integer.");
    // The range of this field ends at 0, so 1 is the smallest integer above it.
    row("grip above zero", FieldId::mechanicalGrip, "1",
        "Please enter an integer between -99999999 and 0.");
    row("weight above 100", FieldId::frontWeight, "100.5",
        "Please enter a number between 0 and 100.");
    row("weight below 0", FieldId::rearWeight, "-0.1", "Please enter a number between 0 and 100.");
}

void ExchangeTest::refusedEntries() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ShownChassis shown;
    QLineEdit* edit = editOf(shown.page, FieldId(field));
    typeInto(edit, typed);
    QVERIFY(!shown.page.UpdateData(true));
    QCOMPARE(shown.platform.messageTexts(), QStringList{message});
    QCOMPARE(shown.platform.messages.first().request.caption, QStringLiteral("Vantrel"));
    // The refused edit gets the focus with its whole text selected, so that the next key typed
    // replaces the entry. For the empty rows both strings compared are empty.
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->selectedText(), edit->text());
}

void ExchangeTest::unparsableTextStopsTheReadAndKeepsLaterFields() {
    ShownChassis shown;
    typeInto(editOf(shown.page, FieldId::downforceDragRatio), QStringLiteral("3.5"));
    typeInto(editOf(shown.page, FieldId::mass), QString());
    // A valid entry, so that the 0 found in the member afterwards can only mean that the read
    // stopped before this field.
    typeInto(editOf(shown.page, FieldId::inertiaX), QStringLiteral("700"));
    QVERIFY(!shown.page.UpdateData(true));
    QCOMPARE(shown.page.m_downforceDragRatio, 3.5); // before the refused field: read
    QCOMPARE(shown.page.m_mass, 605.0);             // refused: kept
    QCOMPARE(shown.page.m_inertiaX, 0.0);           // after it: not read
}

void ExchangeTest::outOfRangeEntryIsStoredAndStopsTheRead() {
    ShownChassis shown;
    // Set without focus changes: leaving a weight edit would run its operation.
    editOf(shown.page, FieldId::frontWeight)->setText(QStringLiteral("150"));
    // This entry and the next are valid and differ from the members' 54 and 2960, so members left
    // unchanged show that the read ended at the front weight.
    editOf(shown.page, FieldId::rearWeight)->setText(QStringLiteral("10"));
    editOf(shown.page, FieldId::wheelbase)->setText(QStringLiteral("3000"));
    QVERIFY(!shown.page.UpdateData(true));
    // Unlike text that cannot be parsed, which leaves the member alone, a number out of range is
    // stored first and refused afterwards.
    QCOMPARE(shown.page.m_frontWeight, 150.0);
    QCOMPARE(shown.page.m_rearWeight, 54.0);
    QCOMPARE(shown.page.m_wheelbase, 2960.0);
    QCOMPARE(shown.page.m_cogHeight, 255.0);
}

// A value the program put on screen (from a file, say) and the user never
// touched is refused all the same when out of range or not finite.
void ExchangeTest::keptValuesAreStillValidated_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("weight 150") << int(FieldId::frontWeight) << 150.0;
    QTest::newRow("weight nan") << int(FieldId::rearWeight) << std::nan("");
    QTest::newRow("mass infinite") << int(FieldId::mass) << inf;
    QTest::newRow("mass nan") << int(FieldId::mass) << std::nan("");
}

void ExchangeTest::keptValuesAreStillValidated() {
    QFETCH(int, field);
    QFETCH(double, value);
    ShownChassis shown;
    // std::get throws std::bad_variant_access when the field is not a double, so rows of this
    // table must name double fields.
    auto member = std::get<double ChassisRecord::*>(fieldInfo(FieldId(field)).ptr);
    static_cast<ChassisRecord&>(shown.page).*member = value;
    // Puts the bad value on screen as the program's own, so the read below finds the edit
    // untouched and takes the path that keeps the exact value.
    shown.page.UpdateData(false);
    QVERIFY(!shown.page.UpdateData(true));
    QCOMPARE(shown.platform.messages.size(), 1);
    QCOMPARE(QApplication::focusWidget(), editOf(shown.page, FieldId(field)));
}

VANTREL_QTEST_MAIN(ExchangeTest)
#include "exchange_test.moc"
