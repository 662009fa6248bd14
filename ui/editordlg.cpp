#include "ui/editordlg.h"

#include "fileio/filenames.h"
#include "gamefile/gameexe.h"
#include "model/defaults.h"
#include "model/derived.h"
#include "packfile/jsonpack.h"
#include "packfile/storedvalues.h"
#include "packfile/valuetext.h"
#include "physfile/physfile.h"
#include "ui/aboutdlg.h"
#include "ui/appinfo.h"
#include "ui/applicationicon.h"
#include "ui/filedrop.h"
#include "ui/framework/desktop.h"
#include "ui/gamefolder.h"
#include "ui/resources.h"
#include "ui/systemmenu.h"
#include "ui_editordlg.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

namespace vantrel::ui {
namespace {

QString restoreItemText() {
    return CEditorDlg::tr("&Restore gp3.exe from Its Safety Copy...");
}

// The window menu's own items, after the platform's.
QList<WindowMenuItem> windowMenuItems() {
    return {
        {kChangeGameFolderCommand, CEditorDlg::tr("Change &Game Folder...")},
        {kAboutCommand, CEditorDlg::tr("&About Quorvel...")},
        {kRestoreCommand, restoreItemText()},
    };
}

// Written out rather than the platform's standard keys: those differ by
// desktop (Help is not F1 everywhere), these are the same on every system.
struct CommandShortcut {
    CEditorDlg::CommandId button;
    QKeyCombination keys;
};
constexpr CommandShortcut kShortcuts[] = {
    {CEditorDlg::kSaveId, Qt::CTRL | Qt::Key_S},
    {CEditorDlg::kLoadId, Qt::CTRL | Qt::Key_O},
    {CEditorDlg::kHelpId, QKeyCombination(Qt::Key_F1)},
};

// As a mouse click does: the button takes the focus a click gives it, so
// that an edit left this way runs its operation first; when that refused
// the entry, which kept the focus, the click does not happen. A disabled
// or hidden button takes no focus and no click.
void pressAsClicked(QPushButton* button) {
    if (button->focusPolicy() & Qt::ClickFocus) {
        button->setFocus(Qt::ShortcutFocusReason);
        if (!button->hasFocus()) {
            return;
        }
    }
    button->click();
}

// The kinds of file Load and Save offer, the physics file first.
QList<FileType> savedFileTypes() {
    return {{physicsFileFilter(), physicsFileSuffix()}, {packFilter(), packSuffix()}};
}

// How the messages about a saved or loaded file name its kind.
QString kindOfSavedFile(const QString& path) {
    return fileKindOf(path) == FileKind::Json ? CEditorDlg::tr("pack")
                                              : CEditorDlg::tr("physics file");
}

// A name ending in .json is saved as a pack, any other as a physics file.
FileError saveAsItsKind(const QString& path, ConstRecords records) {
    switch (fileKindOf(path)) {
    case FileKind::Json:
        return writePack(path, StoredValues::whole(records));
    case FileKind::PhysicsFile:
    case FileKind::GameExe:
        break;
    }
    return SavePhysicsFile(path, records);
}

QMessageBox::StandardButton tell(QWidget* parent, const QString& text, const QString& caption,
                                 QMessageBox::Icon icon,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    return platform().showMessage(parent, {text, caption, icon, buttons});
}

// Of a game executable whose write-only copies disagree with the values
// they copy.
QString unlikeTheGameText(const QString& exePath, const ExeFingerprint& fingerprint) {
    return CEditorDlg::tr("%1 does not look like the Grand Prix 3 executable this editor knows: %2")
        .arg(QFileInfo(exePath).fileName(), fingerprint.text());
}

// Each value another program changed in gp3.exe since it was read, on a
// line of its own: "Mass: read 605, gp3.exe now holds 590, Update writes 605".
QString changedValuesText(const QString& exePath, const std::vector<ExeValueChange>& changes) {
    const auto text = [](const Value& value) { return QString::fromStdString(editorText(value)); };
    QStringList lines;
    for (const ExeValueChange& change : changes) {
        lines.append(CEditorDlg::tr("%1: read %2, %3 now holds %4, Update writes %5")
                         .arg(exeValueName(*change.entry), text(change.read),
                              QFileInfo(exePath).fileName(), text(change.now),
                              text(change.written)));
    }
    return lines.join(QLatin1Char('\n'));
}

// A change of the file's content since it was read, as far as its stamp
// tells: a change of its attributes or owner alone is none.
bool contentMayHaveChanged(const FileStamp& read, const FileStamp& now) {
    return read.isSet() && now.isSet() &&
           (!now.sameFile(read) || now.size != read.size || now.modified != read.modified);
}

// The update copies gp3.exe as it is now: what another program wrote there
// since it was read, outside the values, stays. Empty when it was not changed.
QString keptChangesNote(const QString& exePath, const FileStamp& read, const FileStamp& now) {
    if (!contentMayHaveChanged(read, now)) {
        return {};
    }
    return CEditorDlg::tr("%1 had been changed since Vantrel read it: whatever "
                          "another program wrote outside these values is kept.")
        .arg(QFileInfo(exePath).fileName());
}

// The lines under the update's report, those that are there.
QString joinedNotes(const QStringList& notes) {
    QStringList present = notes;
    present.removeAll(QString());
    return present.join(QLatin1Char('\n'));
}

// A path as a command line takes it.
QString quotedIfSpaced(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    return native.contains(QLatin1Char(' ')) ? QLatin1Char('"') + native + QLatin1Char('"')
                                             : native;
}

// The command line's program as a player can start it: by its full path
// where it is installed beside the editor (on Windows nothing puts it on the
// PATH), else by its name.
QString cliCommand() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("vantrel-cli.exe");
#else
    const QString name = QStringLiteral("vantrel-cli");
#endif
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    return QFileInfo(beside).isFile() ? quotedIfSpaced(beside) : name;
}

// Where the window's own items are: the system menu on Windows itself,
// else the context menu.
QString whereTheMenuIs() {
    return itemsInContextMenu() ? CEditorDlg::tr("the window's menu (right-click in the window)")
                                : CEditorDlg::tr("the window's system menu (the icon at the left "
                                                 "of its title)");
}

// The item's text as a sentence names it.
QString itemText(const QString& item) {
    return QString(item).remove(QLatin1Char('&'));
}

// What the update kept, when it made the safety copy; empty otherwise.
QString safetyCopyNote(const QString& exePath, const QString& copyMade) {
    if (copyMade.isEmpty()) {
        return {};
    }
    return CEditorDlg::tr(
               "%1 as it was before Vantrel first wrote into it is kept beside it as %2. To undo "
               "the update, choose \"%3\" in %4, or run %5 restore %6")
        .arg(QFileInfo(exePath).fileName(), QFileInfo(copyMade).fileName(),
             itemText(restoreItemText()), whereTheMenuIs(), cliCommand(), quotedIfSpaced(exePath));
}

// True when the folder holds gp3.exe, in any case of letters.
bool holdsGameExe(const QString& folder) {
    const NameInFolder exe = findNameIgnoringCase(folder, QString::fromLatin1(kExeFileName));
    return QFileInfo(QDir(folder).filePath(exe.name)).isFile();
}

} // namespace

CEditorDlg::CEditorDlg(QWidget* parent, StartedIn startedIn, const QString& fileToLoad)
    : QDialog(parent)
    , m_form(std::make_unique<::Ui::EditorDlg>())
    , m_startedIn(startedIn)
    , m_startFolder(startedIn == StartedIn::WorkingFolder ? QDir::currentPath() : QString()) {
    initResources();
    OnInitDialog(fileToLoad);
}

CEditorDlg::~CEditorDlg() = default;

// The order matters: every page exists and has shown its values once before
// the start-up import exchanges data with all of them.
void CEditorDlg::OnInitDialog(const QString& fileToLoad) {
    m_form->setupUi(this);
    // On Windows a fixed-size dialog: without the hint a window manager under
    // Wine lets the frame be dragged larger than the content.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    appendToSystemMenu(*this, windowMenuItems());
    connectCommands();
    addShortcuts();
    m_sheet.AddPage(&m_chassisPage);
    m_sheet.AddPage(&m_drivetrainPage);
    m_sheet.AddPage(&m_tirePage);
    m_sheet.AddPage(&m_aboutPage);
    m_form->sheetLayout->addWidget(&m_sheet);
    m_sheet.setAccessibleName(tr("Pages"));
    for (int index : {1, 2, 3, 0}) {
        m_sheet.SetActivePage(index);
    }
    m_chassisPage.m_weightSlider.SetRange(kWeightSliderMin, kWeightSliderMax);
    new PhysicsFileDrop(*this, [this](const QString& path) { loadFile(path); });
    const bool mayLookElsewhere = m_startedIn == StartedIn::WorkingFolder;
    if (mayLookElsewhere && !holdsGameExe(QDir::currentPath())) {
        enterKnownGameFolder(fileToLoad);
    }
    findHelpPage();
    importAtStartUp();
    if (m_exePath.isEmpty() && mayLookElsewhere && enterChosenGameFolder()) {
        openGameFolder();
    }
    showGameFolder();
    if (!fileToLoad.isEmpty()) {
        loadFile(fileToLoad);
    }
}

QPushButton* CEditorDlg::commandButton(int id) {
    auto* button = qobject_cast<QPushButton*>(findControl(this, id, Qt::FindDirectChildrenOnly));
    Q_ASSERT(button);
    return button;
}

void CEditorDlg::connectCommands() {
    const std::pair<int, void (CEditorDlg::*)()> commands[] = {
        {kCancelId, &CEditorDlg::reject},      {kDefaultsId, &CEditorDlg::OnDefaults},
        {kLoadId, &CEditorDlg::OnLoad},        {kSaveId, &CEditorDlg::OnSave},
        {kUpdateId, &CEditorDlg::OnUpdateExe}, {kHelpId, &CEditorDlg::OnHelpPage},
        {kImportId, &CEditorDlg::OnImportExe},
    };
    for (const auto& [id, handler] : commands) {
        connect(commandButton(id), &QPushButton::clicked, this, handler);
    }
}

void CEditorDlg::addShortcuts() {
    for (const auto& [id, keys] : kShortcuts) {
        QPushButton* button = commandButton(id);
        connect(new QShortcut(keys, this), &QShortcut::activated, button,
                [button] { pressAsClicked(button); });
    }
}

bool CEditorDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (const std::optional<unsigned> command = systemMenuCommand(message);
        command && OnSysCommand(*command)) {
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}

// Where the window manager owns the system menu (Linux, and Wine with a
// window manager, whose Alt+Space opens the manager's menu), the window's
// own context menu offers its item.
void CEditorDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (!itemsInContextMenu()) {
        QDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    for (const WindowMenuItem& item : windowMenuItems()) {
        menu.addAction(item.text)->setData(item.command);
    }
    if (const QAction* chosen = menu.exec(event->globalPos())) {
        OnSysCommand(chosen->data().toUInt());
    }
}

// The window's icon is no part of its first frame: the title bar and the
// taskbar take it from the window, so decoding its images and looking for
// the desktop's own icon for the editor (which then wins) wait until that
// frame is on the screen. Reading a theme's index alone takes a fifth of the
// start-up.
void CEditorDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!m_iconGiven) {
        QMetaObject::invokeMethod(this, &CEditorDlg::giveIcon, Qt::QueuedConnection);
    }
}

// A window of the editor's made before its first frame (a question at
// start-up) takes the editor's icon when it is shown, so the icon comes
// at once.
void CEditorDlg::childEvent(QChildEvent* event) {
    QDialog::childEvent(event);
    if (event->added() && event->child()->isWidgetType() &&
        static_cast<QWidget*>(event->child())->isWindow()) {
        giveIcon();
    }
}

void CEditorDlg::giveIcon() {
    if (!m_iconGiven) {
        m_iconGiven = true;
        setWindowIcon(themeIcon(kAppId, applicationIcon()));
    }
}

// No button is the default one: Enter presses only a button that has the
// focus itself, and never closes the window.
void CEditorDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
    }
}

bool CEditorDlg::OnSysCommand(unsigned commandId) {
    switch (commandId & kSystemCommandMask) {
    case kAboutCommand: {
        CAboutDlg about(this);
        about.exec();
        return true;
    }
    case kChangeGameFolderCommand:
        OnChangeGameFolder();
        return true;
    case kRestoreCommand:
        OnRestoreExe();
        return true;
    default:
        return false;
    }
}

void CEditorDlg::OnChangeGameFolder() {
    if (enterChosenGameFolder()) {
        openGameFolder();
        showGameFolder();
    }
}

// Only a regular file that can be read is a help page: opening a pipe would
// wait for a writer that never comes, and a device or a folder is no page.
// The game folder's own page first, then the one installed with the editor.
void CEditorDlg::findHelpPage() {
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                        kInstalledHelpDir + QLatin1Char('/') + kHelpFileName);
    for (const QString& candidate : {gameDirFile(kHelpFileName), installed}) {
        if (readFile(candidate, 0).error.ok()) {
            m_helpPath = QFileInfo(candidate).absoluteFilePath();
            return;
        }
    }
}

// A gp3.exe that is there stays the one every later Import and Update uses,
// even when its content was refused: replaced by a good one, it is read then,
// and otherwise they say what is really wrong with it.
void CEditorDlg::importAtStartUp() {
    const QString path =
        QFileInfo(gameDirFile(QString::fromLatin1(kExeFileName))).absoluteFilePath();
    if (importExe(path).kind != FileErrorKind::NotFound) {
        m_exePath = path;
    }
}

// A folder that cannot be entered is passed over: the next one, or the
// question, follows.
void CEditorDlg::enterKnownGameFolder(const QString& fileToLoad) {
    const QString fileFolder = fileToLoad.isEmpty() ? QString() : QFileInfo(fileToLoad).path();
    for (const QString& folder : {rememberedGameFolder(), fileFolder}) {
        if (!folder.isEmpty() && holdsGameExe(folder) && QDir::setCurrent(folder)) {
            return;
        }
    }
}

// The folder chosen is then the game directory, the current one, as if the
// editor had been started there.
bool CEditorDlg::enterChosenGameFolder() {
    QString folder = rememberedGameFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    for (;;) {
        folder = platform().chooseFolder(this, {tr("Where is Grand Prix 3?"), folder});
        if (folder.isEmpty()) {
            return false;
        }
        if (holdsGameExe(folder)) {
            break;
        }
        tell(this,
             tr("%1 holds no %2.\nChoose the folder of Grand Prix 3, the one that holds %2.")
                 .arg(QDir::toNativeSeparators(folder), QString::fromLatin1(kExeFileName)),
             kAppTitle, QMessageBox::Warning);
    }
    if (!QDir::setCurrent(folder)) {
        tell(this, tr("Vantrel cannot enter %1.").arg(QDir::toNativeSeparators(folder)), kAppTitle,
             QMessageBox::Warning);
        return false;
    }
    rememberGameFolder(QDir::currentPath());
    return true;
}

// Nothing of the folder left before stays: Import and Update use the new
// gp3.exe only, and Help the new folder's page.
void CEditorDlg::openGameFolder() {
    m_exePath.clear();
    m_exeRead = ExeReading();
    m_helpPath.clear();
    findHelpPage();
    importAtStartUp();
}

void CEditorDlg::showGameFolder() {
    const QString folder = QDir::currentPath();
    setWindowTitle(folder == m_startFolder
                       ? kAppTitle
                       : tr("%1 - %2").arg(kAppTitle, QDir::toNativeSeparators(folder)));
}

FileError CEditorDlg::importExe(const QString& path) {
    ExeFingerprint fingerprint;
    const FileError error = ImportFromExe(path, records(), fingerprint, &m_exeRead);
    if (!error.ok()) {
        reportExeError(error);
        return error;
    }
    if (!fingerprint.agrees()) {
        tell(this,
             unlikeTheGameText(path, fingerprint) +
                 tr(". Its values are shown as read; Update will ask before writing."),
             kAppTitle, QMessageBox::Warning);
    }
    RefreshDerived(RefreshForm::Import);
    return error;
}

// Asked of the file as it is now: it may have been replaced since it was
// read. A file that is gone or too short is refused by the update, after
// its confirmation; one that cannot be read now is not written unchecked.
bool CEditorDlg::confirmWriteIntoExeAsItIs(ExeReading& now) {
    if (m_exePath.isEmpty()) {
        return true;
    }
    ExeFingerprint fingerprint;
    if (const FileError error = readExeFingerprint(m_exePath, fingerprint, &now); !error.ok()) {
        if (error.kind == FileErrorKind::NotFound || error.kind == FileErrorKind::TooShort) {
            return true;
        }
        reportExeError(error);
        return false;
    }
    if (!fingerprint.agrees() &&
        platform().showMessage(
            this, {unlikeTheGameText(m_exePath, fingerprint) + tr(".\n\nWrite into it anyway?"),
                   tr("Confirm Update"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
                   QString(), QMessageBox::No}) != QMessageBox::Yes) {
        return false;
    }
    return confirmWriteOverChangedValues(now);
}

// The question names what Update writes, so the pages are read for it
// first, and only when there is a change to ask about.
bool CEditorDlg::confirmWriteOverChangedValues(const ExeReading& now) {
    if (!m_exeRead.isSet() || m_exeRead.values == now.values) {
        return true;
    }
    if (!readPages()) {
        return false;
    }
    const QString changes =
        changedValuesText(m_exePath, exeValueChanges(m_exeRead, now, constRecords()));
    return platform().showMessage(
               this, {tr("Another program changed %1 since Vantrel read it:\n\n%2\n\nUpdate writes "
                         "the values on the pages over these changes. Write them?")
                          .arg(QFileInfo(m_exePath).fileName(), changes),
                      tr("Confirm Update"), QMessageBox::Warning,
                      QMessageBox::Yes | QMessageBox::No, QString(), QMessageBox::No}) ==
           QMessageBox::Yes;
}

// The game directory is the current one. Of several files that differ
// only in case the user is told which one is used: Update writes into it,
// and the game may start another.
QString CEditorDlg::gameDirFile(const QString& name) {
    const NameInFolder found = findNameIgnoringCase(QDir::currentPath(), name);
    if (found.isAmbiguous()) {
        tell(this,
             tr("The game directory holds more than one file named %1 in upper or lower "
                "case: %2.\nVantrel uses %3.")
                 .arg(name, found.matches.join(QStringLiteral(", ")), found.name),
             kAppTitle, QMessageBox::Information);
    }
    return found.name;
}

void CEditorDlg::reportExeNotFound() {
    tell(this, tr("GP3.exe not found. \nThis app must be run from your Grand Prix 3 directory.\n"),
         kAppTitle, QMessageBox::Critical);
}

void CEditorDlg::reportExeError(const FileError& error) {
    if (error.kind == FileErrorKind::NotFound) {
        reportExeNotFound();
        return;
    }
    tell(this, error.message(), kAppTitle, QMessageBox::Critical);
}

void CEditorDlg::RefreshDerived(RefreshForm form) {
    if (form == RefreshForm::Import) {
        m_drivetrainPage.UpdateData(false);
        m_drivetrainPage.RecalcFromHumanPower();
        m_chassisPage.UpdateData(false);
        m_chassisPage.ApplyFrontWeight();
        m_chassisPage.ApplyRearWeight();
        // On the record, not the page: the tire page is not read.
        syncEasyGripInRecord(m_tirePage);
        syncEasySlipAngleInRecord(m_tirePage);
        m_chassisPage.UpdateData(false);
        m_drivetrainPage.UpdateData(false);
        m_tirePage.UpdateData(false);
        return;
    }
    refreshAllButWeights();
    m_chassisPage.ApplyFrontWeight();
    m_chassisPage.ApplyRearWeight();
}

// The replacement form up to the weights.
void CEditorDlg::refreshAllButWeights() {
    m_chassisPage.UpdateData(false);
    m_drivetrainPage.UpdateData(false);
    m_tirePage.UpdateData(false);
    m_drivetrainPage.RecalcFromHumanPower();
    m_tirePage.SyncEasyGrip();
    m_tirePage.SyncEasySlipAngle();
}

// As the replacement form, but for the weights: those of a pack are taken
// as typed into their field and left, so that the front weight keeps its
// bits, as it does on the command line.
void CEditorDlg::refreshAsTyped(TypedWeight weight) {
    refreshAllButWeights();
    switch (weight) {
    case TypedWeight::Front:
        m_chassisPage.ApplyFrontWeight();
        break;
    case TypedWeight::Rear:
        m_chassisPage.ApplyRearWeight();
        break;
    case TypedWeight::None:
        break;
    }
}

void CEditorDlg::OnImportExe() {
    if (m_exePath.isEmpty()) {
        reportExeNotFound();
        return;
    }
    static_cast<void>(importExe(m_exePath));
}

void CEditorDlg::OnUpdateExe() {
    ExeReading now;
    if (!confirmWriteIntoExeAsItIs(now)) {
        return;
    }
    if (tell(this, tr("Overwrite GP3.exe?"), tr("Confirm Update"), QMessageBox::NoIcon,
             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        return;
    }
    if (!readPages()) {
        return;
    }
    if (m_exePath.isEmpty()) {
        reportExeNotFound();
        return;
    }
    // The update writes into gp3.exe as it is now, holding the values the
    // user was shown: a value another program changes after that is never
    // overwritten unseen, and the update refuses.
    UpdateOptions options;
    options.holding = now.isSet() ? &now : nullptr;
    UpdateResult updated;
    const FileError error = UpdateExe(m_exePath, constRecords(), options, &updated);
    const QString keptChanges = keptChangesNote(m_exePath, m_exeRead.stamp, now.stamp);
    if (updated.written.isSet()) {
        m_exeRead = updated.written;
    }
    QString copyMade = updated.safetyCopyMade;
    if (copyMade.isEmpty()) {
        copyMade = m_copyNotYetNamed;
    }
    if (!error.ok() && error.kind != FileErrorKind::NotDurable) {
        // The copy stays; the Done box of the update that succeeds names it.
        m_copyNotYetNamed = copyMade;
        reportExeError(error);
        return;
    }
    m_copyNotYetNamed.clear();
    const QString notes = joinedNotes({keptChanges, safetyCopyNote(m_exePath, copyMade)});
    if (error.kind == FileErrorKind::NotDurable) {
        platform().showMessage(
            this, {tr("GP3.exe was updated, but it may not survive a power cut.\n\n%1")
                       .arg(error.message()),
                   tr("Update Complete"), QMessageBox::Warning, QMessageBox::Ok, notes});
        return;
    }
    platform().showMessage(
        this, {tr("Done."), tr("Update Complete"), QMessageBox::NoIcon, QMessageBox::Ok, notes});
}

QString CEditorDlg::restoreTarget() {
    if (!m_exePath.isEmpty()) {
        return m_exePath;
    }
    return QFileInfo(gameDirFile(QString::fromLatin1(kExeFileName))).absoluteFilePath();
}

// The copy keeps the original's modification time; the time it was made
// is its birth, where the system keeps one.
bool CEditorDlg::confirmRestore(const QString& exePath, const QString& copy) {
    const QFileInfo copyInfo(copy);
    const QDateTime made =
        copyInfo.birthTime().isValid() ? copyInfo.birthTime() : copyInfo.lastModified();
    QString question =
        tr("Put back %1 as it was before Vantrel first wrote into it, from its safety copy %2, "
           "made %3?\n\nEvery change written into %1 since then is undone, and the pages show "
           "the values of the restored file: values neither written nor saved are lost.")
            .arg(QFileInfo(exePath).fileName(), QDir::toNativeSeparators(copy),
                 QLocale().toString(made, QLocale::ShortFormat));
    ExeFingerprint fingerprint;
    if (readExeFingerprint(exePath, fingerprint).ok() && !fingerprint.agrees()) {
        question = unlikeTheGameText(exePath, fingerprint) + QStringLiteral(".\n\n") + question;
    }
    return platform().showMessage(this, {question, tr("Confirm Restore"), QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No, QString(),
                                         QMessageBox::No}) == QMessageBox::Yes;
}

// As vantrel-cli restore: the copy's checks, then the copy put back over
// gp3.exe (or in its place), replacing it only once complete.
void CEditorDlg::OnRestoreExe() {
    const QString exePath = restoreTarget();
    const QString copy = safetyCopyPath(exePath);
    if (const FileError error = checkRestore(exePath); !error.ok()) {
        if (error.kind == FileErrorKind::NotFound && error.path == copy) {
            tell(this,
                 tr("There is no safety copy of %1 to restore it from: %2 is not there. The "
                    "first update makes it.")
                     .arg(QFileInfo(exePath).fileName(), QDir::toNativeSeparators(copy)),
                 kAppTitle, QMessageBox::Information);
        } else {
            tell(this,
                 tr("%1 was not restored.\n\n%2")
                     .arg(QFileInfo(exePath).fileName(), error.message()),
                 kAppTitle, QMessageBox::Warning);
        }
        return;
    }
    if (!confirmRestore(exePath, copy)) {
        return;
    }
    const FileError error = restoreExe(exePath);
    if (!error.ok() && error.kind != FileErrorKind::NotDurable) {
        tell(this,
             tr("%1 was not restored.\n\n%2").arg(QFileInfo(exePath).fileName(), error.message()),
             kAppTitle, QMessageBox::Warning);
        return;
    }
    m_exePath = exePath;
    if (!importExe(m_exePath).ok()) {
        return;
    }
    if (error.kind == FileErrorKind::NotDurable) {
        tell(this,
             tr("%1 was restored, but it may not survive a power cut.\n\n%2")
                 .arg(QFileInfo(exePath).fileName(), error.message()),
             kAppTitle, QMessageBox::Warning);
        return;
    }
    tell(this,
         tr("%1 is as it was before Vantrel first wrote into it; the pages show its values.")
             .arg(QFileInfo(exePath).fileName()),
         tr("Restore Complete"), QMessageBox::NoIcon);
}

void CEditorDlg::OnSave() {
    if (!readPages()) {
        return;
    }
    const QString path =
        platform().chooseFile(this, {FileDialogMode::Save, savedFileTypes(), m_fileFolder});
    if (path.isEmpty()) {
        return;
    }
    m_fileFolder = QFileInfo(path).absolutePath();
    const QString kind = kindOfSavedFile(path);
    const QString notSaved = tr("The %1 was not saved.\n\n%2").arg(kind);
    if (const QString problem = nameProblem(path); !problem.isEmpty()) {
        tell(this, notSaved.arg(problem), kAppTitle, QMessageBox::Warning);
        return;
    }
    const FileError error = saveAsItsKind(path, constRecords());
    if (error.kind == FileErrorKind::NotDurable) {
        tell(this,
             tr("The %1 was saved, but it may not survive a power cut.\n\n%2")
                 .arg(kind, error.message()),
             kAppTitle, QMessageBox::Warning);
    } else if (!error.ok()) {
        tell(this, notSaved.arg(error.message()), kAppTitle, QMessageBox::Warning);
    }
}

void CEditorDlg::OnLoad() {
    const QString path =
        platform().chooseFile(this, {FileDialogMode::Open, savedFileTypes(), m_fileFolder});
    if (!path.isEmpty()) {
        loadFile(path);
    }
}

// A name ending in .json is read as a pack, as the command line reads one;
// any other as a physics file.
void CEditorDlg::loadFile(const QString& path) {
    m_fileFolder = QFileInfo(path).absolutePath();
    const QString notLoaded =
        tr("The %1 was not loaded; nothing has changed.\n\n%2").arg(kindOfSavedFile(path));
    if (const QString problem = nameProblem(path); !problem.isEmpty()) {
        tell(this, notLoaded.arg(problem), kAppTitle, QMessageBox::Warning);
        return;
    }
    switch (fileKindOf(path)) {
    case FileKind::Json: {
        StoredValues pack;
        if (const FileError error = readJsonPack(path, pack); !error.ok()) {
            tell(this, notLoaded.arg(error.message()), kAppTitle, QMessageBox::Warning);
            return;
        }
        storePresentValues(pack, records());
        refreshAsTyped(typedWeight(pack));
        return;
    }
    case FileKind::PhysicsFile:
    case FileKind::GameExe: // a name of neither kind is read as a physics file
        break;
    }
    if (const FileError error = LoadPhysicsFile(path, records()); !error.ok()) {
        tell(this, notLoaded.arg(error.message()), kAppTitle, QMessageBox::Warning);
        return;
    }
    RefreshDerived(RefreshForm::Replacement);
}

void CEditorDlg::OnDefaults() {
    storeFactoryDefaults(records());
    RefreshDerived(RefreshForm::Replacement);
}

void CEditorDlg::OnHelpPage() {
    if (m_helpPath.isEmpty()) {
        tell(this,
             tr("There is no help page: %1 was neither in the game directory when it was "
                "opened nor among the files installed with Vantrel.")
                 .arg(kHelpFileName),
             kAppTitle, QMessageBox::Information);
        return;
    }
    platform().openUrl(QUrl::fromLocalFile(m_helpPath));
}

bool CEditorDlg::readPages() {
    return m_chassisPage.UpdateData(true) && m_drivetrainPage.UpdateData(true) &&
           m_tirePage.UpdateData(true);
}

Records CEditorDlg::records() {
    return {m_chassisPage, m_drivetrainPage, m_tirePage};
}

ConstRecords CEditorDlg::constRecords() const {
    return {m_chassisPage, m_drivetrainPage, m_tirePage};
}

} // namespace vantrel::ui
