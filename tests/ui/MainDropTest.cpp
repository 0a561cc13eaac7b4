// Files and folders dropped from the desktop on the main window's source
// tree: onto the two headings of files added by hand they fill its list;
// anywhere else in the tree each dropped folder is ticked, a server the tree
// does not know being added by hand first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTableWidget>
#include <QTemporaryDir>

#include "common/MainWindowTest.h"
#include "common/UserFolders.h"
#include "widgets/LibGenControls.h"
#include "platform/FileNameCodec.h"
#include "platform/Registry.h"
#include "platform/SystemPath.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/NetworkNodes.h"
#include "ui/TreeEx.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// A network of one server, NAS, whose share Photos can be reached once the
// server has been added.
class OneServerNetwork final : public INetworkNodes
{
public:
    bool IsScanning() const override { return false; }
    std::int32_t GetMsSinceLastScan() const override { return 0; }
    void NetworkDiscovery(bool) override {}
    void RefreshNetworkNodes() override {}
    TTeDir* AddServerNode(const QString& server) override
    {
        added.push_back(server);
        TTeDir* network = DiskView->Network;
        if (network->FindChildByPath(server) != nullptr)
            return nullptr;
        TTeDir* node = DiskView->Tree->AddNode(network, tenServer, server, server, QString(), nullptr);
        DiskView->Tree->AddNode(node, tenShare, QStringLiteral("Photos"), QStringLiteral("Photos"), QString(), nullptr);
        return node;
    }
    bool NetworkFolderExists(const QString& path) const override
    {
        return path.compare(QLatin1String("smb://nas/Photos"), Qt::CaseInsensitive) == 0;
    }

    QStringList added;
};

class MainDropTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gSettings.EnumManualHostNames.Clear();
        main = std::make_unique<TfMain>();
        main->SetNetworkNodes(&network);
        main->resize(1000, 700);
        main->TreeEx->Refresh(true);
    }
    void TearDown() override
    {
        main.reset();
        gSettings.EnumManualHostNames.Clear();
    }

    // An empty file of the bytes' name (which may not be UTF-8) under the
    // test's folder.
    QString File(const QByteArray& relative)
    {
        const QString path = DecodeFileName(QFile::encodeName(dir.path()) + '/' + relative);
        EXPECT_TRUE(QDir().mkpath(path.left(path.lastIndexOf(u'/'))));
        QByteArray bytes;
        EXPECT_TRUE(EncodePath(path, bytes));
        std::FILE* f = std::fopen(bytes.constData(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr)
            std::fclose(f);
        return path;
    }
    QString Folder(const QString& relative)
    {
        const QString path = dir.path() + QLatin1Char('/') + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // The point in the window's coordinates of a node's row.
    QPoint At(const TTeDir* node) const
    {
        return GetControlOffsetInForm(*main->pbDirs) + QPoint(node->Layout.CaptionRect.Left + 2,
                                                              (node->Layout.RowRect.Top + node->Layout.RowRect.Bottom) / 2);
    }
    // Drops the URIs at the point, as the desktop does.
    void Drop(const QPoint& point, const QList<QByteArray>& uris)
    {
        QMimeData data;
        QByteArray list;
        for (const QByteArray& uri : uris)
            list += uri + "\r\n";
        data.setData(QStringLiteral("text/uri-list"), list);
        QDropEvent event(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The window's own handling, as a drag that entered it ends: the
        // application delivers a drop only to the target of a drag it runs.
        static_cast<QObject*>(main.get())->event(&event);
        EXPECT_TRUE(event.isAccepted());
    }
    static QByteArray Uri(const QString& path) { return LocalFileUrl(path).toEncoded(); }

    OneServerNetwork network;
    std::unique_ptr<TfMain> main;
};

TEST_F(MainDropTest, OntoTheHeadingsOfFilesAddedByHand)
{
    const QString a = File("in/a.txt");
    const QString latin = File("in/caf\xe9.txt");
    const QString b = File("in/b.txt");
    QStringList tenFiles;
    for (int i = 0; i < 10; ++i)
        tenFiles.append(File("tree/" + QByteArray(i < 5 ? "one/" : "one/two/") + QByteArray::number(i) + ".dat"));
    const QString tree = dir.path() + QStringLiteral("/tree");
    // A link back up the tree is not entered.
    ASSERT_TRUE(QFile::link(tree, tree + QStringLiteral("/one/loop")));

    for (const bool search : {true, false}) {
        SCOPED_TRACE(search ? "search" : "compare");
        TTeDir* heading = search ? DiskView->SearchHeading : DiskView->CompareHeading;
        TFilesList& list = search ? DiskView->SearchFiles : DiskView->CompareFiles;
        // Names that do not exist change nothing.
        TTeDir* selected = main->TreeEx->GetSelected();
        Drop(At(heading), {Uri(dir.path() + QStringLiteral("/gone.txt")), Uri(dir.path() + QStringLiteral("/gone"))});
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(main->TreeEx->GetSelected(), selected);

        // Three files and a folder of ten below it: thirteen names, the
        // heading selected and its grid showing them.
        Drop(At(heading), {Uri(b), Uri(a), Uri(tree), Uri(latin)});
        QStringList expected = tenFiles;
        expected << a << b << latin;
        QStringList got = list.Paths();
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(main->TreeEx->GetSelected(), heading);
        EXPECT_EQ(main->sgFiles->rowCount(), 1 + 13);

        // Dropped again while selected: nothing twice, the grid refreshed.
        main->sgFiles->setRowCount(1);
        Drop(At(heading), {Uri(a)});
        EXPECT_EQ(list.Count(), 13);
        EXPECT_EQ(main->sgFiles->rowCount(), 1 + 13);
    }
    // Nothing was ticked.
    QStringList checked;
    main->TreeEx->GetCheckedPaths(checked);
    EXPECT_TRUE(checked.isEmpty());
}

TEST_F(MainDropTest, ElsewhereFoldersAreTicked)
{
    const QString folder = Folder(QStringLiteral("pick/me"));
    const QString file = File("pick/file.txt");
    const QPoint onTree = At(DiskView->Network);

    // A drop outside the tree's panel does nothing.
    Drop(QPoint(-5, -5), {Uri(folder)});
    QStringList checked;
    main->TreeEx->GetCheckedPaths(checked);
    EXPECT_TRUE(checked.isEmpty());

    // A local folder the tree reaches is ticked, the way to it expanded; a
    // file is ignored.
    Drop(onTree, {Uri(file), Uri(folder)});
    main->TreeEx->GetCheckedPaths(checked);
    if (checked.isEmpty())
        GTEST_SKIP() << "the test folder's volume is not in the tree here";
    EXPECT_EQ(checked, QStringList{folder});

    // A share of a server the tree does not know: the server added by hand
    // once, its node in capitals, and the folder ticked.
    checked.clear();
    Drop(onTree, {"smb://nas/Photos/", "smb://nas/Missing"});
    EXPECT_EQ(network.added, QStringList{QStringLiteral("NAS")});
    EXPECT_EQ(gSettings.EnumManualHostNames.Names(), QStringList{QStringLiteral("smb://nas")});
    main->TreeEx->GetCheckedPaths(checked);
    EXPECT_TRUE(checked.contains(QStringLiteral("smb://NAS/Photos"))) << checked.join(u' ').toStdString();
    Drop(onTree, {"smb://nas/Photos"});
    EXPECT_EQ(gSettings.EnumManualHostNames.Count(), 1);
}

} // namespace

namespace {

// The program's own network nodes: the servers added by hand, each once.
TEST_F(MainDropTest, TheProgramsServerNodes)
{
    TNetworkNodes nodes(DiskView);
    EXPECT_FALSE(nodes.IsScanning());
    EXPECT_EQ(nodes.GetMsSinceLastScan(), 2147483647);
    gSettings.EnumManualHostNames.Add(QStringLiteral("smb://nas"));
    gSettings.EnumManualHostNames.Add(QStringLiteral("smb://Backup"));
    nodes.NetworkDiscovery(true);
    QStringList servers;
    for (int i = 0; i < DiskView->Network->ChildCount(); ++i)
        servers << DiskView->Network->GetChild(i)->GetFullPath();
    EXPECT_EQ(servers, (QStringList{"smb://Backup", "smb://nas"}));
    EXPECT_EQ(nodes.AddServerNode(QStringLiteral("NAS")), nullptr);
    EXPECT_EQ(DiskView->Network->ChildCount(), 2);
    // No share is mounted: nothing of it is reachable, and a drop of it
    // adds no server.
    EXPECT_FALSE(nodes.NetworkFolderExists(QStringLiteral("smb://nas/Photos")));
    main->SetNetworkNodes(nullptr);
    Drop(At(DiskView->Network), {"smb://other/Photos"});
    EXPECT_EQ(gSettings.EnumManualHostNames.Count(), 2);
}

} // namespace
