// File jobs on scratch trees: each kind through its own thread (the test
// waits for the completion the thread hands to the main thread) or in
// place; the marks of every file, the log entries, the counters, the
// panel and the end-of-job message.

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/MsgDlg.h"
#include "lib/StorageFolder.h"
#include "platform/FileActions.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "results/ScanGrid2.h"
#include "results/ScanGridJobFixture.h"
#include "scan/GroupItems.h"

namespace scantest {
namespace {

class ScanGridJobTest : public ScanGridJobFixture
{
};

TEST_F(ScanGridJobTest, DeleteFilesMarksEveryFileAndGoesOn)
{
    TScanItem* master = File(QStringLiteral("a/master"), "0123456789");
    TScanItem* plain = File(QStringLiteral("a/plain"), "0123456789");
    TScanItem* changed = File(QStringLiteral("b/changed"), "0123456789");
    TScanItem* gone = File(QStringLiteral("b/gone"), "0123456789");
    TScanItem* deleted = File(QStringLiteral("b/deleted"), "0123456789");
    TScanItem* last = File(QStringLiteral("c/last"), "0123456789");
    Show({{master, plain, changed}, {gone, deleted, last}});
    {
        QFile file(root + QStringLiteral("/b/changed"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/b/gone")));
    StateOf(deleted).fileState = 3;

    const std::vector<TScanItem*> items{plain, changed, gone, deleted, last};
    sJobParams params;
    params.ItemArray = &items;
    Run(eJobKind::DeleteFiles, params);

    struct Case
    {
        TScanItem* item;
        const char* file;
        int state;
        int error;
        bool exists;
    };
    const Case cases[] = {
        {plain, "a/plain", 3, 0, false},
        {changed, "b/changed", 1, ERROR_FILE_INVALID, true},
        {gone, "b/gone", 1, ERROR_FILE_NOT_FOUND, false},
        {deleted, "b/deleted", 3, 0, true}, // skipped: left as it was
        {last, "c/last", 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(State(c.item), c.state);
        EXPECT_EQ(Error(c.item), c.error);
        EXPECT_EQ(Exists(QString::fromLatin1(c.file)), c.exists);
    }
    EXPECT_TRUE(Exists(QStringLiteral("a/master")));
    EXPECT_EQ(scan->RecoveredVolume(), 20u);
    const auto warnings = Entries(QStringLiteral("DeleteFiles"));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("|%1|").arg(eLogLevel::Warning)));
    EXPECT_TRUE(warnings[0].endsWith(QStringLiteral("|%1").arg(ERROR_FILE_INVALID)));
    EXPECT_TRUE(warnings[1].endsWith(QStringLiteral("|%1").arg(ERROR_FILE_NOT_FOUND)));
    // The faults are reported.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(kinds[0], eMsgDlgKind::Warning);
}

TEST_F(ScanGridJobTest, DeleteFilesWithoutFaultsShowsNothing)
{
    TScanItem* master = File(QStringLiteral("m"), "xy");
    TScanItem* copy = File(QStringLiteral("d"), "xy");
    Show({{master, copy}});
    const std::vector<TScanItem*> items{copy};
    sJobParams params;
    params.ItemArray = &items;
    Run(eJobKind::DeleteFiles, params);
    EXPECT_EQ(State(copy), 3);
    EXPECT_FALSE(Exists(QStringLiteral("d")));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(ScanGridJobTest, MoveKeepsTreeAndRefusesReadOnlyFiles)
{
    TScanItem* master = File(QStringLiteral("src/Photos/2019/m.jpg"), "abc");
    TScanItem* moved = File(QStringLiteral("src/Photos/2019/d.jpg"), "abc");
    TScanItem* readOnly = File(QStringLiteral("src/Photos/ro.jpg"), "abc");
    TScanItem* taken = File(QStringLiteral("src/t.jpg"), "abc");
    Show({{master, moved, readOnly, taken}});
    ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/src/Photos/ro.jpg")).constData(), 0444), 0);
    const QString dest = root + QStringLiteral("/dest");
    const QString folder = root + QStringLiteral("/src");
    QDir().mkpath(dest + folder);
    QFile(root + QStringLiteral("/src/t.jpg")).copy(dest + folder + QStringLiteral("/t.jpg"));

    sJobParams params;
    params.Items = &grid->Results().SelectedItems();
    for (TScanItem* item : {moved, readOnly, taken})
        grid->Results().SelectItem(item);
    params.DestDir = dest;
    params.KeepTree = true;
    Run(eJobKind::Move, params);

    EXPECT_EQ(State(moved), 4);
    EXPECT_TRUE(QFileInfo::exists(dest + folder + QStringLiteral("/Photos/2019/d.jpg")));
    EXPECT_FALSE(Exists(QStringLiteral("src/Photos/2019/d.jpg")));
    // The item keeps its recorded path.
    EXPECT_EQ(moved->GetItemPathFilename(), root + QStringLiteral("/src/Photos/2019/d.jpg"));
    EXPECT_EQ(State(readOnly), 1);
    EXPECT_EQ(Error(readOnly), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Exists(QStringLiteral("src/Photos/ro.jpg")));
    EXPECT_EQ(State(taken), 1);
    EXPECT_EQ(Error(taken), ERROR_FILE_EXISTS);
    EXPECT_TRUE(Exists(QStringLiteral("src/t.jpg")));
    // The file moved is recorded as the program's in the destination; the
    // one that was there before is not.
    EXPECT_TRUE(IsStorageFolderMarked(dest));
    EXPECT_EQ(CountStorageFiles(dest), 1);

    const auto entries = Entries(QStringLiteral("Move"));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.front(), QStringLiteral("Move|Files move Begin|%1|Num items:3. To %2\r\n\r\nFiles to delete:\r\n"
                                              "%3\r\n%4\r\n%5\r\n|-1")
                                   .arg(eLogLevel::Info)
                                   .arg(dest, moved->GetItemPathFilename(), readOnly->GetItemPathFilename(),
                                        taken->GetItemPathFilename()));
    EXPECT_TRUE(entries[1].contains(QStringLiteral(" is a read-only file!|5")));
    EXPECT_EQ(entries.back(), QStringLiteral("Move|Files move End|%1||-1").arg(eLogLevel::Info));

    // With the option the read-only file goes too.
    main.Set(&sResultsOptions::IgnoreReadOnly, true);
    grid->Results().UnselectAll();
    grid->Results().SelectItem(readOnly);
    Run(eJobKind::Move, params);
    EXPECT_EQ(State(readOnly), 4);
    EXPECT_TRUE(QFileInfo::exists(dest + folder + QStringLiteral("/Photos/ro.jpg")));
    EXPECT_EQ(CountStorageFiles(dest), 2);
}

TEST_F(ScanGridJobTest, CopyIntoGroupSubfoldersMarksFailuresOnly)
{
    TScanItem* m1 = File(QStringLiteral("one/m"), "1111");
    TScanItem* d1 = File(QStringLiteral("one/d"), "1111");
    TScanItem* m2 = File(QStringLiteral("two/m"), "22");
    TScanItem* d2 = File(QStringLiteral("two/d"), "22");
    TScanItem* m3 = File(QStringLiteral("three/m"), "3");
    TScanItem* d3 = File(QStringLiteral("three/d"), "3");
    Show({{m1, d1}, {m2, d2}, {m3, d3}});
    const QString dest = root + QStringLiteral("/dest");
    // Lines keyed by group: the third group has none.
    std::map<const TGroupItems*, QString> lines{{grid->GetGroupOfRow(1), QStringLiteral("g1")},
                                                {grid->GetGroupOfRow(2), QStringLiteral("g2")}};
    QDir().mkpath(dest + QStringLiteral("/g2"));
    QFile(root + QStringLiteral("/two/m")).copy(dest + QStringLiteral("/g2/m"));

    const std::vector<TScanItem*> items{d1, m2, d3};
    sJobParams params;
    params.ItemArray = &items;
    params.SubDirs = &lines;
    params.DestDir = dest;
    Run(eJobKind::Copy, params);

    EXPECT_EQ(State(d1), 0);
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/g1/d")));
    EXPECT_TRUE(Exists(QStringLiteral("one/d")));
    EXPECT_EQ(State(m2), 1);
    EXPECT_EQ(Error(m2), ERROR_FILE_EXISTS);
    EXPECT_EQ(State(d3), 1);
    EXPECT_EQ(Error(d3), ERROR_INVALID_PARAMETER);
    const auto entries = Entries(QStringLiteral("Copy"));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries.front().startsWith(
        QStringLiteral("Copy|Files copy Begin|%1|Num items:3. To %2\r\n\r\nFiles to copy:\r\n").arg(eLogLevel::Info).arg(dest)));
    EXPECT_EQ(entries.back(), QStringLiteral("Copy|Files copy End|%1||-1").arg(eLogLevel::Info));
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0], eMsgDlgKind::Warning);
}

TEST_F(ScanGridJobTest, EmptyJobsAndOtherKinds)
{
    sJobParams params;
    params.DestDir = root;
    Run(eJobKind::Copy, params);
    EXPECT_EQ(Entries(QStringLiteral("Copy")),
              (std::vector<QString>{
                  QStringLiteral("Copy|Files copy Begin|%1|Num items:0. To %2\r\n\r\nFiles to copy:\r\n|-1")
                      .arg(eLogLevel::Info)
                      .arg(root),
                  QStringLiteral("Copy|Files copy End|%1||-1").arg(eLogLevel::Info)}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Operation successfully terminated."));
    // Every view heard the end before the report: the page's panel was gone.
    EXPECT_EQ(panelShown, std::vector<bool>{false});
    // Any other kind does nothing, and still completes.
    shown.clear();
    sink.entries.clear();
    Run(99, params);
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(shown.size(), 1u);
}

// A job's end is told to every view first, whatever the order they follow
// the results in; then the report, then the question about the deleted
// masters of a search that compares contents, the page's panel gone.
TEST_F(ScanGridJobTest, TheEndIsReportedAndAskedAboutOnceEveryViewHeardIt)
{
    sCriteria criteria;
    criteria.bCompareContent = true;
    criteria.bSameContent = true;
    for (const bool pageLast : {false, true}) {
        SCOPED_TRACE(pageLast);
        Make(criteria);
        if (pageLast) {
            grid->Results().RemoveView(Page());
            grid->Results().AddView(Page());
        }
        shown.clear();
        panelShown.clear();
        TScanItem* master = File(QStringLiteral("m%1").arg(int(pageLast)), "xyz");
        TScanItem* copy = File(QStringLiteral("d%1").arg(int(pageLast)), "xyz");
        TScanItem* gone = File(QStringLiteral("g%1").arg(int(pageLast)), "xyz");
        Show({{master, copy, gone}});
        ASSERT_TRUE(QFile::remove(root + QStringLiteral("/g%1").arg(int(pageLast))));
        const std::vector<TScanItem*> items{master, gone};
        sJobParams params;
        params.ItemArray = &items;
        answers = {mrOk, mrYes};
        Run(eJobKind::DeleteFiles, params);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(kinds[kinds.size() - 2], eMsgDlgKind::Warning);
        EXPECT_EQ(shown[1], QStringLiteral("Some master files have been deleted\r\nDo you want to replace them?"));
        EXPECT_EQ(panelShown, (std::vector<bool>{false, false}));
        // Yes: the copy is the master now.
        EXPECT_EQ(GroupOf(copy)->items[0], copy);
    }
}

TEST_F(ScanGridJobTest, InPlaceJobShowsNoPanelAndNoMessage)
{
    TScanItem* master = File(QStringLiteral("m"), "xyz");
    TScanItem* copy = File(QStringLiteral("d"), "xyz");
    Show({{master, copy}});
    const std::vector<TScanItem*> items{copy, master};
    sJobParams params;
    params.ItemArray = &items;
    params.DestDir = root + QStringLiteral("/out");
    const sJobResult result = grid->Results().RunJobInPlace(eJobKind::Move, params);
    EXPECT_EQ(result.Bytes, 0u);
    EXPECT_EQ(State(copy), 4);
    EXPECT_EQ(State(master), 4);
    EXPECT_FALSE(grid->Results().IsJobRunning());
    EXPECT_FALSE(Page()->jobShown);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/out/d")));
}

TEST_F(ScanGridJobTest, DeleteEmptyDirCountsTheFoldersThatCouldBeRead)
{
    QDir().mkpath(root + QStringLiteral("/s1/e1/e2"));
    QDir().mkpath(root + QStringLiteral("/s1/e3"));
    const QStringList sources{root + QStringLiteral("/s1"), root + QStringLiteral("/missing")};
    sJobParams params;
    params.SourceDirs = &sources;
    Run(eJobKind::DeleteEmptyDir, params);
    EXPECT_TRUE(Exists(QStringLiteral("s1")));
    EXPECT_FALSE(Exists(QStringLiteral("s1/e1")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].toStdString(), "Operation successfully terminated.\r\n\r\n3 folders have been deleted.");
    const auto entries = Entries(QStringLiteral("DeleteEmptyDir"));
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.front(), QStringLiteral("DeleteEmptyDir|Empty folder deletion Begin|%1||-1").arg(eLogLevel::Info));
    EXPECT_EQ(entries.back(), QStringLiteral("DeleteEmptyDir|Empty folder deletion End|%1||-1").arg(eLogLevel::Info));
}

TEST_F(ScanGridJobTest, ReplaceByLinksRefusesTheMasterAndChangedFiles)
{
    TScanItem* master = File(QStringLiteral("m"), "content");
    TScanItem* linked = File(QStringLiteral("l"), "content");
    TScanItem* readOnly = File(QStringLiteral("r"), "content");
    TScanItem* changed = File(QStringLiteral("c"), "content");
    Show({{master, linked, readOnly, changed}});
    ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/r")).constData(), 0444), 0);
    {
        QFile file(root + QStringLiteral("/c"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("!");
    }
    const std::vector<TScanItem*> items{master, linked, readOnly, changed};
    sJobParams params;
    params.ItemArray = &items;
    params.LinkKind = eLinkKind::SymbolicLink;
    Run(eJobKind::ReplaceByLinks, params);

    EXPECT_EQ(State(master), 1);
    EXPECT_EQ(Error(master), ERROR_BAD_COMMAND);
    EXPECT_EQ(State(linked), 0);
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/l")).symLinkTarget(), root + QStringLiteral("/m"));
    ASSERT_TRUE(linked->IsLink());
    EXPECT_EQ(linked->Link()->targetPath, root + QStringLiteral("/m"));
    EXPECT_EQ(State(readOnly), 1);
    EXPECT_EQ(Error(readOnly), ERROR_ACCESS_DENIED);
    EXPECT_EQ(State(changed), 1);
    EXPECT_EQ(Error(changed), ERROR_FILE_INVALID);
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/c")).isSymLink());
    EXPECT_EQ(scan->RecoveredVolume(), 7u);

    const auto entries = Entries(QStringLiteral("ReplaceByLinks"));
    ASSERT_EQ(entries.size(), 4u); // Begin, read-only, the changed file, End: none for the master
    EXPECT_TRUE(entries[1].contains(QStringLiteral(" is a read-only file!|5")));
    EXPECT_EQ(entries[2], QStringLiteral("ReplaceByLinks|Symbolic link creation failed!|%1|%2 <-- %3|%4")
                              .arg(eLogLevel::Error)
                              .arg(root + QStringLiteral("/m"), root + QStringLiteral("/c"))
                              .arg(ERROR_FILE_INVALID));
    EXPECT_EQ(entries.back(), QStringLiteral("ReplaceByLinks|ReplaceByLinks End|%1||-1").arg(eLogLevel::Info));
}

// A damaged cache row can give a different file the hashes of its group:
// the group holds two files of one size and different bytes.
TEST_F(ScanGridJobTest, IdenticalFilesAreComparedWithTheKeptFileFirst)
{
    sCriteria criteria;
    criteria.Mode = 0;
    criteria.bSameContent = true;
    Make(criteria);
    ASSERT_TRUE(scan->Criteria.bCompareContent);
    TScanItem* kept = File(QStringLiteral("kept"), "same bytes");
    TScanItem* other = File(QStringLiteral("other"), "SAME BYTES");
    TScanItem* copy = File(QStringLiteral("copy"), "same bytes");
    Show({{kept, other, copy}});

    const std::vector<TScanItem*> items{other, copy};
    sJobParams params;
    params.ItemArray = &items;
    Run(eJobKind::DeleteFiles, params);
    EXPECT_TRUE(Exists(QStringLiteral("other")));
    EXPECT_EQ(State(other), 1);
    EXPECT_EQ(Error(other), ERROR_FILE_INVALID);
    EXPECT_FALSE(Exists(QStringLiteral("copy")));
    EXPECT_EQ(State(copy), 3);
    const auto entries = Entries(QStringLiteral("DeleteFiles"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].contains(QStringLiteral("it differs from the kept file of its group!")));
    EXPECT_TRUE(entries[0].contains(root + QStringLiteral("/kept|")));

    // Neither moved nor replaced by a link.
    for (const std::int32_t kind : {eJobKind::Move, eJobKind::ReplaceByLinks}) {
        SCOPED_TRACE(kind);
        StateOf(other).fileState = 0;
        params.DestDir = root + QStringLiteral("/out");
        Run(kind, params);
        EXPECT_EQ(State(other), 1);
        EXPECT_EQ(Error(other), ERROR_FILE_INVALID);
        EXPECT_FALSE(QFileInfo(root + QStringLiteral("/other")).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/out/other")));
    }
}

// A file changed or replaced since the search is left as it is by every
// job that acts on it, and named: the end-of-job warning lists it after its
// own texts, and the results keep what stands at its path now (its card
// and hint show it) until the next job clears the faults. A file refused
// for another reason is not named, nor one whose group's kept file differs
// from it though it did not change.
TEST_F(ScanGridJobTest, AFileChangedSinceTheSearchIsNamedAndKnownAsChanged)
{
    const QString faults = QStringLiteral("Operation terminated. Faults have been detected\r\nThese duplicates have "
                                          "an exclamation mark!");
    const QString named =
        QStringLiteral("\r\n\r\nThese files have changed since the search and were left as they are:");
    const struct
    {
        std::int32_t kind;
        bool byContent; // the group's kept file is compared first
    } cases[] = {
        {eJobKind::DeleteFiles, false}, {eJobKind::DeleteFiles, true},  {eJobKind::Move, false},
        {eJobKind::Move, true},         {eJobKind::ReplaceByLinks, true}, {eJobKind::Copy, false},
    };
    const QByteArray bytes(150, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.byContent ? ", by content" : ""));
        const QString folder = QStringLiteral("k%1%2/").arg(c.kind).arg(c.byContent ? 1 : 0);
        sCriteria criteria;
        criteria.Mode = 0;
        criteria.bSameContent = c.byContent;
        Make(criteria);
        ASSERT_EQ(scan->Criteria.bCompareContent, c.byContent);
        shown.clear();
        TScanItem* master = File(folder + QStringLiteral("master"), bytes);
        TScanItem* plain = File(folder + QStringLiteral("plain"), bytes);
        TScanItem* replaced = File(folder + QStringLiteral("replaced"), bytes);
        TScanItem* appended = File(folder + QStringLiteral("appended"), bytes);
        TScanItem* gone = File(folder + QStringLiteral("gone"), bytes);
        // Of the same size, other bytes: a damaged record grouped it.
        TScanItem* other = File(folder + QStringLiteral("other"), QByteArray(150, 'o'));
        Show({{master, plain, replaced, appended, gone, other}});
        const QString path = root + u'/' + folder;
        ASSERT_TRUE(QFile::remove(path + QStringLiteral("replaced")));
        {
            QFile file(path + QStringLiteral("replaced"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(23, 'n'));
            QFile more(path + QStringLiteral("appended"));
            ASSERT_TRUE(more.open(QIODevice::Append));
            more.write("more");
        }
        ASSERT_TRUE(QFile::remove(path + QStringLiteral("gone")));

        const std::vector<TScanItem*> items{plain, replaced, appended, gone, other};
        sJobParams params;
        params.ItemArray = &items;
        params.DestDir = root + QStringLiteral("/out/") + folder;
        params.LinkKind = eLinkKind::HardLink;
        Run(c.kind, params);

        EXPECT_NE(State(plain), 1);
        for (const auto& [item, size] : {std::pair(replaced, 23), std::pair(appended, 154)}) {
            SCOPED_TRACE(item->name.ToString().toStdString());
            EXPECT_EQ(State(item), 1);
            EXPECT_EQ(Error(item), ERROR_FILE_INVALID);
            EXPECT_EQ(QFileInfo(item->GetItemPathFilename()).size(), size);
            const sExpectedFacts* now = grid->Results().ChangedSinceSearch(item);
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->size, size);
        }
        EXPECT_EQ(State(gone), 1);
        EXPECT_EQ(grid->Results().ChangedSinceSearch(gone), nullptr);
        EXPECT_EQ(grid->Results().ChangedSinceSearch(plain), nullptr);
        EXPECT_EQ(grid->Results().ChangedSinceSearch(other), nullptr);
        if (c.byContent) {
            EXPECT_EQ(State(other), 1);
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), faults + named + QStringLiteral("\r\n") + path + QStringLiteral("replaced\r\n")
                                    + path + QStringLiteral("appended"));
        // The next job starts without them.
        grid->Results().ClearFaults();
        EXPECT_EQ(grid->Results().ChangedSinceSearch(replaced), nullptr);
    }
}

// A long list names ten files and ends in an ellipsis.
TEST_F(ScanGridJobTest, TheChangedFilesNamedAreTenAtMost)
{
    QStringList changed;
    for (int i = 0; i < 12; ++i)
        changed.append(root + QStringLiteral("/f%1").arg(i));
    grid->JobReport(eJobKind::DeleteFiles, false, QString(), 12, changed);
    ASSERT_EQ(shown.size(), 1u);
    const QStringList lines = shown[0].split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2 + 1 + 1 + 10 + 1);
    EXPECT_EQ(lines[4], changed[0]);
    EXPECT_EQ(lines[13], changed[9]);
    EXPECT_EQ(lines[14], QStringLiteral("…"));
    // Without faults, nothing is said of them.
    shown.clear();
    grid->JobReport(eJobKind::Copy, false, QString(), 0, changed);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Operation successfully terminated."));
}

TEST_F(ScanGridJobTest, CancelInTheProgressWindowStopsBeforeTheNextFile)
{
    TScanItem* master = File(QStringLiteral("m"), "0123");
    TScanItem* first = File(QStringLiteral("f"), "0123");
    TScanItem* second = File(QStringLiteral("s"), "0123");
    Show({{master, first, second}});
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TJobTh::BeforeEachFile = [&](std::size_t index) {
        if (index == 1) {
            reached.set_value();
            released.wait();
        }
    };
    const std::vector<TScanItem*> items{first, second};
    sJobParams params;
    params.ItemArray = &items;
    params.DestDir = root + QStringLiteral("/out");
    ASSERT_TRUE(grid->Results().StartJob(eJobKind::Copy, params));
    auto* dialog = grid->window()->findChild<QProgressDialog*>(QStringLiteral("JobProgress"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->maximum(), 2);
    reached.get_future().wait();
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    release.set_value();
    while (grid->Results().AttachedJob() != nullptr)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    TJobTh::BeforeEachFile = {};

    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/out/f")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/out/s")));
    EXPECT_EQ(State(second), 0);
    EXPECT_EQ(Entries(QStringLiteral("Copy")).back(),
              QStringLiteral("Copy|Files copy End|%1| Job has been canceled by user.|-1").arg(eLogLevel::Info));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(grid->window()->findChild<QProgressDialog*>(QStringLiteral("JobProgress")), nullptr);
}


// A grid closed while its job runs: the job stops before its next file, its
// completion finds no grid and frees what it showed.
TEST_F(ScanGridJobTest, AGridClosedWhileItsJobRunsEndsTheJobFirst)
{
    TScanItem* master = File(QStringLiteral("m"), "0123");
    TScanItem* first = File(QStringLiteral("f"), "0123");
    TScanItem* second = File(QStringLiteral("s"), "0123");
    Show({{master, first, second}});
    // The thread is held before the second file until the closing grid
    // cancels the job: the cancel flag is the gate.
    std::promise<void> reached;
    // Handed over once the job exists; the thread may get here before.
    std::atomic<const std::atomic<bool>*> cancelled{nullptr};
    TJobTh::BeforeEachFile = [&](std::size_t index) {
        if (index == 1) {
            reached.set_value();
            const std::atomic<bool>* flag = nullptr;
            while ((flag = cancelled.load()) == nullptr || !flag->load())
                std::this_thread::yield();
        }
    };
    const std::vector<TScanItem*> items{first, second};
    sJobParams params;
    params.ItemArray = &items;
    params.DestDir = root + QStringLiteral("/out");
    ASSERT_TRUE(grid->Results().StartJob(eJobKind::Copy, params));
    cancelled.store(&grid->Results().AttachedJob()->Cancelled);
    QPointer<QProgressDialog> dialog = grid->window()->findChild<QProgressDialog*>(QStringLiteral("JobProgress"));
    ASSERT_FALSE(dialog.isNull());
    reached.get_future().wait();
    grid.reset();
    // The completion is the event the thread posts; it frees the progress window.
    while (!dialog.isNull())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    TJobTh::BeforeEachFile = {};

    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/out/f")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/out/s")));
    EXPECT_EQ(Entries(QStringLiteral("Copy")).back(),
              QStringLiteral("Copy|Files copy End|%1| Job has been canceled by user.|-1").arg(eLogLevel::Info));
    EXPECT_TRUE(shown.empty());
}

} // namespace
} // namespace scantest
