// The maintenance actions of the main window: clearing the cache database
// with its folders, the pairs never reported similar and the lists of
// excluded files, with their confirmations; the black list filled from a file
// chooser, the storage folder's chooser and the hint switch.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QHelpEvent>
#include <QApplication>
#include <QTest>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/DBLiteWait.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/UserFolders.h"
#include "dblite/DBLite.h"
#include "dblite/DBLiteDesc.h"
#include "lib/LibSpec.h"
#include "lib/StorageFolder.h"
#include "platform/Registry.h"
#include "results/ScanGridFileActions.h"
#include "scan/ForceSimilarity.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// Hands out what it is given; an empty list cancels.
class FakeChooser : public IFolderChooser
{
public:
    bool ChooseFolder(const QString& start, QString& folder) override
    {
        starts << start;
        folder = nextFolder;
        return !nextFolder.isEmpty();
    }
    bool ChooseFiles(const QString&, QStringList& files) override
    {
        files = nextFiles;
        return !nextFiles.isEmpty();
    }
    QString nextFolder;
    QStringList nextFiles;
    QStringList starts;
};

// The expert page's memo once the three lists are empty: each heading over
// "(none)".
const QString kNoExcludedFiles = QStringLiteral("Files that stopped a search, left out of later searches:\n    (none)\n\n"
                                                "Files under analysis when the program last stopped:\n    (none)\n\n"
                                                "Files excluded from the searches:\n    (none)");

class MainCachesTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        // The own table's texts; the window frees the language manager.
        lang = new TLang(dir.filePath(QStringLiteral("NoLang")), QStringLiteral("<Quenlowe>"));
        gLang = lang;
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QObject*) {
            asked.push_back(text);
            kinds.push_back(kind);
            return answer;
        });
    }
    void TearDown() override
    {
        SetMsgDlgHandler({});
        if (gLang == lang) {
            delete lang;
            gLang = nullptr;
        }
        if (gDBLiteDesc == db)
            delete db;
        gDBLiteDesc = nullptr;
    }

    // A cache database in the test's folder, opened, made the program's.
    void OpenDatabase()
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("DB")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("DB_BCK")));
        // The window frees the program's database with itself.
        db = new TDBLiteDesc(dir.filePath(QStringLiteral("DB")), 7);
        gDBLiteDesc = db;
        ASSERT_EQ(db->Open(0, false), eDBLiteResult::Ok);
        ASSERT_EQ(testutil::WaitOpened(*db), 0);
        for (std::uint64_t key = 1; key <= 3; ++key) {
            TDBLiteWriteGuard writer(*db->TF);
            std::uint8_t data[96] = {};
            std::memcpy(data, &key, 8);
            ASSERT_NE(db->TF->InsertRow(data, 0, false), nullptr);
        }
    }
    static std::uint64_t Rows(const TDBLiteTable* table) { return table->Header()->iRowCount; }

    QString MakeFile(const QString& path, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The functions of the Info entries of the window, in their order.
    static QStringList InfoFunctions(const testutil::TLogCapture& log)
    {
        QStringList out;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
            if (e.level == QLatin1String("Info") && e.description.contains(QLatin1String("erased")))
                out << e.function + QLatin1Char(':') + e.description;
        }
        return out;
    }

    // The report as the memo shows it: its lines end in a line feed.

    static QStringList NeverSimilarPairs()
    {
        QStringList names;
        TForceSimilarity(QStringLiteral("ForceSimilarity"), true).GetValueNames(names);
        return names;
    }
    static void WritePair(const QString& name)
    {
        TRegistry registry(KEY_ALL_ACCESS);
        registry.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\ForceSimilarity"), true));
        registry.WriteInteger(name, 0);
        registry.CloseKey();
    }

    TLang* lang = nullptr;
    TDBLiteDesc* db = nullptr;
    QStringList asked;
    QList<int> kinds;
    int answer = mrYes;
};

TEST_F(MainCachesTest, ClearingEverythingEmptiesEachStoreInOrder)
{
    OpenDatabase();
    TfMain m;
    // The cache folder holds a thumbnail and a link to a folder outside it,
    // whose file must survive.
    const QString thumb = MakeFile(GetCacheDir(QStringLiteral("THUMB/Image/00/a.jpg")));
    const QString outside = MakeFile(dir.filePath(QStringLiteral("outside/keep.txt")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), GetCacheDir(QStringLiteral("link"))));
    MakeFile(GetTempDir(QStringLiteral("t/b.tmp")));
    WritePair(QStringLiteral("AB"));
    const QString black = MakeFile(dir.filePath(QStringLiteral("black.bin")));
    gCrashFiles->AddCrashFile(dir.filePath(QStringLiteral("crash.bin")));
    gCrashFiles->AddProcessingFile(dir.filePath(QStringLiteral("busy.bin")), true);
    gCrashFiles->AddToBlackList(black);
    ASSERT_TRUE(gCrashFiles->IsListed(black));

    testutil::TLogCapture log;
    QTest::mouseClick(m.bClearCacheAll, Qt::LeftButton);

    EXPECT_EQ(asked, QStringList{QStringLiteral("Do you confirm this operation?")});
    for (TDBLiteTable* t : {db->TF, db->TISH, db->TVSH, db->TASH, db->TM})
        EXPECT_EQ(Rows(t), 0u);
    EXPECT_EQ(Rows(db->TA), 1u);
    EXPECT_FALSE(QFile::exists(thumb));
    EXPECT_TRUE(QFileInfo(GetCacheDir(QStringLiteral("THUMB/Image/00"))).isDir());
    EXPECT_FALSE(QFileInfo(GetCacheDir(QStringLiteral("link"))).exists());
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QDir(GetTempDir()).exists());
    EXPECT_TRUE(QDir(GetTempDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_TRUE(NeverSimilarPairs().isEmpty());
    EXPECT_FALSE(gCrashFiles->IsListed(black));
    EXPECT_FALSE(gCrashFiles->IsListed(dir.filePath(QStringLiteral("crash.bin"))));
    EXPECT_EQ(m.mExcludedFiles->toPlainText(), kNoExcludedFiles);
    EXPECT_FALSE(m.mExcludedFiles->toPlainText().contains(QLatin1String("black.bin")));
    EXPECT_EQ(InfoFunctions(log),
              (QStringList{QStringLiteral("ClearCacheDbLite:LiteDB cache erased"),
                           QStringLiteral("ClearCacheForceSimilarity:Similarity cache erased"),
                           QStringLiteral("ExcludedFilesClearAll:Excluded files cache erased (Crash + Processing + "
                                          "BlackList)")}));
}

TEST_F(MainCachesTest, DatabaseNotReadyIsLeftAloneAndAskedNothingMore)
{
    TfMain m;
    m.DbOpenState = [] { return 1; };
    WritePair(QStringLiteral("AB"));
    testutil::TLogCapture log;
    m.bClearCacheAllClick();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], QStringLiteral("Do you confirm this operation?"));
    EXPECT_NE(asked[1], asked[0]); // the database's message
    EXPECT_EQ(InfoFunctions(log).size(), 2);
    EXPECT_FALSE(InfoFunctions(log).join(u' ').contains(QLatin1String("ClearCacheDbLite")));
    EXPECT_TRUE(NeverSimilarPairs().isEmpty());

    asked.clear();
    m.miClearCacheDbLite->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked[0].contains(QLatin1String("confirm")));
    EXPECT_EQ(InfoFunctions(log).size(), 2);
}

TEST_F(MainCachesTest, EachActionRunsOnlyOnYes)
{
    struct sCase
    {
        const char* name;
        std::function<void(TfMain&)> run;
        const char* logged; // the one Info entry of a Yes
    };
    const sCase cases[] = {
        {"database", [](TfMain& m) { m.miClearCacheDbLite->trigger(); }, "ClearCacheDbLite"},
        {"pairs", [](TfMain& m) { m.miClearCacheForceSimilarity->trigger(); }, "ClearCacheForceSimilarity"},
        {"excluded, menu", [](TfMain& m) { m.miClearCacheExcludedFiles->trigger(); }, "ExcludedFilesClearAll"},
        {"excluded, button", [](TfMain& m) { QTest::mouseClick(m.bClearExcludedFiles, Qt::LeftButton); },
         "ExcludedFilesClearAll"},
        {"crash only", [](TfMain& m) { m.miExcludedFilesClearCrashOnly->trigger(); },
         "miExcludedFilesClearCrashOnlyClick"},
        {"processing only", [](TfMain& m) { m.miExcludedFilesClearProcessingOnly->trigger(); },
         "miExcludedFilesClearProcessingOnlyClick"},
        {"black list only", [](TfMain& m) { m.miExcludedFilesClearBlackListOnly->trigger(); },
         "miExcludedFilesClearBlackListOnlyClick"},
    };
    OpenDatabase();
    TfMain m;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int reply : {mrNo, mrCancel, mrYes}) {
            answer = reply;
            asked.clear();
            m.mExcludedFiles->setPlainText(QStringLiteral("stale"));
            testutil::TLogCapture log;
            c.run(m);
            EXPECT_EQ(asked, QStringList{QStringLiteral("Do you confirm this operation?")});
            EXPECT_EQ(kinds.last(), int(eMsgDlgKind::Confirmation));
            const QStringList done = InfoFunctions(log);
            if (reply != mrYes) {
                EXPECT_TRUE(done.isEmpty());
                EXPECT_EQ(m.mExcludedFiles->toPlainText(), QStringLiteral("stale"));
                continue;
            }
            ASSERT_EQ(done.size(), 1);
            EXPECT_TRUE(done[0].startsWith(QLatin1String(c.logged)));
            if (QString::fromLatin1(c.name) != QLatin1String("database")
                && QString::fromLatin1(c.name) != QLatin1String("pairs")) {
                EXPECT_EQ(m.mExcludedFiles->toPlainText(), kNoExcludedFiles);
            }
        }
    }
}

TEST_F(MainCachesTest, ClearingTheBlackListKeepsTheOtherLists)
{
    TfMain m;
    const QString crash = dir.filePath(QStringLiteral("crash.bin"));
    const QString busy = dir.filePath(QStringLiteral("busy.bin"));
    const QString black = MakeFile(dir.filePath(QStringLiteral("black.bin")));
    gCrashFiles->AddCrashFile(crash);
    gCrashFiles->AddProcessingFile(busy, true);
    gCrashFiles->AddToBlackList(black);
    m.miExcludedFilesClearBlackListOnly->trigger();
    const QString memo = m.mExcludedFiles->toPlainText();
    EXPECT_TRUE(memo.contains(QLatin1String("crash.bin")));
    EXPECT_TRUE(memo.contains(QLatin1String("busy.bin")));
    EXPECT_FALSE(memo.contains(QLatin1String("black.bin")));
    EXPECT_TRUE(gCrashFiles->IsListed(crash));
    EXPECT_FALSE(gCrashFiles->IsListed(black));
}

TEST_F(MainCachesTest, ChosenFilesJoinTheBlackListInOrder)
{
    TfMain m;
    auto chooser = std::make_shared<FakeChooser>();
    m.PathFolderChooser = chooser;
    const QString a = MakeFile(dir.filePath(QStringLiteral("a.bin")), "12345");
    const QString gone = dir.filePath(QStringLiteral("gone.bin"));
    const QString b = MakeFile(dir.filePath(QStringLiteral("b.bin")), "12");
    chooser->nextFiles = {b, gone, a};
    QTest::mouseClick(m.bExcludedFilesAdd2BlackList, Qt::LeftButton);
    const QString memo = m.mExcludedFiles->toPlainText();
    EXPECT_TRUE(gCrashFiles->IsListed(a));
    EXPECT_TRUE(gCrashFiles->IsListed(b));
    EXPECT_FALSE(gCrashFiles->IsListed(gone));
    EXPECT_TRUE(memo.contains(QLatin1String("a.bin")));
    EXPECT_TRUE(memo.contains(QLatin1String("b.bin")));
    EXPECT_FALSE(memo.contains(QLatin1String("gone.bin")));

    // Cancelled: the memo is read again all the same.
    chooser->nextFiles.clear();
    m.mExcludedFiles->setPlainText(QStringLiteral("stale"));
    m.bExcludedFilesAdd2BlackListClick();
    EXPECT_EQ(m.mExcludedFiles->toPlainText(), memo);
}

TEST_F(MainCachesTest, StorageFolderMustBeEmpty)
{
    TfMain m;
    auto chooser = std::make_shared<FakeChooser>();
    m.PathFolderChooser = chooser;
    const QString empty = dir.filePath(QStringLiteral("store"));
    ASSERT_TRUE(QDir().mkpath(empty));
    m.eTrash->setText(QStringLiteral("/before"));
    chooser->nextFolder = empty;
    QTest::mouseClick(m.btTrash, Qt::LeftButton);
    EXPECT_EQ(chooser->starts, QStringList{QStringLiteral("/before")});
    EXPECT_EQ(m.eTrash->text(), empty);
    EXPECT_TRUE(asked.isEmpty());

    struct sCase
    {
        const char* name;
        std::function<void(const QString&)> fill;
    };
    const sCase cases[] = {
        {"a file", [this](const QString& f) { MakeFile(f + QStringLiteral("/a.txt")); }},
        {"a folder", [](const QString& f) { QDir().mkpath(f + QStringLiteral("/sub")); }},
        {"a hidden file", [this](const QString& f) { MakeFile(f + QStringLiteral("/.hidden")); }},
    };
    int n = 0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QStringLiteral("full%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(folder));
        c.fill(folder);
        asked.clear();
        chooser->nextFolder = folder;
        m.btTrashClick();
        EXPECT_EQ(m.eTrash->text(), empty);
        EXPECT_EQ(asked, QStringList{QStringLiteral("The folder must be completely empty.")});
        EXPECT_EQ(kinds.last(), int(eMsgDlgKind::Error));
    }
    // Cancelled: nothing.
    asked.clear();
    chooser->nextFolder.clear();
    m.btTrashClick();
    EXPECT_EQ(m.eTrash->text(), empty);
    EXPECT_TRUE(asked.isEmpty());
}

// A path typed into the field is checked as a chosen one when the user is
// done with it: a missing or empty folder, or one the program has marked as
// its storage, is taken; a folder holding the user's files, a file, or a
// path that is not a full one is refused, and the field takes back its text.
TEST_F(MainCachesTest, ATypedStorageFolderIsCheckedAsAChosenOne)
{
    TfMain m;
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    const QString before = dir.filePath(QStringLiteral("before"));
    m.eTrash->setText(before);
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString marked = dir.filePath(QStringLiteral("marked"));
    ASSERT_TRUE(RecordStorageFiles(marked, {MakeFile(marked + QStringLiteral("/home/x.jpg"))}));
    const QString full = dir.filePath(QStringLiteral("full"));
    MakeFile(full + QStringLiteral("/holiday.jpg"));
    const QString file = MakeFile(dir.filePath(QStringLiteral("plain.txt")));
    const QString notEmpty = QStringLiteral("The folder must be completely empty.");

    const struct
    {
        QString typed;
        QString kept; // the field's text afterwards
        QString refusal;
    } cases[] = {
        {full, before, notEmpty},
        {empty, empty, QString()},
        {file, empty, notEmpty},
        {QStringLiteral("relative/folder"), empty,
         QStringLiteral("Cannot find \"relative/folder\" the storage folder.")},
        {dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("missing")), QString()},
        {marked, marked, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        asked.clear();
        m.eTrash->setFocus();
        m.eTrash->selectAll();
        QTest::keyClicks(m.eTrash, c.typed);
        QTest::keyClick(m.eTrash, Qt::Key_Return);
        EXPECT_EQ(m.eTrash->text(), c.kept);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(asked.isEmpty());
        } else {
            EXPECT_EQ(asked, QStringList{c.refusal});
            EXPECT_EQ(kinds.last(), int(eMsgDlgKind::Error));
        }
    }
    // The chooser takes the program's marked folder too.
    auto chooser = std::make_shared<FakeChooser>();
    m.PathFolderChooser = chooser;
    m.eTrash->setText(before);
    chooser->nextFolder = marked;
    asked.clear();
    m.btTrashClick();
    EXPECT_EQ(m.eTrash->text(), marked);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(MainCachesTest, HintSwitchAndTipCounters)
{
    TfMain m;
    m.show();
    for (QCheckBox* box : {m.cbShowHint, m.cbShowCellHint, m.cbNoSoundEffects}) {
        SCOPED_TRACE(box->objectName().toStdString());
        m.cbShowHint->setChecked(false);
        m.HintsShown = true;
        box->toggle();
        EXPECT_EQ(m.HintsShown, m.cbShowHint->isChecked());
        EXPECT_EQ(m.ShowHint.load(), m.cbShowHint->isChecked());
    }

    // The window's hints follow the box.
    m.bStart->setToolTip(QStringLiteral("tip"));
    for (const bool on : {false, true}) {
        m.cbShowHint->setChecked(on);
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), m.bStart->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(m.bStart, &help);
        EXPECT_EQ(QToolTip::isVisible(), on);
        QToolTip::hideText();
    }

    // Ticked with the mouse: every counter starts again, switched-off ones
    // too; unticked: the counters stay.
    const auto setCounters = [](int v) {
        for (auto* c : {&gSettings.TipOnStarting1, &gSettings.TipOn1stDoublon, &gSettings.TipMinMaxPanels,
                        &gSettings.TipClicTabSearch, &gSettings.TipMoveCell})
            *c = v;
    };
    const auto counters = [] {
        return std::vector<int>{gSettings.TipOnStarting1, gSettings.TipOn1stDoublon, gSettings.TipMinMaxPanels,
                                gSettings.TipClicTabSearch, gSettings.TipMoveCell};
    };
    // The box's page brought forward, so that the mouse reaches it.
    for (QWidget* w = m.cbShowHint; w->parentWidget() != nullptr; w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()))
            tabs->setCurrentWidget(w);
    }
    m.cbShowHint->setChecked(false);
    // On the box itself: the caption may be empty.
    const QPoint onBox(6, m.cbShowHint->height() / 2);
    setCounters(-1);
    QTest::mouseClick(m.cbShowHint, Qt::LeftButton, {}, onBox);
    QCoreApplication::processEvents();
    ASSERT_TRUE(m.cbShowHint->isChecked());
    EXPECT_EQ(counters(), (std::vector<int>{1, 1, 7, 10, 15}));
    setCounters(4);
    QTest::mouseClick(m.cbShowHint, Qt::LeftButton, {}, onBox);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.cbShowHint->isChecked());
    EXPECT_FALSE(m.HintsShown);
    EXPECT_EQ(counters(), (std::vector<int>{4, 4, 4, 4, 4}));
    // Ticked in code: no mouse, no reset.
    m.cbShowHint->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(counters(), (std::vector<int>{4, 4, 4, 4, 4}));
}

TEST_F(MainCachesTest, NoDatabaseClearingWhileASearchRuns)
{
    OpenDatabase();
    TfMain m;
    m.StartScan(0, false);
    ASSERT_EQ(ScansManager->GetScanCount(true), 1);
    testutil::TLogCapture log;
    m.ClearCacheDbLite();
    EXPECT_EQ(Rows(db->TF), 3u);
    int warnings = 0;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main")))
        warnings += e.function == QLatin1String("ClearCacheDbLite") && e.level == QLatin1String("Warning");
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(InfoFunctions(log).isEmpty());
}

TEST_F(MainCachesTest, BorderThicknessChangeClearsTheCacheOnYes)
{
    OpenDatabase();
    TfMain m;
    m.show();
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    m.pcMain->setCurrentWidget(m.tsParams);
    m.pcParams->setCurrentWidget(m.tsParamsExpert);
    QLineEdit& edit = *m.leImageMargin100Value;
    m.bStart->setFocus();
    edit.setText(QStringLiteral("10"));
    edit.setFocus();
    ASSERT_TRUE(edit.hasFocus());
    testutil::TLogCapture log;
    edit.setText(QStringLiteral("30"));
    QTest::keyRelease(&edit, Qt::Key_0);
    EXPECT_EQ(edit.text(), QStringLiteral("25"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("This action requires clearing the cache.\r\n\r\nDo you really want to continue?"));
    EXPECT_EQ(Rows(db->TF), 0u);
    EXPECT_EQ(InfoFunctions(log), QStringList{QStringLiteral("ClearCacheDbLite:LiteDB cache erased")});
    // Remembered: the same value asks nothing more.
    QTest::keyRelease(&edit, Qt::Key_5);
    EXPECT_EQ(asked.size(), 1);
}

} // namespace
