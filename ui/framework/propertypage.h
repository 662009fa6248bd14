// A page of a property sheet whose data members are exchanged with its
// controls: UpdateData(false) writes the members into the controls,
// UpdateData(true) reads them back with validation and stops at the first
// refused field. Controls are found by their control id, the dynamic
// property "controlId" that the page's form gives them; the page maps the
// ids to its controls once, at the first lookup, when its form has made them.
#pragma once

#include "model/fields.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace vantrel::ui {

class CDataExchange;
class CPropertySheet;

// The child of root that carries this control id, or nullptr.
QWidget* findControl(const QWidget* root, int controlId,
                     Qt::FindChildOptions options = Qt::FindChildrenRecursively);

class CPropertyPage : public QWidget {
    Q_OBJECT

public:
    explicit CPropertyPage(QWidget* parent = nullptr);

    // True when every field was accepted; writing to the controls always is.
    bool UpdateData(bool saveAndValidate);

    // The page comes to the front: its controls show the members.
    virtual void OnSetActive();
    // The page is about to be left: false keeps it in front.
    virtual bool OnKillActive();

    // The control with this id on this page, or nullptr.
    QWidget* GetDlgItem(int controlId) const;

    // Whether the edit's text differs from the text the program last wrote.
    bool isChangedByUser(const QLineEdit* edit) const;
    // Whether the edit still shows exactly the text the program wrote for
    // this very value: then the value, with all its digits, is what it shows.
    bool showsTextWrittenFor(const QLineEdit* edit, const Value& value) const;

    // Set by the sheet that shows this page.
    void setSheet(CPropertySheet* sheet) { m_sheet = sheet; }

protected:
    virtual void DoDataExchange(CDataExchange* pDX) = 0;

    // The event table: an operation runs when the edit loses the keyboard
    // focus after the user changed its text, or when the button is clicked.
    void OnEditKillFocus(int controlId, std::function<void()> operation);
    void OnButtonClicked(int controlId, std::function<void()> handler);

    // A page operation: read the page (its result is not looked at, a
    // refusal has been shown), compute on the record, write the page back.
    template <class Record, class Compute> void runOperation(Record& record, Compute compute) {
        UpdateData(true);
        compute(record);
        UpdateData(false);
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CDataExchange;

    void writeEditText(QLineEdit* edit, const QString& text, const Value& value);
    // Shows the refusal of the control's entry and gives it the focus with
    // its text selected, bringing the page to the front first.
    void reportRefusal(QWidget* control, const QString& message);

    // What the program last wrote into an edit, and the value it wrote it for.
    struct WrittenText {
        QString text;
        Value value;
    };

    void mapControls() const;

    CPropertySheet* m_sheet = nullptr;
    mutable QHash<int, QWidget*> m_controls;
    mutable bool m_controlsMapped = false;
    QHash<const QLineEdit*, WrittenText> m_written;
    QHash<const QObject*, std::function<void()>> m_killFocusOperations;
};

// One exchange between a page's members and its controls.
class CDataExchange {
public:
    CDataExchange(CPropertyPage& page, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate)
        , m_page(page) {}

    const bool m_bSaveAndValidate;

    bool failed() const { return m_failed; }
    CPropertyPage& page() const { return m_page; }

    // The control that the following validation refers to.
    QWidget* PrepareCtrl(int controlId);
    QLineEdit* PrepareEditCtrl(int controlId);

    // Refuses the prepared control's entry; the rest of the exchange is skipped.
    void Fail(const QString& message);

    void writeEditText(QLineEdit* edit, const QString& text, const Value& value) {
        m_page.writeEditText(edit, text, value);
    }

private:
    CPropertyPage& m_page;
    QWidget* m_control = nullptr;
    bool m_failed = false;
};

} // namespace vantrel::ui
