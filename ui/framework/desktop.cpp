/*
 * Shows message boxes and file and folder dialogs with Qt Widgets, and hands URLs to the desktop.
 * Callers reach these through a single process-wide pointer, which starts at the built-in
 * implementation and can be redirected. Each dialog lives on the stack of its call and blocks in
 * exec() until answered, so its result can be returned directly.
 */
#include "ui/framework/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace vantrel::ui {
namespace {

class RealPlatform final : public Platform {
public:
    QMessageBox::StandardButton showMessage(QWidget* parent,
                                            const MessageRequest& request) override {
        QMessageBox box(request.icon, request.caption, request.text, request.buttons, parent);
        box.setInformativeText(request.informativeText);
        if (request.defaultButton != QMessageBox::NoButton) {
            box.setDefaultButton(request.defaultButton);
        }
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }

    QString chooseFile(QWidget* parent, const FileDialogRequest& request) override {
        QFileDialog dialog(parent);
        QStringList filters;
        for (const FileType& type : request.types) {
            filters.append(type.filter);
        }
        dialog.setNameFilters(filters);
        // A folder removed meanwhile is passed over: the dialog opens where
        // it would without one.
        if (!request.folder.isEmpty()) {
            dialog.setDirectory(request.folder);
        }
        if (request.mode == FileDialogMode::Save) {
            // A name typed without an extension takes the chosen filter's.
            const auto takeSuffixOf = [&dialog, &request](const QString& filter) {
                for (const FileType& type : request.types) {
                    // Types are matched by filter text, so if two share one filter the later
                    // suffix wins; with no match the previous suffix stays.
                    if (type.filter == filter) {
                        dialog.setDefaultSuffix(type.suffix);
                    }
                }
            };
            if (!request.types.isEmpty()) {
                // filterSelected reports only a change of filter, so the initial one is applied by
                // hand: with "qvp" as its suffix, a typed "run" comes back as "run.qvp".
                takeSuffixOf(request.types.constFirst().filter);
            }
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, takeSuffixOf);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        }
        // An accepted dialog without a selection counts as cancelled, which keeps constFirst()
        // below off an empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        return dialog.selectedFiles().constFirst();
    }

    QString chooseFolder(QWidget* parent, const FolderDialogRequest& request) override {
        QFileDialog dialog(parent, request.title, request.folder);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        return dialog.selectedFiles().constFirst();
    }

    void openUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

RealPlatform realPlatform;
Platform* current = &realPlatform;

} // namespace

Platform& platform() {
    return *current;
}

// Ownership stays with the caller: a replacement must outlive its use here, or be removed with
// nullptr before it is destroyed.
void setPlatform(Platform* replacement) {
    current = replacement ? replacement : &realPlatform;
}

} // namespace vantrel::ui
