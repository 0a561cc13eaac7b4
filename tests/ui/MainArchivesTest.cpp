// A search for identical files inside archives from the main window: the
// archives option ticked, a folder ticked in the source tree, Start pressed;
// members of two archives and a plain file are found alike, by their paths
// inside the archives.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QProcess>
#include <QTest>

#include "app/MsgDlg.h"
#include "BuildTheme.h"
#include "common/EventWait.h"
#include "common/OwnTexts.h"
#include "common/MainWindowTest.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "lib/LibSpec.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ScanItem.h"
#include "scan/ScansManager.h"
#include "startup/Settings.h"
#include "results/ScanPage.h"
#include "ui/Main.h"
#include "ui/TreeEx.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

using MainArchivesTest = testutil::TMainWindowTest;

TEST_F(MainArchivesTest, MembersOfArchivesAreSearchedLikeFiles)
{
    const QString tool = Get7zExePath();
    if (tool.isEmpty())
        GTEST_SKIP() << "the archive tool is not installed";
    SetMsgDlgHandler([](const QString& text, int, int, int, QObject*) {
        ADD_FAILURE() << text.toStdString();
        return mrOk;
    });
    const QByteArray copy = testutil::PseudoRandomBytes(12000, 21);
    QByteArray decoy = copy;
    decoy[11000] = char(decoy[11000] ^ 4);
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString folder = dir.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("/inside")));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(testutil::WriteBytes((src + QStringLiteral("/inside/copy.bin")).toUtf8(), copy));
    ASSERT_TRUE(testutil::WriteBytes((src + QStringLiteral("/decoy.bin")).toUtf8(), decoy));
    ASSERT_TRUE(testutil::WriteBytes((folder + QStringLiteral("/copy.bin")).toUtf8(), copy));
    for (const auto& [archive, members] : {std::pair{QStringLiteral("one.zip"), QStringList{QStringLiteral("inside")}},
                                           std::pair{QStringLiteral("two.7z"), QStringList{QStringLiteral("inside"),
                                                                                           QStringLiteral("decoy.bin")}}}) {
        QProcess process;
        process.setWorkingDirectory(src);
        process.start(tool, QStringList{QStringLiteral("a"), folder + u'/' + archive} + members);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0);
    }

    TfMain m;
    m.DbOpenState = [] { return 0; };
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.SetScanMode(0);
    m.UpdateScanConfig();
    m.cbScanArchives->setChecked(true);
    ASSERT_NE(m.TreeEx->CheckPath(folder), nullptr);
    QTest::mouseClick(m.bStart, Qt::LeftButton);
    ASSERT_EQ(ScansManager->GetScanCount(true), 1);
    TScan* scan = ScansManager->GetScan(0);
    ASSERT_TRUE(scan->Params.ScanArchives);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->IsFinished(true); }, 60000));

    std::vector<QStringList> groups;
    for (const TGroupItems* group : scan->Pools()[0]->foundGroups->groups) {
        QStringList paths;
        for (const TScanItem* item : group->items)
            paths.append(item->GetItemPathFilename().mid(folder.size() + 1));
        paths.sort();
        groups.push_back(paths);
    }
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (QStringList{QStringLiteral("copy.bin"), QStringLiteral("one.zip/inside/copy.bin"),
                                      QStringLiteral("two.7z/inside/copy.bin")}));
    // The copies read went to the program's cache folder.
    EXPECT_FALSE(testutil::FilesBelow(GetCacheDir(QStringLiteral("ZIP"))).isEmpty());
    scan->RequestClose();
    ASSERT_TRUE(testutil::ProcessEventsUntil([] { return ScansManager->GetScanCount(true) == 0; }, 10000));
}

// At the window's smallest size, the page says which members it left out,
// every line inside the window and clear of the other controls of its
// panel: where the left panel has no room under its slider, across the
// bottom of the results.
TEST_F(MainArchivesTest, TheMembersLeftOutAreSaidWholeAtTheSmallestSize)
{
    const QString tool = Get7zExePath();
    if (tool.isEmpty())
        GTEST_SKIP() << "the archive tool is not installed";
    SetMsgDlgHandler([](const QString&, int, int, int, QObject*) { return mrOk; });
    const QString folder = dir.filePath(QStringLiteral("photos"));
    const QString src = dir.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("/inside")));
    ASSERT_TRUE(testutil::WriteBytes((src + QStringLiteral("/inside/big.bin")).toUtf8(),
                                     testutil::PseudoRandomBytes(3000, 5)));
    QProcess process;
    process.setWorkingDirectory(src);
    process.start(tool, QStringList{QStringLiteral("a"), folder + QStringLiteral("/one.zip"), QStringLiteral("inside")});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0);
    // An archive whose listing the tool calls damaged.
    ASSERT_TRUE(testutil::WriteBytes((folder + QStringLiteral("/broken.zip")).toUtf8(),
                                     QByteArray("PK\x03\x04") + testutil::PseudoRandomBytes(400, 6)));

    const testutil::TBuildThemeScope theme;
    TfMain m;
    // After the window, which frees the language manager with itself.
    const testutil::TOwnTexts texts;
    m.ApplyTexts();
    m.DbOpenState = [] { return 0; };
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.resize(798, 568);
    m.SetScanMode(0);
    m.UpdateScanConfig();
    m.cbScanArchives->setChecked(true);
    // Members of 1 000 bytes or more are left out too.
    m.findChild<QLineEdit*>(QStringLiteral("leArchivesFileSizeMax"))->setText(QStringLiteral("1000"));
    m.findChild<QComboBox*>(QStringLiteral("cbArchivesFileSizeMax"))->setCurrentIndex(0);
    ASSERT_NE(m.TreeEx->CheckPath(folder), nullptr);
    QTest::mouseClick(m.bStart, Qt::LeftButton);
    ASSERT_EQ(ScansManager->GetScanCount(true), 1);
    TScan* scan = ScansManager->GetScan(0);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->IsFinished(true); }, 60000));
    m.resize(798, 568);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    auto* said = m.findChild<QLabel*>(QStringLiteral("lArchivesLeftOut"));
    ASSERT_NE(said, nullptr);
    ASSERT_TRUE(said->isVisible()) << said->text().toStdString();
    const QImage picture = m.grab().toImage();
    picture.save(QDir::current().filePath(QStringLiteral("MainArchivesLeftOut.png")));
    const QRect box(said->mapTo(&m, QPoint(0, 0)), said->size());
    EXPECT_GE(box.height(), said->heightForWidth(box.width()));
    EXPECT_EQ(said->text().replace(QChar(0xA0), u' '),
              QStringLiteral("Archive members left out: 1 of 1 000 B or larger; those of 1 damaged archives"));
    EXPECT_TRUE(m.rect().contains(box)) << box.bottom() << " in " << m.height();
    const QWidget* panel = said->parentWidget();
    EXPECT_LE(said->geometry().bottom(), panel->height() - 1);
    for (const QWidget* other : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != said && other->isVisible() && other->objectName() != QLatin1String("imLeft")) {
            EXPECT_FALSE(said->geometry().intersects(other->geometry())) << other->objectName().toStdString();
        }
    }
    scan->RequestClose();
    ASSERT_TRUE(testutil::ProcessEventsUntil([] { return ScansManager->GetScanCount(true) == 0; }, 10000));
}

} // namespace
