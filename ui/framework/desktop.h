// The platform's modal dialogs and URL opener, behind one seam: the
// application uses the real ones, tests install their own to answer them and
// to record what was asked.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QUrl>

namespace vantrel::ui {

struct MessageRequest {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // A second, smaller line under the text; empty for none.
    QString informativeText = {};
    // The button Enter presses; NoButton: the platform's choice.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

enum class FileDialogMode { Open, Save };

// A kind of file a dialog offers.
struct FileType {
    QString filter; // "Physics Files (*.qvp)"
    QString suffix; // "qvp": a Save appends it to a name typed without one

    bool operator==(const FileType&) const = default;
};

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    QList<FileType> types; // the first is chosen when the dialog opens
    QString folder;        // where the dialog opens; empty: where the platform chooses
};

struct FolderDialogRequest {
    QString title;
    QString folder; // where the dialog opens
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual QMessageBox::StandardButton showMessage(QWidget* parent,
                                                    const MessageRequest& request) = 0;
    // The absolute path of the chosen file; empty when the user cancelled.
    // The Save dialog asks before an existing file is replaced.
    virtual QString chooseFile(QWidget* parent, const FileDialogRequest& request) = 0;
    // The absolute path of the chosen folder; empty when the user cancelled.
    virtual QString chooseFolder(QWidget* parent, const FolderDialogRequest& request) = 0;
    virtual void openUrl(const QUrl& url) = 0;
};

Platform& platform();

// Installs a replacement; nullptr brings back the real platform.
void setPlatform(Platform* replacement);

} // namespace vantrel::ui
