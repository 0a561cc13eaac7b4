#pragma once

// Recording stand-ins for what a search reaches around it: the log, the main
// window, the result page with its tab and grid, the tab strip, and pools
// that record their starts, stops, pauses and resumes.

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "common/MsgRecorder.h"
#include "platform/LogSink.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"

class TScansManager;

namespace scantest {

// Entries as "function|description|level|details". Worker threads may log
// at once; read entries directly once they have ended.
struct RecordingSink : TLogSink
{
    void Add(const QString&, int, const QString& function, const QString& description, int level,
             const QString& details, int, bool) override;
    void AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level, const QString& det,
                       int c, bool defer, int) override;
    // The entries of one function.
    std::vector<QString> Of(const QString& function) const;
    std::vector<QString> entries;
    mutable std::mutex lock;
};

// The statuses reported to a search, read from its log.
std::vector<std::int32_t> ReportedPoolStatuses(const RecordingSink& sink);

class FakeMainWindow : public IScanMainWindow
{
public:
    FakeMainWindow();
    HWND Handle() const override { return receiver.Handle(); }
    void OnScanStarted(TScan* scan) override { started.push_back(scan); }
    void SendThreadCrashEvent(const QString& description) override { crashes.push_back(description); }
    void ShowScanConfigPage() override { pages.push_back("config"); }
    void ShowScanResultPage() override { pages.push_back("result"); }

    // As the main window does: a status report goes to its search (when the
    // manager still has it), a close request to the manager.
    bool forwardReports = true;
    TScansManager* manager = nullptr;

    testutil::TMsgRecorder receiver;
    std::vector<TScan*> started;
    std::vector<QString> crashes;
    std::vector<std::string> pages;
};

class FakeGrid : public IScanGrid
{
public:
    std::int32_t NextGroupId() const override { return nextGroupId; }
    std::int32_t GroupCount() const override { return groupCount; }
    std::int32_t ItemCount() const override { return itemCount; }
    std::uint64_t TotalVolume() const override { return totalVolume; }
    void StartAnimation() override { animating = true; }
    void StopAnimation() override { animating = false; }
    void InsertGroups(const std::vector<TGroupItems*>& groups) override { inserted += groups.size(); }
    bool IsJobRunning() const override { return jobRunning; }
    void UpdateSelectionInfo(bool) override { ++selectionInfo; }
    void FilterGroupsByKind(bool hide, std::int32_t kind) override { filters.emplace_back(hide, kind); }
    void HideCompletedGroups(bool hide) override { hideCompleted = hide; }
    void HideSelectItemsForm() override { selectFormVisible = false; }
    void ShowSelectItemsForm() override { selectFormVisible = true; }
    HWND Handle() const override { return receiver.Handle(); }

    std::int32_t nextGroupId = 0;
    std::int32_t groupCount = 0;
    std::int32_t itemCount = 0;
    std::uint64_t totalVolume = 0;
    bool animating = false;
    std::size_t inserted = 0;
    bool jobRunning = false;
    int selectionInfo = 0;
    std::vector<std::pair<bool, std::int32_t>> filters;
    bool hideCompleted = false;
    bool selectFormVisible = false;
    testutil::TMsgRecorder receiver;
};

class FakeTab : public IScanTab
{
public:
    QString GetCaption() const override { return caption; }
    void Select() override { selected = true; }
    void Unselect() override { selected = false; }
    void OnScanRun() override { notices.push_back("run"); }
    void OnScanEnded() override { notices.push_back("ended"); }
    void OnScanStopped() override { notices.push_back("stopped"); }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetPosition(int l, int t) override
    {
        left = l;
        top = t;
    }

    QString caption = QStringLiteral("Result [1]");
    bool selected = false;
    std::vector<std::string> notices;
    int width = 100;
    int height = 20;
    int left = -1;
    int top = -1;
};

class FakePage : public IScanPage
{
public:
    IScanTab* Tab() override { return &tab; }
    IScanGrid* Grid() override { return &grid; }
    void AddNewGroups(const sNewGroups& groups) override;
    void RefreshProgress(bool final) override { progress.push_back(final); }
    void RefreshRecoveredVolume() override { ++volumeRefreshes; }
    void RefreshPageTexts() override { ++textRefreshes; }
    void RefreshPage() override { ++pageRefreshes; }
    bool IsVisible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    bool IsButtonEnabled(eScanButton b) const override { return enabled[std::size_t(b)]; }
    void SetButtonEnabled(eScanButton b, bool e) override { enabled[std::size_t(b)] = e; }
    bool IsButtonDown(eScanButton b) const override { return down[std::size_t(b)]; }
    void SetButtonDown(eScanButton b, bool d) override { down[std::size_t(b)] = d; }
    void SetPausingBarVisible(bool v) override { barVisible = v; barShown += v ? 1 : 0; }
    void SetPausingBarMaximum(int m) override { barMaximum = m; }
    void SetPausingBarPosition(int p) override { barPosition = p; }
    void SetBusyCursor(bool b) override { busy = b; }

    FakeTab tab;
    FakeGrid grid;
    // Groups handed over: the count and whether on the main thread.
    std::vector<std::pair<std::size_t, bool>> added;
    std::vector<bool> progress;
    int volumeRefreshes = 0;
    int textRefreshes = 0;
    int pageRefreshes = 0;
    bool visible = false;
    std::array<bool, 4> enabled{};
    std::array<bool, 4> down{};
    bool barVisible = false;
    int barShown = 0;
    int barMaximum = 0;
    int barPosition = 0;
    bool busy = false;
};

class FakeTabStrip : public IScanTabStrip
{
public:
    int Width() const override { return width; }
    int MinHeight() const override { return minHeight; }
    void SetHeight(int h) override { height = h; }

    int width = 250;
    int minHeight = 24;
    int height = 0;
};

// A pool that records what it is asked to do in the journal ("start 1",
// "pause 3" ...) and holds a given number of files.
class FakePool : public TGroupPool
{
public:
    FakePool(TScan* scan, std::int32_t kind, std::vector<std::string>* journal, std::int32_t files);
    void StartScan() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;

    // A stop ends the run through the event loop, as the workers would.
    bool endOnStop = false;

private:
    void Note(const char* what);
    std::vector<std::string>* journal_;
};

// Makes FakePools with files[kind] files each, journaled in journal.
TGroupPoolFactory FakePoolFactory(std::vector<std::string>* journal, std::array<std::int32_t, 4> files);

} // namespace scantest
