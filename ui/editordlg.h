// The main window: the command buttons and the sheet with the three
// editing pages and the About page. The pages' members are the parameter
// set; every command reads and writes them in place.
#pragma once

#include "fileio/fileio.h"
#include "gamefile/gameexe.h"
#include "model/parameters.h"
#include "packfile/storedvalues.h"
#include "ui/aboutpage.h"
#include "ui/chassispage.h"
#include "ui/drivetrainpage.h"
#include "ui/framework/propertysheet.h"
#include "ui/tirepage.h"

#include <QDialog>
#include <QString>

#include <memory>

class QPushButton;

namespace Ui {
class EditorDlg;
}

namespace vantrel::ui {

class CEditorDlg : public QDialog {
    Q_OBJECT

public:
    // The control ids of the command buttons.
    enum CommandId {
        kCancelId = 2,
        kLoadId = 3,
        kDefaultsId = 1000,
        kSaveId = 1020,
        kUpdateId = 1031,
        kHelpId = 1032,
        kImportId = 1033,
    };

    // Whether the game directory was named when the editor was started.
    // Started elsewhere without one (from a desktop menu, by a double
    // click), the editor asks where the game is when it finds no gp3.exe.
    enum class StartedIn { WorkingFolder, GivenGameDir };

    // Builds the window and imports gp3.exe from the game directory: the
    // current one, or, started elsewhere, a game folder known from before;
    // then loads fileToLoad (an absolute path; empty for none) as Load does.
    // A failure is reported before the window is shown.
    explicit CEditorDlg(QWidget* parent = nullptr, StartedIn startedIn = StartedIn::WorkingFolder,
                        const QString& fileToLoad = {});
    ~CEditorDlg() override;

    // What the tests and the screenshot tool see from outside: the sheet,
    // which they switch as a user does (its widgets are the pages), the
    // parameter set read-only, and the two paths decided at start-up.
    CPropertySheet& sheet() { return m_sheet; }
    ConstRecords parameters() const { return constRecords(); }
    const QString& exePath() const { return m_exePath; }
    const QString& helpPath() const { return m_helpPath; }

    // After the whole parameter set was replaced: the import form follows a
    // read of gp3.exe, the replacement form a load or the defaults.
    enum class RefreshForm { Import, Replacement };
    void RefreshDerived(RefreshForm form);

    void OnImportExe();
    void OnUpdateExe();
    void OnSave();
    void OnLoad();
    void OnDefaults();
    void OnHelpPage();
    // The folder question, then an import from the folder chosen.
    void OnChangeGameFolder();
    // Puts gp3.exe back from its safety copy, after asking, and imports it.
    void OnRestoreExe();
    // True when the command was one of the window menu's own items.
    bool OnSysCommand(unsigned commandId);

    // Nothing confirms this window: it only ends through Cancel.
    void accept() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The editor's icon, or the desktop's own for it, once.
    void giveIcon();

    // Decided at start-up, and again when the game folder changes: empty
    // when not found.
    QString m_helpPath;
    QString m_exePath;
    // gp3.exe as it was last read or written: Update asks before it writes
    // over a value another program changed since.
    ExeReading m_exeRead;
    // The safety copy an update made but could not yet name in its Done box
    // (the update failed after making it); empty otherwise.
    QString m_copyNotYetNamed;

    // Before the pages, which become its children: destroyed first, it would delete them twice.
    CPropertySheet m_sheet;
    CChassisPage m_chassisPage;
    CDrivetrainPage m_drivetrainPage;
    CTirePage m_tirePage;
    CAboutPage m_aboutPage;

    void OnInitDialog(const QString& fileToLoad);
    QPushButton* commandButton(int id);
    void connectCommands();
    void addShortcuts();
    void findHelpPage();
    void importAtStartUp();
    // Started where there is no game: the remembered game folder, else the
    // folder of the file to load, the first that holds gp3.exe, becomes the
    // game directory; where none does, it stays as it was.
    void enterKnownGameFolder(const QString& fileToLoad);
    // Asks for the game folder until one holds gp3.exe or the user cancels;
    // the folder chosen becomes the game directory and is remembered. False
    // when the game directory stays as it was.
    bool enterChosenGameFolder();
    // The game directory changed: its help page and its gp3.exe.
    void openGameFolder();
    // The title names the game folder unless the editor was started in it.
    void showGameFolder();
    // ImportFromExe and its reports: first that the file is unlike the
    // game, then what the refresh says.
    FileError importExe(const QString& path);
    // True when gp3.exe as it is now (read into now) looks like the game and
    // holds the values last read, or the user wants it written all the same.
    bool confirmWriteIntoExeAsItIs(ExeReading& now);
    bool confirmWriteOverChangedValues(const ExeReading& now);
    // The name of this file in the game directory, told when there was a choice.
    QString gameDirFile(const QString& name);
    void loadFile(const QString& path);
    void refreshAllButWeights();
    void refreshAsTyped(TypedWeight weight);
    void reportExeNotFound();
    void reportExeError(const FileError& error);
    // Where a restore puts gp3.exe: the file the editor reads, or where the
    // game directory would hold it.
    QString restoreTarget();
    // The question before a restore; false when the user says no.
    bool confirmRestore(const QString& exePath, const QString& copy);
    // Reads the three pages; stops at the first that refuses an entry.
    bool readPages();
    Records records();
    ConstRecords constRecords() const;

    std::unique_ptr<::Ui::EditorDlg> m_form;
    // The folder of the physics file last named in a dialog or dropped in
    // this run, where the next file dialog opens; empty before the first.
    QString m_fileFolder;
    StartedIn m_startedIn;
    // The current directory at start-up, when it was not named: the game
    // folder of a start in it.
    QString m_startFolder;
    bool m_iconGiven = false;
};

} // namespace vantrel::ui
