// The maintenance of what the program keeps between searches: the cache
// database with the cache and temporary folders, the pairs never reported
// similar and the three lists of excluded files shown in the expert page's
// memo; beside them the storage folder's chooser and the hint switch.

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "dblite/DBLiteDesc.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/LibSpec.h"
#include "lib/StorageFolder.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "results/ScanGridFileActions.h"
#include "scan/ForceSimilarity.h"
#include "scan/Scan.h"
#include "scan/ScansManager.h"
#include "startup/CrashFiles.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/Quenlowe.h"

namespace {

const QString kUnit = QStringLiteral("Main");

// Asks text 12216; true on Yes only.
bool Confirmed()
{
    return ShowMsgDlg(GetLangText(12216), eMsgDlgKind::Confirmation) == mrYes;
}

void LogCleared(int line, const char* function, const char* message)
{
    LogAdd(kUnit, line, QString::fromLatin1(function), QString::fromLatin1(message), eLogLevel::Info);
}

// Deletes a folder of the program with all it holds; never a folder whose
// name is empty (that would be the current folder). Links inside are removed
// as links, never followed.
void DeleteOwnFolder(const QString& folder)
{
    if (!folder.isEmpty())
        DeleteDirTree(folder, false); // what cannot go (files in use) stays
}

} // namespace

bool TfMain::AnySearchBusy() const
{
    if (ScansManager == nullptr)
        return false;
    for (int i = 0; i < ScansManager->GetScanCount(true); ++i) {
        if (!ScansManager->GetScan(i)->IsFinished(false))
            return true;
    }
    return false;
}

bool TfMain::ConfirmCacheClearing()
{
    return ShowMsgDlg(GetLangText(10144) + QStringLiteral("\r\n\r\n") + GetLangText(12214), eMsgDlgKind::Confirmation)
           == mrYes;
}

void TfMain::ClearCacheDbLite()
{
    // The searches' threads read and write the tables while they identify or
    // compare files: the tables are emptied only when none does.
    if (AnySearchBusy()) {
        LogAdd(kUnit, __LINE__, QStringLiteral("ClearCacheDbLite"),
               QStringLiteral("A search is running: the cache is not cleared"), eLogLevel::Warning);
        return;
    }
    if (gDBLiteDesc != nullptr)
        gDBLiteDesc->ClearCache();
    DeleteOwnFolder(GetCacheDir());
    CreateAllCacheDirectories();
    const QString temp = GetTempDir();
    if (!temp.isEmpty()) {
        DeleteOwnFolder(temp);
        ForceDirectoriesErr(temp);
    }
    LogCleared(__LINE__, "ClearCacheDbLite", "LiteDB cache erased");
}

void TfMain::ClearCacheForceSimilarity()
{
    TForceSimilarity pairs(QStringLiteral("ForceSimilarity"), true);
    pairs.Clear();
    LogCleared(__LINE__, "ClearCacheForceSimilarity", "Similarity cache erased");
}

void TfMain::ExcludedFilesClearAll()
{
    if (gCrashFiles != nullptr)
        gCrashFiles->ClearLists(TCrashFiles::kCrashFiles | TCrashFiles::kProcessingFiles | TCrashFiles::kBlackList);
    LogCleared(__LINE__, "ExcludedFilesClearAll", "Excluded files cache erased (Crash + Processing + BlackList)");
    RefreshExcludedFilesMemo();
}

void TfMain::RefreshExcludedFilesMemo()
{
    mExcludedFiles->clear();
    if (gCrashFiles != nullptr)
        ShowExcludedFiles(gCrashFiles->GetReport(true, false));
}

void TfMain::ShowExcludedFiles(const QString& report)
{
    // The report's headings, each with its rule of "=" below it.
    static const std::pair<QLatin1String, QLatin1String> kHeadings[] = {
        {QLatin1String("CrashFiles:"), QLatin1String("Files that stopped a search, left out of later searches:")},
        {QLatin1String("ProcessingFiles:"), QLatin1String("Files under analysis when the program last stopped:")},
        {QLatin1String("BlackList:"), QLatin1String("Files excluded from the searches:")},
    };
    const QString none = QStringLiteral("    (none)");
    QStringList lines;
    bool empty = false; // the last heading has no entry yet
    for (const QString& line : report.split(QStringLiteral("\r\n"))) {
        const auto heading = std::find_if(std::begin(kHeadings), std::end(kHeadings),
                                          [&line](const auto& h) { return line == h.first; });
        if (heading != std::end(kHeadings)) {
            if (empty)
                lines << none;
            if (!lines.isEmpty())
                lines << QString();
            lines << heading->second;
            empty = true;
        } else if (!line.isEmpty() && line.count(u'=') != line.size()) {
            lines << line;
            empty = false;
        }
    }
    if (empty)
        lines << none;
    mExcludedFiles->setPlainText(lines.join(u'\n'));
}

void TfMain::ClearAllCaches(bool confirm)
{
    if (confirm && !Confirmed())
        return;
    if (VerifyDbLiteReady(false))
        ClearCacheDbLite();
    ClearCacheForceSimilarity();
    ExcludedFilesClearAll();
}

void TfMain::bClearCacheAllClick()
{
    ClearAllCaches(true);
}

void TfMain::miClearCacheDbLiteClick()
{
    if (!VerifyDbLiteReady(false))
        return;
    if (Confirmed())
        ClearCacheDbLite();
}

void TfMain::miClearCacheForceSimilarityClick()
{
    if (Confirmed())
        ClearCacheForceSimilarity();
}

void TfMain::miClearCacheExcludedFilesClick()
{
    if (Confirmed())
        ExcludedFilesClearAll();
}

void TfMain::bClearExcludedFilesClick()
{
    if (Confirmed())
        ExcludedFilesClearAll();
}

void TfMain::ClearExcludedList(int list, const char* function, const char* message)
{
    if (!Confirmed())
        return;
    if (gCrashFiles != nullptr)
        gCrashFiles->ClearLists(list);
    LogAdd(kUnit, __LINE__, QString::fromLatin1(function), QString::fromLatin1(message), eLogLevel::Info);
    RefreshExcludedFilesMemo();
}

void TfMain::miExcludedFilesClearCrashOnlyClick()
{
    ClearExcludedList(TCrashFiles::kCrashFiles, "miExcludedFilesClearCrashOnlyClick",
                      "Excluded files cache erased (Crash only)");
}

void TfMain::miExcludedFilesClearProcessingOnlyClick()
{
    ClearExcludedList(TCrashFiles::kProcessingFiles, "miExcludedFilesClearProcessingOnlyClick",
                      "Excluded files cache erased (Processing only)");
}

void TfMain::miExcludedFilesClearBlackListOnlyClick()
{
    ClearExcludedList(TCrashFiles::kBlackList, "miExcludedFilesClearBlackListOnlyClick",
                      "Excluded files cache erased (BlackList only)");
}

void TfMain::bRefreshExcludedFilesClick()
{
    RefreshExcludedFilesMemo();
}

void TfMain::bExcludedFilesAdd2BlackListClick()
{
    TFolderChooser desktop;
    IFolderChooser& chooser = PathFolderChooser != nullptr ? *PathFolderChooser : desktop;
    QStringList files;
    if (chooser.ChooseFiles(QString(), files) && gCrashFiles != nullptr) {
        for (const QString& file : files)
            gCrashFiles->AddToBlackList(file); // skipped when its size cannot be read
    }
    RefreshExcludedFilesMemo();
}

void TfMain::btTrashClick()
{
    TFolderChooser desktop;
    IFolderChooser& chooser = PathFolderChooser != nullptr ? *PathFolderChooser : desktop;
    QString folder;
    if (!chooser.ChooseFolder(eTrash->text(), folder))
        return;
    if (IsAcceptableStorageFolder(folder))
        eTrash->setText(folder);
    else
        ShowMsgDlg(GetLangText(10980), eMsgDlgKind::Error);
}

void TfMain::eTrashEditingFinished()
{
    // Left with its text unchanged, or while the refusal below is shown.
    if (!eTrash->isModified())
        return;
    const QString folder = eTrash->text();
    if (folder.isEmpty() || IsAcceptableStorageFolder(folder)) {
        // The text to come back to from now on (setText ends the undo steps).
        eTrash->setText(folder);
        return;
    }
    // The typing undone, back to the text the field had before it.
    while (eTrash->isUndoAvailable())
        eTrash->undo();
    eTrash->setModified(false);
    const QSignalBlocker quiet(eTrash);
    // A path that is not a full one names no folder to be found.
    ShowMsgDlg(folder.startsWith(u'/') ? GetLangText(10980) : GetLangText1(10900, folder), eMsgDlgKind::Error);
}

void TfMain::cbShowHintClick()
{
    HintsShown = cbShowHint->isChecked();
    ShowHint = HintsShown;
}

void TfMain::cbShowHintMouseUp()
{
    if (cbShowHint->isChecked())
        ResetTipCounters(true);
}

void TfMain::ConnectCachesPage()
{
    connect(bClearCacheAll, &QPushButton::clicked, this, [this] { bClearCacheAllClick(); });
    connect(miClearCacheDbLite, &QAction::triggered, this, [this] { miClearCacheDbLiteClick(); });
    connect(miClearCacheForceSimilarity, &QAction::triggered, this, [this] { miClearCacheForceSimilarityClick(); });
    connect(miClearCacheExcludedFiles, &QAction::triggered, this, [this] { miClearCacheExcludedFilesClick(); });
    connect(bClearExcludedFiles, &QPushButton::clicked, this, [this] { bClearExcludedFilesClick(); });
    connect(miExcludedFilesClearCrashOnly, &QAction::triggered, this, [this] { miExcludedFilesClearCrashOnlyClick(); });
    connect(miExcludedFilesClearProcessingOnly, &QAction::triggered, this,
            [this] { miExcludedFilesClearProcessingOnlyClick(); });
    connect(miExcludedFilesClearBlackListOnly, &QAction::triggered, this,
            [this] { miExcludedFilesClearBlackListOnlyClick(); });
    connect(bRefreshExcludedFiles, &QPushButton::clicked, this, [this] { bRefreshExcludedFilesClick(); });
    connect(bExcludedFilesAdd2BlackList, &QPushButton::clicked, this, [this] { bExcludedFilesAdd2BlackListClick(); });
    connect(btTrash, &QToolButton::clicked, this, [this] { btTrashClick(); });
    connect(eTrash, &QLineEdit::editingFinished, this, [this] { Guarded([this] { eTrashEditingFinished(); }); });
    for (QCheckBox* box : {cbShowHint, cbShowCellHint, cbNoSoundEffects})
        connect(box, &QCheckBox::toggled, this, [this] { cbShowHintClick(); });
    cbShowHintClick();
    connect(cbLang, &QComboBox::activated, this, [this] { cbLangChange(); });
}

bool TfMain::CachesPageEvent(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !HintsShown && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this)
        return true;
    if (watched == cbShowHint && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The box takes its new state in its own handling of the release,
        // which follows this one.
        QMetaObject::invokeMethod(this, [this] { cbShowHintMouseUp(); }, Qt::QueuedConnection);
    }
    return false;
}
