// What a search started with "Profile=" does by itself when it ends: the
// steps the command-line options ask for, in their order, over a page and
// results that record what reaches them.

#include <algorithm>
#include <limits>
#include <set>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/MsgRecorder.h"
#include "common/StandardErrorCapture.h"
#include "common/ScanFakes.h"
#include "common/ScanPageFakes.h"
#include "platform/LogLevels.h"
#include "platform/WinError.h"
#include "scan/GroupItems.h"
#include "scan/ScanMessages.h"
#include "startup/CommandLine.h"

namespace scantest {
namespace {

using Journal = std::vector<std::string>;

// Results of two groups: m1 with x1 and d1 (deleted), m2 with v1 (moved)
// and h1 (hidden). Only present visible files are selectable: m1, x1 and
// m2. Each command is written down; an export with the files selected then.
class RecordingResults : public TScanResults
{
public:
    RecordingResults() : TScanResults(nullptr) {}
    void SelectAllItems() override
    {
        calls.push_back("select all");
        selected = {"m1", "x1", "m2"};
    }
    void UnselectAllItems() override
    {
        calls.push_back("unselect all");
        selected.clear();
    }
    void SelectItemsInFolder(const QString& folder, bool withSubfolders) override
    {
        calls.push_back("select folder " + folder.toStdString() + (withSubfolders ? " with sub-folders" : ""));
    }
    void SelectAllExceptMaster() override
    {
        calls.push_back("select all but masters");
        selected = {"x1"};
    }
    void ReverseSelection() override
    {
        calls.push_back("reverse");
        std::set<std::string> reversed;
        for (const char* name : {"m1", "x1", "m2"})
            if (selected.count(name) == 0)
                reversed.insert(name);
        selected = reversed;
    }
    bool ExportSelection(eExportFormat format, const QString& path, int* error = nullptr) override
    {
        static const char* const kFormats[] = {"CSV", "HTML", "XML", "JSON"};
        std::string files;
        for (const char* name : {"m1", "x1", "m2"})
            if (selected.count(name) != 0)
                files += std::string(files.empty() ? "" : " ") + name;
        calls.push_back(std::string("export ") + kFormats[int(format)] + " " + QFileInfo(path).fileName().toStdString()
                        + " [" + files + "]");
        if (!failingExports.contains(QFileInfo(path).fileName()))
            return true;
        if (error != nullptr)
            *error = ERROR_DISK_FULL;
        return false;
    }
    void OrderItemsByPathAndFilename(bool ascending) override { Order("path and file name", ascending); }
    void OrderItemsByFilename(bool ascending) override { Order("file name", ascending); }
    void OrderItemsByFileDate(bool ascending) override { Order("file date", ascending); }
    void OrderItemsByFileSize(bool ascending) override { Order("file size", ascending); }
    void OrderItemsByExtension(bool ascending) override { Order("extension", ascending); }
    void OrderItemsByQuality(bool ascending) override { Order("quality", ascending); }
    void OrderItemsByDimensions(bool ascending) override { Order("dimensions", ascending); }
    void OrderItemsByBitrate(bool ascending) override { Order("bit rate", ascending); }
    void OrderItemsByFrameRate(bool ascending) override { Order("rate", ascending); }
    void OrderItemsByDuration(bool ascending) override { Order("duration", ascending); }

    Journal calls;
    std::set<std::string> selected;
    // Exports to these file names are not written: the disk is full.
    QStringList failingExports;

private:
    void Order(const std::string& key, bool ascending)
    {
        calls.push_back("order by " + key + (ascending ? " ascending" : " descending"));
    }
};

class AutomationPage : public FakePageView
{
public:
    TScanResults& Results() override { return recording; }
    RecordingResults recording;
};

class ScanAutomationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        InstallLogSink(&sink);
    }
    void TearDown() override
    {
        scan.reset();
        RemoveLogSink(&sink);
    }

    // A search in the mode, with the plain files or the images holding files
    // (no file: it ends at once), its page built.
    void Make(std::int32_t mode, std::int32_t files = 2)
    {
        scan.reset();
        journal.clear();
        observer = std::make_unique<RecordingObserver>();
        sScanServices services = TestServices();
        services.poolFactory = FakePoolFactory(&journal, {mode == 0 ? files : 0, mode == 0 ? 0 : files, 0, 0});
        services.commandLine = &line;
        services.mainWindow = mainWindow.Handle();
        sCriteria criteria;
        criteria.Mode = mode;
        criteria.bImages = mode != 0;
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList{QStringLiteral("/a")}, false);
        scan->AddObserver(observer.get());
        auto made = std::make_unique<AutomationPage>();
        page = made.get();
        scan->BuildPage(std::move(made));
        Pump();
    }
    static void Pump()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    FakePool* Pool(int kind) { return static_cast<FakePool*>(scan->Pools()[std::size_t(kind)].get()); }
    // Starts the search and ends every pool it starts.
    void RunToEnd()
    {
        scan->Start(false);
        Pump();
        while (!journal.empty() && journal.back().rfind("start ", 0) == 0
               && Pool(journal.back().back() - '0')->status == eSStatus::Run) {
            Pool(journal.back().back() - '0')->OnGroupPoolTerminated();
            Pump();
        }
    }
    Journal Calls() const { return page->recording.calls; }
    std::size_t Closes() const { return mainWindow.Count(WM_CloseMainWindow); }

    RecordingSink sink;
    QTemporaryDir folder;
    TCommandLineParams line;
    testutil::TMsgRecorder mainWindow;
    std::unique_ptr<RecordingObserver> observer;
    Journal journal;
    std::unique_ptr<TScan> scan;
    AutomationPage* page = nullptr;
};

constexpr std::int32_t kAll = std::numeric_limits<std::int32_t>::max();

TEST_F(ScanAutomationTest, TheOptionsRunTheirStepsInOrder)
{
    struct Case
    {
        const char* name;
        std::function<void(TCommandLineParams&, const QTemporaryDir&)> options;
        Journal calls;
        bool done;
        // What the run records: an export asked for and not written is its
        // failure.
        std::int32_t failure = eRunExit::Success;
        QStringList failingExports = {};
        // The lines on standard error, one per export not written; T/ is
        // the folder of the exports.
        QStringList errors = {};
    };
    const Case cases[] = {
        {"no profile: nothing, whatever else is given",
         [](TCommandLineParams& l, const QTemporaryDir& t) {
             l.Profile.clear();
             l.Sort = QStringLiteral("filesize");
             l.Export0 = t.filePath(QStringLiteral("all.csv"));
             l.Export1 = t.filePath(QStringLiteral("some.csv"));
             l.SelectCol = -1;
             l.SelectInv = true;
             l.SelectDir = QStringLiteral("/a");
             l.HideFilesAll = true;
             l.AutoClose = true;
         },
         {},
         false},
        {"profile alone", [](TCommandLineParams&, const QTemporaryDir&) {}, {}, true},
        {"sort by size",
         [](TCommandLineParams& l, const QTemporaryDir&) { l.Sort = QStringLiteral("filesize"); },
         {"order by file size ascending"},
         true},
        {"sort by size, descending",
         [](TCommandLineParams& l, const QTemporaryDir&) {
             l.Sort = QStringLiteral("filesize");
             l.SortDesc = true;
         },
         {"order by file size descending"},
         true},
        {"a key in other letters sets no order",
         [](TCommandLineParams& l, const QTemporaryDir&) { l.Sort = QStringLiteral("FileSize"); },
         {},
         true},
        {"Export0 holds every selectable file, Export1 what the selection steps left",
         [](TCommandLineParams& l, const QTemporaryDir& t) {
             l.Export0 = t.filePath(QStringLiteral("all.csv"));
             l.SelectCol = -1;
             l.Export1 = t.filePath(QStringLiteral("some.json"));
         },
         {"select all", "export CSV all.csv [m1 x1 m2]", "unselect all", "select all but masters",
          "export JSON some.json [x1]"},
         true},
        {"all, reversed: nothing",
         [](TCommandLineParams& l, const QTemporaryDir& t) {
             l.SelectCol = kAll;
             l.SelectInv = true;
             l.Export1 = t.filePath(QStringLiteral("none.xml"));
         },
         {"select all", "reverse", "export XML none.xml []"},
         true},
        {"all but the masters, reversed: the masters",
         [](TCommandLineParams& l, const QTemporaryDir& t) {
             l.SelectCol = -1;
             l.SelectInv = true;
             l.Export2 = t.filePath(QStringLiteral("masters.csv"));
         },
         {"select all but masters", "reverse", "export CSV masters.csv [m1 m2]"},
         true},
        {"another SelectCol selects nothing",
         [](TCommandLineParams& l, const QTemporaryDir& t) {
             l.SelectCol = 0;
             l.Export1 = t.filePath(QStringLiteral("none.csv"));
         },
         {"export CSV none.csv []"},
         true},
        {"the folder goes to the results' folder selection, with its sub-folders",
         [](TCommandLineParams& l, const QTemporaryDir& t) {
             l.SelectDir = QStringLiteral("/data/a b");
             l.Export1 = t.filePath(QStringLiteral("f.csv"));
         },
         {"select folder /data/a b with sub-folders", "export CSV f.csv []"},
         true},
        {"extensions in capitals are taken, .htm and none are not",
         [](TCommandLineParams& l, const QTemporaryDir& t) {
             l.SelectCol = kAll;
             l.Export0 = t.filePath(QStringLiteral("all.htm"));
             l.Export1 = t.filePath(QStringLiteral("page.HTML"));
             l.Export2 = t.filePath(QStringLiteral("noextension"));
         },
         {"select all", "unselect all", "select all", "export HTML page.HTML [m1 x1 m2]"},
         true,
         eRunExit::ExportFailed,
         {},
         {R"(Export0 "T/all.htm": unknown extension)", R"(Export2 "T/noextension": unknown extension)"}},
        {"an export path the system cannot take is skipped, the other steps run",
         [](TCommandLineParams& l, const QTemporaryDir& t) {
             l.Export0 = t.filePath(QStringLiteral("bad")) + QChar(0) + QStringLiteral(".csv");
             l.Export1 = t.filePath(QStringLiteral("missing/out.csv"));
             l.SelectCol = kAll;
             l.Export2 = t.filePath(QStringLiteral("good.csv"));
         },
         {"select all", "unselect all", "select all", "export CSV good.csv [m1 x1 m2]"},
         true,
         eRunExit::ExportFailed,
         {},
         {R"(Export0 "T/bad\x00.csv": invalid path)", R"(Export1 "T/missing/out.csv": no such folder)"}},
        {"a file the results could not write is the run's failure, the other steps run",
         [](TCommandLineParams& l, const QTemporaryDir& t) {
             l.Export0 = t.filePath(QStringLiteral("full.csv"));
             l.SelectCol = kAll;
             l.Export1 = t.filePath(QStringLiteral("good.csv"));
             l.AutoClose = true;
         },
         {"select all", "export CSV full.csv [m1 x1 m2]", "unselect all", "select all",
          "export CSV good.csv [m1 x1 m2]"},
         true,
         eRunExit::ExportFailed,
         {QStringLiteral("full.csv")},
         {R"(Export0 "T/full.csv": no space)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = TCommandLineParams();
        line.Profile = QStringLiteral("t");
        c.options(line, folder);
        Make(1);
        page->recording.failingExports = c.failingExports;
        const std::size_t closes = Closes();
        testutil::TStandardErrorCapture errors;
        RunToEnd();
        Pump();
        QStringList lines = errors.Text().split(u'\n', Qt::SkipEmptyParts);
        lines.replaceInStrings(folder.path() + u'/', QStringLiteral("T/"));
        EXPECT_EQ(lines, c.errors);
        EXPECT_EQ(scan->Status(), eSStatus::Ended);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(line.AutomationDone, c.done);
        EXPECT_EQ(line.RunFailure, c.failure);
        EXPECT_EQ(Closes() - closes, line.AutoClose && c.done ? 1u : 0u);
    }
    // The refused paths were logged at Error, by path.
    std::vector<QString> refused;
    for (const QString& e : sink.Of(QStringLiteral("ExportByExtension")))
        if (e.section(u'|', 1, 1) == QLatin1String("Export path refused"))
            refused.push_back(e);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].section(u'|', 2, 2).toInt(), eLogLevel::Error);
    EXPECT_TRUE(refused[1].endsWith(QStringLiteral("missing/out.csv"))) << refused[1].toStdString();
}

TEST_F(ScanAutomationTest, EverySortKeyGivesItsOrder)
{
    const std::pair<const char*, const char*> keys[] = {
        {"filesize", "file size"},      {"filedate", "file date"}, {"fileext", "extension"},
        {"pathfilename", "path and file name"}, {"filename", "file name"}, {"quality", "quality"},
        {"bitrate", "bit rate"},        {"duration", "duration"},  {"rate", "rate"},
        {"dimension", "dimensions"},
    };
    for (const auto& [key, order] : keys) {
        line = TCommandLineParams();
        line.Profile = QStringLiteral("t");
        line.Sort = QString::fromLatin1(key);
        Make(1);
        RunToEnd();
        Pump();
        EXPECT_EQ(Calls(), Journal{std::string("order by ") + order + " ascending"}) << key;
    }
}

TEST_F(ScanAutomationTest, HideFilesAllPressesTheFilesViewButtonOnlyWhenItIsEnabled)
{
    for (const bool enabled : {true, false}) {
        line = TCommandLineParams();
        line.Profile = QStringLiteral("t");
        line.HideFilesAll = true;
        Make(0);
        ToldSelections told;
        page->recording.AddView(&told);
        page->enabled[std::size_t(eScanButton::FilterFiles)] = enabled;
        page->down[std::size_t(eScanButton::FilterFiles)] = true;
        RunToEnd();
        Pump();
        EXPECT_EQ(page->down[std::size_t(eScanButton::FilterFiles)], !enabled) << enabled;
        // Up: the plain files' groups leave the results' shown list, once.
        EXPECT_EQ(told.count, enabled ? 1 : 0) << enabled;
        EXPECT_EQ(page->recording.DisplayFilter(0), enabled ? 1 : 0) << enabled;
        EXPECT_TRUE(line.AutomationDone);
    }
}

TEST_F(ScanAutomationTest, TheCloseIsPostedAndASecondSearchDoesNothing)
{
    line.Profile = QStringLiteral("t");
    line.AutoClose = true;
    line.SelectCol = kAll;
    Make(1);
    RunToEnd();
    Pump();
    EXPECT_EQ(Closes(), 1u);
    EXPECT_TRUE(line.AutomationDone);
    EXPECT_EQ(Calls(), Journal{"select all"});

    Make(1);
    RunToEnd();
    Pump();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Closes(), 1u);
}

// The folder search first: the first end asks for it and waits; its end
// (delivered or failed) runs the rest once. A media search ignores it.
TEST_F(ScanAutomationTest, TheFolderSearchRunsFirstAndIsAskedOnce)
{
    for (const bool delivers : {true, false}) {
        SCOPED_TRACE(delivers ? "the folder search delivers" : "the folder search fails");
        bool hasRun = false;
        line = TCommandLineParams();
        line.Profile = QStringLiteral("t");
        line.SearchDuplFolders = true;
        line.SelectCol = kAll;
        line.AutoClose = true;
        const std::size_t closes = Closes();
        Make(0);
        scan->SetDuplicateFolders(std::make_unique<FakeFolderSearch>(&hasRun));
        scan->Start(false);
        Pump();
        Pool(0)->OnGroupPoolTerminated();
        Pump();
        EXPECT_EQ(observer->Count("toggle"), 1u);
        EXPECT_FALSE(line.AutomationDone);
        EXPECT_TRUE(Calls().empty());
        // The page pressed the folders-view button: the folder search runs.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "start 0"), 2);
        EXPECT_TRUE(scan->DuplicateFoldersMode);
        hasRun = delivers;
        Pool(0)->OnGroupPoolTerminated();
        Pump();
        EXPECT_EQ(scan->Status(), eSStatus::Ended);
        EXPECT_EQ(observer->Count("toggle"), 1u);
        EXPECT_TRUE(line.AutomationDone);
        EXPECT_EQ(Calls(), Journal{"select all"});
        EXPECT_EQ(Closes(), closes + 1);
    }

    line = TCommandLineParams();
    line.Profile = QStringLiteral("t");
    line.SearchDuplFolders = true;
    line.SelectCol = kAll;
    Make(1);
    RunToEnd();
    Pump();
    EXPECT_EQ(observer->Count("toggle"), 0u);
    EXPECT_TRUE(line.AutomationDone);
    EXPECT_EQ(Calls(), Journal{"select all"});
}

// The automation runs once the page has received every group published
// before the end, and not when a close of the page is pending.
TEST_F(ScanAutomationTest, TheAutomationFollowsTheLastGroupsAndYieldsToAClose)
{
    line.Profile = QStringLiteral("t");
    Make(1);
    std::vector<int> batchesSeen;
    scan->EndOfScanAutomation = [&](TScan*) { batchesSeen.push_back(page->groupBatches); };
    scan->Start(false);
    Pump();
    const int before = page->groupBatches;
    auto groups = std::make_unique<sNewGroups>();
    scan->QueueNewGroups(std::move(groups));
    scan->OnChangeStatus(eSStatus::Ending);
    EXPECT_TRUE(batchesSeen.empty());
    Pump();
    EXPECT_EQ(batchesSeen, std::vector<int>{before + 1});

    Make(1);
    batchesSeen.clear();
    scan->EndOfScanAutomation = [&](TScan*) { batchesSeen.push_back(page->groupBatches); };
    scan->Start(false);
    Pump();
    scan->OnChangeStatus(eSStatus::Ending);
    scan->Stop(true); // the user closes the page before the automation ran
    Pump();
    EXPECT_TRUE(batchesSeen.empty());
}

} // namespace
} // namespace scantest
