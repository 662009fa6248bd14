// The page forms against the field table: every label, unit and scope text,
// group, kind of entry and control id, so the forms cannot drift from it;
// and the keyboard's way through each page.

#include "support/editor_support.h"
#include "ui/aboutpage.h"
#include "ui/chassispage.h"
#include "ui/drivetrainpage.h"
#include "ui/framework/fieldexchange.h"
#include "ui/tirepage.h"

#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>

#include <memory>

using namespace vantrel;
using namespace vantrel::test;
using vantrel::ui::CPropertyPage;

namespace {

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

QString textOfLabel(const QWidget& page, const QString& name) {
    const auto* label = page.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The control ids of the page's tab stops, in the order Tab visits them.
QList<int> tabOrder(CPropertyPage& page) {
    QList<int> ids;
    QWidget* start = page.focusProxy() ? page.focusProxy() : &page;
    for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
        if (page.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            ids.append(w->property("controlId").toInt());
        }
    }
    return ids;
}

} // namespace

class FormsTest : public QObject {
    Q_OBJECT

private slots:
    void everyFieldHasItsTexts();
    void everyFieldTakesItsKindOfEntry();
    void pageTitlesAreTheTabTexts();
    void aboutLinesAreLeftAlignedInCentredBoxes();
    void weightRowAndDrivetrainExtras();
    void controlIdsNameOneControlEach();
    void tabOrders_data();
    void tabOrders();
};

void FormsTest::everyFieldHasItsTexts() {
    for (const PageInfo& info : kPages) {
        const auto page = makePage(info.page);
        QCOMPARE(page->findChildren<QLineEdit*>().size(), qsizetype(pageFields(info.page).size()));
        for (const FieldInfo& field : pageFields(info.page)) {
            const QString id = QString::number(field.controlId);
            QLineEdit* edit = editOf(*page, field.id);
            QCOMPARE(edit->objectName(), QStringLiteral("edit") + id);
            auto* label = page->findChild<QLabel*>(QStringLiteral("label") + id);
            QVERIFY2(label, qPrintable(id));
            QCOMPARE(label->text(), qs(field.label));
            if (!field.unit.empty()) {
                QCOMPARE(textOfLabel(*page, QStringLiteral("unit") + id), qs(field.unit));
            }
            if (!field.scope.empty()) {
                QCOMPARE(textOfLabel(*page, QStringLiteral("scope") + id), qs(field.scope));
            }
            // Screen readers name the edit by its label, or by its own name
            // where the row's label stands apart (the weight row).
            if (field.group == field_table::kWeightRow) {
                QVERIFY(!edit->accessibleName().isEmpty());
            } else {
                QCOMPARE(label->buddy(), edit);
            }
            if (info.page == Page::Tires) {
                auto* group = qobject_cast<QGroupBox*>(edit->parentWidget());
                QVERIFY2(group, qPrintable(id));
                QCOMPARE(group->title(), qs(field.group));
            }
        }
    }
}

void FormsTest::everyFieldTakesItsKindOfEntry() {
    for (const PageInfo& info : kPages) {
        const auto page = makePage(info.page);
        for (const FieldInfo& field : pageFields(info.page)) {
            QLineEdit* edit = editOf(*page, field.id);
            const bool readOnly = field.entry == Entry::ReadOnly;
            QCOMPARE(edit->isReadOnly(), readOnly);
            QCOMPARE(edit->focusPolicy() == Qt::NoFocus, readOnly);
            if (readOnly) {
                continue;
            }
            // What a keyboard can put into the edit.
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("-1.5e3"));
            const QString expected = field.type == ValueType::Double ? QStringLiteral("-1.5e3")
                                     : field.entry == Entry::Digits  ? QStringLiteral("153")
                                                                     : QStringLiteral("-153");
            QCOMPARE(edit->text(), expected);
        }
    }
}

void FormsTest::pageTitlesAreTheTabTexts() {
    for (const PageInfo& info : kPages) {
        QCOMPARE(makePage(info.page)->windowTitle(), qs(info.title));
    }
    QCOMPARE(ui::CAboutPage().windowTitle(), QStringLiteral("About"));
}

// The version line in a box of 120 dialog units, the author line in one of
// 140, both centred under the picture and their text at the boxes' left:
// the version starts further right than the author line.
void FormsTest::aboutLinesAreLeftAlignedInCentredBoxes() {
    ui::CAboutPage page;
    page.layout()->activate();
    const auto* picture = page.findChild<QLabel*>(QStringLiteral("picture"));
    const auto* version = page.findChild<QLabel*>(QStringLiteral("versionText"));
    const auto* author = page.findChild<QLabel*>(QStringLiteral("authorText"));
    QVERIFY(picture && version && author);
    for (const QLabel* line : {version, author}) {
        QCOMPARE(line->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QVERIFY(qAbs(line->geometry().center().x() - picture->geometry().center().x()) <= 1);
        QVERIFY(line->width() >= line->sizeHint().width());
    }
    QVERIFY2(version->x() > author->x(),
             qPrintable(QStringLiteral("%1 %2").arg(version->x()).arg(author->x())));
}

void FormsTest::weightRowAndDrivetrainExtras() {
    ui::CChassisPage chassis;
    QCOMPARE(textOfLabel(chassis, QStringLiteral("weightCaption")), qs(field_table::kWeightRow));
    auto* slider = weightSlider(chassis);
    QVERIFY(slider);
    QCOMPARE(slider->focusPolicy(), Qt::ClickFocus);
    ui::CDrivetrainPage drivetrain;
    auto* optimize = qobject_cast<QPushButton*>(drivetrain.GetDlgItem(ui::kOptimizeButtonId));
    QVERIFY(optimize);
    QCOMPARE(optimize->text(), QStringLiteral("Optimize"));
    QCOMPARE(textOfLabel(drivetrain, QStringLiteral("footnote")),
             QStringLiteral("*Max RPM affects actual power of all cars"));
}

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

// A page finds each control by its id: two controls with one id would leave
// one of them out of the exchange.
void FormsTest::controlIdsNameOneControlEach() {
    for (const PageInfo& info : kPages) {
        const auto page = makePage(info.page);
        QSet<int> ids;
        for (const QWidget* control : page->findChildren<QWidget*>()) {
            if (const QVariant id = control->property("controlId"); id.isValid()) {
                QVERIFY2(!ids.contains(id.toInt()), qPrintable(QString::number(id.toInt())));
                ids.insert(id.toInt());
            }
        }
    }
}

void FormsTest::tabOrders() {
    QFETCH(int, page);
    QFETCH(QList<int>, order);
    QCOMPARE(tabOrder(*makePage(Page(page))), order);
}

QTEST_MAIN(FormsTest)
#include "forms_test.moc"
