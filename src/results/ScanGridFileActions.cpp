#include "results/ScanGridFileActions.h"

#include <algorithm>

#include <QApplication>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenShell.h"
#include "lib/StorageFolder.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/UserAccount.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGridController.h"
#include "results/FileJob.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "startup/Settings.h"

namespace {

using TSubDirs = std::map<const TGroupItems*, QString>;

// The user's desktop folder; empty when it does not exist.
QString DesktopFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !folder.isEmpty() && DirectoryExists(folder) ? folder : QString();
}

// Whether the question was answered Yes (or the remembered answer is Yes); a
// window closed without an answer changes nothing, as No does.
bool Confirmed(const QString& text)
{
    return ShowMsgDlg(text, eMsgDlgKind::Confirmation) == mrYes;
}

// The same with the question's remembered answer, through the window.
bool Confirmed(IResultsMainWindow* window, eKeptAnswer question, const QString& text)
{
    return AskKeptAnswer(window, question, text) == mrYes;
}

} // namespace

namespace {


// The path of a chosen URL, from its bytes.
QString UrlPath(const QUrl& url)
{
    return DecodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

// The dialog's chosen names that exist as given (as folders, or as files that
// are not folders), in order; the others are logged and left out.
bool ExistingChosen(const QFileDialog& dialog, bool wantFolders, QStringList& paths)
{
    QStringList found;
    for (const QUrl& url : dialog.selectedUrls()) {
        const QString path = UrlPath(url);
        const bool isFolder = !path.isEmpty() && DirectoryExists(path);
        const bool exists = wantFolders ? isFolder
                                        : !path.isEmpty() && !isFolder && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
        if (exists)
            found.push_back(path);
        else
            LogAdd(QStringLiteral("ScanGrid"), __LINE__,
                   wantFolders ? QStringLiteral("ChooseFolders") : QStringLiteral("ChooseFiles"),
                   QStringLiteral("The chosen name does not exist as given"), eLogLevel::Warning, FileNameForLog(path));
    }
    if (found.isEmpty())
        return false;
    paths = found;
    return true;
}

} // namespace

void OpenFileDialogIn(QFileDialog& dialog, const QString& folder)
{
    // Left to itself the dialog would open in the program's working folder.
    QByteArray bytes;
    const bool usable = !folder.isEmpty() && DirectoryExists(folder) && EncodeFileName(folder, bytes);
    if (!usable && !EncodeFileName(GetUserProfileDir(), bytes))
        return;
    dialog.setDirectoryUrl(QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/")));
}

bool TFolderChooser::ChooseFolder(const QString& start, QString& folder)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    OpenFileDialogIn(dialog, start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return false;
    folder = UrlPath(dialog.selectedUrls().constFirst());
    return !folder.isEmpty() && DirectoryExists(folder);
}

bool TFolderChooser::ChooseFolders(const QString& start, QStringList& folders)
{
    QFileDialog dialog(QApplication::activeWindow());
    // Only Qt's own dialog lets its views select several folders.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>(Qt::FindChildrenRecursively))
        if (view->objectName() == u"listView" || view->objectName() == u"treeView")
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    OpenFileDialogIn(dialog, start);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return ExistingChosen(dialog, true, folders);
}

bool TFolderChooser::ChooseFiles(const QString& start, QStringList& files)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    OpenFileDialogIn(dialog, start);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return ExistingChosen(dialog, false, files);
}

bool TFolderChooser::ChooseFile(const QString& start, QString& file)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::ExistingFile);
    const qsizetype slash = start.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? start.left(slash + 1) : QString();
    const QString name = slash >= 0 ? start.mid(slash + 1) : start;
    OpenFileDialogIn(dialog, folder);
    if (!name.isEmpty())
        dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return false;
    file = UrlPath(dialog.selectedUrls().constFirst());
    return !file.isEmpty() && GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES && !DirectoryExists(file);
}

// --- Shared steps -----------------------------------------------------------------------

bool TScanGridController::JobGuard()
{
    if (results_.AttachedJob() == nullptr)
        return true;
    ShowMsgDlg(GetLangText(11498), eMsgDlgKind::Warning);
    return false;
}

namespace {

// The job on its own thread, or run here without panel, completion or
// message, with the main window's options as they stand.
void StartFileJob(TScanResults& results, std::int32_t kind, const sJobParams& params, bool ownThread)
{
    if (ownThread)
        results.StartJob(kind, params);
    else
        results.RunJobInPlace(kind, params);
}

} // namespace

// --- Deleting ---------------------------------------------------------------------------

void TScanGridController::DeleteSelectedItems(bool toRecycleBin, bool ownThread)
{
    const std::vector<TScanItem*> items = results_.SelectedItems().Items();
    DeleteItems(items, toRecycleBin, ownThread, 11280);
}

void TScanGridController::DeleteItems(const std::vector<TScanItem*>& items, bool toRecycleBin, bool ownThread,
                                int textId)
{
    const bool commandLine = view_.Search() != nullptr && view_.Search()->AutomaticStart();
    bool systemConfirmed = false;
    const bool system = std::any_of(items.begin(), items.end(), [this](const TScanItem* item) {
        return item->display && results_.States().Read(item).fileState <= 1 && item->IsSystem();
    });
    if (system) {
        if (!commandLine
            && !Confirmed(view_.MainWindow(), eKeptAnswer::RemoveSystemFiles,
                          GetLangText(11298) + QStringLiteral("\r\n\r\n") + GetLangText(12214)))
            return;
        systemConfirmed = true;
    }
    if (!commandLine) {
        bool ordinary = !systemConfirmed;
        switch (ConfirmWholeGroupDeletion(items)) {
        case 1: ordinary = false; break;
        case 2: return;
        case 3: ordinary = true; break;
        default: break;
        }
        // The plain question says where the files go.
        const int question = textId != 11280 ? textId : toRecycleBin ? 18121 : 18122;
        if (ordinary && !Confirmed(view_.MainWindow(), eKeptAnswer::RemoveDupl, GetLangText(question)))
            return;
    }
    results_.ClearFaults();
    sJobParams params;
    params.ItemArray = &items;
    params.ToRecycleBin = toRecycleBin;
    StartFileJob(results_, eJobKind::DeleteFiles, params, ownThread);
}

void TScanGridController::miSelDeleteFilesClick()
{
    if (JobGuard())
        DeleteSelectedItems(true, true);
}

void TScanGridController::miSelDeleteDirsClick()
{
    if (!JobGuard() || results_.SelectedItems().empty())
        return;
    if (!Confirmed(view_.MainWindow(), eKeptAnswer::RemoveDupl, GetLangText(11295)))
        return;
    results_.ClearFaults();
    sJobParams params;
    params.Items = &results_.SelectedItems();
    params.ToRecycleBin = true;
    results_.StartJob(eJobKind::DeleteDirItem, params);
}

void TScanGridController::miDeleteEmptyDirsClick()
{
    if (!JobGuard() || !Confirmed(GetLangText(12216)))
        return;
    QStringList folders;
    if (const TScan* scan = view_.Search())
        for (const QString& folder : scan->Folders())
            if (!IsWpdPath(folder))
                folders.push_back(folder);
    sJobParams params;
    params.SourceDirs = &folders;
    params.AlsoSystemDirs = results_.Options().AlsoDeleteEmptySystemDirs;
    results_.StartJob(eJobKind::DeleteEmptyDir, params);
}

// --- Moving and copying -----------------------------------------------------------------

void TScanGridController::MoveSelectedItems(const QString& destination, bool ownThread, const TSubDirs* subDirs,
                                      bool toStorage)
{
    if (results_.SelectedItems().empty())
        return;
    if (results_.CountSelectedSystemFiles() > 0
        && !Confirmed(GetLangText(11299) + QStringLiteral("\r\n\r\n") + GetLangText(12214)))
        return;
    QString folder = destination;
    if (toStorage) {
        if (!Confirmed(view_.MainWindow(), eKeptAnswer::Move2StorageFolder, GetLangText(11282)))
            return;
        folder = results_.Options().StorageFolder;
        if (folder.isEmpty())
            return;
        // The program's own storage folder is made on first use; a mistyped
        // one of the user's never becomes a new folder tree.
        if (!PrepareStorageFolder(folder)) {
            ShowMsgDlg(GetLangText1(11284, results_.Options().StorageFolderTabCaption), eMsgDlgKind::Warning);
            return;
        }
    }
    if (folder.isEmpty())
        return;
    results_.ClearFaults();
    sJobParams params;
    params.Items = &results_.SelectedItems();
    params.SubDirs = subDirs;
    params.DestDir = folder;
    params.KeepTree = toStorage;
    StartFileJob(results_, eJobKind::Move, params, ownThread);
}

void TScanGridController::CopySelectedItems(const QString& destination, bool ownThread, const TSubDirs* subDirs)
{
    // Without a destination the copies would go to the root.
    if (results_.SelectedItems().empty() || destination.isEmpty())
        return;
    results_.ClearFaults();
    sJobParams params;
    params.Items = &results_.SelectedItems();
    params.SubDirs = subDirs;
    params.DestDir = destination;
    StartFileJob(results_, eJobKind::Copy, params, ownThread);
}

namespace {

// The folder dialog from the last destination; the choice becomes it.
bool ChooseDestination(std::shared_ptr<IFolderChooser>& chooser, QString& folder)
{
    if (!chooser)
        chooser = std::make_shared<TFolderChooser>();
    if (!chooser->ChooseFolder(gSettings.LastDestPath.Get(), folder))
        return false;
    gSettings.LastDestPath = folder;
    return true;
}

// The subfolder dialog on the last destination, which it may change.
bool ChooseSubDirs(std::shared_ptr<ISubDirsDialog>& dialog, bool move, TScanResults& results, TSubDirs& lines)
{
    if (results.Scan() == nullptr)
        return false;
    if (!dialog)
        dialog = NewSubDirsDialog();
    QString base = gSettings.LastDestPath.Get();
    if (dialog->Execute(move, results, lines, base) != mrOk)
        return false;
    gSettings.LastDestPath = base;
    return true;
}

} // namespace

void TScanGridController::miSelCopyToDirClick()
{
    QString folder;
    if (JobGuard() && ChooseDestination(FolderChooser, folder))
        CopySelectedItems(folder, true, nullptr);
}

void TScanGridController::miSelCopyToSubDirsClick()
{
    TSubDirs lines;
    if (JobGuard() && ChooseSubDirs(SubDirsDialog, false, results_, lines))
        CopySelectedItems(gSettings.LastDestPath.Get(), true, &lines);
}

void TScanGridController::miSelCopyToDesktopClick()
{
    if (JobGuard())
        CopySelectedItems(DesktopFolder(), true, nullptr);
}

void TScanGridController::miSelMoveToDirClick()
{
    QString folder;
    if (JobGuard() && ChooseDestination(FolderChooser, folder))
        MoveSelectedItems(folder, true, nullptr, false);
}

void TScanGridController::miSelMoveToSubDirsClick()
{
    TSubDirs lines;
    if (JobGuard() && ChooseSubDirs(SubDirsDialog, true, results_, lines))
        MoveSelectedItems(gSettings.LastDestPath.Get(), true, &lines, false);
}

void TScanGridController::miSelMoveToDesktopClick()
{
    if (JobGuard())
        MoveSelectedItems(DesktopFolder(), true, nullptr, false);
}

void TScanGridController::miSelMoveToStorageClick()
{
    if (JobGuard())
        MoveSelectedItems(QString(), true, nullptr, true);
}

// --- Links ------------------------------------------------------------------------------

void TScanGridController::ReplaceSelectedByLinks(eLinkKind kind)
{
    if (results_.MasterSelected()) {
        ShowMsgDlg(GetLangText(11490), eMsgDlgKind::Error);
        return;
    }
    if (results_.CountSelectedSystemFiles() > 0 && !Confirmed(GetLangText(11296) + u' ' + GetLangText(12214)))
        return;
    results_.ClearFaults();
    sJobParams params;
    params.Items = &results_.SelectedItems();
    params.LinkKind = kind;
    results_.StartJob(eJobKind::ReplaceByLinks, params);
}

void TScanGridController::miReplaceBySymbolicLinksClick()
{
    // The links are made beside the duplicates: the test runs there.
    const auto first = results_.SelectedItems().begin();
    if (first != results_.SelectedItems().end() && !(*first)->folder.IsNull() && !(*first)->WpdSource()
        && !(*first)->Archive() && TestSymbolicLink((*first)->folder.ToString(), 0) != 0) {
        ShowMsgDlg(GetLangText(11470), eMsgDlgKind::Warning);
        return;
    }
    if (JobGuard())
        ReplaceSelectedByLinks(eLinkKind::SymbolicLink);
}

void TScanGridController::miReplaceByHardLinksClick()
{
    if (JobGuard())
        ReplaceSelectedByLinks(eLinkKind::HardLink);
}

void TScanGridController::miReplaceByShortcutsClick()
{
    if (JobGuard())
        ReplaceSelectedByLinks(eLinkKind::ShortcutLink);
}
