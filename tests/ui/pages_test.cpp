// The page events on the editor: leaving the listed edits, the slider and
// "Optimize", as a user drives them with keyboard and mouse.

#include "model/derived.h"
#include "support/editor_support.h"
#include "support/own_home.h"
#include "support/synthetic_exe.h"
#include "ui/framework/slider.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <bit>
#include <cmath>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The editor on a game directory that holds the factory values.
struct FactoryEditor {
    FakePlatform platform;
    GameDir game;
    // Declared last so that it is destroyed first, while the platform and the game directory it
    // was started with still exist.
    std::unique_ptr<ui::CEditorDlg> editor;

    // The executable is written before the editor starts, so that the start finds it. Each test
    // makes its own FactoryEditor and so begins from the same values: powers of 800, a max rpm of
    // 16600 and a rear weight of 54.
    FactoryEditor() {
        game.writeExe(factorySet().records());
        editor = startEditor();
    }

    // The page is looked up from the field, so an edit can be reached whichever page is in front.
    // Typing and focus still need the right page, hence the calls of show() in the tests.
    QLineEdit* edit(FieldId field) { return editOf(pageOf(*editor, fieldInfo(field).page), field); }
    QString text(FieldId field) { return edit(field)->text(); }
    // Uses the enumerator's number as the tab index, so the order of Page has to match the order
    // of the pages in the sheet.
    void show(Page page) { editor->sheet().SetActivePage(int(page)); }
};

} // namespace

class PagesTest : public QObject {
    Q_OBJECT

private slots:
    void leavingMaxRpmRecomputesThePowers();
    void typingAloneComputesNothing();
    void focusTakenByAnotherWindowComputesNothing();
    void leavingAnUnlistedEditComputesNothing();
    void clickingOptimizeLeavesMaxRpmFirst();
    void leavingAnActualPowerUnchangedKeepsTheHumanPower();
    void changingAnActualPowerSetsTheHumanPower();
    void weightEdits_data();
    void weightEdits();
    void sliderReleaseSetsTheWeights();
    void everySliderMoveSetsTheWeights();
    void sliderIsSetWithoutNotifying();
    void easyEdit_data();
    void easyEdit();
    void leavingAnEditWithARefusedEntryStillComputes();
    void eventTable_data();
    void eventTable();
};

void PagesTest::leavingMaxRpmRecomputesThePowers() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::maxRpm), QStringLiteral("20000"));
    leave(f.edit(FieldId::maxRpm));
    // By hand: 800 * 20000 / 16600 is about 963.86, and the factor 1 - 3400 * 0.173 / 3600 is
    // about 0.8366, which gives about 806.37. This line only shows that something was computed.
    // The next compares the bits, because QCOMPARE lets doubles differ slightly.
    QVERIFY(f.text(FieldId::actualRacePower).toDouble() > 800);
    // 800 at 20000 rpm (high regime), computed apart from the code.
    QCOMPARE(std::bit_cast<quint64>(f.editor->parameters().drivetrain.m_actualRacePower),
             quint64{0x408932FA2C8D31B2});
    // Torque follows from the human power and not from the max rpm: 800 / 16600 * 5252 * 1.24 is
    // about 313.85, cut to 313. It must therefore come out the same at 20000 rpm.
    QCOMPARE(f.text(FieldId::maxRaceTorque), QStringLiteral("313"));
}

void PagesTest::typingAloneComputesNothing() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::maxRpm), QStringLiteral("20000"));
    QCOMPARE(f.text(FieldId::actualRacePower), QStringLiteral("800"));
    // The typed text stays in the edit alone. The parameters keep the old value until the edit is
    // left, so code that reads them in between sees 16600.
    QCOMPARE(f.editor->parameters().drivetrain.m_maxRpm, 16600.0);
}

// A menu or another window taking the focus for a while ends no editing.
void PagesTest::focusTakenByAnotherWindowComputesNothing() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    QLineEdit* maxRpm = f.edit(FieldId::maxRpm);
    typeInto(maxRpm, QStringLiteral("20000"));
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        // Sent straight to the edit with the two reasons that do not count as leaving it.
        // sendEvent() does not take the event over, so it can live on the stack.
        QFocusEvent focusOut(QEvent::FocusOut, reason);
        QApplication::sendEvent(maxRpm, &focusOut);
    }
    QCOMPARE(f.text(FieldId::actualRacePower), QStringLiteral("800"));
    // A real leave afterwards must still compute. This shows that the earlier events did not use
    // up the pending change.
    leave(maxRpm);
    QVERIFY(f.text(FieldId::actualRacePower) != QStringLiteral("800"));
}

void PagesTest::leavingAnUnlistedEditComputesNothing() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    // The final drive is not listed; the max rpm typed over it is not left
    // by a focus change, so nothing reads the page.
    f.edit(FieldId::maxRpm)->setText(QStringLiteral("20000"));
    typeInto(f.edit(FieldId::finalDrive), QStringLiteral("6"));
    leave(f.edit(FieldId::finalDrive));
    QCOMPARE(f.text(FieldId::actualRacePower), QStringLiteral("800"));
    // The typed 6 has not reached the parameters either: leaving this edit runs no exchange
    // between page and parameters at all.
    QCOMPARE(f.editor->parameters().drivetrain.m_finalDrive, 5.848739496);
}

// The final drive (5.848739496 * 20000) / 16600, as shown and as Update
// writes it.
void PagesTest::clickingOptimizeLeavesMaxRpmFirst() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::maxRpm), QStringLiteral("20000"));
    auto* optimize = qobject_cast<QPushButton*>(
        pageOf(*f.editor, Page::Drivetrain).GetDlgItem(ui::kOptimizeButtonId));
    // There is no leave() before this on purpose: the click itself has to end the editing of Max
    // RPM before the button's action runs. With the old 16600 the final drive would come out as
    // 5.848739496 again.
    QTest::mouseClick(optimize, Qt::LeftButton);
    // Max RPM was left first: the power of 800 at 20000 rpm (high regime).
    QCOMPARE(std::bit_cast<quint64>(f.editor->parameters().drivetrain.m_actualRacePower),
             quint64{0x408932FA2C8D31B2});
    // 5.848739496 * 20000 / 16600 is about 7.04667. The bits are compared so that a changed order
    // of the operations, which can alter the last digit, is noticed.
    QCOMPARE(std::bit_cast<quint64>(f.editor->parameters().drivetrain.m_finalDrive),
             quint64{0x401C2FCB554363F7});
    QVERIFY(f.platform.messages.isEmpty());
    click(*f.editor, ui::CEditorDlg::CommandId::kUpdateId);
    QCOMPARE(f.platform.messageTexts().last(), QStringLiteral("Done."));
    // Reads the file back from disk. The same 64 bits as in the parameters above show that nothing
    // was rounded on the way through Update.
    QCOMPARE(std::bit_cast<quint64>(doubleAt(readAll(f.game.exePath()), 1241576)),
             quint64{0x401C2FCB554363F7});
}

// The inverse of 701 at 13000 rpm truncates to 700, even from the exact
// actual power: passing through the edit without a change must not run it.
void PagesTest::leavingAnActualPowerUnchangedKeepsTheHumanPower() {
    // Pins down the case the test depends on. At 13000 rpm the factor is 1.173, so 701 becomes
    // about 643.95, and the way back lands just under 701 before it is cut. If this line fails,
    // the rest no longer proves anything.
    QCOMPARE(humanFromActualPower(actualFromHumanPower(701, 13000), 13000), 700);
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::humanRacePower), QStringLiteral("701"));
    typeInto(f.edit(FieldId::maxRpm), QStringLiteral("13000"));
    leave(f.edit(FieldId::maxRpm));
    // Only gives the edit the focus, with nothing typed, so the leave() that follows is one
    // without a change.
    QTest::mouseClick(f.edit(FieldId::actualRacePower), Qt::LeftButton);
    leave(f.edit(FieldId::actualRacePower));
    QCOMPARE(f.text(FieldId::humanRacePower), QStringLiteral("701"));
    QCOMPARE(f.editor->parameters().drivetrain.m_humanRacePower, 701);
}

void PagesTest::changingAnActualPowerSetsTheHumanPower() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::actualQualyPower), QStringLiteral("900"));
    leave(f.edit(FieldId::actualQualyPower));
    // At 16600 rpm the factor is 1, so actual and human power are equal and 900 carries over as it
    // is. The race power next to it must stay at 800, because the two pairs are independent.
    QCOMPARE(f.text(FieldId::humanQualyPower), QStringLiteral("900"));
    QCOMPARE(f.text(FieldId::humanRacePower), QStringLiteral("800"));
    QCOMPARE(f.text(FieldId::maxQualyTorque), QStringLiteral("353")); // trunc(353.086...)
}

// Front and rear add up to 100, so 46.5 gives 53.5. The slider holds whole numbers and the share
// is cut, not rounded: 53.5 shows as 53 and 0.9 as 0.
void PagesTest::weightEdits_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("rear");
    QTest::addColumn<int>("slider");
    QTest::newRow("front 46.5") << int(FieldId::frontWeight) << "46.5"
                                << "46.5"
                                << "53.5" << 53;
    QTest::newRow("rear 0.9") << int(FieldId::rearWeight) << "0.9"
                              << "99.1"
                              << "0.9" << 0;
    QTest::newRow("rear 100") << int(FieldId::rearWeight) << "100"
                              << "0"
                              << "100" << 100;
}

void PagesTest::weightEdits() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, front);
    QFETCH(QString, rear);
    QFETCH(int, slider);
    FactoryEditor f;
    typeInto(f.edit(FieldId(field)), typed);
    leave(f.edit(FieldId(field)));
    QCOMPARE(f.text(FieldId::frontWeight), front);
    QCOMPARE(f.text(FieldId::rearWeight), rear);
    QCOMPARE(weightSlider(*f.editor)->value(), slider);
}

void PagesTest::sliderReleaseSetsTheWeights() {
    FactoryEditor f;
    QSlider* slider = weightSlider(*f.editor);
    // A drag changes nothing until the thumb is let go.
    slider->setSliderDown(true);
    // Moves the thumb while it is held, so the slider is in the middle of a drag when the weight
    // is compared next.
    slider->setSliderPosition(60);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("54"));
    // Letting go emits the slider's release signal, as a mouse release would. The weights have to
    // follow from there.
    slider->setSliderDown(false);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("60"));
    QCOMPARE(f.text(FieldId::frontWeight), QStringLiteral("40"));
}

// Keys and the wheel move the thumb too; the weights follow every move, so
// the slider never shows a split the weights do not have.
void PagesTest::everySliderMoveSetsTheWeights() {
    FactoryEditor f;
    QSlider* slider = weightSlider(*f.editor);
    // Puts the focus on an ordinary edit first, so that the slider takes it over from a control in
    // use before the keys arrive.
    QTest::mouseClick(f.edit(FieldId::mass), Qt::LeftButton);
    slider->setFocus();
    // One step to the right from the factory value: 54 becomes 55.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(slider->value(), 55);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("55"));
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("100"));
    QCOMPARE(f.text(FieldId::frontWeight), QStringLiteral("0"));
    // An angle delta of -120 is one notch of the wheel towards smaller values. The slider stands
    // at its maximum after End, so only a downward turn can move it.
    QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    // How far one notch moves the thumb depends on the system's settings, so the weight is
    // compared with the slider's own value and not with a fixed number.
    QCOMPARE(f.text(FieldId::rearWeight), QString::number(slider->value()));
    // Without this the comparison above would also hold if the wheel had done nothing and both
    // still stood at 100.
    QVERIFY(slider->value() < 100);
}

void PagesTest::sliderIsSetWithoutNotifying() {
    FactoryEditor f;
    ui::CSliderCtrl control; // sets the slider as the page sets it
    control.Attach(weightSlider(*f.editor));
    // The page sets the slider after it has computed the weights. If that counted as a move, a
    // typed share of 53.5 would put the thumb at 53, and 53 would then be written back over 53.5.
    control.SetPos(10);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("54"));
    QCOMPARE(f.editor->parameters().chassis.m_rearWeight, 54.0);
}

// The grips keep the proportions of the defaults for 1990: 995 is half of it, so 1983.6191 becomes
// 991.80955 and -1862.9691 becomes -931.48455. For the slip angle the rear takes the typed value
// and the front 1.055 times as much, so -5 gives -5.275. The last two rows go the other way, from
// a tire edit to the easy edit.
void PagesTest::easyEdit_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("fields");
    QTest::addColumn<QStringList>("texts");
    const QList<int> grips{int(FieldId::frontLatGrip), int(FieldId::rearLatGrip),
                           int(FieldId::frontLongGrip), int(FieldId::rearLongGrip)};
    const QList<int> slips{int(FieldId::frontSlipAngle), int(FieldId::rearSlipAngle)};
    QTest::newRow("grip 1990 gives the defaults")
        << int(FieldId::easyGrip) << "1990" << grips
        << QStringList{"1990", "1983.6191", "-1862.9691", "-1824.6849"};
    QTest::newRow("grip 995 halves them")
        << int(FieldId::easyGrip) << "995" << grips
        << QStringList{"995", "991.80955", "-931.48455", "-912.34245"};
    QTest::newRow("slip -5") << int(FieldId::easySlipAngle) << "-5" << slips
                             << QStringList{"-5.275", "-5"};
    QTest::newRow("front lateral grip syncs")
        << int(FieldId::frontLatGrip) << "2100" << QList<int>{int(FieldId::easyGrip)}
        << QStringList{"2100"};
    QTest::newRow("rear slip syncs")
        << int(FieldId::rearSlipAngle) << "-6" << QList<int>{int(FieldId::easySlipAngle)}
        << QStringList{"-6"};
}

void PagesTest::easyEdit() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QList<int>, fields);
    QFETCH(QStringList, texts);
    FactoryEditor f;
    f.show(Page::Tires);
    typeInto(f.edit(FieldId(field)), typed);
    // No row types into this edit, so the focus really leaves the one that was changed. It is also
    // one of the edits the grip rows compare, so it must take its new text while it has the focus.
    f.edit(FieldId::frontLongGrip)->setFocus(); // any other edit
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(f.text(FieldId(fields[i])), texts[i]);
    }
}

void PagesTest::leavingAnEditWithARefusedEntryStillComputes() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::maxRpm), QStringLiteral("25000"));
    leave(f.edit(FieldId::maxRpm));
    // The whole list is compared, so one leave may bring up this message once and no other. The
    // refusal does not stop the calculation checked next, which uses the 25000 as typed.
    QCOMPARE(f.platform.messageTexts(),
             QStringList{QStringLiteral("Please enter a number between 0 and 20000.")});
    // 800 at the refused 25000 rpm, high regime: 718.473895582329.
    QCOMPARE(std::bit_cast<quint64>(f.editor->parameters().drivetrain.m_actualRacePower),
             quint64{0x408673CA89C45E96});
    // The refused entry keeps the focus and is selected whole, so the next key typed replaces it.
    QCOMPARE(QApplication::focusWidget(), f.edit(FieldId::maxRpm));
    QCOMPARE(f.edit(FieldId::maxRpm)->selectedText(), QStringLiteral("25000"));
}

namespace {

// The formulas of the engine relations, written out here on their own.
constexpr double kRpm = 16600; // the factory max rpm

// The cut comes last, after both products: 1000 / 16600 * 5252 * 1.24 is about 392.32 and gives
// 392.
int torqueOf(int human) {
    return int(std::trunc(((human / 16600.0) * 5252) * 1.24));
}

// The factor is 1 at 16600 rpm, 1.173 at 13000 and about 0.8366 at 20000. Keep the order of the
// operations here and in the two functions below, since their results are compared as exact texts
// of up to 15 digits.
double k1(double rpm) {
    return (((16600 - rpm) * 0.173) / 3600) + 1;
}

// Max rpm 13000 and above.
double actualHighRegime(int human, double rpm) {
    return ((human * rpm) / 16600) * k1(rpm);
}

// Undoes the steps of actualHighRegime() and then cuts to a whole number, so a value that lands a
// hair under the true one comes out one lower.
int humanHighRegime(double actual, double rpm) {
    return int(std::trunc(((actual / rpm) * 16600) / k1(rpm)));
}

// Fifteen significant digits without trailing zeros, the form in which the edits show their
// numbers: half of 1983.6191 reads "991.80955".
QString text(double value) {
    return QString::number(value, 'g', 15);
}

// Drags the slider's thumb past the groove's right end and lets it go.
void dragSliderToTheRightEnd(QSlider* slider) {
    // The option is filled by hand because QSlider's own function for it is protected. The style
    // needs range, position and orientation to work out where the thumb is.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    // The press has to land on the thumb itself. On the bare groove it would not start a drag.
    const QPoint thumb =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    // Forty pixels past the edge, so the drag asks for more than the range holds and the slider
    // must stop at its maximum of 100.
    const QPoint beyond(slider->width() + 40, thumb.y());
    QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(slider, beyond);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, beyond);
}

} // namespace

// One row for each event of the three pages: the edit is changed and left
// (the slider dragged and let go, the button clicked), and the page shows
// the operation's result. Controls are named by their ids.
void PagesTest::eventTable_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("controlId");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("shownIds");
    QTest::addColumn<QStringList>("shownTexts");
    QTest::addColumn<int>("sliderPosition"); // -1: not looked at
    const int chassis = int(Page::Chassis);
    const int drivetrain = int(Page::Drivetrain);
    const int tires = int(Page::Tires);
    QTest::newRow("Chassis/General, front weight 1006")
        << chassis << 1006 << "46.5" << QList<int>{1006, 1005} << QStringList{"46.5", "53.5"} << 53;
    QTest::newRow("Chassis/General, rear weight 1005")
        << chassis << 1005 << "0.9" << QList<int>{1006, 1005} << QStringList{"99.1", "0.9"} << 0;
    QTest::newRow("Chassis/General, slider 1034 released at the right end")
        << chassis << 1034 << QString() << QList<int>{1006, 1005} << QStringList{"0", "100"} << 100;
    // At the factory rpm the actual power equals the human one, so 1000 shows as 1000 with a
    // torque of 392. The qualy edits are listed too, to show that they keep 800 and 313.
    QTest::newRow("Engine/Drivetrain, Human Race Power 1005")
        << drivetrain << 1005 << "1000" << QList<int>{1025, 1027, 1026, 1028}
        << QStringList{"1000", "392", "800", "313"} << -1;
    QTest::newRow("Engine/Drivetrain, Human Qualy Power 1006")
        << drivetrain << 1006 << "1000" << QList<int>{1026, 1028, 1025, 1027}
        << QStringList{"1000", "392", "800", "313"} << -1;
    const QString fast = text(actualHighRegime(800, 20000));
    // Both powers follow the max rpm, while the torques and the final drive stay. The final drive
    // is listed to show that only Optimize changes it.
    QTest::newRow("Engine/Drivetrain, Max RPM 1024")
        << drivetrain << 1024 << "20000" << QList<int>{1025, 1026, 1027, 1028, 1018}
        << QStringList{fast, fast, "313", "313", "5.848739496"} << -1;
    const int human = humanHighRegime(900, kRpm);
    QTest::newRow("Engine/Drivetrain, Actual Race Power 1025")
        << drivetrain << 1025 << "900" << QList<int>{1005, 1027, 1025, 1006}
        << QStringList{QString::number(human), QString::number(torqueOf(human)), "900", "800"}
        << -1;
    QTest::newRow("Engine/Drivetrain, Actual Qualy Power 1026")
        << drivetrain << 1026 << "900" << QList<int>{1006, 1028, 1026, 1005}
        << QStringList{QString::number(human), QString::number(torqueOf(human)), "900", "800"}
        << -1;
    // At the unchanged 16600 rpm the ratio is 1, so the result is the factory final drive. The row
    // tells something only because eventTable() sets the edit to 3 beforehand.
    QTest::newRow("Engine/Drivetrain, Optimize 1000")
        << drivetrain << 1000 << QString() << QList<int>{1018} << QStringList{"5.848739496"} << -1;
    // A grip typed for the front tires goes to the easy edit, but must not spread from there to
    // the rear, which keeps 1983.6191.
    QTest::newRow("Tires, front Lateral Grip 1018")
        << tires << 1018 << "2100" << QList<int>{1025, 1021} << QStringList{"2100", "1983.6191"}
        << -1;
    QTest::newRow("Tires, rear Slip Angle 1023")
        << tires << 1023 << "-6" << QList<int>{1026, 1020} << QStringList{"-6", "-4.22"} << -1;
    QTest::newRow("Tires, easy-edit Grip 1025")
        << tires << 1025 << "995" << QList<int>{1018, 1021, 1019, 1022}
        << QStringList{"995", text((995 * 1983.6191) / 1990), text((995 * -1862.9691) / 1990),
                       text((995 * -1824.6849) / 1990)}
        << -1;
    QTest::newRow("Tires, easy-edit Slip Angle 1026")
        << tires << 1026 << "-5" << QList<int>{1020, 1023} << QStringList{"-5.275", "-5"} << -1;
}

void PagesTest::eventTable() {
    QFETCH(int, page);
    QFETCH(int, controlId);
    QFETCH(QString, typed);
    QFETCH(QList<int>, shownIds);
    QFETCH(QStringList, shownTexts);
    QFETCH(int, sliderPosition);
    FactoryEditor f;
    f.show(Page(page));
    ui::CPropertyPage& shownPage = pageOf(*f.editor, Page(page));
    const auto editWithId = [&shownPage](int id) {
        return qobject_cast<QLineEdit*>(shownPage.GetDlgItem(id));
    };
    QWidget* control = shownPage.GetDlgItem(controlId);
    QVERIFY(control);
    // The kind of the control decides how it is driven: an edit is typed into and left, a slider
    // dragged, and whatever remains is taken for the Optimize button. A row with another kind of
    // control needs a branch of its own.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        typeInto(edit, typed);
        leave(edit);
    } else if (auto* slider = qobject_cast<QSlider*>(control)) {
        dragSliderToTheRightEnd(slider);
    } else {
        // The final drive is set apart from Max RPM first; leaving it
        // computes nothing.
        typeInto(editWithId(1018), QStringLiteral("3"));
        leave(editWithId(1018));
        // Makes sure the 3 is still there before the click, so that the expected value afterwards
        // can only come from the button.
        QCOMPARE(editWithId(1018)->text(), QStringLiteral("3"));
        QTest::mouseClick(qobject_cast<QPushButton*>(control), Qt::LeftButton);
    }
    for (int i = 0; i < shownIds.size(); ++i) {
        QLineEdit* shown = editWithId(shownIds[i]);
        QVERIFY(shown);
        // Written with a message of its own so that a failure names the edit's id. A plain
        // comparison inside this loop would not tell which one differed.
        QVERIFY2(shown->text() == shownTexts[i],
                 qPrintable(QStringLiteral("edit %1 shows %2, not %3")
                                .arg(shownIds[i])
                                .arg(shown->text(), shownTexts[i])));
    }
    if (sliderPosition >= 0) {
        QCOMPARE(qobject_cast<QSlider*>(shownPage.GetDlgItem(1034))->value(), sliderPosition);
    }
    // None of the rows may bring up a message box, so each typed value has to lie within its
    // edit's range.
    QVERIFY(f.platform.messages.isEmpty());
}

VANTREL_QTEST_MAIN(PagesTest)
#include "pages_test.moc"
