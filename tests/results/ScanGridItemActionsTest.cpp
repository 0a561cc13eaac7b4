// The grid's item actions: opening files and the selection, the clipboard,
// the black list, masters, the pairs never similar, the internal player,
// the file manager's fallbacks, and the clicked file that a command never
// swaps for another.

#include <memory>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "app/Lang.h"
#include "common/FakeMediaPlayer.h"
#include "common/RecordingOpener.h"
#include "widgets/LibClassMediaPlayer.h"
#include "widgets/PopupMenu.h"
#include "lib/LibSpec.h"
#include "platform/DBusBuses.h"
#include "platform/FileNameCodec.h"
#include "platform/Registry.h"
#include "results/ScanGridJobFixture.h"
#include "results/ScanGridMenu.h"
#include "scan/ForceSimilarity.h"
#include "scan/Scan.h"
#include "startup/CrashFiles.h"

namespace scantest {
namespace {

// The grid's own entries as "function|description|level|dump".
struct GridSink : TLogSink
{
    void Add(const QString& source, int, const QString& function, const QString& description, int level,
             const QString& details, int, bool) override
    {
        if (source == QStringLiteral("ScanGrid"))
            entries.push_back(QStringLiteral("%1|%2|%3|%4").arg(function, description).arg(level).arg(details));
    }
    void AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level, const QString& det,
                       int c, bool defer, int) override
    {
        Add(s, l, f, d, level, det, c, defer);
    }
    std::vector<QString> entries;
};

// Records what it is asked to open, whichever way the file is started.
class OpenRecorder : public testutil::TRecordingOpener
{
public:
    bool OpenDocument(const QString& file) override
    {
        opened.append(file);
        return TRecordingOpener::OpenDocument(file);
    }
    bool StartProgram(const QString& program, const QStringList& arguments) override
    {
        opened.append(arguments.isEmpty() ? QString() : arguments.back());
        return TRecordingOpener::StartProgram(program, arguments);
    }
    QStringList opened;
};

class ScanGridItemActionsTest : public ScanGridJobFixture
{
protected:
    void SetUp() override
    {
        TRegistry::SetStoreFile(store.filePath(QStringLiteral("Registry.db")));
        ScanGridJobFixture::SetUp();
        RemoveLogSink(&sink);
        InstallLogSink(&gridSink);
        SetShellOpener(&opener);
        // No file manager answers: the bus of the test run is no bus at all.
        SetDBusAddress(eDBus::Session, QStringLiteral("unix:path=") + store.filePath(QStringLiteral("no-bus")));
    }
    void TearDown() override
    {
        SetDBusAddress(eDBus::Session, QString());
        SetShellOpener(nullptr);
        RemoveLogSink(&gridSink);
        ScanGridJobFixture::TearDown();
        TRegistry::SetStoreFile(QString());
    }
    // The files, with distinct keys, in one group each list, shown.
    std::vector<TScanItem*> Files(int count, const QString& prefix)
    {
        std::vector<TScanItem*> items;
        for (int i = 0; i < count; ++i) {
            TScanItem* item =
                File(prefix + QString::number(i + 10), QByteArray(10 * (i + 1), char('a' + i)));
            item->row.keyLo = std::uint64_t(++keys) * 0x10001;
            item->row.keyHi = std::uint64_t(keys);
            items.push_back(item);
        }
        return items;
    }
    // The press of a cell, as the menu opens on it.
    void Click(int col, int row)
    {
        TScanDrawGridTestAccess::ClickCol(*grid) = col;
        TScanDrawGridTestAccess::ClickRow(*grid) = row;
        TScanDrawGridTestAccess::ClickItem(*grid) = grid->GetItemAt(col, row);
    }
    std::vector<QString> Logged(const QString& function) const
    {
        std::vector<QString> out;
        for (const QString& entry : gridSink.entries)
            if (entry.startsWith(function + u'|'))
                out.push_back(entry);
        return out;
    }
    QStringList StoredPairs() const
    {
        QStringList names;
        TForceSimilarity(QStringLiteral("ForceSimilarity"), true).GetValueNames(names);
        return names;
    }

    QTemporaryDir store;
    GridSink gridSink;
    OpenRecorder opener;
    int keys = 0;
};

TEST_F(ScanGridItemActionsTest, OpenItemLogsTheOutcomeWithThePath)
{
    const auto items = Files(2, QStringLiteral("open/f"));
    Show({items});
    const QString path = items[0]->GetItemPathFilename();

    grid->Controller().OpenItem(items[0], false);
    opener.succeed = false;
    grid->Controller().OpenItem(items[0], false);
    EXPECT_EQ(opener.documents, QStringList({path, path}));
    EXPECT_EQ(Logged(QStringLiteral("OpenItem")),
              (std::vector<QString>{QStringLiteral("OpenItem|ShellExecute succeeded|64|") + path,
                                    QStringLiteral("OpenItem|ShellExecute failed!|2|") + path}));

    // The double click opens through the same action.
    opener.succeed = true;
    opener.opened.clear();
    Click(2, 1);
    grid->Controller().GridDblClick();
    EXPECT_EQ(opener.opened, QStringList{items[1]->GetItemPathFilename()});
}

TEST_F(ScanGridItemActionsTest, OpenSelectionKeepsTheLimitAndTheSelectionOrder)
{
    const auto items = Files(25, QStringLiteral("many/f"));
    Show({items});
    // Selected backwards: the selection order is not the grid's.
    QStringList order;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        grid->Results().SelectItem(*it);
        order.append((*it)->GetItemPathFilename());
    }
    struct Case
    {
        const char* limit;
        int opened;
    };
    for (const Case& c : {Case{"10", 10}, Case{"0", 25}, Case{"", 25}, Case{" 40 ", 25}}) {
        opener.opened.clear();
        main.Set(&sResultsOptions::SelectionOpenMaxFilesText, QString::fromLatin1(c.limit));
        grid->Controller().miSelOpenClick();
        EXPECT_EQ(opener.opened, order.mid(0, c.opened)) << c.limit;
    }
}

TEST_F(ScanGridItemActionsTest, CopyPathsInSelectionOrder)
{
    const auto items = Files(3, QStringLiteral("copy/f"));
    Show({items});
    QApplication::clipboard()->setText(QStringLiteral("before"));
    grid->Controller().miCopyPathsClick();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());

    for (int i : {2, 0, 1})
        grid->Results().SelectItem(items[std::size_t(i)]);
    grid->Controller().miCopyPathsClick();
    EXPECT_EQ(QApplication::clipboard()->text(), items[2]->GetItemPathFilename() + QStringLiteral("\r\n")
                                                     + items[0]->GetItemPathFilename() + QStringLiteral("\r\n")
                                                     + items[1]->GetItemPathFilename());
}

TEST_F(ScanGridItemActionsTest, BlacklistAsksThenListsEverySelectedFile)
{
    TCrashFiles crash;
    TCrashFiles* saved = gCrashFiles;
    gCrashFiles = &crash;
    const auto items = Files(3, QStringLiteral("black/f"));
    Show({items});
    grid->Results().SelectItem(items[1]);
    grid->Results().SelectItem(items[2]);

    answers = {mrNo};
    grid->Controller().miBlacklistClick();
    EXPECT_EQ(shown, std::vector<QString>{GetLangText(12216)});
    EXPECT_EQ(kinds, std::vector<int>{eMsgDlgKind::Confirmation});
    EXPECT_FALSE(crash.IsListed(items[1]->GetItemPathFilename()));

    answers = {mrYes};
    grid->Controller().miBlacklistClick();
    EXPECT_FALSE(crash.IsListed(items[0]->GetItemPathFilename()));
    EXPECT_TRUE(crash.IsListed(items[1]->GetItemPathFilename()));
    EXPECT_TRUE(crash.IsListed(items[2]->GetItemPathFilename()));
    EXPECT_EQ(grid->Results().SelectedItems().size(), 2u);
    gCrashFiles = saved;
}

TEST_F(ScanGridItemActionsTest, DefineAsMasterMovesTheVolumeAndNeverActsOnAnotherFile)
{
    const auto items = Files(3, QStringLiteral("master/f")); // 10, 20 and 30 bytes
    Show({items});
    const std::uint64_t volume = grid->MasterVolume();
    ASSERT_EQ(grid->GetItemAt(1, 1), items[0]);

    Click(3, 1);
    grid->Controller().miSetMasterClick();
    EXPECT_EQ(grid->GetItemAt(1, 1), items[2]);
    EXPECT_EQ(grid->GetItemAt(3, 1), items[0]);
    EXPECT_EQ(grid->MasterVolume(), volume + 20);

    // The cell now holds another file than the one pressed: nothing.
    grid->Controller().miSetMasterClick();
    EXPECT_EQ(grid->GetItemAt(1, 1), items[2]);
    EXPECT_EQ(grid->MasterVolume(), volume + 20);

    // Back by the file of column 2: the volume shrinks by the difference.
    Click(2, 1);
    grid->Controller().miSetMasterClick();
    EXPECT_EQ(grid->GetItemAt(1, 1), items[1]);
    EXPECT_EQ(grid->MasterVolume(), volume + 10);

    // Column 1, no cell, the header: nothing.
    for (auto [col, row] : {std::pair{1, 1}, std::pair{-1, -1}, std::pair{0, 1}, std::pair{2, 0}}) {
        Click(col, row);
        grid->Controller().miSetMasterClick();
        EXPECT_EQ(grid->GetItemAt(1, 1), items[1]);
    }
}

TEST_F(ScanGridItemActionsTest, NewMastersOnePerGroupOrNone)
{
    const auto first = Files(3, QStringLiteral("m1/f"));
    const auto second = Files(2, QStringLiteral("m2/f"));
    Show({first, second});
    const std::uint64_t volume = grid->MasterVolume();

    grid->Results().SelectItem(first[1]);
    grid->Results().SelectItem(first[2]);
    grid->Results().SelectItem(second[1]);
    grid->Controller().miSetMastersClick();
    EXPECT_EQ(shown, std::vector<QString>{GetLangText(11262)});
    EXPECT_EQ(kinds, std::vector<int>{eMsgDlgKind::Error});
    EXPECT_EQ(grid->GetItemAt(1, 1), first[0]);
    EXPECT_EQ(grid->GetItemAt(1, 2), second[0]);
    EXPECT_EQ(grid->MasterVolume(), volume);

    grid->Results().UnselectItem(first[1]);
    grid->Controller().miSetMastersClick();
    EXPECT_EQ(grid->GetItemAt(1, 1), first[2]);
    EXPECT_EQ(grid->GetItemAt(1, 2), second[1]);
    EXPECT_EQ(grid->MasterVolume(), volume + 20 + 10);
}

TEST_F(ScanGridItemActionsTest, ForceAsNeverSimilarRecordsEveryPairOfEachGroup)
{
    const auto first = Files(4, QStringLiteral("s1/f"));
    const auto second = Files(3, QStringLiteral("s2/f"));
    Show({first, second});
    for (TScanItem* item : {first[0], first[1], first[3], second[0], second[2]})
        grid->Results().SelectItem(item);

    answers = {mrNo};
    grid->Controller().miForceAsNotSimilarClick();
    EXPECT_EQ(shown, std::vector<QString>{GetLangText(12216)});
    EXPECT_TRUE(StoredPairs().isEmpty());

    answers = {mrYes};
    grid->Controller().miForceAsNotSimilarClick();
    QStringList expected;
    QString dump;
    for (auto [a, b] : {std::pair{first[0], first[1]}, std::pair{first[0], first[3]}, std::pair{first[1], first[3]},
                        std::pair{second[0], second[2]}}) {
        expected.append(TForceSimilarity::PairKey(a, b));
        dump += a->ToText(2) + u' ' + b->ToText(2) + QStringLiteral(" -> ") + expected.back() + QStringLiteral("\r\n");
    }
    QStringList stored = StoredPairs();
    stored.sort();
    expected.sort();
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(Logged(QStringLiteral("miForceAsNotSimilarClick")),
              std::vector<QString>{QStringLiteral("miForceAsNotSimilarClick|Add to similarity as no similar|1|")
                                   + FileNameForLog(dump)});
    // The search's own list holds them at once.
    EXPECT_TRUE(scan->ForceSimilarity().Contains(first[0], first[1]));
    EXPECT_TRUE(scan->ForceSimilarity().Contains(second[2], second[0]));

    // A group with one selected file: nothing, not even the question.
    shown.clear();
    grid->Results().UnselectItem(second[2]);
    grid->Controller().miForceAsNotSimilarClick();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Logged(QStringLiteral("miForceAsNotSimilarClick")).size(), 1u);
}

// Similar images: two files of a group selected, Ctrl+T, Yes. The menu
// then offers the pair's Cancel and no second record, and the Cancel works.
TEST_F(ScanGridItemActionsTest, AForcedPairCountsAtOnceAndItsCancelWorks)
{
    sCriteria criteria;
    criteria.Mode = 1;
    Make(criteria);
    const auto files = Files(3, QStringLiteral("p/f"));
    Show({files});
    ScanGridFixture::Show(900, 600);
    const auto enabled = [this](const char* name) {
        const QPoint at = grid->CellRect(2, 1).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &event);
        const bool on = grid->Controller().Menu().Find(name)->isEnabled();
        grid->Controller().PopupMenu()->hide();
        return on;
    };
    grid->Results().SelectItem(files[0]);
    grid->Results().SelectItem(files[1]);
    grid->Results().Commit();
    ASSERT_TRUE(enabled("miForceAsNotSimilar"));
    ASSERT_FALSE(enabled("miCancelForceAsNotSimilar"));

    answers = {mrYes};
    QTest::keyClick(grid.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(shown, std::vector<QString>{GetLangText(12216)});
    EXPECT_EQ(StoredPairs(), QStringList{TForceSimilarity::PairKey(files[0], files[1])});
    EXPECT_TRUE(grid->Results().IsNeverSimilar(files[1], files[0]));
    EXPECT_FALSE(enabled("miForceAsNotSimilar"));
    EXPECT_TRUE(enabled("miCancelForceAsNotSimilar"));

    answers = {mrYes};
    grid->Controller().Menu().Run("miCancelForceAsNotSimilar");
    EXPECT_TRUE(StoredPairs().isEmpty());
    EXPECT_FALSE(grid->Results().IsNeverSimilar(files[0], files[1]));
    EXPECT_TRUE(enabled("miForceAsNotSimilar"));
    EXPECT_FALSE(enabled("miCancelForceAsNotSimilar"));
}

TEST_F(ScanGridItemActionsTest, CancelRemovesAPairTheSearchHolds)
{
    // The pair was stored before the search began (the same keys again).
    {
        const auto before = Files(3, QStringLiteral("c/f"));
        TForceSimilarity earlier(QStringLiteral("ForceSimilarity"), false);
        earlier.AddPairs(QString(), {before[2]}, {before[0]});
    }
    forceSimilarityStore = true;
    Make(sCriteria());
    device = nullptr; // the former search's
    keys = 0;
    const auto again = Files(3, QStringLiteral("c/g"));
    Show({again});
    ASSERT_TRUE(scan->ForceSimilarity().Contains(again[0], again[2]));

    // Two items that are not a stored pair: nothing.
    grid->Results().SelectItem(again[0]);
    grid->Results().SelectItem(again[1]);
    grid->Controller().miCancelForceAsNotSimilarClick();
    EXPECT_TRUE(shown.empty());

    grid->Results().UnselectItem(again[1]);
    grid->Results().SelectItem(again[2]);
    answers = {mrYes};
    grid->Controller().miCancelForceAsNotSimilarClick();
    EXPECT_EQ(shown, std::vector<QString>{GetLangText(12216)});
    const QString key = TForceSimilarity::PairKey(again[0], again[2]);
    EXPECT_EQ(Logged(QStringLiteral("miCancelForceAsNotSimilarClick")),
              std::vector<QString>{QStringLiteral("miCancelForceAsNotSimilarClick|Remove from similarity |1|")
                                   + FileNameForLog(again[0]->ToText(2) + u' ' + again[2]->ToText(2)
                                                    + QStringLiteral(" -> ") + key)});
    EXPECT_FALSE(scan->ForceSimilarity().Contains(again[0], again[2]));
    EXPECT_TRUE(StoredPairs().isEmpty());
}

TEST_F(ScanGridItemActionsTest, PairKeysAndTheirLists)
{
    const auto items = Files(4, QStringLiteral("k/f"));
    struct Case
    {
        std::uint64_t lo[2];
        std::uint64_t hi[2];
        int firstIs; // which item's key comes first
    };
    const Case cases[] = {
        {{1, 2}, {9, 0}, 1},          // the low halves decide
        {{5, 5}, {3, 7}, 1},          // equal low halves: the high ones
        {{5, 5}, {7, 3}, 0},
        {{~0ull, 1}, {0, ~0ull}, 0},  // unsigned
        {{4, 4}, {4, 4}, 1},          // equal: the second item's first
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            items[std::size_t(i)]->row.keyLo = c.lo[i];
            items[std::size_t(i)]->row.keyHi = c.hi[i];
        }
        const QString key = TForceSimilarity::PairKey(items[0], items[1]);
        EXPECT_EQ(key, TForceSimilarity::PairKey(items[1], items[0]));
        const int f = c.firstIs;
        const int s = 1 - f;
        EXPECT_EQ(key, QStringLiteral("%1%2%3%4")
                           .arg(c.hi[f], 16, 16, QLatin1Char('0'))
                           .arg(c.lo[f], 16, 16, QLatin1Char('0'))
                           .arg(c.hi[s], 16, 16, QLatin1Char('0'))
                           .arg(c.lo[s], 16, 16, QLatin1Char('0'))
                           .toUpper());
    }
    items[0]->row.keyLo = 0x0123456789ABCDEFull;
    items[0]->row.keyHi = 0xFEDCBA9876543210ull;
    items[1]->row.keyLo = 1;
    items[1]->row.keyHi = 0;
    EXPECT_EQ(TForceSimilarity::PairKey(items[1], items[0]),
              QStringLiteral("FEDCBA98765432100123456789ABCDEF00000000000000000000000000000001"));

    TForceSimilarity list(QStringLiteral("ForceSimilarity"), true);
    // Lists of different lengths: nothing written, the text unchanged.
    EXPECT_EQ(list.AddPairs(QStringLiteral("x"), {items[0], items[1]}, {items[2]}), QStringLiteral("x"));
    EXPECT_TRUE(StoredPairs().isEmpty());
    // Removing a pair nobody stored changes nothing.
    list.AddPairs(QString(), {items[0]}, {items[1]});
    EXPECT_EQ(list.RemovePair(items[2], items[3]), TForceSimilarity::PairKey(items[3], items[2]));
    EXPECT_EQ(StoredPairs(), QStringList{TForceSimilarity::PairKey(items[0], items[1])});
}

TEST_F(ScanGridItemActionsTest, InternalPlayerPlaysThenStops)
{
    auto fake = std::make_unique<testutil::TFakeMediaPlayer>();
    testutil::TFakeMediaPlayer* player = fake.get();
    TMediaPlayerEx holder(std::move(fake));
    grid->SetMediaPlayer(&holder);
    const auto items = Files(2, QStringLiteral("play/f"));
    Show({items});

    Click(2, 1);
    grid->Controller().miInternalPlayerClick();
    EXPECT_EQ(player->played, QStringList{items[1]->GetItemPathFilename()});
    EXPECT_TRUE(IsMediaPlaying(&holder));
    grid->Controller().miInternalPlayerClick();
    EXPECT_FALSE(IsMediaPlaying(&holder));
    EXPECT_EQ(player->stops, 1);
    EXPECT_EQ(player->played.size(), 1);

    // Another file than the one playing starts; a refused one is logged.
    TScanGridController::InternalPlayer(items[0], &holder);
    EXPECT_EQ(player->played.size(), 2);
    player->refuse = true;
    player->mode = mpStopped;
    TScanGridController::InternalPlayer(items[1], &holder);
    EXPECT_EQ(Logged(QStringLiteral("InternalPlayer")),
              std::vector<QString>{QStringLiteral("InternalPlayer|Internal Player failed!!|2|")
                                   + FileNameForLog(items[1]->ToText(2))});
}

TEST_F(ScanGridItemActionsTest, WithoutAFileManagerTheFolderOpensAndPropertiesFail)
{
    const auto items = Files(2, QStringLiteral("fm/f"));
    Show({items});
    Click(2, 1);
    grid->Controller().miExplorerClick();
    EXPECT_EQ(opener.documents, QStringList{root + QStringLiteral("/fm")});
    EXPECT_TRUE(Logged(QStringLiteral("miExplorerClick")).empty());

    opener.succeed = false;
    grid->Controller().miExplorerClick();
    const auto failed = Logged(QStringLiteral("miExplorerClick"));
    ASSERT_EQ(failed.size(), 1u);
    const QString prefix = QStringLiteral("miExplorerClick|ShellExecute failed!|2|");
    ASSERT_TRUE(failed[0].startsWith(prefix));
    const qsizetype at = failed[0].indexOf(QStringLiteral("\r\nhInstance="));
    ASSERT_GT(at, 0);
    EXPECT_LE(failed[0].mid(at + 12).toInt(), 32);

    grid->Controller().miShowPropertiesClick();
    EXPECT_EQ(Logged(QStringLiteral("miShowPropertiesClick")),
              std::vector<QString>{QStringLiteral("miShowPropertiesClick|ShellExecuteEx failed!|2|")
                                   + FileNameForLog(items[1]->ToText(2))});

    // Without a clicked file neither does anything.
    opener.documents.clear();
    Click(5, 1);
    grid->Controller().miExplorerClick();
    grid->Controller().miShowPropertiesClick();
    EXPECT_TRUE(opener.documents.isEmpty());
    EXPECT_EQ(Logged(QStringLiteral("miShowPropertiesClick")).size(), 1u);
}

} // namespace
} // namespace scantest
