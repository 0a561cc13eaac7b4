#include "ui/DiskView.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>

#include "app/Lang.h"
#include "common/OwnTexts.h"
#include "common/LogCapture.h"
#include "common/SysTree.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibGenPaths.h"
#include "lib/Sregistry.h"
#include "platform/FileNameCodec.h"
#include "platform/UserAccount.h"
#include "startup/Settings.h"
#include "ui/PrepareGroupPool.h"
#include "ui/TreeExFixture.h"

namespace {

using treetest::PathParts;

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

using testutil::TOwnTexts;

QStringList Captions(const TTeDir* node)
{
    QStringList captions;
    for (int i = 0; i < node->ChildCount(); ++i)
        captions << node->GetChild(i)->GetCaption();
    return captions;
}

void MakeFolder(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

void MakeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(path), bytes)) << path.toStdString();
}

class DiskViewTest : public treetest::TreeExFixture
{
protected:
    DiskViewTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        grid.setColumnCount(3);
        grid.setRowCount(1);
        for (std::size_t i = 0; i < names.size(); ++i) {
            names[i] = std::make_unique<QLineEdit>();
            paths[i] = std::make_unique<QLineEdit>();
            boxes[i] = {names[i].get(), paths[i].get()};
        }
        userDirs = testutil::IsolateUserFolders() + QStringLiteral("/config/user-dirs.dirs");
        gSettings.SkipHiddenDir = 0;
    }
    ~DiskViewTest() override
    {
        view.reset();
        tree->Clear();
        QFile::remove(userDirs);
        gSettings.SkipHiddenDir = 0;
        QLocale::setDefault(QLocale::c());
    }

    void MakeView()
    {
        view = std::make_unique<TDiskView>(tree.get(), &grid, 1, true, boxes);
        view->SetCaptions();
    }

    // The node of the folder as a volume of its own under This PC, named by
    // its path as a mount is.
    TTeDir* VolumeNode(const QString& folder)
    {
        const TTeDirOptions options{1, 0, 1, 1, 1, 0, 0};
        return tree->AddNode(view->Computer, tenDiskFixed, folder, folder, QString(), &options);
    }

    // Column 0 of the grid's rows below the header, as shown and as kept.
    QStringList GridNames(int role = Qt::DisplayRole) const
    {
        QStringList texts;
        for (int row = 1; row < grid.rowCount(); ++row)
            texts << (grid.item(row, 0) != nullptr ? grid.item(row, 0)->data(role).toString() : QStringLiteral("<none>"));
        return texts;
    }
    QString Cell(int row, int column) const
    {
        return grid.item(row, column) != nullptr ? grid.item(row, column)->text() : QStringLiteral("<none>");
    }

    QTemporaryDir dir;
    QTableWidget grid;
    std::array<std::unique_ptr<QLineEdit>, kCloudFolders> names;
    std::array<std::unique_ptr<QLineEdit>, kCloudFolders> paths;
    TCloudFolderBoxes boxes;
    QString userDirs;
    std::unique_ptr<TDiskView> view;
};

TEST_F(DiskViewTest, RootsInOrderWithTheirOptionsCaptionsAndLog)
{
    testutil::TSysTree sys;
    sys.BuildWorkstation();
    const testutil::TSysInfoRootGuard root(sys.Root());
    const TOwnTexts texts;
    testutil::TLogCapture log;
    MakeView();

    ASSERT_EQ(tree->Root, view->Root);
    EXPECT_EQ(Captions(view->Root), (QStringList{"Search for files", "Compare files", "Quick access",
                                                 "External devices", "This PC", "Network"}));
    EXPECT_EQ(view->Root->GetCaption(), QStringLiteral("Desktop"));
    EXPECT_EQ(view->Network->GetFullPath(), QStringLiteral("smb://"));

    // Visible, ShowArrow, DropChildrenOnCollapse, AbsolutePath, RefillOnExpand
    // of each kind of node the view makes.
    struct sCase
    {
        const TTeDir* node;
        int kind;
        std::array<int, 5> options;
    };
    const TTeDir* drive = view->Computer->GetChild(0);
    ASSERT_NE(drive, nullptr);
    const QString folder = dir.filePath(QStringLiteral("listed"));
    MakeFolder(folder + QStringLiteral("/sub"));
    TTeDir* volume = VolumeNode(dir.path());
    view->ListFolder(volume, true, false);
    const TTeDir* listed = volume->FindChildByPath(QStringLiteral("listed"));
    ASSERT_NE(listed, nullptr);
    MakeFolder(dir.filePath(QStringLiteral("added")));
    volume->ToggleExpand();
    view->AddNewSubFolders(volume);
    const TTeDir* added = volume->FindChildByPath(QStringLiteral("added"));
    ASSERT_NE(added, nullptr);
    const sCase cases[] = {
        {view->Root, tenRoot, {1, 1, 0, 0, 0}},
        {view->SearchHeading, tenSearchFiles, {1, 0, 0, 0, 0}},
        {view->CompareHeading, tenCompareFiles, {1, 0, 0, 0, 0}},
        {view->LibrariesNode, tenLibraries, {1, 1, 0, 0, 0}},
        {view->Devices, tenDevicesPortable, {1, 1, 0, 0, 0}},
        {view->Computer, tenComputer, {1, 1, 0, 0, 0}},
        {view->Network, tenNetwork, {1, 1, 0, 0, 1}},
        {view->Desktop, tenDesktop, {0, 1, 0, 1, 0}},
        {view->Downloads, tenDownloads, {0, 1, 0, 1, 0}},
        {drive, tenDiskSystem, {0, 1, 1, 0, 0}},
        {listed, tenDir, {1, 1, 1, 0, 0}},
        // Added below an expanded node: visible as its parent is.
        {added, tenDir, {1, 1, 1, 0, 0}},
    };
    for (const sCase& c : cases) {
        ASSERT_NE(c.node, nullptr) << c.kind;
        EXPECT_EQ(c.node->Kind, c.kind);
        const std::array<int, 5> options{c.node->Visible, c.node->ShowArrow, c.node->DropChildrenOnCollapse,
                                         c.node->AbsolutePath, c.node->RefillOnExpand};
        EXPECT_EQ(options, c.options) << "kind " << c.kind;
    }

    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("DiskView")),
              (std::vector<QString>{"Begin Step CreateRootTeDirs", "Begin Step tenLibraries", "Begin Step",
                                    "End Step", "End Step tenLibraries", "Begin Step tenDevicesPortable",
                                    "Begin Step", "End Step", "End Step tenDevicesPortable", "Begin Step tenComputer",
                                    "Begin Step LocalDisks", "Local drives", "End Step LocalDisks",
                                    "End Step tenComputer", "End Step CreateRootTeDirs"}));
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("DiskView")))
        EXPECT_EQ(entry.level, QStringLiteral("Init")) << entry.description.toStdString();
}

TEST_F(DiskViewTest, QuickAccessTakesTheUsersFoldersAndTheCloudFoldersThatExist)
{
    const QString home = dir.path();
    MakeFolder(home + QStringLiteral("/Bureau"));
    MakeFolder(home + QStringLiteral("/Docs"));
    // Pics, Films and Loads are folders that are not there; the music
    // folder is turned off, the home in its place.
    QByteArray dirs;
    for (const auto& [key, name] : {std::pair{"DESKTOP", "Bureau"}, {"DOCUMENTS", "Docs"}, {"PICTURES", "Pics"},
                                    {"VIDEOS", "Films"}, {"DOWNLOAD", "Loads"}})
        dirs += QByteArray("XDG_") + key + "_DIR=\"" + QFile::encodeName(home) + '/' + name + "\"\n";
    dirs += "XDG_MUSIC_DIR=\"$HOME/\"\n";
    MakeFile(userDirs, dirs);

    // OneDrive through <UserAccount>, GoogleDrive a link to a folder,
    // DropBox missing, iCloud a file, Mega empty, pCloud a plain folder (not
    // a mount), Box a dangling link, kDrive a mount point, the user's own.
    const QString account = ReplaceUserAccount(QStringLiteral("<UserAccount>"));
    ASSERT_FALSE(account.isEmpty());
    MakeFolder(home + QStringLiteral("/one-") + account);
    MakeFolder(home + QStringLiteral("/google"));
    ASSERT_EQ(::symlink("google", testutil::PathBytes(home + QStringLiteral("/googlelink")).constData()), 0);
    MakeFile(home + QStringLiteral("/icloud"), "x");
    MakeFolder(home + QStringLiteral("/pcloud"));
    ASSERT_EQ(::symlink("nowhere", testutil::PathBytes(home + QStringLiteral("/box")).constData()), 0);
    MakeFolder(home + QStringLiteral("/mine"));
    const QString cloudPaths[kCloudFolders] = {
        home + QStringLiteral("/one-<UserAccount>"), home + QStringLiteral("/googlelink"),
        home + QStringLiteral("/dropbox"),           home + QStringLiteral("/icloud"),
        QString(),                                   home + QStringLiteral("/pcloud"),
        home + QStringLiteral("/box"),               QStringLiteral("/proc"),
        home + QStringLiteral("/mine")};
    for (int i = 0; i < kCloudFolders; ++i) {
        names[std::size_t(i)]->setText(QStringLiteral("Cloud ") + QString::number(i));
        paths[std::size_t(i)]->setText(cloudPaths[i]);
    }
    const TOwnTexts texts;
    MakeView();

    // The user's folders by the names the desktop gives them, the one
    // turned off by the program's text.
    EXPECT_EQ(Captions(view->LibrariesNode), (QStringList{"Bureau", "Docs", "Pics", "Films", "Music", "Loads",
                                                          "Cloud 0", "Cloud 1", "Cloud 7", "Cloud 8"}));
    EXPECT_EQ(PathParts(view->LibrariesNode),
              (QStringList{home + "/Bureau", home + "/Docs", home + "/Pics", home + "/Films",
                           QStandardPaths::writableLocation(QStandardPaths::MusicLocation), home + "/Loads",
                           home + "/one-" + account, home + "/googlelink", "/proc", home + "/mine"}));
    EXPECT_EQ(ComparePathNesting(view->Music->PathPart, GetUserProfileDir()), 3);
    // The captions set again, as a change of language sets them: the
    // desktop's names stay.
    view->SetCaptions();
    EXPECT_EQ(Captions(view->LibrariesNode).mid(0, 6),
              (QStringList{"Bureau", "Docs", "Pics", "Films", "Music", "Loads"}));
    const std::array<int, kCloudFolders> shown{1, 1, 0, 0, 0, 0, 0, 1, 1};
    const int kinds[kCloudFolders] = {tenCloudOneDrive, tenCloudGoogleDrive, 0, 0, 0, 0, 0, tenCloudKDrive, tenCloudX};
    for (int i = 0; i < kCloudFolders; ++i) {
        EXPECT_EQ(view->Clouds[std::size_t(i)] != nullptr, shown[std::size_t(i)] != 0) << i;
        if (view->Clouds[std::size_t(i)] != nullptr) {
            EXPECT_EQ(view->Clouds[std::size_t(i)]->Kind, kinds[i]);
        }
    }
    // pCloud's folder is taken when it is a mount point.
    paths[5]->setText(QStringLiteral("/proc"));
    view->ForgetNodes();
    tree->Clear();
    view->CreateRootTeDirs();
    ASSERT_NE(view->Clouds[5], nullptr);
    EXPECT_EQ(view->Clouds[5]->Kind, tenCloudPCloud);
    EXPECT_EQ(view->Clouds[5]->GetCaption(), QStringLiteral("Cloud 5"));

    // The captions follow the name boxes at the next SetCaptions.
    names[0]->setText(QStringLiteral("OneDrive"));
    view->SetCaptions();
    EXPECT_EQ(view->Clouds[0]->GetCaption(), QStringLiteral("OneDrive"));

    // A folder of Quick access lists below its own path.
    MakeFolder(home + QStringLiteral("/Docs/letters"));
    view->ListNode(view->Documents, true, false);
    ASSERT_EQ(view->Documents->ChildCount(), 1);
    EXPECT_EQ(view->Documents->GetChild(0)->GetFullPath(), home + QStringLiteral("/Docs/letters"));
}

TEST_F(DiskViewTest, ThisPcShowsTheMountedVolumesOfTheMountTable)
{
    testutil::TSysTree sys;
    sys.BuildWorkstation();
    const testutil::TSysInfoRootGuard root(sys.Root());
    CreateDeviceList();
    testutil::TLogCapture log;
    MakeView();

    EXPECT_EQ(PathParts(view->Computer),
              (QStringList{"/", "/data", "/home", "/media/cd", "/media/usb", "/mnt/lost", "/mnt/nas", "/tmp"}));
    const std::vector<std::pair<QString, int>> kinds = {
        {"/", tenDiskSystem},           {"/data", tenDiskFixed},        {"/home", tenDiskFixed},
        {"/media/cd", tenDiskCdRom},    {"/media/usb", tenDiskRemovable}, {"/mnt/lost", tenDiskFixed},
        {"/mnt/nas", tenShare},         {"/tmp", tenDiskFixed}};
    for (const auto& [point, kind] : kinds) {
        const TTeDir* node = view->Computer->FindChildByPath(point);
        ASSERT_NE(node, nullptr) << point.toStdString();
        EXPECT_EQ(node->Kind, kind) << point.toStdString();
        const TVolumeInfo volume(point);
        EXPECT_EQ(node->GetCaption(), volume.displayName + QStringLiteral(" (") + point + u')');
        // Each volume is in the device list.
        EXPECT_NE(FindDeviceByPath(*GetDeviceList(), point), nullptr) << point.toStdString();
    }
    EXPECT_EQ(view->Computer->FindChildByPath(QStringLiteral("/"))->GetCaption(), QStringLiteral("System (/)"));

    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("DiskView"))) {
        if (entry.description == QStringLiteral("Local drives")) {
            EXPECT_TRUE(text.contains(QStringLiteral(
                "# drives=8 Drives=/ /data /home /media/cd /media/usb /mnt/lost /mnt/nas /tmp ")))
                << text.toStdString();
        }
    }

    // A folder's path is the mount point, "/" and its names.
    TTeDir* system = view->Computer->GetChild(0);
    const TTeDirOptions options{1, 0, 1, 1, 1, 0, 0};
    TTeDir* etc = tree->AddNode(system, tenDir, QStringLiteral("etc"), QStringLiteral("etc"), QString(), &options);
    TTeDir* home = view->Computer->FindChildByPath(QStringLiteral("/home"));
    TTeDir* user = tree->AddNode(home, tenDir, QStringLiteral("user"), QStringLiteral("user"), QString(), &options);
    EXPECT_EQ(etc->GetFullPath(), QStringLiteral("/etc"));
    EXPECT_EQ(user->GetFullPath(), QStringLiteral("/home/user"));
    FreeDeviceList();
}

TEST_F(DiskViewTest, ListFolderOrdersSkipsAndFillsTheGridOnce)
{
    const QString root = dir.path();
    for (const char* name : {"Beta", "alpha", ".hidden", "Gamma", "sub/.Trash-0", "sub/.Trash"})
        MakeFolder(root + u'/' + QLatin1String(name));
    MakeFolder(root + QStringLiteral("/.Trash-") + QString::number(::getuid()));
    MakeFolder(root + QStringLiteral("/.Trash"));
    ASSERT_EQ(::symlink("Gamma", testutil::PathBytes(root + QStringLiteral("/delta")).constData()), 0);
    MakeFile(root + QStringLiteral("/Beta.txt"), "abc");
    MakeFile(root + QStringLiteral("/alpha.txt"), QByteArray(2048, 'x'));
    MakeFile(root + QStringLiteral("/empty"), QByteArray());
    // A file name and a folder name that are not UTF-8.
    const QString oddFile = DecodeFileName(QByteArray("caf\xe9.txt"));
    const QString oddFolder = DecodeFileName(QByteArray("d\xffir"));
    ASSERT_TRUE(testutil::WriteBytes(QFile::encodeName(root) + "/caf\xe9.txt", "z"));
    ASSERT_EQ(::mkdir((QFile::encodeName(root) + "/d\xffir").constData(), 0755), 0);
    ASSERT_TRUE(testutil::WriteBytes(QFile::encodeName(root) + "/d\xffir/inside", "q"));
    // 2021-03-04 12:00 UTC.
    const timeval times[2] = {{1614859200, 0}, {1614859200, 0}};
    ASSERT_EQ(::utimes(testutil::PathBytes(root + QStringLiteral("/Beta.txt")).constData(), times), 0);
    MakeView();
    TTeDir* volume = VolumeNode(root);
    QTableWidgetItem* header = new QTableWidgetItem(QStringLiteral("Name"));
    grid.setItem(0, 0, header);

    view->ListFolder(volume, true, true);
    // Folders without case in the locale's order, the volume's Trash left
    // out, a link to a folder among the folders; hidden ones too.
    EXPECT_EQ(PathParts(volume), (QStringList{".hidden", "alpha", "Beta", "delta", oddFolder, "Gamma", "sub"}));
    EXPECT_EQ(Captions(volume).at(4), QStringLiteral("d\uFFFDir"));
    // Files in code-unit order, below the header row.
    EXPECT_EQ(grid.item(0, 0), header);
    EXPECT_EQ(GridNames(), (QStringList{"Beta.txt", "alpha.txt", "caf\uFFFD.txt", "empty"}));
    EXPECT_EQ(GridNames(Qt::UserRole), (QStringList{"Beta.txt", "alpha.txt", oddFile, "empty"}));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("3 B"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("2 KB"));
    EXPECT_EQ(Cell(4, 1), QStringLiteral("0 KB"));
    EXPECT_TRUE(Cell(1, 2).startsWith(QStringLiteral("2021"))) << Cell(1, 2).toStdString();

    // The odd folder's path lists; the same Trash names deeper are folders.
    TTeDir* odd = volume->FindChildByPath(oddFolder);
    ASSERT_NE(odd, nullptr);
    view->ListFolder(odd, true, true);
    EXPECT_EQ(GridNames(), QStringList{"inside"});
    // Ticked, it is searched under its own bytes.
    odd->ToggleCheck();
    QStringList checked;
    tree->GetCheckedPaths(checked);
    ASSERT_EQ(checked.size(), 1);
    EXPECT_EQ(testutil::PathBytes(checked.first()), QFile::encodeName(root) + "/d\xffir");
    odd->ToggleCheck();
    TTeDir* sub = volume->FindChildByPath(QStringLiteral("sub"));
    view->ListFolder(sub, true, false);
    EXPECT_EQ(PathParts(sub), (QStringList{".Trash", ".Trash-0"}));

    // Hidden folders stay out with SkipHiddenDir; a folder listed without
    // files leaves the grid alone.
    gSettings.SkipHiddenDir = 1;
    TTeDir* again = VolumeNode(root);
    view->ListFolder(again, true, false);
    EXPECT_EQ(PathParts(again), (QStringList{"alpha", "Beta", "delta", oddFolder, "Gamma", "sub"}));
    EXPECT_EQ(GridNames(), QStringList{"inside"});

    // A folder that cannot be read lists nothing and changes nothing.
    TTeDir* gone = VolumeNode(root + QStringLiteral("/missing"));
    EXPECT_EQ(view->ListFolder(gone, true, true), 0);
    EXPECT_EQ(gone->ChildCount(), 0);
    EXPECT_EQ(GridNames(), QStringList{"inside"});
    EXPECT_EQ(view->ListFolder(nullptr, true, true), 1);
    testutil::RemoveBytesTree(QFile::encodeName(root) + "/d\xffir");
    testutil::RemoveBytesTree(QFile::encodeName(root) + "/caf\xe9.txt");
}

TEST_F(DiskViewTest, DeepFoldersListAndTheBusyCursorNests)
{
    QString deep = dir.path();
    for (int i = 0; i < 40; ++i)
        deep += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
    ASSERT_GT(deep.size(), 1000);
    MakeFolder(deep + QStringLiteral("/below"));
    MakeFile(deep + QStringLiteral("/file"), "1");
    MakeView();
    TTeDir* volume = VolumeNode(deep);

    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        const TBusyCursor outer;
        view->ListFolder(volume, true, true);
        // The listing's own hold ended; the outer one still holds.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(PathParts(volume), QStringList{"below"});
    EXPECT_EQ(GridNames(), QStringList{"file"});
}

TEST_F(DiskViewTest, HeadingsShowTheirListsAndASearchTakesThem)
{
    testutil::TSysTree sys;
    sys.BuildWorkstation();
    const testutil::TSysInfoRootGuard root(sys.Root());
    MakeView();
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString upper = dir.filePath(QStringLiteral("A.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    MakeFile(a, "12");
    MakeFile(upper, "1");
    MakeFile(b, "123");
    const QString vanished = dir.filePath(QStringLiteral("c-gone.txt"));

    // Sorted without case; equal paths once; paths that differ in case are
    // two files, except on a volume that folds case (the NTFS stick).
    EXPECT_EQ(view->SearchFiles.Add({b, a, vanished, upper, a, QString()}), 4);
    EXPECT_EQ(view->SearchFiles.Paths(), (QStringList{upper, a, b, vanished}));
    EXPECT_EQ(view->CompareFiles.Add({"/media/usb/Photo.jpg", "/media/usb/photo.JPG", "/home/x", "/home/X"}), 3);
    EXPECT_EQ(view->CompareFiles.Paths(), (QStringList{"/home/X", "/home/x", "/media/usb/Photo.jpg"}));

    // The refreshes act only while their heading is selected.
    view->RefreshSearchFilesList();
    EXPECT_EQ(grid.rowCount(), 1);
    tree->SetSelected(view->SearchHeading);
    view->ListNode(view->SearchHeading, false, true);
    EXPECT_EQ(GridNames(), (QStringList{upper, a, b, vanished}));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("2 B"));
    // A path that vanished shows neither size nor date.
    EXPECT_EQ(Cell(4, 1), QString());
    EXPECT_EQ(Cell(4, 2), QString());
    view->RefreshCompareFilesList();
    EXPECT_EQ(grid.rowCount(), 5);
    view->SearchFiles.Clear();
    view->RefreshSearchFilesList();
    EXPECT_EQ(grid.rowCount(), 1);
    tree->SetSelected(view->CompareHeading);
    view->RefreshCompareFilesList();
    EXPECT_EQ(GridNames(), (QStringList{"/home/X", "/home/x", "/media/usb/Photo.jpg"}));

    // A search takes both lists beside the ticked folders.
    view->SearchFiles.Add({a});
    const sIdentifySources sources = SourcesFromTree(*tree, view->SearchFiles.Paths(), view->CompareFiles.Paths());
    EXPECT_EQ(sources.searchFiles, QStringList{a});
    EXPECT_EQ(sources.compareFiles, view->CompareFiles.Paths());
}

TEST_F(DiskViewTest, RefreshSubTreeFollowsTheDisk)
{
    const QString root = dir.path();
    for (const char* name : {"Photos", "Music/Old/Deep", "Work/2023/Q1", ".cache"})
        MakeFolder(root + u'/' + QLatin1String(name));
    MakeView();
    TTeDir* volume = VolumeNode(root);
    view->ListFolder(volume, true, false);
    volume->ToggleExpand();
    ASSERT_EQ(PathParts(volume), (QStringList{".cache", "Music", "Photos", "Work"}));
    TTeDir* music = volume->FindChildByPath(QStringLiteral("Music"));
    view->ListFolder(music, true, false);
    music->ToggleExpand();
    view->ListFolder(music->GetChild(0), true, false);
    // Work was expanded once and collapsed again; its children stayed, as
    // one of them has children.
    TTeDir* work = volume->FindChildByPath(QStringLiteral("Work"));
    view->ListFolder(work, true, false);
    work->ToggleExpand();
    view->ListFolder(work->GetChild(0), true, false);
    work->ToggleExpand();
    ASSERT_FALSE(work->Layout.Expanded);
    ASSERT_EQ(work->ChildCount(), 1);

    TakeEvents();
    testutil::RemoveBytesTree(testutil::PathBytes(root + QStringLiteral("/Music/Old")));
    for (const char* name : {"photos", "Cats", ".new", "Music/New", "Work/2024", "Photos/Unlisted"})
        MakeFolder(root + u'/' + QLatin1String(name));
    view->RefreshSubTree(volume);

    // New folders in caption order, compared exactly; a hidden one never.
    EXPECT_EQ(PathParts(volume), (QStringList{".cache", "Cats", "Music", "Photos", "photos", "Work"}));
    EXPECT_TRUE(volume->FindChildByPath(QStringLiteral("Cats"))->Visible);
    // The vanished folder went with its subtree; expanded children were
    // visited, and a child expanded before; one never expanded was not.
    EXPECT_EQ(PathParts(music), QStringList{"New"});
    EXPECT_EQ(PathParts(work), (QStringList{"2023", "2024"}));
    EXPECT_FALSE(work->FindChildByPath(QStringLiteral("2024"))->Visible);
    EXPECT_EQ(volume->FindChildByPath(QStringLiteral("Photos"))->ChildCount(), 0);
    int destroyed = 0;
    for (const auto& [node, event] : TakeEvents())
        destroyed += event == eTeDirEvent::Destroying;
    EXPECT_EQ(destroyed, 2);

    // The halves alone; a folder gone as a whole loses every child.
    MakeFolder(root + QStringLiteral("/Music/Later"));
    view->AddNewSubFolders(music);
    EXPECT_EQ(PathParts(music), (QStringList{"Later", "New"}));
    testutil::RemoveBytesTree(testutil::PathBytes(root + QStringLiteral("/Music")));
    view->RemoveVanishedSubFolders(music);
    EXPECT_EQ(music->ChildCount(), 0);
    view->RemoveVanishedSubFolders(volume);
    EXPECT_EQ(volume->FindChildByPath(QStringLiteral("Music")), nullptr);
}

TEST_F(DiskViewTest, ReloadKeepsTheListsAndShowsThemAgain)
{
    const TOwnTexts texts;
    MakeView();
    const QString file = dir.filePath(QStringLiteral("kept.txt"));
    MakeFile(file, "k");
    view->SearchFiles.Add({file});

    tree->Clear();
    view->ForgetNodes();
    EXPECT_EQ(view->SearchHeading, nullptr);
    EXPECT_EQ(view->Desktop, nullptr);
    view->SetOptions(0, true);
    view->CreateRootTeDirs();
    view->SetCaptions();
    EXPECT_EQ(Captions(view->Root).first(), QStringLiteral("Search for files"));
    tree->SetSelected(view->SearchHeading);
    view->ListNode(view->SearchHeading, false, true);
    EXPECT_EQ(GridNames(), QStringList{file});
    // Day first now.
    EXPECT_FALSE(Cell(1, 2).startsWith(QString::number(QDate::currentDate().year())));
}

// A fake discovery: its status, the runs asked for and the servers of its
// last run, wired into the view with its tree's events.
struct sFakeDiscovery
{
    std::int32_t status = 0;
    bool starts = true;
    int scans = 0;
    QStringList servers;

    void Attach(TDiskView& view)
    {
        view.Discovery.Scan = [this](bool, bool) {
            ++scans;
            return starts;
        };
        view.Discovery.GetServers = [this](QStringList& list) { list = servers; };
        view.Discovery.GetStatus = [this] { return status; };
    }
};

class DiskViewNetworkTest : public DiskViewTest
{
protected:
    DiskViewNetworkTest()
    {
        gSettings.EnumManualHostNames.Clear();
        onEvent = [this](TTeDir* node, int event) {
            if (view != nullptr)
                view->TreeNodeEvent(node, event);
        };
    }
    ~DiskViewNetworkTest() override
    {
        onEvent = nullptr;
        gSettings.EnumManualHostNames.Clear();
    }
    void MakeNetworkView()
    {
        MakeView();
        fake.Attach(*view);
    }
    QStringList Servers() const { return Captions(view->Network); }

    const TOwnTexts texts;
    sFakeDiscovery fake;
};

TEST_F(DiskViewNetworkTest, TheFirstExpansionFollowsTheDiscoveryStatus)
{
    struct sCase
    {
        std::int32_t status;
        int scans;         // runs asked for by the first expansion
        const char* suffix; // after it
        QStringList shown;  // servers shown after it
    };
    const sCase cases[] = {
        {0, 1, " (\u23F3)", {}},
        {1, 0, " (\u23F3)", {}},
        {2, 0, "", {"alpha", "Beta", "HAND"}},
        {3, 0, "", {"alpha", "Beta", "HAND"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.status);
        gSettings.EnumManualHostNames.Add(QStringLiteral("smb://HAND"));
        testutil::TLogCapture log;
        fake = sFakeDiscovery();
        fake.status = c.status;
        fake.servers = {QStringLiteral("alpha"), QStringLiteral("Beta")};
        view.reset();
        tree->Clear();
        MakeNetworkView();

        view->Network->ToggleExpand();
        EXPECT_EQ(fake.scans, c.scans);
        EXPECT_EQ(view->Network->GetSuffix(), QString::fromUtf8(c.suffix));
        // While a run goes the servers wait for its end.
        EXPECT_EQ(Servers(), c.shown);
        QStringList started;
        for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("DiskView")))
            if (entry.description == QStringLiteral("Network discovery started"))
                started << text;
        EXPECT_EQ(started.size(), c.scans);
        if (!started.isEmpty()) {
            EXPECT_TRUE(started.first().contains(QStringLiteral("Discovery Asked By User")));
        }

        // Later expansions start nothing and keep the mark.
        view->Network->ToggleExpand();
        view->Network->ToggleExpand();
        EXPECT_EQ(fake.scans, c.scans);
        EXPECT_EQ(view->Network->GetSuffix(), QString::fromUtf8(c.suffix));

        // The end of the run: the mark goes, the servers in caption order.
        fake.servers = {QStringLiteral("zeta"), QStringLiteral("alpha")};
        view->OnNetworkDiscoveryEnded();
        EXPECT_TRUE(view->Network->GetSuffix().isEmpty());
        EXPECT_EQ(Servers(), (QStringList{"alpha", "HAND", "zeta"}));
        for (int i = 0; i < view->Network->ChildCount(); ++i)
            EXPECT_TRUE(view->Network->GetChild(i)->Visible);
        gSettings.EnumManualHostNames.Clear();
    }
}

TEST_F(DiskViewNetworkTest, ARunAskedForAndItsAnswer)
{
    struct sCase
    {
        bool starts;
        bool asked;
        std::uint16_t result;
        bool marked;
        const char* details;
    };
    const sCase cases[] = {
        {true, true, 0x101, true, "Discovery Asked By User"},
        {true, false, 0x001, false, "Discovery Not Asked By User"},
        {false, true, 0x100, false, nullptr},
        {false, false, 0x000, false, nullptr},
    };
    MakeNetworkView();
    fake.servers = {QStringLiteral("KNOWN")};
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.starts << c.asked);
        testutil::TLogCapture log;
        view->Network->SetSuffix(QString());
        while (view->Network->ChildCount() > 0)
            tree->DeleteNode(view->Network->GetChild(0));
        fake.starts = c.starts;
        EXPECT_EQ(view->NetworkDiscovery(c.asked), c.result);
        EXPECT_EQ(!view->Network->GetSuffix().isEmpty(), c.marked);
        // With no run started, the user sees the servers known now.
        EXPECT_EQ(Servers(), (!c.starts && c.asked) ? QStringList{"KNOWN"} : QStringList{});
        QStringList details;
        for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("DiskView"))) {
            EXPECT_EQ(entry.description, QStringLiteral("Network discovery started"));
            EXPECT_EQ(entry.function, QStringLiteral("NetworkDiscovery"));
            details << text;
        }
        ASSERT_EQ(details.size(), c.details != nullptr ? 1 : 0);
        if (c.details != nullptr) {
            EXPECT_TRUE(details.first().contains(QLatin1String(c.details))) << details.first().toStdString();
        }
    }
}

TEST_F(DiskViewNetworkTest, RefreshKeepsHandAddedServersAndDropsVanishedOnes)
{
    gSettings.EnumManualHostNames.Add(QStringLiteral("smb://HAND"));
    gSettings.EnumManualHostNames.Add(QStringLiteral("smb://nas"));
    fake.status = 2;
    fake.servers = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                    QStringLiteral("NAS")};
    MakeNetworkView();
    EXPECT_TRUE(view->RefreshServers());
    // A hand-added name found by the discovery too is shown once.
    EXPECT_EQ(Servers(), (QStringList{"A", "B", "C", "D", "HAND", "NAS"}));
    TTeDir* b = view->Network->FindChildByPath(QStringLiteral("B"));
    tree->AddNode(b, tenShare, QStringLiteral("share"), QStringLiteral("share"), QString(), nullptr);

    struct sStep
    {
        QStringList found;
        bool changed;
        QStringList shown;
    };
    const sStep steps[] = {
        // Two neighbours gone: both leave in one refresh, B with its share.
        {{"A", "D"}, true, {"A", "D", "HAND", "NAS"}},
        {{"A", "D"}, false, {"A", "D", "HAND", "NAS"}},
        // Nothing found: the hand-added ones stay.
        {{}, true, {"HAND", "NAS"}},
        {{"c", "b", "a"}, true, {"a", "b", "c", "HAND", "NAS"}},
        // Another case of a name shown is the same server.
        {{"A", "B", "C"}, false, {"a", "b", "c", "HAND", "NAS"}},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.found.join(u',').toStdString());
        fake.servers = step.found;
        fake.servers.sort(Qt::CaseInsensitive);
        EXPECT_EQ(view->RefreshServers(), step.changed);
        EXPECT_EQ(Servers(), step.shown);
    }

    // Added by name: never twice, whatever the case; shown as the heading is.
    EXPECT_EQ(view->AddServer(QStringLiteral("HAND")), nullptr);
    EXPECT_EQ(view->AddServer(QStringLiteral("hand")), nullptr);
    EXPECT_EQ(view->AddServer(QString()), nullptr);
    TTeDir* hidden = view->AddServer(QStringLiteral("closed"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->Visible);
    view->Network->ToggleExpand();
    TTeDir* shown = view->AddServer(QStringLiteral("open"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->Visible);
    EXPECT_EQ(shown->Kind, tenServer);
    EXPECT_EQ(shown->GetFullPath(), QStringLiteral("smb://open"));
}

} // namespace
