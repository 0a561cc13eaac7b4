// What the results show without a widget: the page's filters by media
// kind, the groups the user hides and shows again, the empty groups, the
// subgroup numbers, and the files looked for on their disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/FileCheckWait.h"
#include "common/TestUtil.h"
#include "devices/Zip.h"
#include "lib/LibSpec.h"
#include "platform/FileSystem.h"
#include "platform/WinTime.h"
#include "results/ResultsFixture.h"
#include "scan/GroupPool.h"

namespace scantest {
namespace {

class ResultsViewsTest : public ResultsFixture
{
protected:
    std::vector<std::int32_t> Ids() const
    {
        std::vector<std::int32_t> ids;
        for (const TGroupItems* group : results->Groups())
            ids.push_back(group->GroupId);
        return ids;
    }
};

// --- Filters and hiding ----------------------------------------------------------------------

TEST_F(ResultsViewsTest, AFilterHidesItsKindAndBringsItBackToItsPlaceWithItsIdsThenInTheGroupOrder)
{
    results->SetGroupOrder(0);
    Hand(0, {Group(0, 2)});
    Hand(1, {Group(1, 2), Group(1, 4)});
    Hand(3, {Group(3, 3)});
    const std::vector<std::int32_t> before = Ids();
    ASSERT_EQ(before.size(), 4U);
    results->SelectItem(results->Groups()[1]->items[1]);
    results->SetNavItem(results->Groups()[1]->items[1]);

    // Released: the selection goes, the images leave in their order.
    results->SetDisplayFilter(1, 1);
    results->FilterGroupsByKind(1, true, 0);
    EXPECT_TRUE(results->SelectedItems().empty());
    EXPECT_EQ(results->NavItem(), nullptr);
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{before[0], before[3]}));
    ASSERT_EQ(results->HiddenGroups().size(), 2U);
    EXPECT_EQ(results->HiddenGroups()[0]->GroupId, before[1]);

    // Pressed without a group order: back where they stood, old ids.
    results->SetDisplayFilter(1, 0);
    results->FilterGroupsByKind(1, false, 0);
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{before[0], before[1], before[2], before[3]}));
    EXPECT_TRUE(results->HiddenGroups().empty());

    // With a group order chosen they are sorted again: by count, the largest
    // first.
    results->SetGroupOrder(-1);
    results->SortGroups();
    results->SetDisplayFilter(1, 1);
    results->FilterGroupsByKind(1, true, 0);
    results->SetDisplayFilter(1, 0);
    results->FilterGroupsByKind(1, false, 0);
    std::vector<int> counts;
    for (const TGroupItems* group : results->Groups())
        counts.push_back(group->Count());
    EXPECT_EQ(counts, (std::vector<int>{4, 3, 2, 2}));
}

TEST_F(ResultsViewsTest, AGroupThatArrivedFilteredTakesTheNextNumberWhenItsKindComesBack)
{
    results->SetGroupOrder(0);
    Hand(0, {Group(0, 2)});
    results->SetDisplayFilter(2, 1);
    Hand(2, {Group(2, 2)});
    ASSERT_EQ(results->HiddenGroups().size(), 1U);
    TGroupItems* late = results->HiddenGroups().front();
    EXPECT_EQ(late->GroupId, -1);
    const std::int32_t next = scan->Counts().NextGroupId;
    results->SetDisplayFilter(2, 0);
    results->FilterGroupsByKind(2, false, 0);
    EXPECT_EQ(late->GroupId, next);
    EXPECT_EQ(scan->Counts().NextGroupId, next + 1);
    // After the group that arrived before it.
    EXPECT_EQ(results->Groups().back(), late);
}

TEST_F(ResultsViewsTest, AGroupTheUserHidStaysHiddenThroughItsFilterUntilShowAll)
{
    results->SetGroupOrder(0);
    Hand(1, {Group(1, 2), Group(1, 2)});
    Hand(0, {Group(0, 2)});
    TGroupItems* picked = results->Groups()[1];
    results->SelectItem(picked->items[0]);
    results->HideGroupsWithSelection();
    EXPECT_TRUE(picked->Hidden);
    EXPECT_TRUE(results->SelectedItems().empty());
    EXPECT_EQ(results->Groups().size(), 2U);

    results->SetDisplayFilter(1, 1);
    results->FilterGroupsByKind(1, true, 0);
    results->SetDisplayFilter(1, 0);
    results->FilterGroupsByKind(1, false, 0);
    EXPECT_EQ(std::count(results->Groups().begin(), results->Groups().end(), picked), 0);

    EXPECT_TRUE(results->ShowAllHidden());
    EXPECT_FALSE(picked->Hidden);
    EXPECT_EQ(results->Groups()[1], picked);
    EXPECT_TRUE(results->HiddenGroups().empty());
    // Nothing hidden any more: nothing to do.
    EXPECT_FALSE(results->ShowAllHidden());
}

TEST_F(ResultsViewsTest, ShowAllLeavesTheGroupsOfAReleasedFilterHidden)
{
    results->SetGroupOrder(0);
    Hand(1, {Group(1, 2)});
    Hand(0, {Group(0, 2)});
    TGroupItems* image = results->Groups().front();
    results->SelectItem(image->items[0]);
    results->HideGroupsWithSelection();
    results->SetDisplayFilter(1, 1);
    results->FilterGroupsByKind(1, true, 0);
    EXPECT_TRUE(results->ShowAllHidden());
    // The flag went; the filter still hides the group until it is pressed.
    EXPECT_FALSE(image->Hidden);
    EXPECT_EQ(results->HiddenGroups().size(), 1U);
    results->SetDisplayFilter(1, 0);
    results->FilterGroupsByKind(1, false, 0);
    EXPECT_EQ(results->Groups().front(), image);
}

TEST_F(ResultsViewsTest, EmptyGroupsComeBackWhenTheOptionIsUntickedButNotPastTheirFilter)
{
    results->SetGroupOrder(0);
    Hand(0, {Group(0, 2), Group(0, 2)});
    Hand(1, {Group(1, 2)});
    TGroupItems* gone = results->Groups().front();
    TGroupItems* image = results->Groups().back();
    for (TGroupItems* group : {gone, image})
        for (TScanItem* item : group->items)
            StateOf(item).fileState = 3;
    results->HideCompletedGroups(true);
    EXPECT_EQ(results->Groups().size(), 1U);
    EXPECT_TRUE(gone->Hidden);
    results->SetDisplayFilter(1, 1);
    results->HideCompletedGroups(false);
    EXPECT_EQ(results->Groups().front(), gone);
    EXPECT_FALSE(gone->Hidden);
    ASSERT_EQ(results->HiddenGroups().size(), 1U);
    EXPECT_EQ(results->HiddenGroups().front(), image);
}

// Every filter, hide, show and view switch brings the groups back to the
// places they held, whether the user chose a group order or not (the
// search's own order, by media type, is never applied by itself): over a
// result of two duplicate folders on top, then files, images and a video
// as they arrived, each case's toggles leave the list as they found it.
TEST_F(ResultsViewsTest, GroupsComeBackToThePlacesTheyHeld)
{
    struct sCase
    {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> toggles;
    };
    const auto upAndDown = [this](std::int32_t mediaKind, std::int32_t groupKind) {
        results->FilterGroupsByKind(mediaKind, true, groupKind);
        results->FilterGroupsByKind(mediaKind, false, groupKind);
    };
    // The groups at the places (from 1) hidden with a selected file each.
    const auto hide = [this](const std::vector<int>& places) {
        for (int place : places)
            results->SelectItem(GroupAt(place)->items[1]);
        results->HideGroupsWithSelection();
    };
    const sCase cases[] = {
        {"the files' button up and down", {}, [&] { upAndDown(0, 0); }},
        {"the folders' button up and down", {}, [&] { upAndDown(0, 1); }},
        {"the images' button up and down, twice", {},
         [&] {
             upAndDown(1, 0);
             upAndDown(1, 0);
         }},
        {"files and images up, then files down before images", {},
         [this] {
             results->FilterGroupsByKind(0, true, 0);
             results->FilterGroupsByKind(1, true, 0);
             results->FilterGroupsByKind(0, false, 0);
             results->FilterGroupsByKind(1, false, 0);
         }},
        {"groups hidden, then all shown", {},
         [&] {
             hide({1, 4, 6});
             EXPECT_TRUE(results->ShowAllHidden());
         }},
        {"groups hidden twice, then all shown", {},
         [&] {
             hide({5});
             hide({2, 3});
             EXPECT_TRUE(results->ShowAllHidden());
         }},
        {"an image hidden through its button, then all shown", {},
         [&] {
             hide({5});
             upAndDown(1, 0);
             EXPECT_TRUE(results->ShowAllHidden());
         }},
        {"a group emptied, hidden and shown again", {},
         [this] {
             for (TScanItem* item : GroupAt(4)->items)
                 StateOf(item).fileState = 3;
             results->HideCompletedGroups(true);
             EXPECT_TRUE(results->HideCompletedGroups(false));
         }},
        {"the unique files and back, the images up meanwhile", {},
         [this] {
             results->FilterGroupsByKind(1, true, 0);
             results->ShowSingleItems(true);
             results->ShowSingleItems(false);
             results->FilterGroupsByKind(1, false, 0);
         }},
        {"an image up, the list reversed, then down",
         [this] { results->ReverseGroupList(); },
         [&] {
             results->FilterGroupsByKind(1, true, 0);
             results->ReverseGroupList();
             results->ReverseGroupList();
             results->FilterGroupsByKind(1, false, 0);
         }},
    };
    for (const bool chosen : {false, true}) {
        for (const sCase& c : cases) {
            SCOPED_TRACE(std::string(chosen ? "by volume: " : "no order chosen: ") + c.name);
            Make(sCriteria());
            Hand(0, {Group(0, 2), Group(0, 3)});
            Hand(1, {Group(1, 2), Group(1, 2), Group(1, 2)});
            Hand(2, {Group(2, 2)});
            Hand(0, {Group(0, 2)});
            TGroupItems* first = Group(0, 2);
            TGroupItems* second = Group(0, 2);
            first->Kind = 2;
            second->Kind = 2;
            results->InsertGroups({second, first});
            if (chosen) {
                results->SetGroupOrder(-2);
                results->SortGroups();
            }
            if (c.arrange)
                c.arrange();
            const std::vector<std::int32_t> before = Ids();
            ASSERT_EQ(before.size(), 9U);
            c.toggles();
            EXPECT_EQ(Ids(), before);
            EXPECT_TRUE(results->HiddenGroups().empty());
        }
    }
}

// What the page's counters leave out: the groups its buttons hide now (in
// the duplicates' view whichever is shown), not those the user hid.
TEST_F(ResultsViewsTest, TheFilteredOutCountsFollowEveryButton)
{
    Hand(0, {Group(0, 2), Group(0, 3)});
    Hand(1, {Group(1, 4)});
    TGroupItems* folder = Group(0, 2);
    folder->Kind = 2;
    results->InsertGroups({folder});
    for (TGroupItems* group : results->Groups())
        group->Placed = true;
    // The image hidden by the user.
    results->SelectItem(GroupAt(4)->items[0]);
    results->HideGroupsWithSelection();
    const auto counts = [this] {
        const sFilteredCounts c = results->FilteredOutCounts();
        return std::vector<std::uint64_t>{c.Groups, c.Items, c.Volume, c.MasterVolume};
    };
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{0, 0, 0, 0}));
    results->FilterGroupsByKind(0, true, 0);
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{2, 5, 2300, 2000}));
    results->FilterGroupsByKind(0, true, 1);
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{3, 7, 3400, 3000}));
    results->FilterGroupsByKind(1, true, 0);
    results->ShowSingleItems(true);
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{4, 11, 4700, 4000}));
    results->ShowSingleItems(false);
    results->FilterGroupsByKind(0, false, 0);
    results->FilterGroupsByKind(0, false, 1);
    results->FilterGroupsByKind(1, false, 0);
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{0, 0, 0, 0}));
}

// --- Highlights ------------------------------------------------------------------------------

TEST_F(ResultsViewsTest, SubgroupNumbersNeverReachTheNumberOfNone)
{
    // 40,000 pairs of equal sizes: more subgroups than a 16-bit number holds.
    constexpr int kPairs = 40000;
    TGroupItems group(Pool(0), 1, nullptr, Item(0, 1));
    for (int i = 0; i < 2 * kPairs - 1; ++i)
        group.AddItem(Item(0, std::uint64_t(i + 1) / 2 + 1));
    TItemStates states;
    states.HighlightSubgroups(group, 4, 0);
    for (const TScanItem* item : group.items) {
        const std::int16_t sub = states.Read(item).highlightSubgroup;
        ASSERT_GE(sub, 0);
        ASSERT_LT(sub, 0x7FFF);
    }
    // The colours still follow each other.
    EXPECT_EQ(states.Read(group.items[0]).highlightSubgroup % 12, 0);
    EXPECT_EQ(states.Read(group.items[2]).highlightSubgroup % 12, 1);
}

// --- The files on the disk -------------------------------------------------------------------

// The test's files are on no disk: looked for, each visible file present or
// in fault counts as deleted when a missing file does; a hidden file, a file
// gone already and the hidden groups are not looked for. Only what went is
// told.
TEST_F(ResultsViewsTest, TheDiskCheckMarksTheVisibleFilesItLooksForAndTellsWhatWent)
{
    Hand(0, {Group(0, 4), Group(0, 2)});
    TGroupItems* shown = GroupAt(1);
    TGroupItems* hidden = GroupAt(2);
    results->HideGroups([hidden](const TGroupItems* group) { return group == hidden; });
    StateOf(shown->items[1]).fileState = 1;
    StateOf(shown->items[2]).hidden = 1;
    StateOf(shown->items[3]).fileState = 2;
    view.told.clear();

    // Looked for without counting anything as deleted.
    EXPECT_EQ(testutil::CheckFilesAndWait(*results, 1), 0);
    EXPECT_FALSE(results->CheckFilesOnDisk(6)) << "without bit 1 nothing is looked for";
    EXPECT_TRUE(view.told.empty());

    EXPECT_EQ(testutil::CheckFilesAndWait(*results, 3), 2);
    std::vector<int> states;
    for (const TGroupItems* group : {shown, hidden})
        for (const TScanItem* item : group->items)
            states.push_back(StateOf(item).fileState);
    EXPECT_EQ(states, (std::vector<int>{3, 3, 0, 2, 0, 0}));
    EXPECT_EQ(view.told, (std::vector<std::string>{"changed 2"}));
}

// A selected file the disk check finds gone leaves the selection with its
// size; a hidden one is not looked for and stays.
TEST_F(ResultsViewsTest, AFileTheDiskCheckFindsGoneLeavesTheSelection)
{
    Hand(0, {Group(0, 3)});
    TGroupItems* group = GroupAt(1);
    for (TScanItem* item : group->items)
        results->SelectItem(item);
    StateOf(group->items[2]).hidden = 1;
    results->Commit();
    EXPECT_EQ(testutil::CheckFilesAndWait(*results, 1), 0);
    EXPECT_EQ(results->SelectedItems().size(), 3U);
    view.told.clear();

    EXPECT_EQ(testutil::CheckFilesAndWait(*results, 3), 2);
    EXPECT_EQ(results->SelectedItems().Items(), (std::vector<TScanItem*>{group->items[2]}));
    EXPECT_EQ(results->SelectedSize(), group->items[2]->RowSize());
    EXPECT_EQ(view.told, (std::vector<std::string>{"changed 2", "selection"}));
}

// The members of an archive as a search that compares no content found them
// (no cache rows: their times are the listing's), beside two plain files,
// each archive of a kind and count of members. The look lists each archive
// once, while the window's thread goes on, and keeps what is there; after a
// member left the archive and a file was deleted, those two alone are
// marked, with one listing more.
TEST_F(ResultsViewsTest, TheDiskCheckListsEachArchiveOnceOffTheWindowsThreadAndKeepsWhatIsThere)
{
    const QString tool = Get7zExePath();
    if (tool.isEmpty())
        GTEST_SKIP() << "the archive tool is not installed";
    struct sCase
    {
        const char* kind;
        int members;
    };
    const sCase cases[] = {{"zip", 2}, {"zip", 400}, {"7z", 400}, {"tar", 40}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " of " + std::to_string(c.members));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.path();
        const QString archive = root + QStringLiteral("/pack.") + QLatin1String(c.kind);
        const auto inner = [](int i) { return QStringLiteral("d%1/m%2.txt").arg(i % 3).arg(i); };
        QStringList names;
        for (int i = 0; i < c.members; ++i) {
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/stage/d%1").arg(i % 3)));
            ASSERT_TRUE(testutil::WriteBytes((root + QStringLiteral("/stage/") + inner(i)).toUtf8(),
                                             QByteArray::number(i / 2)));
            names << inner(i);
        }
        const auto runTool = [&](const QStringList& arguments) {
            QProcess process;
            process.setWorkingDirectory(root + QStringLiteral("/stage"));
            process.start(tool, arguments);
            ASSERT_TRUE(process.waitForFinished(60000));
            ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
        };
        runTool(QStringList{QStringLiteral("a"), archive} + names);
        for (const char* name : {"a", "b"})
            ASSERT_TRUE(testutil::WriteBytes((root + u'/' + QLatin1String(name)).toUtf8(), "same"));

        // The tool the look runs, first on PATH: it writes down its command
        // and, while the gate stands, waits there.
        const QString gate = root + QStringLiteral("/gate");
        ASSERT_EQ(::mkfifo(gate.toUtf8().constData(), 0600), 0);
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/bin")));
        ASSERT_TRUE(testutil::WriteBytes((root + QStringLiteral("/bin/7zz")).toUtf8(),
                                         "#!/bin/sh\necho \"$1\" >> '" + root.toUtf8() + "/calls'\nif [ -p '"
                                             + gate.toUtf8() + "' ]; then cat '" + gate.toUtf8()
                                             + "' > /dev/null; fi\nexec '" + tool.toUtf8() + "' \"$@\"\n",
                                         0755));
        testutil::TScopedEnv path("PATH", (root + QStringLiteral("/bin:")).toUtf8() + qgetenv("PATH"));
        sZipSetup setup;
        setup.tempFolder = root + QStringLiteral("/Temp");
        setup.workingFolder = root;
        setup.cacheFolder = root + QStringLiteral("/Cache");
        zipFactory = ZipToolFactory(setup);
        Make(sCriteria());

        // The members as the search found them: the times of the listing.
        sZipSetup real = setup;
        real.toolPath = tool;
        TZipTool listed(archive, real);
        ASSERT_EQ(listed.List(eZipOutput::File), 0);
        ASSERT_EQ(listed.GetNumEntries(), c.members);
        std::vector<TGroupItems*> groups;
        std::vector<TScanItem*> members;
        for (int i = 0; i < c.members; ++i) {
            const QString path = inner(i);
            const qsizetype slash = path.lastIndexOf(u'/');
            TScanItem* member = Item(0, 1, false, path.mid(slash + 1), archive + u'/' + path.left(slash),
                                     std::int16_t(archive.size()));
            ASSERT_NE(listed.FindEntry(path), nullptr);
            member->writeTime = listed.FindEntry(path)->modified;
            members.push_back(member);
            if (i % 2 == 1)
                groups.push_back(Pool(0)->NewGroup(members[std::size_t(i - 1)], member));
        }
        std::vector<TScanItem*> files;
        for (const char* name : {"a", "b"}) {
            files.push_back(Item(0, 4, false, QLatin1String(name), root));
            FILETIME creation{};
            FILETIME access{};
            FILETIME write{};
            ASSERT_TRUE(GetFileTimes(files.back()->GetItemPathFilename(), creation, access, write));
            files.back()->writeTime = FileTimeToUInt64(write);
        }
        groups.push_back(Pool(0)->NewGroup(files[0], files[1]));
        Hand(0, groups);
        for (TScanItem* item : members)
            ASSERT_EQ(item->RowWriteTime(), 0) << "no row";

        ASSERT_TRUE(results->CheckFilesOnDisk(7));
        EXPECT_TRUE(results->IsCheckingFiles());
        EXPECT_FALSE(results->CheckFilesOnDisk(7)) << "one look at a time";
        {
            // Opened once the tool waits at the gate: the window's thread
            // went on meanwhile.
            const int fd = ::open(gate.toUtf8().constData(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        ASSERT_TRUE(QFile::remove(gate));
        EXPECT_EQ(testutil::WaitForFileCheck(*results), 0);
        QFile calls(root + QStringLiteral("/calls"));
        ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
        EXPECT_EQ(calls.readAll(), QByteArray("l\n"));
        calls.close();

        runTool({QStringLiteral("d"), archive, inner(0)});
        ASSERT_TRUE(QFile::remove(root + QStringLiteral("/b")));
        EXPECT_EQ(testutil::CheckFilesAndWait(*results, 7), 2);
        ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
        EXPECT_EQ(calls.readAll(), QByteArray("l\nl\n"));
        int marked = 0;
        for (const TScanItem* item : members)
            marked += StateOf(item).fileState == 3 ? 1 : 0;
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(StateOf(members[0]).fileState, 3);
        EXPECT_EQ(StateOf(files[0]).fileState, 0);
        EXPECT_EQ(StateOf(files[1]).fileState, 3);
        results.reset();
        scan.reset();
    }
}

} // namespace
} // namespace scantest
