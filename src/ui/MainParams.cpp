// The configuration page: the two resets, the ribbon switch, the expert
// switches for logging, debug and crash mode, the storage folder's buttons,
// the Expert sheet's visibility and the proxy button.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "lib/CharCrypt.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "lib/StorageFolder.h"
#include "widgets/PopupMenu.h"
#include "platform/DBusFileManager.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ShellOpen.h"
#include "platform/SystemPath.h"
#include "platform/UserAccount.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "themes/ThemeFonts.h"
#include "ui/Main.h"
#include "ui/Proxy.h"
#include "ui/Quenlowe.h"

namespace {

const QString kUnit = QStringLiteral("Main");

// The program's name in the factory reset's question, kept scrambled in the
// program file.
constexpr auto kProgramName = CharCrypt::ScrambleConst("Quenlowe", 0x6B);

// The theme the configuration reset returns to.
const QString kDefaultTheme = QStringLiteral("VRX Blue");

void SetLogLevel(int level)
{
    if (gLogs != nullptr)
        gLogs->SetLevel(level);
}

void SetCrashMode(bool on)
{
    if (gCrashFiles != nullptr)
        gCrashFiles->SetCrashMode(on);
}

// The folders whose content emptying the storage folder must never reach:
// the user's home (as the environment and as the account say), the
// program's working folder and the process's current folder.
QStringList GuardedFolders()
{
    return {GetUserProfileDir(), GetAccountHomeDir(), GetWorkingDir(), GetCurrentFolder()};
}

} // namespace

void TfMain::ConnectParamsPage()
{
    const auto guarded = [this](void (TfMain::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(cbRibbonVisible, &QCheckBox::toggled, this, guarded(&TfMain::cbRibbonVisibleClick));
    connect(cbLogLevel3, &QCheckBox::toggled, this, guarded(&TfMain::cbLogLevel3Click));
    connect(cbDebugMode, &QCheckBox::toggled, this, guarded(&TfMain::cbDebugModeClick));
    connect(cbCrashMode, &QCheckBox::toggled, this, guarded(&TfMain::cbCrashModeClick));
    connect(cbShowParamsExpert, &QCheckBox::toggled, this, guarded(&TfMain::cbShowParamsExpertClick));
    connect(miHideRibbon, &QAction::triggered, this, guarded(&TfMain::miHideRibbonClick));
    connect(bParamsDefault, &QPushButton::clicked, this, guarded(&TfMain::bParamsDefaultClick));
    connect(bParamsDefaultLowLevel, &QPushButton::clicked, this, guarded(&TfMain::bParamsDefaultLowLevelClick));
    connect(bTrashEmpty, &QPushButton::clicked, this, guarded(&TfMain::bTrashEmptyClick));
    connect(bTrashOpenExplorer, &QPushButton::clicked, this, guarded(&TfMain::bTrashOpenExplorerClick));
    connect(bProxy, &QPushButton::clicked, this, guarded(&TfMain::bProxyClick));
    // The age of the cache purge: a count of days, four digits at most.
    leAutoPurgeCacheFileDays->setMaxLength(4);
    leAutoPurgeCacheFileDays->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), leAutoPurgeCacheFileDays));
}

bool TfMain::ParamsPageEvent(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == imgRibbon && type == QEvent::MouseButtonDblClick) {
        Guarded([this] { imgRibbonDblClick(); });
        return true;
    }
    if ((watched == imgRibbon || watched == pRibbon) && type == QEvent::ContextMenu) {
        pmRibbon->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (watched == tsParams && type == QEvent::Show)
        Guarded([this] { tsParamsShow(); });
    else if (watched == tsHelp && type == QEvent::Show)
        Guarded([this] { tsHelpShow(); });
    else if (watched == tsHelp && type == QEvent::Hide)
        Guarded([this] { tsHelpHide(); });
    return false;
}

void TfMain::bParamsDefaultClick()
{
    SetDefaultSettings(false);
    SetControlDefaults();
    TThemeFonts::SelectThemeItem(*cbThemes, kDefaultTheme);
    ApplyTheme(true);
}

void TfMain::bParamsDefaultLowLevelClick()
{
    const QString name = QString::fromLatin1(CharCrypt::DecodeStr(kProgramName.data()));
    if (ShowMsgDlg(GetLangText1(10586, name), eMsgDlgKind::Confirmation) != mrYes)
        return;
    SetDefaultSettings(true);
    SetControlDefaults();
}

void TfMain::cbRibbonVisibleClick()
{
    SetRibbonVisible(cbRibbonVisible->isChecked());
}

void TfMain::miHideRibbonClick()
{
    cbRibbonVisible->setChecked(false);
}

void TfMain::imgRibbonDblClick()
{
    cbRibbonVisible->setChecked(false);
}

void TfMain::cbLogLevel3Click()
{
    SetLogLevel(cbLogLevel3->isChecked() ? 3 : 2);
}

void TfMain::cbDebugModeClick()
{
    const bool on = cbDebugMode->isChecked();
    SetLogLevel(on ? 3 : 2);
    SetCrashMode(on);
    DebugModeOn = on;
    UpdateCaption();
}

void TfMain::cbCrashModeClick()
{
    SetCrashMode(cbCrashMode->isChecked());
}

void TfMain::bTrashEmptyClick()
{
    const QString function = QStringLiteral("bTrashEmptyClick");
    const QString folder = eTrash->text();
    // Only what the program moved there goes, and only from a folder of its
    // own: never from no path, the root, the home or working folder or
    // above them, nor from a folder it has not marked as its storage.
    const bool tooWide = IsFolderTooWideToEmpty(folder, GuardedFolders());
    if (tooWide || (DirectoryExists(folder) && !IsStorageFolderMarked(folder))) {
        LogAdd(kUnit, __LINE__, function,
               tooWide ? QStringLiteral("Storage folder not emptied: not a folder of its own")
                       : QStringLiteral("Storage folder not emptied: not marked as the program's"),
               eLogLevel::Warning, FileNameForLog(folder));
        ShowMsgDlg(GetLangText1(10901, folder), eMsgDlgKind::Error);
        return;
    }
    if (!DirectoryExists(folder)) {
        ShowMsgDlg(GetLangText1(10900, folder), eMsgDlgKind::Error);
        ShowMsgDlg(GetLangText(11494), eMsgDlgKind::Information);
        return;
    }
    // The folder, how many files the program moved there and, when there
    // are any, how many others stay there. Under a record of the user's own
    // the first go; under another they are told as what they are all the
    // same, and nothing goes.
    qsizetype staying = 0;
    const qsizetype recorded = CountRecordedStorageFiles(folder, &staying);
    QString facts = DisplayFileName(folder) + QStringLiteral("\r\n") + GetLangText(11165) + QStringLiteral(": ")
                    + QString::number(recorded);
    if (staying > 0)
        facts += QStringLiteral("\r\n") + GetLangText(18140) + QStringLiteral(": ") + QString::number(staying);
    // A record not the user's own deletes nothing: that is said, and
    // nothing is asked.
    if (const eStorageRecord whose = StorageRecordOf(folder);
        whose == eStorageRecord::OtherOwner || whose == eStorageRecord::WritableByOthers) {
        ShowMsgDlg(facts + QStringLiteral("\r\n\r\n")
                       + GetLangText(whose == eStorageRecord::OtherOwner ? 18141 : 18142),
                   eMsgDlgKind::Warning);
        return;
    }
    if (ShowMsgDlg(GetLangText(10898) + QStringLiteral("\r\n\r\n") + facts, eMsgDlgKind::Confirmation) != mrYes)
        return;
    if (EmptyStorageFolder(folder)) {
        // What could not go stays, still recorded; each failure is in the log.
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Some entries of the storage folder stay"),
               eLogLevel::Warning, FileNameForLog(folder));
    }
    ShowMsgDlg(GetLangText(11494), eMsgDlgKind::Information);
}

void TfMain::bTrashOpenExplorerClick()
{
    const QString folder = eTrash->text();
    // The program's own folder is made on first use; a folder of the user's
    // that is missing is said to be missing, not that nothing opens it.
    if (!PrepareStorageFolder(folder)) {
        ShowMsgDlg(GetLangText1(10900, folder), eMsgDlgKind::Error);
        return;
    }
    const QUrl url = LocalFileUrl(folder);
    if ((url.isEmpty() || !FileManagerShowFolder(url)) && !ShellOpener().OpenDocument(folder))
        ShowNoProgramToOpen(folder);
}

void TfMain::cbShowParamsExpertClick()
{
    const bool show = cbShowParamsExpert->isChecked();
    pcParams->setTabVisible(pcParams->indexOf(tsParamsExpert), show);
    // Brought forward when ticked in the shown window, not when the kept
    // setting comes back at the start.
    if (show && isVisible())
        pcParams->setCurrentWidget(tsParamsExpert);
}

void TfMain::tsParamsShow()
{
    sbParams->resize(sbParams->width(), pParams->height() - 8);
}

void TfMain::bProxyClick()
{
    ShowProxy();
}
