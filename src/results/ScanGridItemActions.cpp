// The results grid's commands on the clicked item and on the selection that
// start no file job: opening files, the file manager, the clipboard, the
// black list, masters, the rename dialog, the pairs never similar and the
// internal player.

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "widgets/LibClassMediaPlayer.h"
#include "lib/LibGenShell.h"
#include "lib/LibSpec.h"
#include "platform/DBusFileManager.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ShellOpen.h"
#include "platform/SystemPath.h"
#include "results/CopyFetch.h"
#include "results/Rename1Item.h"
#include "results/ScanGridController.h"
#include "results/ScanResults.h"
#include "widgets/DrawGrid.h"
#include "results/ScanPageView.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "startup/CrashFiles.h"

namespace {

const QString kUnit = QStringLiteral("ScanGrid");
// What a failed start of the shell reports (its results above 32 succeed).
constexpr int kShellStartFailed = 2;

bool Confirmed()
{
    return ShowMsgDlg(GetLangText(12216), eMsgDlgKind::Confirmation) == mrYes;
}

} // namespace

TScanItem* TScanGridController::ClickedItem() const
{
    if (ClickCol <= 0 || ClickRow <= 0)
        return nullptr;
    TScanItem* item = GetItemAt(ClickCol, ClickRow);
    return item != nullptr && item == ClickItem ? item : nullptr;
}

void TScanGridController::GetClickCell(int& col, int& row) const
{
    col = ClickCol;
    row = ClickRow;
}

void TScanGridController::SetClickCell(int col, int row)
{
    ClickCol = col;
    ClickRow = row;
}

bool TScanGridController::OpenItem(TScanItem* item, bool association)
{
    if (item == nullptr)
        return true;
    const QString path = CacheFile4Analysis(item, false, nullptr);
    if (path.isEmpty()) {
        LogAdd(kUnit, __LINE__, QStringLiteral("OpenItem"), QStringLiteral("ShellExecute failed!"),
               eLogLevel::Warning, FileNameForLog(path));
        return true; // the copy that failed has told why
    }
    if (ExeDefaultProgramForFile(path, association)) {
        LogAdd(kUnit, __LINE__, QStringLiteral("OpenItem"), QStringLiteral("ShellExecute failed!"),
               eLogLevel::Warning, FileNameForLog(path));
        return false;
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("OpenItem"), QStringLiteral("ShellExecute succeeded"), eLogLevel::Verbose,
           FileNameForLog(path));
    return true;
}

void TScanGridController::OpenItemOrTell(TScanItem* item, bool association)
{
    if (!OpenItem(item, association))
        ShowNoProgramToOpen(item->GetDisplayPath());
}

void TScanGridController::miSelOpenClick()
{
    const QString text = results_.Options().SelectionOpenMaxFilesText.trimmed();
    bool number = false;
    const qulonglong limit = text.toULongLong(&number);
    std::size_t count = results_.SelectedItems().size();
    if (number && limit != 0 && limit < count)
        count = std::size_t(limit);
    // Opening may not change the selection, but a copy keeps the walk safe.
    std::vector<TScanItem*> items;
    items.reserve(count);
    for (TScanItem* item : results_.SelectedItems()) {
        if (items.size() == count)
            break;
        items.push_back(item);
    }
    // One message, for the first file nothing opened.
    TScanItem* failed = nullptr;
    for (TScanItem* item : items)
        if (!OpenItem(item, true) && failed == nullptr)
            failed = item;
    if (failed != nullptr)
        ShowNoProgramToOpen(failed->GetDisplayPath());
}

void TScanGridController::miExplorerClick()
{
    TScanItem* item = ClickedItem();
    if (item == nullptr)
        return;
    const QString path = item->GetDisplayPath();
    if (FileManagerShowItem(LocalFileUrl(path)))
        return;
    // No file manager on the bus: the folder with the desktop's program.
    const QString folder = QFileInfo(path).path();
    if (ShellOpener().OpenDocument(folder))
        return;
    LogAdd(kUnit, __LINE__, QStringLiteral("miExplorerClick"), QStringLiteral("ShellExecute failed!"),
           eLogLevel::Warning,
           FileNameForLog(folder) + QStringLiteral("\r\nhInstance=") + QString::number(kShellStartFailed));
    ShowNoProgramToOpen(folder);
}

void TScanGridController::miShowPropertiesClick()
{
    TScanItem* item = ClickedItem();
    if (item == nullptr)
        return;
    if (FileManagerShowItemProperties(LocalFileUrl(item->GetDisplayPath())))
        return;
    LogAdd(kUnit, __LINE__, QStringLiteral("miShowPropertiesClick"), QStringLiteral("ShellExecuteEx failed!"),
           eLogLevel::Warning, FileNameForLog(item->ToText(2)));
}

void TScanGridController::miRenameClick()
{
    TScanItem* item = ClickedItem();
    if (item != nullptr && ShowRename1Item(GridWidget().window(), item) == mrOk)
        view_.Repaint();
}

void TScanGridController::miCopyPathsClick()
{
    QStringList paths;
    paths.reserve(qsizetype(results_.SelectedItems().size()));
    for (const TScanItem* item : results_.SelectedItems())
        paths.append(item->GetItemPathFilename());
    QApplication::clipboard()->setText(paths.join(QStringLiteral("\r\n")));
}

void TScanGridController::miBlacklistClick()
{
    if (!Confirmed())
        return;
    if (gCrashFiles == nullptr)
        return;
    for (const TScanItem* item : results_.SelectedItems().Items())
        gCrashFiles->AddToBlackList(item->GetItemPathFilename());
}

void TScanGridController::miSetMasterClick()
{
    TScanItem* item = ClickedItem();
    if (item == nullptr || ClickCol == 1)
        return;
    results_.SetMaster(item);
}

void TScanGridController::miSetMastersClick()
{
    if (!results_.SetMasters())
        ShowMsgDlg(GetLangText(11262), eMsgDlgKind::Error);
}

void TScanGridController::miForceAsNotSimilarClick()
{
    if (!results_.CanForceNotSimilar())
        return;
    if (!Confirmed())
        return;
    const QString text = results_.ForceNotSimilar();
    LogAdd(kUnit, __LINE__, QStringLiteral("miForceAsNotSimilarClick"), QStringLiteral("Add to similarity as no similar"),
           eLogLevel::Info, FileNameForLog(text));
}

void TScanGridController::miCancelForceAsNotSimilarClick()
{
    if (!results_.CanCancelForceNotSimilar())
        return;
    if (!Confirmed())
        return;
    auto at = results_.SelectedItems().begin();
    const TScanItem* first = *at;
    const TScanItem* second = *++at;
    const QString key = results_.CancelForceNotSimilar();
    LogAdd(kUnit, __LINE__, QStringLiteral("miCancelForceAsNotSimilarClick"), QStringLiteral("Remove from similarity "),
           eLogLevel::Info,
           FileNameForLog(first->ToText(2) + QLatin1Char(' ') + second->ToText(2) + QStringLiteral(" -> ") + key));
}

void TScanGridController::miViewerClick()
{
    const int mode = view_.Search() != nullptr ? view_.Search()->Criteria.Mode : 0;
    if (mode != 1 && mode != 2)
        return;
    view_.OpenViewer(ClickCol, ClickRow);
}

void TScanGridController::miInternalPlayerClick()
{
    InternalPlayer(ClickedItem(), view_.MediaPlayer());
}

void TScanGridController::InternalPlayer(TScanItem* item, TMediaPlayerEx* player)
{
    if (item == nullptr)
        return;
    const QString key = item->GetKeyHex();
    const QString cached = GetCacheDir(QStringLiteral("Player")) + QLatin1Char('/') + key + QStringLiteral(".wav");
    if (IsMediaPlaying(player) && player->PlayingKey == key) {
        StopMediaFile(player);
        return;
    }
    const bool decoded = GetFileAttributesW(cached) != INVALID_FILE_ATTRIBUTES;
    if (!decoded && AnalysisCopyPending(item)) {
        // The copy is made on a thread, a window saying so over the active
        // one; the file plays once it is there.
        TfCopyWait::Run(QApplication::activeWindow(), item, [player](TScanItem* ready) {
            if (!AnalysisCopyPending(ready))
                InternalPlayer(ready, player);
        });
        return;
    }
    const QString path = decoded ? cached : CacheFile4Analysis(item, true, nullptr);
    if (!path.isEmpty() && PlayMediaFile(player, path, key) == 0)
        return;
    // The decoding into the player's cache comes with the program's WAV
    // writer; until then a file the player refuses is not played.
    LogAdd(kUnit, __LINE__, QStringLiteral("InternalPlayer"), QStringLiteral("Internal Player failed!!"),
           eLogLevel::Warning, FileNameForLog(item->ToText(2)));
}
