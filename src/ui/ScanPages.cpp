#include "ui/ScanPages.h"

#include <algorithm>
#include <vector>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "dblite/DBLiteDesc.h"
#include "devices/SysInfoVolumes.h"
#include "devices/Wpd.h"
#include "devices/Zip.h"
#include "mediabase/DecoderSettings.h"
#include "widgets/LibClassMediaPlayer.h"
#include "lib/LibClassStringsBank.h"
#include "lib/LibGenSysMessages.h"
#include "media/IdCards.h"
#include "results/ScanPageView.h"
#include "scan/FileIdentify.h"
#include "scan/ScanMessages.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "ui/DeferredMediaPlayer.h"
#include "ui/DiskView.h"

TWpdMaker ProgramWpdMaker()
{
    // Each list made has the devices connected then, over the process's one
    // connection to each.
    return [log = gLogs, cards = IdCardsExt, retry = gSettings.WPDRetryDurationOnBusy.load()] {
        sWpdSetup setup;
        setup.manager = MtpWpdManager();
        setup.log = log;
        setup.cards = cards;
        setup.retryDurationOnBusy = retry;
        return std::make_unique<TWpd>(std::move(setup));
    };
}

sScanServices ProgramScanServices(IScanMainWindow* mainWindow)
{
    sScanServices services;
    services.database = gDBLiteDesc;
    services.stringsBank = gStringsBank;
    services.crashFiles = gCrashFiles;
    services.cards = IdCardsExt;
    services.codecCards = IdCardsCodec;
    services.log = gLogs;
    services.text = [](std::int32_t id) { return GetLangText(id); };
    services.settings = ScanSettingsFrom(gSettings);
    services.settings.Decoder = GetDecoderSettings();
    services.devices = GetDeviceList();
    // Archives through the archive tool, in the program's own folders.
    sZipSetup zip;
    zip.log = gLogs;
    services.zipFactory = ZipToolFactory(zip);
    // The search's own list of the MTP devices.
    services.wpd = ProgramWpdMaker();
    services.forceSimilarityStore = true;
    services.commandLine = &gCommandLineParams;
    // A share chosen for the search is read through its mount: the walk has
    // the desktop make the ones that are missing.
    services.mountShare = MountShareForSearch;
    if (mainWindow != nullptr) {
        services.processExcludedFiles = &mainWindow->ProcessExcludedFiles;
        services.autoHideEmptyGroups = &mainWindow->AutoHideEmptyGroups;
        services.mainWindow = mainWindow->Handle();
        // The window outlives its searches.
        services.preventSystemSleep = [mainWindow](bool force) { mainWindow->PreventSystemSleep(force); };
    }
    return services;
}

TScanPages::TScanPages(TScansManager& scans, IScanTabStrip* tabStrip, IScanMainWindow* mainWindow)
    : PostDelayed(PostMessageDelayed)
    , scans_(scans)
    , tabStrip_(tabStrip)
    , mainWindow_(mainWindow)
{
}

TScanPages::~TScanPages() = default;

TScanPageView* TScanPages::View(const TScan* scan)
{
    return scan != nullptr ? dynamic_cast<TScanPageView*>(scan->Page()) : nullptr;
}

void TScanPages::Watch(TScan* scan)
{
    if (scan != nullptr)
        scan->AddObserver(this);
}

void TScanPages::DeleteScan(TScan* scan, bool selectNeighbour)
{
    const int index = scans_.DeleteScan(scan);
    // A second close request of one search finds it gone.
    if (index < 0)
        return;
    if (selectNeighbour) {
        if (scans_.GetScanCount(false) == 0) {
            if (mainWindow_ != nullptr)
                mainWindow_->ShowScanConfigPage();
        } else {
            SelectScan(scans_.GetScan(index > 0 ? index - 1 : 0));
        }
    }
    LayoutTabs();
}

void TScanPages::SelectScan(TScan* scan)
{
    if (scan == nullptr)
        return;
    for (int i = 0; i < scans_.GetScanCount(true); ++i) {
        TScan* shown = scans_.GetScan(i);
        TScanPageView* view = View(shown);
        if (!shown->PageBuilt() || view == nullptr || !view->IsVisible())
            continue;
        // Only the first visible page is looked at.
        if (shown != scan) {
            view->SetVisible(false);
            if (TScanTabView* tab = view->Tab())
                tab->Unselect();
            if (TScanGridView* grid = view->Grid())
                grid->HideSelectItemsForm();
        }
        break;
    }
    if (TScanPageView* view = View(scan))
        view->ShowPage();
    LayoutTabs();
    if (mainWindow_ != nullptr)
        mainWindow_->ShowScanResultPage();
}

TScan* TScanPages::GetSelectedScan() const
{
    for (int i = 0; i < scans_.GetScanCount(true); ++i) {
        TScan* scan = scans_.GetScan(i);
        const TScanPageView* view = View(scan);
        if (scan->PageBuilt() && view != nullptr && view->IsVisible())
            return scan;
    }
    return nullptr;
}

void TScanPages::CloseScans(bool stop)
{
    scans_.CloseScans(stop);
    if (scans_.GetScanCount(true) > 0) {
        if (GetSelectedScan() == nullptr)
            SelectScan(scans_.GetScan(0));
    } else if (mainWindow_ != nullptr) {
        mainWindow_->ShowScanConfigPage();
    }
}

bool TScanPages::SelectNeighbourScan(int step)
{
    std::vector<TScan*> paged;
    for (int i = 0; i < scans_.GetScanCount(true); ++i) {
        TScan* scan = scans_.GetScan(i);
        if (scan->PageBuilt() && View(scan) != nullptr)
            paged.push_back(scan);
    }
    const int count = int(paged.size());
    if (count < 2)
        return false;
    const auto shown = std::find(paged.begin(), paged.end(), GetSelectedScan());
    const int from = shown != paged.end() ? int(shown - paged.begin()) : 0;
    SelectScan(paged[std::size_t(((from + step) % count + count) % count)]);
    return true;
}

int TScanPages::CountCompletedScans() const
{
    return scans_.CountCompletedScans();
}

void TScanPages::CloseAll()
{
    scans_.CloseAll();
    if (mainWindow_ != nullptr)
        mainWindow_->ShowScanConfigPage();
}

void TScanPages::LayoutTabs()
{
    if (tabStrip_ == nullptr)
        return;
    const int width = tabStrip_->Width();
    int height = tabStrip_->MinHeight();
    int x = 0;
    int y = 0;
    for (int i = 0; i < scans_.GetScanCount(true); ++i) {
        TScanPageView* view = View(scans_.GetScan(i));
        TScanTabView* tab = view != nullptr ? view->Tab() : nullptr;
        if (tab == nullptr)
            continue;
        // A tab wider than the strip starts a new row even as a row's first.
        if (x + tab->Width() > width) {
            y += tab->Height() + 2;
            height += tab->Height() + 2;
            x = 0;
        }
        tab->SetPosition(x, y + 1);
        x += tab->Width() + 3;
    }
    tabStrip_->SetHeight(height);
    tabStrip_->OrderTabStops();
}

void TScanPages::RefreshAllPageTexts()
{
    for (int i = 0; i < scans_.GetScanCount(true); ++i)
        if (TScanPageView* view = View(scans_.GetScan(i)))
            view->RefreshPageTexts();
}

void TScanPages::RefreshAllPages()
{
    for (int i = 0; i < scans_.GetScanCount(true); ++i)
        if (TScanPageView* view = View(scans_.GetScan(i)))
            view->RefreshPage();
    LayoutTabs();
}

void TScanPages::AutoHideEmptyGroups(bool hide)
{
    for (int i = 0; i < scans_.GetScanCount(true); ++i)
        if (TScanPageView* view = View(scans_.GetScan(i)))
            view->Results().HideCompletedGroups(hide);
}

void TScanPages::SetResultsOptions(const sResultsOptions& options)
{
    for (int i = 0; i < scans_.GetScanCount(true); ++i)
        if (TScanPageView* view = View(scans_.GetScan(i)))
            view->Results().SetOptions(options);
}

void TScanPages::RequestClose(TScan* scan)
{
    if (scan == nullptr || scan->RequestClose())
        return;
    if (ShowMsgDlg(GetLangText(11210), eMsgDlgKind::Confirmation) == mrYes)
        scan->Stop(true);
}

// --- The searches' events -------------------------------------------------------------

void TScanPages::OnFilesIdentified(TScan& scan, std::int32_t state)
{
    if (mainWindow_ != nullptr)
        mainWindow_->WM_FilesIdentified(&scan, state);
}

void TScanPages::OnScanStarted(TScan& scan)
{
    if (mainWindow_ != nullptr)
        mainWindow_->OnScanStarted(&scan);
}

void TScanPages::OnScanStatus(TScan& scan, std::int32_t oldStatus, std::int32_t status)
{
    if (mainWindow_ == nullptr || oldStatus == status)
        return;
    // The window follows each status the search reported, once applied.
    std::int32_t reported = -1;
    if (status == eSStatus::Pause)
        reported = eSStatus::Pausing;
    else if (status == eSStatus::Aboarted)
        reported = eSStatus::Aborting;
    else if (status == eSStatus::Ended)
        reported = eSStatus::Ending;
    // The tips of a search that ended normally and stays open.
    if (status == eSStatus::Ended && !scan.CloseRequested() && mainWindow_->ShowHint.load() && PostDelayed) {
        for (const WPARAM tip : {WPARAM(2), WPARAM(4), WPARAM(5)})
            PostDelayed(mainWindow_->Handle(), WM_ShowTip, tip, 0, 500);
    }
    if (reported >= 0)
        mainWindow_->WM_ScanChangeStatus(&scan, reported);
}

void TScanPages::OnCloseRequest(TScan& scan)
{
    if (mainWindow_ != nullptr)
        mainWindow_->WM_ScanCloseRequest(&scan);
    else
        DeleteScan(&scan, true);
}

void TScanPages::OnThreadCrash(TScan&, const QString& description)
{
    if (mainWindow_ != nullptr)
        mainWindow_->SendThreadCrashEvent(description);
}

void TScanPages::OnScanDeleted(TScan& scan)
{
    // The page's sound preview may be playing one of its files.
    if (IsMediaPlaying(MediaPlayer))
        StopMediaFile(MediaPlayer);
    LayoutTabs();
    // A search that never compared (its identification cancelled, or
    // nothing to scan) goes without a close request.
    if (mainWindow_ != nullptr && !scan.PageBuilt())
        PostMessage(mainWindow_->Handle(), WM_ScanDeleted, 0, 0);
}
