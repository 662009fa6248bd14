// The page events on the editor: leaving the listed edits, the slider and
// "Optimize", as a user drives them with keyboard and mouse.

#include "model/derived.h"
#include "support/editor_support.h"
#include "support/synthetic_exe.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The editor on a game directory that holds the factory values.
struct FactoryEditor {
    FakePlatform platform;
    GameDir game;
    std::unique_ptr<ui::CEditorDlg> editor;

    FactoryEditor() {
        game.writeExe(factorySet().records());
        editor = startEditor();
    }

    QLineEdit* edit(FieldId field) { return editOf(pageOf(*editor, fieldInfo(field).page), field); }
    QString text(FieldId field) { return edit(field)->text(); }
    void show(Page page) { editor->m_sheet.SetActivePage(int(page)); }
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
};

void PagesTest::leavingMaxRpmRecomputesThePowers() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::maxRpm), QStringLiteral("20000"));
    leave(f.edit(FieldId::maxRpm));
    QVERIFY(f.text(FieldId::actualRacePower).toDouble() > 800);
    QCOMPARE(f.editor->m_drivetrainPage.m_actualRacePower, actualFromHumanPower(800, 20000));
    QCOMPARE(f.text(FieldId::maxRaceTorque), QStringLiteral("313"));
}

void PagesTest::typingAloneComputesNothing() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::maxRpm), QStringLiteral("20000"));
    QCOMPARE(f.text(FieldId::actualRacePower), QStringLiteral("800"));
    QCOMPARE(f.editor->m_drivetrainPage.m_maxRpm, 16600.0);
}

// A menu or another window taking the focus for a while ends no editing.
void PagesTest::focusTakenByAnotherWindowComputesNothing() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    QLineEdit* maxRpm = f.edit(FieldId::maxRpm);
    typeInto(maxRpm, QStringLiteral("20000"));
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent focusOut(QEvent::FocusOut, reason);
        QApplication::sendEvent(maxRpm, &focusOut);
    }
    QCOMPARE(f.text(FieldId::actualRacePower), QStringLiteral("800"));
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
    QCOMPARE(f.editor->m_drivetrainPage.m_finalDrive, 5.848739496);
}

void PagesTest::clickingOptimizeLeavesMaxRpmFirst() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::maxRpm), QStringLiteral("8300"));
    auto* optimize =
        qobject_cast<QPushButton*>(f.editor->m_drivetrainPage.GetDlgItem(ui::kOptimizeButtonId));
    QTest::mouseClick(optimize, Qt::LeftButton);
    QCOMPARE(f.editor->m_drivetrainPage.m_actualRacePower, actualFromHumanPower(800, 8300));
    QCOMPARE(f.editor->m_drivetrainPage.m_finalDrive, optimizedFinalDrive(8300));
    QVERIFY(f.platform.messages.isEmpty());
}

// The inverse of 701 at 13000 rpm truncates to 700, even from the exact
// actual power: passing through the edit without a change must not run it.
void PagesTest::leavingAnActualPowerUnchangedKeepsTheHumanPower() {
    QCOMPARE(humanFromActualPower(actualFromHumanPower(701, 13000), 13000), 700);
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::humanRacePower), QStringLiteral("701"));
    typeInto(f.edit(FieldId::maxRpm), QStringLiteral("13000"));
    leave(f.edit(FieldId::maxRpm));
    QTest::mouseClick(f.edit(FieldId::actualRacePower), Qt::LeftButton);
    leave(f.edit(FieldId::actualRacePower));
    QCOMPARE(f.text(FieldId::humanRacePower), QStringLiteral("701"));
    QCOMPARE(f.editor->m_drivetrainPage.m_humanRacePower, 701);
}

void PagesTest::changingAnActualPowerSetsTheHumanPower() {
    FactoryEditor f;
    f.show(Page::Drivetrain);
    typeInto(f.edit(FieldId::actualQualyPower), QStringLiteral("900"));
    leave(f.edit(FieldId::actualQualyPower));
    QCOMPARE(f.text(FieldId::humanQualyPower), QStringLiteral("900"));
    QCOMPARE(f.text(FieldId::humanRacePower), QStringLiteral("800"));
    QCOMPARE(f.text(FieldId::maxQualyTorque), QString::number(torqueOfHumanPower(900)));
}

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
    QCOMPARE(weightSlider(f.editor->m_chassisPage)->value(), slider);
}

void PagesTest::sliderReleaseSetsTheWeights() {
    FactoryEditor f;
    QSlider* slider = weightSlider(f.editor->m_chassisPage);
    // A drag changes nothing until the thumb is let go.
    slider->setSliderDown(true);
    slider->setSliderPosition(60);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("54"));
    slider->setSliderDown(false);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("60"));
    QCOMPARE(f.text(FieldId::frontWeight), QStringLiteral("40"));
}

// Keys and the wheel move the thumb too; the weights follow every move, so
// the slider never shows a split the weights do not have.
void PagesTest::everySliderMoveSetsTheWeights() {
    FactoryEditor f;
    QSlider* slider = weightSlider(f.editor->m_chassisPage);
    QTest::mouseClick(f.edit(FieldId::mass), Qt::LeftButton);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(slider->value(), 55);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("55"));
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("100"));
    QCOMPARE(f.text(FieldId::frontWeight), QStringLiteral("0"));
    QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    QCOMPARE(f.text(FieldId::rearWeight), QString::number(slider->value()));
    QVERIFY(slider->value() < 100);
}

void PagesTest::sliderIsSetWithoutNotifying() {
    FactoryEditor f;
    f.editor->m_chassisPage.m_weightSlider.SetPos(10);
    QCOMPARE(f.text(FieldId::rearWeight), QStringLiteral("54"));
    QCOMPARE(f.editor->m_chassisPage.m_rearWeight, 54.0);
}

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
    QCOMPARE(f.platform.messageTexts(),
             QStringList{QStringLiteral("Please enter a number between 0 and 20000.")});
    QCOMPARE(f.editor->m_drivetrainPage.m_actualRacePower, actualFromHumanPower(800, 25000));
    QCOMPARE(QApplication::focusWidget(), f.edit(FieldId::maxRpm));
    QCOMPARE(f.edit(FieldId::maxRpm)->selectedText(), QStringLiteral("25000"));
}

QTEST_MAIN(PagesTest)
#include "pages_test.moc"
