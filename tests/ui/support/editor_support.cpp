/*
 * Drives the real editor window from tests, with no person at the screen. A FakePlatform registers
 * itself with the ui layer for its lifetime, so it has to be created before the editor opens a
 * dialog; it records each request and takes the reply from a queue. Simulated mouse and key events
 * do the input, and a timer reaches into dialogs whose own event loop blocks the caller. Lookups
 * by field go from the field to its page and from there to the control.
 */
#include "support/editor_support.h"

#include "support/synthetic_exe.h"
#include "ui/framework/fieldexchange.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <optional>

namespace vantrel::test {

// A new folder each time, so that no test sees what another remembered.
void isolateSettings() {
    // emplace destroys the previous QTemporaryDir, which deletes its folder, before it makes the
    // next; the last one stays until the process ends.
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
    // Visibility is noted now, while the dialog would be up; asked later, the window may have been
    // closed. No parent counts as not visible.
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
    // Leaves the folder before m_dir's own destructor deletes it, since Windows refuses to remove
    // a current directory.
    QDir::setCurrent(m_previous);
}

void GameDir::writeExe(ConstRecords records) const {
    // Kept outside Q_ASSERT, which drops its expression in release builds, so that the file is
    // written there too.
    const bool written = SyntheticExe().putStoredValues(records).writeTo(exePath());
    Q_ASSERT(written);
}

std::unique_ptr<ui::CEditorDlg> startEditor() {
    auto editor = std::make_unique<ui::CEditorDlg>();
    editor->show();
    editor->activateWindow();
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

void whenModalShows(std::function<void(QWidget*)> handler, bool popup) {
    // Has to be called before the step that opens the dialog, because that step blocks. The timer
    // fires in the dialog's event loop; if nothing is up yet, it is armed again for 10 ms later,
    // with a copy of the handler.
    QTimer::singleShot(10, [handler = std::move(handler), popup] {
        QWidget* shown =
            popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        if (!shown) {
            whenModalShows(handler, popup);
            return;
        }
        handler(shown);
    });
}

void click(ui::CEditorDlg& editor, ui::CEditorDlg::CommandId id) {
    auto* button =
        qobject_cast<QPushButton*>(ui::findControl(&editor, id, Qt::FindDirectChildrenOnly));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void typeInto(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    // Empties the edit even when text is empty and keyClicks sends nothing.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void leave(QLineEdit* edit) {
    QTest::keyClick(edit, Qt::Key_Tab);
}

} // namespace vantrel::test
