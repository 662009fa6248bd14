/*
 * Lets a test drive the editor's real window while prepared answers stand in for its message boxes
 * and file dialogs. The fake platform isolates the settings and installs itself, so it has to
 * exist before the editor is started. A dialog or menu blocks its caller in a nested event loop,
 * so a test starts a wait before the action that opens one; a polling timer then finds the widget
 * from inside that loop and runs the test's handler. The waits share one list, through which a
 * suite's cleanup ends those whose widget never came.
 */
#include "support/editor_support.h"

#include "support/synthetic_exe.h"
#include "ui/framework/fieldexchange.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace vantrel::test {

// A new folder each time, so that no test sees what another remembered.
void isolateSettings() {
    // Static, so that the folder outlives the call. The next emplace destroys the old folder, with
    // its files, before it makes a new one.
    static std::optional<QTemporaryDir> scratch;
    scratch.emplace();
    Q_ASSERT(scratch->isValid());
    QStandardPaths::setTestModeEnabled(true);
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, scratch->path());
    }
}

FakePlatform::FakePlatform() {
    isolateSettings();
    ui::setPlatform(this);
}

FakePlatform::~FakePlatform() {
    ui::setPlatform(nullptr);
}

QMessageBox::StandardButton FakePlatform::showMessage(QWidget* parent,
                                                      const ui::MessageRequest& request) {
    // The parent's visibility is noted now, as it may have changed by the time the test looks. A
    // request without a parent counts as not visible.
    messages.append({request, parent && parent->window()->isVisible()});
    return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
}

QString FakePlatform::chooseFile(QWidget*, const ui::FileDialogRequest& request) {
    fileRequests.append(request);
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString FakePlatform::chooseFolder(QWidget*, const ui::FolderDialogRequest& request) {
    folderRequests.append(request);
    return folderNames.isEmpty() ? QString() : folderNames.takeFirst();
}

QStringList FakePlatform::messageTexts() const {
    QStringList texts;
    for (const Shown& shown : messages) {
        texts.append(shown.request.text);
    }
    return texts;
}

GameDir::GameDir()
    : m_previous(QDir::currentPath()) {
    Q_ASSERT(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
}

GameDir::~GameDir() {
    // Has to happen before m_dir is destroyed, which is after this body: Windows does not remove a
    // folder that is a process's current directory.
    QDir::setCurrent(m_previous);
}

void GameDir::writeExe(ConstRecords records) const {
    const bool written = SyntheticExe().putStoredValues(records).writeTo(exePath());
    Q_ASSERT(written);
}

std::unique_ptr<ui::CEditorDlg> startEditor() {
    auto editor = std::make_unique<ui::CEditorDlg>();
    editor->show();
    editor->activateWindow();
    // A window that stays inactive only brings a warning. The editor is returned all the same, and
    // a check that needs the keyboard focus may then fail.
    if (!QTest::qWaitForWindowActive(editor.get())) {
        qWarning("the editor window did not become active");
    }
    return editor;
}

QLineEdit* editOf(ui::CPropertyPage& page, FieldId field) {
    auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItem(ui::controlIdOf(field)));
    Q_ASSERT(edit);
    return edit;
}

QSlider* weightSlider(ui::CPropertyPage& chassisPage) {
    return qobject_cast<QSlider*>(chassisPage.GetDlgItem(ui::kWeightSliderId));
}

QSlider* weightSlider(ui::CEditorDlg& editor) {
    return weightSlider(pageOf(editor, Page::Chassis));
}

ui::CPropertyPage& pageAt(ui::CEditorDlg& editor, int index) {
    auto* page = qobject_cast<ui::CPropertyPage*>(editor.sheet().widget(index));
    Q_ASSERT(page);
    return *page;
}

ui::CPropertyPage& pageOf(ui::CEditorDlg& editor, Page page) {
    return pageAt(editor, int(page));
}

QLineEdit* editOf(ui::CEditorDlg& editor, FieldId field) {
    return editOf(pageOf(editor, fieldInfo(field).page), field);
}

QString textOf(ui::CEditorDlg& editor, FieldId field) {
    return editOf(editor, field)->text();
}

namespace {

// The entries are QPointers because the timers belong to qApp: one deleted with it leaves a null
// entry rather than a dangling one.
QList<QPointer<QTimer>>& pendingWaits() {
    static QList<QPointer<QTimer>> waits;
    return waits;
}

QList<QPointer<QWidget>> openModalWidgets() {
    QList<QPointer<QWidget>> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && (widget->isModal() || widget->windowType() == Qt::Popup)) {
            open.append(widget);
        }
    }
    return open;
}

QByteArray namesOf(const QList<QPointer<QWidget>>& widgets) {
    QByteArrayList names;
    for (const QPointer<QWidget>& widget : widgets) {
        if (widget) {
            names.append(widget->metaObject()->className());
        }
    }
    return names.isEmpty() ? QByteArray("nothing") : names.join(", ");
}

void closeWidget(QWidget* widget) {
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        dialog->reject(); // ends its event loop, whatever its buttons
    } else {
        widget->close();
    }
}

// Closes popups first, then modal widgets from the top down, so that every
// nested event loop returns.
void closeModalWidgets() {
    for (const QPointer<QWidget>& widget : openModalWidgets()) {
        if (widget && widget->windowType() == Qt::Popup) {
            widget->close();
        }
    }
    QList<QPointer<QWidget>> open = openModalWidgets();
    std::reverse(open.begin(), open.end());
    for (const QPointer<QWidget>& widget : open) {
        if (widget && widget->isVisible()) {
            closeWidget(widget);
        }
    }
}

void endWait(QTimer* timer) {
    timer->stop();
    pendingWaits().removeAll(timer);
    // Deleted later, since the wait is often ended from inside the timer's own timeout, whose
    // lambda must stay alive until it returns.
    timer->deleteLater();
}

void runHandler(const std::function<void(QWidget*)>& handler, QWidget* shown) {
    const QPointer<QWidget> handed = shown;
    handler(shown);
    // A failed check returns only from the handler, and the widget's nested loop would go on with
    // nobody left to close it. The QPointer covers a handler that has already destroyed the
    // widget.
    if (QTest::currentTestFailed() && handed && handed->isVisible()) {
        closeWidget(handed);
    }
}

} // namespace

namespace detail {

void startModalWait(ModalWait wait) {
    // Timers still fire inside a dialog's nested event loop, which is why a timer does the
    // looking. The deadline and the list of widgets already open are both taken at this call, not
    // when the dialog appears.
    auto* timer = new QTimer(qApp);
    pendingWaits().append(timer);
    timer->setInterval(10);
    const QDeadlineTimer deadline(kModalWaitMs);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, wait = std::move(wait), before = openModalWidgets(), deadline] {
                         QWidget* top = wait.popup ? QApplication::activePopupWidget()
                                                   : QApplication::activeModalWidget();
                         // The entries of before turn null when their widget dies, so a new widget
                         // at the same address is not taken for an old one.
                         QWidget* shown = top && top->isVisible() && !before.contains(top)
                                              ? wait.accept(top)
                                              : nullptr;
                         if (shown) {
                             // The handler may outlive this connection's lambda: keep
                             // what it needs.
                             const std::function<void(QWidget*)> handler = wait.handler;
                             // Ended before the handler runs: a handler that opens a loop of its
                             // own would otherwise let the timer fire again and hand the same
                             // widget over twice.
                             endWait(timer);
                             runHandler(handler, shown);
                         } else if (deadline.hasExpired()) {
                             // Put together before anything is closed, so that it names what was
                             // open at the deadline.
                             const QByteArray message =
                                 QByteArray("no ") + wait.what + (wait.popup ? " popup" : "") +
                                 " was shown within " + QByteArray::number(kModalWaitMs / 1000) +
                                 " s; open: " + namesOf(openModalWidgets());
                             endWait(timer);
                             QTest::qFail(message.constData(), __FILE__, __LINE__);
                             closeModalWidgets();
                         }
                     });
    timer->start();
}

} // namespace detail

void cancelModalWaits() {
    // Goes through a copy, because endWait removes entries from the list itself.
    for (const QPointer<QTimer>& timer : QList<QPointer<QTimer>>(pendingWaits())) {
        if (timer) {
            endWait(timer);
        }
    }
    pendingWaits().clear();
    closeModalWidgets();
}

QStringList chooseFromContextMenu(ui::CEditorDlg& editor, const QString& item) {
    QStringList texts;
    // The handler fills texts by reference, so it has to run while sendEvent below is still busy
    // with the menu, before this function returns.
    whenPopupShows<QMenu>([&texts, item](QMenu* menu) {
        for (const QAction* action : menu->actions()) {
            texts.append(action->text());
        }
        const qsizetype index = texts.indexOf(item);
        if (index < 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        // Counts on the first Down selecting the first entry: an item at index 2 takes three
        // presses.
        for (qsizetype down = 0; down <= index; ++down) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            editor.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&editor, &event);
    return texts;
}

void click(ui::CEditorDlg& editor, ui::CEditorDlg::CommandId id) {
    auto* button =
        qobject_cast<QPushButton*>(ui::findControl(&editor, id, Qt::FindDirectChildrenOnly));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void typeInto(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    // The text goes in as key events, so that validators and the textEdited signal act as they do
    // for a user; setText would bypass both.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void leave(QLineEdit* edit) {
    QTest::keyClick(edit, Qt::Key_Tab);
}

} // namespace vantrel::test
