// What the editor's tests share: a platform that answers the modal dialogs
// and records them, a game directory with a synthetic gp3.exe, and typing
// into the pages.
#pragma once

#include "model/fields.h"
#include "ui/editordlg.h"
#include "ui/framework/desktop.h"

#include <QDir>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QLineEdit;
class QSlider;

namespace vantrel::test {

// Keeps the editor's settings in a new, empty scratch folder, never in the
// user's own.
void isolateSettings();

// Answers the modal dialogs; while it lives the editor's settings are
// isolated.
class FakePlatform final : public ui::Platform {
public:
    FakePlatform();
    ~FakePlatform() override;

    struct Shown {
        ui::MessageRequest request;
        bool parentVisible;
    };

    QMessageBox::StandardButton showMessage(QWidget* parent,
                                            const ui::MessageRequest& request) override;
    QString chooseFile(QWidget* parent, const ui::FileDialogRequest& request) override;
    QString chooseFolder(QWidget* parent, const ui::FolderDialogRequest& request) override;
    void openUrl(const QUrl& url) override { urls.append(url); }

    QStringList messageTexts() const;

    // Answers given in turn; Ok once they run out.
    QList<QMessageBox::StandardButton> answers;
    // File names given in turn; cancelled once they run out.
    QStringList fileNames;
    // Folders given in turn; cancelled once they run out.
    QStringList folderNames;

    QList<Shown> messages;
    QList<ui::FileDialogRequest> fileRequests;
    QList<ui::FolderDialogRequest> folderRequests;
    QList<QUrl> urls;
};

// A temporary game directory; while it lives it is the current directory.
class GameDir {
public:
    GameDir();
    ~GameDir();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString exePath() const { return path(QStringLiteral("gp3.exe")); }
    // Writes a synthetic gp3.exe holding these stored values.
    void writeExe(ConstRecords records) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// An editor built in the current directory, shown and active.
std::unique_ptr<ui::CEditorDlg> startEditor();

QLineEdit* editOf(ui::CPropertyPage& page, FieldId field);
QSlider* weightSlider(ui::CPropertyPage& chassisPage);
QSlider* weightSlider(ui::CEditorDlg& editor);
// The page at this index of the sheet: the editing pages in the order of
// Page, then the About page.
ui::CPropertyPage& pageAt(ui::CEditorDlg& editor, int index);
inline constexpr int kAboutPageIndex = 3;
ui::CPropertyPage& pageOf(ui::CEditorDlg& editor, Page page);
QLineEdit* editOf(ui::CEditorDlg& editor, FieldId field);
QString textOf(ui::CEditorDlg& editor, FieldId field);

// How long a test waits for a dialog or menu it expects.
inline constexpr int kModalWaitMs = 20000;

// Runs handler, from inside its event loop, on the next modal widget of
// type Widget that is shown after this call (with popup: the next popup).
// Widgets already open at the call are never handed over, nor are ones of
// another type. A wait that outlasts kModalWaitMs fails the case, naming
// what it waited for, and closes every modal widget still open; a handler
// whose check fails closes the widget it was handed. Waits end with their
// case: cancelModalWaits() in each suite's cleanup().
template <typename Widget> void whenModalShows(std::function<void(Widget*)> handler);
template <typename Widget> void whenPopupShows(std::function<void(Widget*)> handler);
// Ends every wait still pending and closes every modal widget left open.
void cancelModalWaits();

namespace detail {
struct ModalWait {
    const char* what;
    bool popup;
    // The widget as the handler's type, or null for one of another type.
    std::function<QWidget*(QWidget*)> accept;
    std::function<void(QWidget*)> handler;
};
void startModalWait(ModalWait wait);

template <typename Widget> void startModalWait(bool popup, std::function<void(Widget*)> handler) {
    startModalWait(
        {Widget::staticMetaObject.className(), popup,
         [](QWidget* shown) -> QWidget* { return qobject_cast<Widget*>(shown); },
         [handler = std::move(handler)](QWidget* shown) { handler(static_cast<Widget*>(shown)); }});
}
} // namespace detail

template <typename Widget> void whenModalShows(std::function<void(Widget*)> handler) {
    detail::startModalWait<Widget>(false, std::move(handler));
}

template <typename Widget> void whenPopupShows(std::function<void(Widget*)> handler) {
    detail::startModalWait<Widget>(true, std::move(handler));
}

// Opens the window's context menu, as a right click does, and chooses the
// item with this text by the keyboard (none, when it has no such item); the
// texts of the menu's items, in order.
QStringList chooseFromContextMenu(ui::CEditorDlg& editor, const QString& item);

// Clicks the command button with this id, as a user does.
void click(ui::CEditorDlg& editor, ui::CEditorDlg::CommandId id);

// Clicks into the edit and replaces its text by typing, leaving it focused.
void typeInto(QLineEdit* edit, const QString& text);
// Moves the keyboard focus on with Tab, as a user leaves an edit.
void leave(QLineEdit* edit);

} // namespace vantrel::test
