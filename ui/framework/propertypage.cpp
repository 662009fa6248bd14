#include "ui/framework/propertypage.h"

#include "ui/appinfo.h"
#include "ui/framework/desktop.h"
#include "ui/framework/propertysheet.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QLineEdit>

#include <optional>

namespace vantrel::ui {
namespace {

// While any page exchanges data, focus changes (a message box, the return of
// the focus to a refused field) start no operation.
int exchangeDepth = 0;

// Counts instead of setting a flag: an exchange inside another takes the depth from 1 to 2 and
// back to 1, so the outer one stays guarded until it ends.
class ExchangeScope {
public:
    ExchangeScope() { ++exchangeDepth; }
    ~ExchangeScope() { --exchangeDepth; }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;
};

const char* const kControlIdProperty = "controlId";

// The control id a form gave the widget, if any. It is a dynamic property:
// looking for it among the widget's own few before asking for it by name
// spares a search of all its class's properties, for each of a page's
// widgets at start-up.
std::optional<int> controlIdOf(const QWidget& widget) {
    if (!widget.dynamicPropertyNames().contains(kControlIdProperty)) {
        return std::nullopt;
    }
    return widget.property(kControlIdProperty).toInt();
}

// Only the user's leaving the edit counts: a menu or another window taking
// the focus for a while is not an end of editing.
bool isLeavingTheEdit(const QEvent* event) {
    if (event->type() != QEvent::FocusOut) {
        return false;
    }
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace

CPropertyPage::CPropertyPage(QWidget* parent)
    : QWidget(parent) {}

bool CPropertyPage::UpdateData(bool saveAndValidate) {
    const ExchangeScope scope;
    CDataExchange dx(*this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.failed();
}

void CPropertyPage::OnSetActive() {
    UpdateData(false);
}

bool CPropertyPage::OnKillActive() {
    return UpdateData(true);
}

QWidget* findControl(const QWidget* root, int controlId, Qt::FindChildOptions options) {
    const auto children = root->findChildren<QWidget*>(QString(), options);
    for (QWidget* child : children) {
        if (controlIdOf(*child) == controlId) {
            return child;
        }
    }
    return nullptr;
}

QWidget* CPropertyPage::GetDlgItem(int controlId) const {
    // The map is filled once, so a control added or given its id after the first lookup is not
    // found.
    if (!m_controlsMapped) {
        mapControls();
    }
    return m_controls.value(controlId, nullptr);
}

void CPropertyPage::mapControls() const {
    for (QWidget* child : findChildren<QWidget*>()) {
        const std::optional<int> id = controlIdOf(*child);
        if (!id) {
            continue;
        }
        const bool mapped = m_controls.contains(*id);
        Q_ASSERT_X(!mapped, "CPropertyPage", "two controls of the page have the same control id");
        if (!mapped) {
            m_controls.insert(*id, child);
        }
    }
    m_controlsMapped = true;
}

bool CPropertyPage::isChangedByUser(const QLineEdit* edit) const {
    const auto written = m_written.constFind(edit);
    // An edit the program has never written to counts as changed.
    return written == m_written.constEnd() || written->text != edit->text();
}

bool CPropertyPage::showsTextWrittenFor(const QLineEdit* edit, const Value& value) const {
    const auto written = m_written.constFind(edit);
    // Equal text is not enough, since two different values may share one text form; the value must
    // match too.
    return written != m_written.constEnd() && written->text == edit->text() &&
           sameBits(written->value, value);
}

void CPropertyPage::OnEditKillFocus(int controlId, std::function<void()> operation) {
    QWidget* edit = GetDlgItem(controlId);
    // eventFilter() casts the watched object to QLineEdit without a test and relies on this.
    Q_ASSERT(qobject_cast<QLineEdit*>(edit));
    edit->installEventFilter(this);
    // A second call for the same edit replaces its operation.
    m_killFocusOperations.insert(edit, std::move(operation));
}

void CPropertyPage::OnButtonClicked(int controlId, std::function<void()> handler) {
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(controlId));
    Q_ASSERT(button);
    connect(button, &QAbstractButton::clicked, this, std::move(handler));
}

bool CPropertyPage::eventFilter(QObject* watched, QEvent* event) {
    if (exchangeDepth == 0 && isLeavingTheEdit(event)) {
        const auto operation = m_killFocusOperations.constFind(watched);
        if (operation != m_killFocusOperations.constEnd() &&
            isChangedByUser(static_cast<QLineEdit*>(watched))) {
            // The edit ends its editing first, so that what the operation
            // leaves (the focus and selection of a refused entry) stays.
            static_cast<QObject*>(watched)->event(event);
            (*operation)();
            // The edit has already handled this event above; passing it on would deliver it twice.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// An edit whose whole text is selected (a refused entry) stays so.
void CPropertyPage::writeEditText(QLineEdit* edit, const QString& text, const Value& value) {
    // Read before setText(), which drops the selection.
    const bool wholeSelected = edit->hasSelectedText() && edit->selectedText() == edit->text();
    edit->setText(text);
    if (wholeSelected) {
        edit->selectAll();
    }
    m_written.insert(edit, {text, value});
}

void CPropertyPage::reportRefusal(QWidget* control, const QString& message) {
    // The page must be in front before the focus is set, since a control on a hidden tab cannot
    // take it.
    if (m_sheet) {
        m_sheet->bringToFront(this);
    }
    // The box holds the focus while it is open, so the control is given it only after the answer.
    platform().showMessage(this, {message, kAppTitle, QMessageBox::Warning, QMessageBox::Ok});
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->selectAll();
    }
}

QWidget* CDataExchange::PrepareCtrl(int controlId) {
    m_control = m_page.GetDlgItem(controlId);
    Q_ASSERT(m_control);
    return m_control;
}

QLineEdit* CDataExchange::PrepareEditCtrl(int controlId) {
    auto* edit = qobject_cast<QLineEdit*>(PrepareCtrl(controlId));
    Q_ASSERT(edit);
    return edit;
}

// Needs PrepareCtrl() or PrepareEditCtrl() first: m_control starts null, and the refusal is
// reported against the control prepared last.
void CDataExchange::Fail(const QString& message) {
    m_failed = true;
    m_page.reportRefusal(m_control, message);
}

} // namespace vantrel::ui
