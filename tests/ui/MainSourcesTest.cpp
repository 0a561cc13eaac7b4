// The source tree's panel on the search page (the mouse, the wheel and the
// tree's menu with its items) and the file grid under it (its header row,
// its drawing, its menu and the shell actions on the file).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QKeySequence>
#include <QTest>
#include <QWheelEvent>

#include "app/MsgDlg.h"
#include "common/FakeFileManager.h"
#include "common/FakeShares.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/OwnTexts.h"
#include "common/PointerKeeper.h"
#include "common/PrivateBus.h"
#include "common/RecordingOpener.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "lib/LibGenCanvas.h"
#include "widgets/PaintBox.h"
#include "widgets/PopupMenu.h"
#include "platform/FileNameCodec.h"
#include "platform/Registry.h"
#include "platform/SystemPath.h"
#include "results/ScanGridFileActions.h"
#include "startup/Settings.h"
#include "themes/Themes.h"
#include "ui/AddServerName.h"
#include "ui/DiskView.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/NetworkNodes.h"
#include "ui/Profiles.h"
#include "ui/TreeEx.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// A network whose discovery is started by hand and whose one reachable
// folder is set by the test.
class FakeNetwork final : public INetworkNodes
{
public:
    bool IsScanning() const override { return scanning; }
    std::int32_t GetMsSinceLastScan() const override { return 0; }
    void NetworkDiscovery(bool askedByUser) override { discoveries += askedByUser ? 1 : 100; }
    void RefreshNetworkNodes() override {}
    TTeDir* AddServerNode(const QString& server) override
    {
        TTeDir* network = DiskView->Network;
        if (network->FindChildByPath(server) != nullptr)
            return nullptr;
        TTeDirOptions options;
        options.Visible = network->Layout.Expanded;
        return DiskView->Tree->AddNode(network, tenServer, server, server, QString(), &options);
    }
    bool NetworkFolderExists(const QString& path) const override { return path == reachable; }

    bool scanning = false;
    int discoveries = 0;
    QString reachable;
};

// Answers the files set (none: cancelled).
class FakeFilesChooser final : public IFolderChooser
{
public:
    bool ChooseFolder(const QString&, QString&) override { return false; }
    bool ChooseFiles(const QString&, QStringList& files) override
    {
        ++calls;
        files = chosen;
        return !chosen.isEmpty();
    }
    QStringList chosen;
    int calls = 0;
};

class MainSourcesTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gSettings.EnumManualHostNames.Clear();
        SetShellOpener(&opener);
        main = std::make_unique<TfMain>();
        // After the window, which frees the language manager with itself.
        texts = std::make_unique<testutil::TOwnTexts>();
        main->SetNetworkNodes(&network);
        main->FilesChooser = chooser;
        main->AddServerNameDialog = [this](QString& name) {
            ++dialogs;
            name = typed;
            return answer;
        };
        main->resize(1000, 700);
        main->TreeEx->Refresh(true);
    }
    void TearDown() override
    {
        texts.reset();
        main.reset();
        SetShellOpener(nullptr);
        gSettings.EnumManualHostNames.Clear();
        // Names that are not UTF-8 go by their bytes.
        testutil::RemoveBytesTree(QFile::encodeName(dir.path()));
    }

    // An empty file of the bytes' name (which may not be UTF-8) under the
    // test's folder.
    QString File(const QByteArray& relative)
    {
        const QByteArray bytes = QFile::encodeName(dir.path()) + '/' + relative;
        EXPECT_TRUE(QDir().mkpath(QString::fromLatin1(bytes.left(bytes.lastIndexOf('/')))));
        EXPECT_TRUE(testutil::WriteBytes(bytes, QByteArray()));
        return DecodeFileName(bytes);
    }
    QString Folder(const QString& relative)
    {
        const QString path = dir.path() + QLatin1Char('/') + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // A folder node of the full path under Quick access, shown.
    TTeDir* FolderNode(const QString& path, std::int32_t kind = tenDir)
    {
        TTeDir* heading = DiskView->LibrariesNode;
        if (!heading->Layout.Expanded)
            heading->ToggleExpand();
        TTeDirOptions options;
        options.AbsolutePath = 1;
        TTeDir* node = main->TreeEx->AddNode(heading, kind, path, path, QString(), &options);
        main->TreeEx->Refresh(true);
        return node;
    }
    // A server under the network heading, shown.
    TTeDir* Server(const QString& name)
    {
        if (!DiskView->Network->Layout.Expanded)
            DiskView->Network->ToggleExpand();
        // Opening the heading shows the servers added by hand already.
        TTeDir* node = network.AddServerNode(name);
        if (node == nullptr)
            node = DiskView->Network->FindChildByPath(name);
        main->TreeEx->Refresh(true);
        return node;
    }
    // A point on the node's caption, in the paint box's coordinates.
    static QPoint At(const TTeDir* node)
    {
        return {node->Layout.CaptionRect.Left + 2, (node->Layout.RowRect.Top + node->Layout.RowRect.Bottom) / 2};
    }
    QPoint BelowTheRows() const { return {5, main->pbDirs->height() - 2}; }
    // The middle of a part of the node's row: clicked there as a user
    // clicks.
    static QPoint Middle(const TTeRect& part) { return {(part.Left + part.Right) / 2, (part.Top + part.Bottom) / 2}; }
    void ClickBox(const TTeDir* node)
    {
        QTest::mouseClick(main->pbDirs, Qt::LeftButton, {}, Middle(node->Layout.CheckRect));
    }
    // Opens the node by its arrow, when it is closed.
    void Open(const TTeDir* node)
    {
        if (!node->Layout.Expanded)
            QTest::mouseClick(main->pbDirs, Qt::LeftButton, {}, Middle(node->Layout.ArrowRect));
    }

    // Opens the tree's menu at the point as a right click does and gives
    // the items shown ("-" the separator); the menu is closed again.
    QStringList OpenDirsMenu(const QPoint& inPaintBox)
    {
        const QPoint global = main->pbDirs->mapToGlobal(inPaintBox);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inPaintBox, global);
        QApplication::sendEvent(main->pbDirs, &event);
        QStringList shown;
        for (QAction* item : main->pmDirs->actions()) {
            if (item->isVisible())
                shown << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
        }
        main->pmDirs->close();
        return shown;
    }
    // The file grid's current row on the file of that name.
    void SetCurrentFile(const QString& shown)
    {
        for (int row = 1; row < main->sgFiles->rowCount(); ++row) {
            if (main->sgFiles->item(row, 0)->text() == shown) {
                main->sgFiles->setCurrentCell(row, 0);
                return;
            }
        }
        ADD_FAILURE() << "no row " << shown.toStdString();
    }

    FakeNetwork network;
    std::shared_ptr<FakeFilesChooser> chooser = std::make_shared<FakeFilesChooser>();
    testutil::TRecordingOpener opener;
    std::unique_ptr<TfMain> main;
    std::unique_ptr<testutil::TOwnTexts> texts;
    QString typed;
    int answer = 1;
    int dialogs = 0;
};

const QString kAll = QStringLiteral("miDirsUncheckAll");
const QString kReload = QStringLiteral("miDirsReLoadTreeEx");

// A folder reached through two nodes of the tree (Quick access -> Desktop
// and This PC) shows one tick state in both: after a profile ticked folders
// on the This PC side, after the user ticks or unticks on either side, and
// for nodes listed later. Unticking a folder inside one ticked elsewhere
// opens the way to it there.
TEST_F(MainSourcesTest, AFolderHasOneTickStateWhereverItIsReached)
{
    TTreeEx& tree = *main->TreeEx;
    TTeDir* desktop = DiskView->Desktop;
    ASSERT_NE(desktop, nullptr);
    const QString home = desktop->GetFullPath();
    for (const char* sub : {"tree/a/deep", "tree/b", "other"})
        ASSERT_TRUE(QDir().mkpath(home + u'/' + QLatin1String(sub)));
    // The node of the folder reached from the start node, opened on the way.
    const auto reach = [](TTeDir* start, const QStringList& parts) {
        TTeDir* node = start;
        for (const QString& part : parts) {
            if (node == nullptr)
                return node;
            if (!node->Layout.Expanded)
                node->ToggleExpand();
            node = node->FindChildByPath(part);
        }
        return node;
    };
    const auto viaQuickAccess = [&](const char* path) {
        return reach(desktop, QString::fromLatin1(path).split(u'/', Qt::SkipEmptyParts));
    };
    const auto state = [](TTeDir* node) { return node != nullptr ? int(node->Layout.Check) : -1; };

    // A profile that ticks "tree/a" and "other", loaded as the user loads it.
    ASSERT_NE(tree.CheckPath(home + QStringLiteral("/tree/a")), nullptr);
    ASSERT_NE(tree.CheckPath(home + QStringLiteral("/other")), nullptr);
    SaveProfile(*main, QStringLiteral("Mine"), 1);
    tree.UncheckAll();
    ASSERT_FALSE(main->LoadProfile(QStringLiteral("Mine")));
    // The node of the folder on the This PC side, when it is listed there.
    const auto pcNode = [&](const char* path) {
        TTeDir* found = nullptr;
        const QString wanted = home + u'/' + QLatin1String(path);
        const std::function<void(TTeDir*)> walk = [&](TTeDir* node) {
            for (int i = 0; i < node->ChildCount() && found == nullptr; ++i) {
                TTeDir* child = node->GetChild(i);
                if (child->GetFullPath() == wanted)
                    found = child;
                else if (wanted.startsWith(child->GetFullPath()))
                    walk(child);
            }
        };
        walk(DiskView->Computer);
        return found;
    };
    // Quick access's Desktop, not yet listed, shows its folders partly
    // ticked; listed, each folder shows its state.
    EXPECT_EQ(state(desktop), 2);
    struct sState
    {
        const char* folder;
        int check;
    };
    const auto agree = [&](std::initializer_list<sState> expected) {
        for (const sState& e : expected) {
            SCOPED_TRACE(e.folder);
            EXPECT_EQ(state(viaQuickAccess(e.folder)), e.check);
            if (TTeDir* other = pcNode(e.folder)) {
                EXPECT_EQ(state(other), e.check);
            }
        }
    };
    agree({{"tree", 2}, {"tree/a", 1}, {"tree/a/deep", 1}, {"tree/b", 0}, {"other", 1}});
    EXPECT_EQ(state(pcNode("tree/a")), 1);

    // The user unticks "tree/a" under Quick access: This PC's node follows.
    viaQuickAccess("tree/a")->ToggleCheck();
    agree({{"tree", 0}, {"tree/a", 0}, {"tree/a/deep", 0}, {"other", 1}});
    EXPECT_EQ(state(pcNode("tree/a")), 0);

    // Ticks the Desktop under Quick access: everything below, both sides.
    desktop->ToggleCheck();
    agree({{"tree", 1}, {"tree/a", 1}, {"tree/b", 1}, {"other", 1}});
    EXPECT_EQ(state(pcNode("tree/a")), 1);

    // Unticks "tree/b" on the This PC side: the Desktop ticked under Quick
    // access opens down to it and shows it unticked, the Desktop partly.
    TTeDir* pcB = tree.CheckPath(home + QStringLiteral("/tree/b"));
    ASSERT_NE(pcB, nullptr);
    pcB->ToggleCheck();
    EXPECT_EQ(state(desktop), 2);
    agree({{"tree", 2}, {"tree/a", 1}, {"tree/b", 0}, {"other", 1}});
    // What is searched is what both sides show: the Desktop but "tree/b".
    QStringList checked;
    QStringList leftOut;
    tree.GetCheckedPaths(checked);
    tree.GetLeftOutPaths(leftOut);
    EXPECT_EQ(checked, QStringList{home});
    EXPECT_EQ(leftOut, QStringList{home + QStringLiteral("/tree/b")});
    EXPECT_EQ(main->DirsNodeHint(desktop), QStringLiteral("Its own files are searched, with the ticked folders inside it"));
    EXPECT_EQ(main->DirsNodeHint(viaQuickAccess("tree")),
              QStringLiteral("Its own files are searched, with the ticked folders inside it"));
    EXPECT_EQ(main->DirsNodeHint(viaQuickAccess("tree/a")), QString());

    // Saved as a profile and loaded back: the Desktop but "tree/b" again.
    SaveProfile(*main, QStringLiteral("But b"), 1);
    tree.UncheckAll();
    ASSERT_FALSE(main->LoadProfile(QStringLiteral("But b")));
    checked.clear();
    leftOut.clear();
    tree.GetCheckedPaths(checked);
    tree.GetLeftOutPaths(leftOut);
    EXPECT_EQ(checked, QStringList{home});
    EXPECT_EQ(leftOut, QStringList{home + QStringLiteral("/tree/b")});
    agree({{"tree", 2}, {"tree/a", 1}, {"tree/b", 0}, {"other", 1}});

    // "tree/a" alone: the Desktop's own files are not searched.
    tree.UncheckAll();
    viaQuickAccess("tree/a")->ToggleCheck();
    EXPECT_EQ(main->DirsNodeHint(desktop),
              QStringLiteral("Its own files are not searched, only the ticked folders inside it"));
}

// The tree made anew, by F5 or by its menu, keeps what the user ticked and
// opened: a folder added from outside comes unticked, a ticked one still
// there stays ticked and is searched, and a ticked one that is gone is
// named to the user, the search no longer taking it.
TEST_F(MainSourcesTest, RefreshKeepsTheTicksOfTheFoldersStillThere)
{
    // The user's Documents and Pictures in the test's folder, as the
    // desktop names them.
    const QString documents = dir.filePath(QStringLiteral("Documents"));
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    const QString userDirs = testutil::IsolateUserFolders() + QStringLiteral("/config/user-dirs.dirs");
    {
        QFile file(userDirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\nXDG_PICTURES_DIR=\""
                   + QFile::encodeName(pictures) + "\"\n");
    }
    const std::unique_ptr<QFile, void (*)(QFile*)> removeUserDirs(new QFile(userDirs), [](QFile* file) {
        file->remove();
        delete file;
    });
    RecordMessages();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    const auto checked = [this] {
        QStringList paths;
        main->TreeEx->GetCheckedPaths(paths);
        return paths;
    };
    const auto state = [](const TTeDir* node) { return node != nullptr ? int(node->Layout.Check) : -1; };
    const QString told = QStringLiteral("These ticked folders are no longer there and are now unticked:\r\n\r\n")
                         + documents + QStringLiteral("/gone");
    struct sCase
    {
        const char* name;
        std::function<void()> refresh;
    };
    const sCase cases[] = {
        // Where the keyboard is.
        {"F5", [&] { QTest::keyClick(main->focusWidget() != nullptr ? main->focusWidget() : main.get(), Qt::Key_F5); }},
        {"the menu",
         [&] {
             OpenDirsMenu(BelowTheRows());
             main->miDirsReLoadTreeEx->trigger();
         }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* sub : {"tiny", "big/inner", "gone"})
            ASSERT_TRUE(QDir().mkpath(documents + u'/' + QLatin1String(sub)));
        ASSERT_TRUE(QDir().mkpath(pictures));
        // The tree of the folders as they are now.
        main->miDirsReLoadTreeExClick();
        ASSERT_EQ(DiskView->Documents->GetFullPath(), documents);
        // Quick access and Documents opened, "tiny", "gone" and Pictures
        // ticked, each by a click.
        Open(DiskView->LibrariesNode);
        Open(DiskView->Documents);
        TTeDir* docs = DiskView->Documents;
        for (const char* name : {"tiny", "gone"}) {
            const TTeDir* node = docs->FindChildByPath(QLatin1String(name));
            ASSERT_NE(node, nullptr) << name;
            ClickBox(node);
        }
        ClickBox(DiskView->Pictures);
        ASSERT_EQ(checked(), (QStringList{documents + QStringLiteral("/gone"), documents + QStringLiteral("/tiny"),
                                          pictures}));
        // From outside: a folder comes, a ticked one goes.
        ASSERT_TRUE(QDir().mkpath(documents + QStringLiteral("/new")));
        ASSERT_TRUE(QDir(documents + QStringLiteral("/gone")).removeRecursively());
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(time);
            shown.clear();
            c.refresh();
            docs = DiskView->Documents;
            EXPECT_TRUE(DiskView->LibrariesNode->Layout.Expanded);
            EXPECT_TRUE(docs->Layout.Expanded);
            EXPECT_FALSE(DiskView->Pictures->Layout.Expanded);
            EXPECT_EQ(state(docs->FindChildByPath(QStringLiteral("tiny"))), 1);
            EXPECT_EQ(state(docs->FindChildByPath(QStringLiteral("big"))), 0);
            EXPECT_EQ(state(docs->FindChildByPath(QStringLiteral("new"))), 0);
            EXPECT_EQ(docs->FindChildByPath(QStringLiteral("gone")), nullptr);
            EXPECT_EQ(state(docs), 2);
            EXPECT_EQ(state(DiskView->Pictures), 1);
            EXPECT_EQ(checked(), (QStringList{documents + QStringLiteral("/tiny"), pictures}));
            // Said once, on the refresh that found it gone.
            if (time == 1) {
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_EQ(shown[0].text, told);
                EXPECT_EQ(shown[0].kind, int(eMsgDlgKind::Warning));
            } else {
                EXPECT_TRUE(shown.empty());
            }
        }
        main->miDirsUncheckAllClick();
        for (const char* sub : {"tiny", "big", "new"})
            ASSERT_TRUE(QDir(documents + u'/' + QLatin1String(sub)).removeRecursively());
    }
}

TEST_F(MainSourcesTest, TheTreeMenuOffersWhatTheNodeKindAllows)
{
    TTeDir* folder = FolderNode(Folder(QStringLiteral("f")));
    TTeDir* discovered = Server(QStringLiteral("FOUND"));
    TTeDir* byHand = Server(QStringLiteral("HAND"));
    gSettings.EnumManualHostNames.Add(QStringLiteral("smb://HAND"));
    // A folder of the same name elsewhere is no server added by hand.
    TTeDir* namesake = FolderNode(dir.path() + QStringLiteral("/HAND"));
    namesake->SetCaption(QStringLiteral("HAND"));
    main->TreeEx->Refresh(true);

    struct sCase
    {
        const char* what;
        std::function<QPoint()> at;
        QStringList shown;
    };
    const QString sep = QStringLiteral("-");
    const sCase cases[] = {
        {"empty space below the rows", [&] { return BelowTheRows(); }, {kAll, kReload}},
        {"a folder", [&] { return At(folder); }, {"miDirsOpenExplorer", sep, kAll, kReload}},
        {"the computer", [&] { return At(DiskView->Computer); }, {sep, kAll, kReload}},
        {"the portable devices", [&] { return At(DiskView->Devices); }, {sep, kAll, kReload}},
        {"the libraries", [&] { return At(DiskView->LibrariesNode); }, {sep, kAll, kReload}},
        {"the network", [&] { return At(DiskView->Network); }, {"miNetworkScan", "miDirsAddHostName", sep, kAll, kReload}},
        {"a discovered server", [&] { return At(discovered); }, {sep, kAll, kReload}},
        {"a server added by hand", [&] { return At(byHand); }, {"miRemoveHostName", sep, kAll, kReload}},
        {"a namesake folder", [&] { return At(namesake); }, {"miDirsOpenExplorer", sep, kAll, kReload}},
        {"the files to search",
         [&] { return At(DiskView->SearchHeading); },
         {"miDirsAddFiles2List", "miDirsClearFiles2List", sep, kAll, kReload}},
        {"the files to compare",
         [&] { return At(DiskView->CompareHeading); },
         {"miDirsAddFiles2List", "miDirsClearFiles2List", sep, kAll, kReload}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OpenDirsMenu(c.at()), c.shown);
    }
    EXPECT_EQ(main->TreeEx->PopupNode, DiskView->CompareHeading);

    // The captions in the current language, every time the menu opens.
    EXPECT_EQ(main->miDirsAddFiles2List->text(), QStringLiteral("Add files to the list\u2026"));
    EXPECT_EQ(main->miDirsAddHostName->text(), QStringLiteral("Add a server name\u2026"));
    EXPECT_EQ(main->miDirsReLoadTreeEx->text(), QStringLiteral("Refresh  [F5]"));
    EXPECT_EQ(main->miDirsOpenExplorer->text(), QStringLiteral("Open folder location"));

    // While a discovery runs, its item and the server names wait.
    for (const bool scanning : {false, true}) {
        network.scanning = scanning;
        OpenDirsMenu(At(DiskView->Network));
        EXPECT_EQ(main->miNetworkScan->isEnabled(), !scanning);
        EXPECT_EQ(main->miDirsAddHostName->isEnabled(), !scanning);
        OpenDirsMenu(At(byHand));
        EXPECT_EQ(main->miRemoveHostName->isEnabled(), !scanning);
    }

    // "Uncheck all" from the empty space.
    folder->ToggleCheck();
    QStringList checked;
    main->TreeEx->GetCheckedPaths(checked);
    ASSERT_EQ(checked.size(), 1);
    OpenDirsMenu(BelowTheRows());
    main->miDirsUncheckAll->trigger();
    checked.clear();
    main->TreeEx->GetCheckedPaths(checked);
    EXPECT_TRUE(checked.isEmpty());
}

TEST_F(MainSourcesTest, FilesAddedByHandAndCleared)
{
    const QStringList three = {File("c.txt"), File("a.txt"), File("b\xe9.txt")};
    TTeDir* compare = DiskView->CompareHeading;
    main->TreeEx->SetSelected(compare);

    // Cancelled: nothing.
    OpenDirsMenu(At(compare));
    main->miDirsAddFiles2List->trigger();
    EXPECT_EQ(chooser->calls, 1);
    EXPECT_EQ(DiskView->CompareFiles.Count(), 0);

    // Three files: the list and the grid of the selected heading show them.
    chooser->chosen = three;
    main->miDirsAddFiles2List->trigger();
    EXPECT_EQ(DiskView->CompareFiles.Count(), 3);
    EXPECT_EQ(main->sgFiles->rowCount(), 4);
    EXPECT_EQ(DiskView->SearchFiles.Count(), 0);
    // Chosen again, a file is not listed twice: it would be compared with
    // itself.
    main->miDirsAddFiles2List->trigger();
    EXPECT_EQ(DiskView->CompareFiles.Count(), 3);
    EXPECT_EQ(main->sgFiles->rowCount(), 4);

    // The other heading, not selected: its list grows, the grid stays.
    OpenDirsMenu(At(DiskView->SearchHeading));
    chooser->chosen = {three[0]};
    main->miDirsAddFiles2List->trigger();
    EXPECT_EQ(DiskView->SearchFiles.Paths(), QStringList{three[0]});
    EXPECT_EQ(main->sgFiles->rowCount(), 4);

    // Cleared: the compared files' grid is down to its header.
    OpenDirsMenu(At(compare));
    main->miDirsClearFiles2List->trigger();
    EXPECT_EQ(DiskView->CompareFiles.Count(), 0);
    EXPECT_EQ(main->sgFiles->rowCount(), 1);
    EXPECT_EQ(DiskView->SearchFiles.Count(), 1);
}

TEST_F(MainSourcesTest, ServerNamesAddedAndRemovedByHand)
{
    Server(QStringLiteral("FOUND"));
    OpenDirsMenu(At(DiskView->Network));

    // "NAS" is stored once as a network name, its node under the network.
    typed = QStringLiteral("NAS");
    main->miDirsAddHostName->trigger();
    EXPECT_EQ(gSettings.EnumManualHostNames.Names(), QStringList{QStringLiteral("smb://NAS")});
    TTeDir* nas = DiskView->Network->FindChildByPath(QStringLiteral("NAS"));
    ASSERT_NE(nas, nullptr);
    EXPECT_GE(nas->Layout.Row, 0);
    const int servers = DiskView->Network->ChildCount();

    // Listed already (in any form or case), a server that exists, a
    // cancelled or empty dialog: nothing changes.
    struct sCase
    {
        const char* name;
        int answer;
    };
    for (const sCase& c : {sCase{"NAS", 1}, sCase{"smb://nas", 1}, sCase{"FOUND", 1}, sCase{"NEW", 2}, sCase{"", 1}}) {
        SCOPED_TRACE(c.name);
        typed = QString::fromLatin1(c.name);
        answer = c.answer;
        main->miDirsAddHostName->trigger();
        EXPECT_EQ(gSettings.EnumManualHostNames.Names(), QStringList{QStringLiteral("smb://NAS")});
        EXPECT_EQ(DiskView->Network->ChildCount(), servers);
    }
    EXPECT_EQ(dialogs, 6);

    // Removed: the entry and the node.
    ASSERT_EQ(OpenDirsMenu(At(nas)).first(), QStringLiteral("miRemoveHostName"));
    main->miRemoveHostName->trigger();
    EXPECT_EQ(gSettings.EnumManualHostNames.Count(), 0);
    EXPECT_EQ(DiskView->Network->FindChildByPath(QStringLiteral("NAS")), nullptr);
    EXPECT_EQ(main->TreeEx->PopupNode, nullptr);

    // The discovery the user asks for.
    OpenDirsMenu(At(DiskView->Network));
    main->miNetworkScan->trigger();
    EXPECT_EQ(network.discoveries, 1);
}

// The program's own dialog, typed into as a user does.
TEST_F(MainSourcesTest, AServerNameTypedIntoTheDialog)
{
    main->AddServerNameDialog = nullptr;
    const auto typeInto = [](const QString& text) {
        QTimer::singleShot(0, [text] {
            auto* dialog = dynamic_cast<TfAddServerName*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::keyClicks(dialog->leServerName, text);
            QTest::keyClick(dialog->leServerName, Qt::Key_Return);
        });
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        OpenDirsMenu(At(DiskView->Network));
        typeInto(QStringLiteral("NAS"));
        main->miDirsAddHostName->trigger();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(gSettings.EnumManualHostNames.Names(), QStringList{QStringLiteral("smb://NAS")});
        EXPECT_NE(DiskView->Network->FindChildByPath(QStringLiteral("NAS")), nullptr);
        EXPECT_EQ(DiskView->Network->ChildCount(), 1);
    }
}

TEST_F(MainSourcesTest, OpenFolderLocationOnlyOnAFolderThatExists)
{
    const QString folder = Folder(QStringLiteral("open me"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));
    TTeDir* existing = FolderNode(folder);
    TTeDir* linked = FolderNode(link);
    TTeDir* missing = FolderNode(dir.filePath(QStringLiteral("gone")));
    TTeDir* server = Server(QStringLiteral("NAS"));
    TTeDir* share = main->TreeEx->AddNode(server, tenShare, QStringLiteral("Photos"), QStringLiteral("Photos"),
                                          QString(), nullptr);

    // No file manager on the bus: the desktop opens the folder.
    for (TTeDir* node : {existing, linked, missing, share}) {
        main->TreeEx->PopupNode = node;
        main->miDirsOpenExplorerClick();
    }
    EXPECT_EQ(opener.documents, (QStringList{folder, link}));
    // A network folder counts once the network layer reaches it.
    EXPECT_TRUE(opener.addresses.isEmpty());
    network.reachable = QStringLiteral("smb://NAS/Photos");
    main->TreeEx->PopupNode = share;
    main->miDirsOpenExplorerClick();
    EXPECT_EQ(opener.addresses, QStringList{network.reachable});
    // Nothing takes the folder: the user is told so, the folder named.
    RecordMessages();
    opener.succeed = false;
    main->TreeEx->PopupNode = existing;
    main->miDirsOpenExplorerClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("No program is set to open \"%1\".").arg(folder));
    opener.succeed = true;
    opener.documents.removeLast();

    // With a file manager, it shows the folder by its URI.
    testutil::TPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    testutil::TFakeFileManager files;
    ASSERT_TRUE(files.Start(bus.Address()));
    main->TreeEx->PopupNode = existing;
    main->miDirsOpenExplorerClick();
    const auto calls = files.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].member, QStringLiteral("ShowFolders"));
    EXPECT_EQ(calls[0].uris, QStringList{QString::fromLatin1(LocalFileUrl(folder).toEncoded())});
    EXPECT_EQ(opener.documents.size(), 2);
}

// A folder below a mounted share: the file manager is shown the mount's
// folder by its URL, a name that is not UTF-8 by its bytes; a share that is
// not mounted opens nothing.
TEST_F(MainSourcesTest, OpenFolderLocationOfAShareFolderShowsTheMountsFolder)
{
    testutil::TFakeShares shares;
    const QString mount = shares.Mount(QStringLiteral("//nas/photos"));
    const QByteArray odd = testutil::PathBytes(mount) + "/caf\xE9";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    main->SetNetworkNodes(nullptr); // the program's own: what is mounted
    TTeDir* server = Server(QStringLiteral("NAS"));
    TTeDir* share = main->TreeEx->AddNode(server, tenShare, QStringLiteral("photos"), QStringLiteral("photos"),
                                          QString(), nullptr);
    const QString oddName = DecodeFileName(QByteArrayLiteral("caf\xE9"));
    TTeDir* folder = main->TreeEx->AddNode(share, tenDir, DisplayFileName(oddName), oddName, QString(), nullptr);
    TTeDir* other = main->TreeEx->AddNode(Server(QStringLiteral("other")), tenShare, QStringLiteral("x"),
                                          QStringLiteral("x"), QString(), nullptr);

    testutil::TPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    testutil::TFakeFileManager files;
    ASSERT_TRUE(files.Start(bus.Address()));
    for (TTeDir* node : {folder, other}) {
        main->TreeEx->PopupNode = node;
        main->miDirsOpenExplorerClick();
    }
    const auto calls = files.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].member, QStringLiteral("ShowFolders"));
    const QByteArray url = "file://" + testutil::PathBytes(mount).toPercentEncoding("/") + "/caf%E9";
    EXPECT_EQ(calls[0].uris, QStringList{QString::fromLatin1(url)});
    EXPECT_TRUE(opener.addresses.isEmpty());
    EXPECT_TRUE(opener.documents.isEmpty());
    ::rmdir(odd.constData());
}

// The menu opened on a node that the folder watcher or a discovery destroys
// before an item is picked: no item touches it.
TEST_F(MainSourcesTest, ANodeDestroyedAfterTheMenuOpenedIsNeverActedOn)
{
    const QString folder = Folder(QStringLiteral("vanishing"));
    const QString file = File("kept.txt");
    QAction* const items[] = {main->miDirsOpenExplorer,  main->miDirsAddFiles2List, main->miDirsClearFiles2List,
                              main->miNetworkScan,       main->miDirsAddHostName,  main->miRemoveHostName,
                              main->miDirsUncheckAll,    main->miDirsReLoadTreeEx};
    for (QAction* item : items) {
        SCOPED_TRACE(item->objectName().toStdString());
        gSettings.EnumManualHostNames.Add(QStringLiteral("smb://GONE"));
        DiskView->SearchFiles.Add({file});
        chooser->chosen = {file};
        typed.clear();
        for (const std::function<TTeDir*()>& make : {std::function<TTeDir*()>([&] { return Server(QStringLiteral("GONE")); }),
                                                     std::function<TTeDir*()>([&] { return FolderNode(folder); })}) {
            TTeDir* target = make();
            OpenDirsMenu(At(target));
            ASSERT_EQ(main->TreeEx->PopupNode, target);
            main->TreeEx->DeleteNode(target);
            EXPECT_EQ(main->TreeEx->PopupNode, nullptr);
            item->trigger();
        }
        EXPECT_TRUE(opener.documents.isEmpty());
        EXPECT_EQ(DiskView->SearchFiles.Count(), 1);
        EXPECT_TRUE(gSettings.EnumManualHostNames.Contains(QStringLiteral("smb://GONE")));
        gSettings.EnumManualHostNames.Clear();
    }
}

// The tree with the keyboard's focus: the arrows, Home and End move the
// selection, Right and Left open and close, Space ticks as the box's click
// does, the hint over the folder says what it searches, and Tab goes on.
TEST_F(MainSourcesTest, TheTreeAnswersTheKeyboard)
{
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QApplication::setActiveWindow(main.get());
    main->sbDirs->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(main->sbDirs->hasFocus());
    TTreeEx& tree = *main->TreeEx;
    const auto key = [this](Qt::Key k) { QTest::keyClick(main->sbDirs, k); };
    const auto checked = [&tree] {
        QStringList paths;
        tree.GetCheckedPaths(paths);
        return paths;
    };
    ASSERT_EQ(tree.GetSelected(), nullptr);
    ASSERT_FALSE(DiskView->LibrariesNode->Layout.Expanded);

    struct sStep
    {
        Qt::Key key;
        TTeDir* selected;
    };
    // Without a selection, a move starts at the first row.
    for (const sStep& step : {sStep{Qt::Key_Down, DiskView->SearchHeading}, sStep{Qt::Key_End, DiskView->Network},
                              sStep{Qt::Key_Up, DiskView->Computer}, sStep{Qt::Key_Home, DiskView->SearchHeading},
                              sStep{Qt::Key_Up, DiskView->SearchHeading}, sStep{Qt::Key_Down, DiskView->CompareHeading},
                              sStep{Qt::Key_Down, DiskView->LibrariesNode}}) {
        key(step.key);
        EXPECT_EQ(tree.GetSelected(), step.selected) << QKeySequence(step.key).toString().toStdString();
    }
    // Right opens, then goes to the first child; Space ticks and unticks it.
    key(Qt::Key_Right);
    EXPECT_TRUE(DiskView->LibrariesNode->Layout.Expanded);
    EXPECT_EQ(tree.GetSelected(), DiskView->LibrariesNode);
    key(Qt::Key_Right);
    TTeDir* first = tree.GetSelected();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Parent, DiskView->LibrariesNode);
    key(Qt::Key_Space);
    EXPECT_EQ(first->Layout.Check, 1);
    EXPECT_EQ(checked(), QStringList{first->GetFullPath()});
    key(Qt::Key_Space);
    EXPECT_EQ(first->Layout.Check, 0);
    EXPECT_TRUE(checked().isEmpty());
    // Left on a closed node goes to its parent, on an open one closes it.
    key(Qt::Key_Left);
    EXPECT_EQ(tree.GetSelected(), DiskView->LibrariesNode);
    key(Qt::Key_Left);
    EXPECT_FALSE(DiskView->LibrariesNode->Layout.Expanded);
    EXPECT_TRUE(main->sbDirs->hasFocus());
    // Tab leaves the tree.
    key(Qt::Key_Tab);
    EXPECT_FALSE(main->sbDirs->hasFocus());
}

TEST_F(MainSourcesTest, TheMouseAndTheWheelOverThePanel)
{
    const testutil::TPointerKeeper pointer;
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QWidget* contents = main->sbDirs->widget();

    // A click on a caption selects; beside the rows, the selection goes.
    TTeDir* search = DiskView->SearchHeading;
    QTest::mouseClick(main->pbDirs, Qt::LeftButton, Qt::NoModifier, At(search));
    EXPECT_EQ(main->TreeEx->GetSelected(), search);
    ASSERT_LT(main->pbDirs->width() + 10, contents->width());
    QTest::mouseClick(contents, Qt::LeftButton, Qt::NoModifier, QPoint(main->pbDirs->width() + 5, 10));
    EXPECT_EQ(main->TreeEx->GetSelected(), nullptr);

    // A right click opens the tree's menu on the node under the pointer: the
    // window makes the menu's event of the button's press.
    QTest::mouseClick(main->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      main->pbDirs->mapTo(main.get(), At(search)));
    EXPECT_EQ(main->TreeEx->PopupNode, search);
    EXPECT_TRUE(main->pmDirs->isVisible());
    main->pmDirs->close();
    EXPECT_EQ(main->TreeEx->GetSelected(), nullptr);
    // Beside the rows, on the scroll box: no node.
    QTest::mouseClick(main->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      contents->mapTo(main.get(), QPoint(main->pbDirs->width() + 5, 10)));
    EXPECT_EQ(main->TreeEx->PopupNode, nullptr);
    EXPECT_TRUE(main->pmDirs->isVisible());
    EXPECT_FALSE(main->miDirsOpenExplorer->isVisible());
    main->pmDirs->close();

    // The pointer over a caption lights it; leaving the box puts it out.
    QTest::mouseMove(main->pbDirs, At(search) + QPoint(3, 0));
    EXPECT_EQ(main->TreeEx->Hover, search);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(main->pbDirs, &leave);
    EXPECT_EQ(main->TreeEx->Hover, nullptr);

    // A double click on a caption opens or closes the node.
    TTeDir* heading = DiskView->LibrariesNode;
    const bool expanded = heading->Layout.Expanded;
    QTest::mouseDClick(main->pbDirs, Qt::LeftButton, Qt::NoModifier, At(heading));
    EXPECT_NE(heading->Layout.Expanded, expanded);

    // Enough rows to scroll; the scroll range follows the paint box.
    if (!heading->Layout.Expanded)
        heading->ToggleExpand();
    for (int i = 0; i < 60; ++i) {
        TTeDirOptions options;
        main->TreeEx->AddNode(heading, tenDir, QStringLiteral("row %1").arg(i), QStringLiteral("row%1").arg(i),
                              QString(), &options);
    }
    main->TreeEx->Refresh(true);
    QApplication::processEvents();
    EXPECT_GE(contents->height(), main->pbDirs->height());
    EXPECT_GE(contents->width(), main->sbDirs->viewport()->width());

    // One increment per notch, whatever the delta; small turns summed.
    QScrollBar& bar = *main->sbDirs->verticalScrollBar();
    const int step = 22 * QApplication::wheelScrollLines();
    ASSERT_GT(bar.maximum(), 4 * step);
    const auto wheel = [&](int delta) {
        const QPoint at(20, 20);
        QWheelEvent event(at, main->sbDirs->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Where the paint box and its holder leave it, as the application
        // hands a turn of the wheel on.
        QApplication::sendEvent(main->sbDirs->viewport(), &event);
    };
    bar.setValue(0);
    struct sTurn
    {
        int delta;
        int value;
    };
    for (const sTurn turn : {sTurn{-120, step}, sTurn{-40, step}, sTurn{-40, step}, sTurn{-40, 2 * step},
                             sTurn{-240, 4 * step}, sTurn{60, 4 * step}, sTurn{-30, 4 * step}, sTurn{120, 3 * step}}) {
        wheel(turn.delta);
        EXPECT_EQ(bar.value(), turn.value) << turn.delta;
    }
}

// --- The file grid ---------------------------------------------------------------------

TEST_F(MainSourcesTest, TheHeaderRowStaysOnTopAndTheMenuNeedsAFileRow)
{
    const QString full = Folder(QStringLiteral("full"));
    File("full/a.txt");
    File("full/b.txt");
    TTeDir* files = FolderNode(full);
    TTeDir* empty = FolderNode(Folder(QStringLiteral("empty")));
    QTableWidget& grid = *main->sgFiles;
    main->SetFilesGridTexts();
    EXPECT_EQ(grid.item(0, 0)->text(), QStringLiteral("Name"));
    EXPECT_EQ(grid.item(0, 2)->text(), QStringLiteral("Modified on"));

    // Files: the header is no file row and the current row is a file.
    main->TreeEx->SetSelected(files);
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_TRUE(grid.isRowHidden(0));
    EXPECT_EQ(grid.currentRow(), 1);
    main->pmFilesPopup();
    for (QAction* item : {main->miFilesOpen, main->miFilesExplorer, main->miFilesProperties})
        EXPECT_TRUE(item->isVisible());

    // A folder without files: the header alone, no item, no double click.
    main->TreeEx->SetSelected(empty);
    EXPECT_EQ(grid.rowCount(), 1);
    main->pmFilesPopup();
    for (QAction* item : {main->miFilesOpen, main->miFilesExplorer, main->miFilesProperties})
        EXPECT_FALSE(item->isVisible());
    main->sgFilesDblClick();
    EXPECT_TRUE(opener.documents.isEmpty());

    // Back to the files, then no selected node: nothing opens.
    main->TreeEx->SetSelected(files);
    EXPECT_EQ(grid.currentRow(), 1);
    main->TreeEx->ClearSelection();
    grid.setRowCount(3);
    main->sgFilesDblClick();
    main->miFilesOpenClick();
    EXPECT_TRUE(opener.documents.isEmpty());
    EXPECT_EQ(main->GetSelectedFilePath(), QString());
}

TEST_F(MainSourcesTest, TheFileIsOpenedShownAndItsPropertiesShown)
{
    const QString folder = Folder(QStringLiteral("shell"));
    // A name that is not UTF-8: the grid shows U+FFFD, the actions name the file.
    const QString latin = File("shell/caf\xe9.txt");
    TTeDir* node = FolderNode(folder);
    main->TreeEx->SetSelected(node);
    SetCurrentFile(QStringLiteral("caf\uFFFD.txt"));
    EXPECT_EQ(main->GetSelectedFilePath(), latin);

    testutil::TLogCapture log;
    const auto warnings = [&log](const QString& function) {
        QStringList details;
        for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("Main"))) {
            if (entry.function == function) {
                EXPECT_EQ(entry.description, QStringLiteral("ShellExecute failed!"));
                details << testutil::DumpOf(text);
            }
        }
        return details;
    };

    // No file manager on the bus: opened and its folder opened by the
    // desktop; the properties cannot be shown.
    main->miFilesOpenClick();
    main->sgFilesDblClick();
    main->miFilesExplorerClick();
    EXPECT_EQ(opener.documents, (QStringList{latin, latin, folder}));
    main->miFilesPropertiesClick();
    ASSERT_EQ(warnings(QStringLiteral("miFilesPropertiesClick")).size(), 1);
    EXPECT_TRUE(warnings(QStringLiteral("miFilesPropertiesClick"))[0].endsWith(QStringLiteral("1155")));

    // The desktop takes nothing: "Open" logs 31 and each action tells the
    // user that no program opens the file (or its folder), named as shown.
    RecordMessages();
    opener.succeed = false;
    main->miFilesOpenClick();
    main->sgFilesDblClick();
    main->miFilesExplorerClick();
    EXPECT_EQ(warnings(QStringLiteral("miFilesOpenClick")),
              QStringList{FileNameForLog(latin) + QStringLiteral("\r\nhInstance=31")});
    EXPECT_EQ(warnings(QStringLiteral("miFilesExplorerClick")),
              QStringList{FileNameForLog(latin) + QStringLiteral("\r\nhInstance=31")});
    const QString shownName = DisplayFileName(latin);
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& [message, said] :
         {std::pair{0, shownName}, std::pair{1, shownName}, std::pair{2, folder}}) {
        EXPECT_EQ(shown[std::size_t(message)].text,
                  QStringLiteral("No program is set to open \"%1\".").arg(said));
        EXPECT_EQ(shown[std::size_t(message)].kind, int(eMsgDlgKind::Warning));
    }
    shown.clear();
    opener.succeed = true;

    // A file manager shows the file in its folder and its properties, by
    // the URI of the file's bytes.
    testutil::TPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    testutil::TFakeFileManager files;
    ASSERT_TRUE(files.Start(bus.Address()));
    main->miFilesExplorerClick();
    main->miFilesPropertiesClick();
    // In "Compare files" the rows hold full paths: the file is selected in
    // its own folder.
    const QString other = File("elsewhere/other.txt");
    DiskView->CompareFiles.Add({other});
    main->TreeEx->SetSelected(DiskView->CompareHeading);
    SetCurrentFile(other);
    main->miFilesExplorerClick();
    const auto calls = files.Calls();
    ASSERT_EQ(calls.size(), 3u);
    const QString uri = QString::fromLatin1(LocalFileUrl(latin).toEncoded());
    EXPECT_TRUE(uri.endsWith(QStringLiteral("caf%E9.txt")));
    EXPECT_EQ(calls[0].member, QStringLiteral("ShowItems"));
    EXPECT_EQ(calls[0].uris, QStringList{uri});
    EXPECT_EQ(calls[1].member, QStringLiteral("ShowItemProperties"));
    EXPECT_EQ(calls[1].uris, QStringList{uri});
    EXPECT_EQ(calls[2].member, QStringLiteral("ShowItems"));
    EXPECT_EQ(calls[2].uris, QStringList{QString::fromLatin1(LocalFileUrl(other).toEncoded())});

    // A file gone since it was listed: 2, and the properties its error.
    ASSERT_TRUE(QFile::remove(other));
    main->miFilesOpenClick();
    main->miFilesExplorerClick();
    main->miFilesPropertiesClick();
    EXPECT_EQ(warnings(QStringLiteral("miFilesOpenClick")).last(), other + QStringLiteral("\r\nhInstance=2"));
    EXPECT_EQ(warnings(QStringLiteral("miFilesExplorerClick")).last(), other + QStringLiteral("\r\nhInstance=2"));
    EXPECT_TRUE(warnings(QStringLiteral("miFilesPropertiesClick")).last().endsWith(QStringLiteral("=2")));
    EXPECT_EQ(files.Calls().size(), 3u);
    // A file that is gone is no missing program.
    EXPECT_TRUE(shown.empty());
}

// The cells as painted: the theme's colours at chosen points, the text at
// +3, +1 cut with the ellipsis to the column.
TEST_F(MainSourcesTest, TheGridIsDrawnInTheTreeColours)
{
    const QString folder = Folder(QStringLiteral("drawn"));
    const QString longName = QStringLiteral("a rather long file name that does not fit its column.txt");
    File("drawn/" + longName.toUtf8());
    File("drawn/b.txt");
    File("drawn/c.txt");
    struct sSavedColours
    {
        TColor font = gTheme.TreeExCaptionFont.Color;
        TColor back = gTheme.ColorTreeExCaptionBack;
        TColor selectedFont = gTheme.ColorTreeExCaptionSelectedFont;
        TColor selectedBack = gTheme.ColorTreeExCaptionSelectedBack;
        ~sSavedColours()
        {
            gTheme.TreeExCaptionFont.Color = font;
            gTheme.ColorTreeExCaptionBack = back;
            gTheme.ColorTreeExCaptionSelectedFont = selectedFont;
            gTheme.ColorTreeExCaptionSelectedBack = selectedBack;
        }
    } const saved;
    gTheme.TreeExCaptionFont.Color = 0x000000;
    gTheme.ColorTreeExCaptionBack = 0x00FFFF;          // yellow
    gTheme.ColorTreeExCaptionSelectedFont = 0xFFFFFF;  // white
    gTheme.ColorTreeExCaptionSelectedBack = 0x800000;  // dark blue
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    main->SetFilesGridTexts();
    main->TreeEx->SetSelected(FolderNode(folder));
    QTableWidget& grid = *main->sgFiles;
    ASSERT_EQ(grid.rowCount(), 4);
    SetCurrentFile(QStringLiteral("b.txt"));
    grid.setColumnWidth(0, 120);

    const auto picture = [&grid] {
        QImage image = grid.grab().toImage();
        image.save(QDir::current().filePath(QStringLiteral("FilesGrid.png")));
        return image;
    };
    const auto pixel = [](const QImage& image, const QWidget& control, const QWidget& grid, QPoint at) {
        return QColor(image.pixel(control.mapTo(&grid, at))).rgb() & 0xFFFFFF;
    };
    QWidget& header = *grid.horizontalHeader();
    QWidget& rows = *grid.viewport();
    const int height = grid.rowHeight(1);
    ASSERT_EQ(height, 17);
    const int bottom = grid.rowViewportPosition(3) + height; // the last row's end
    {
        const QImage image = picture();
        EXPECT_EQ(pixel(image, header, grid, {1, 1}), 0xFFFF00u);
        EXPECT_EQ(pixel(image, rows, grid, {1, grid.rowViewportPosition(1) + 1}), 0xFFFF00u);
        EXPECT_EQ(pixel(image, rows, grid, {1, grid.rowViewportPosition(2) + 1}), 0x000080u);
        EXPECT_EQ(pixel(image, rows, grid, {130, grid.rowViewportPosition(2) + 1}), 0x000080u);
        // A file row's fill reaches one pixel lower.
        EXPECT_EQ(pixel(image, rows, grid, {1, bottom}), 0xFFFF00u);
        EXPECT_NE(pixel(image, rows, grid, {1, bottom + 2}), 0xFFFF00u);
    }
    // The whole panel, for a person to look at.
    main->pScanConfigRight->grab().save(QDir::current().filePath(QStringLiteral("SourcesPanel.png")));
    // A theme change shows at the next painting.
    gTheme.ColorTreeExCaptionBack = 0x00FF00; // green
    EXPECT_EQ(pixel(picture(), header, grid, {1, 1}), 0x00FF00u);

    // The long name in its narrow column, then widened.
    int row = 1;
    while (grid.item(row, 0)->text() != longName)
        ++row;
    for (const int width : {120, 600}) {
        SCOPED_TRACE(width);
        const QRect cell(0, 0, width, height);
        QImage drawn(cell.size(), QImage::Format_RGB32);
        QImage expected(cell.size(), QImage::Format_RGB32);
        QString text;
        {
            QPainter canvas(&drawn);
            main->sgFilesDrawCell(canvas, 0, row, cell, false);
        }
        {
            QPainter canvas(&expected);
            canvas.fillRect(cell, QColor(0x00, 0xFF, 0x00));
            canvas.setFont(grid.font());
            text = EllipsizeText(canvas, width - 6, longName, true);
            canvas.setPen(Qt::black);
            canvas.drawText(3, 1 + canvas.fontMetrics().ascent(), text);
        }
        EXPECT_EQ(drawn, expected);
        if (width == 120) {
            EXPECT_TRUE(text.endsWith(QChar(0x2026)));
            EXPECT_TRUE(longName.startsWith(text.chopped(1)));
        } else {
            EXPECT_EQ(text, longName);
        }
    }
}

} // namespace
