#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "common/EventWait.h"
#include "common/FolderPhones.h"
#include "common/LogCapture.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassStringsBank.h"
#include "scan/FileIdentify.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScansManager.h"
#include "ui/PrepareGroupPool.h"

namespace {

class PrepareGroupPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        auto local = std::make_unique<TDevice>();
        local->AddPath(local->GetPathRoot(root.path()));
        devices.push_back(std::move(local));
        auto phone = std::make_unique<TDevice>();
        phone->kind = 2;
        phone->AddPath(QStringLiteral("#Phone"));
        devices.push_back(std::move(phone));
        QDir(root.path()).mkdir(QStringLiteral("d"));
        for (int i = 0; i < 20; ++i) {
            QFile file(root.path() + QStringLiteral("/d/f%1.txt").arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(i));
        }
    }
    void TearDown() override
    {
        phones.OpenGate();
        scans.CloseAll();
    }

    // A search of the roots with its identification window.
    QPointer<TfPrepareGroopPool> Start(const QStringList& roots)
    {
        sScanServices services;
        services.stringsBank = &bank;
        services.devices = &devices;
        services.wpd = phones.Maker();
        sIdentifySources sources;
        sources.checkedPaths = roots;
        sCriteria criteria;
        criteria.CalculateConstants();
        sScanParams params;
        params.SearchId = 4;
        scan = scans.CreateScan(services, sources, params, criteria, false);
        return new TfPrepareGroopPool(nullptr, scan, true);
    }

    // Deferred deletions posted outside an event loop run here too.
    static bool Until(const std::function<bool()>& done)
    {
        return testutil::ProcessEventsUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done();
            },
            20000);
    }

    QTemporaryDir root;
    TStringsBank bank{true};
    TDeviceList devices;
    testutil::TGatedFolderPhones phones;
    TScansManager scans;
    TScan* scan = nullptr;
};

TEST_F(PrepareGroupPoolTest, ShortIdentificationIsNeverShownAndTheSearchGoesOn)
{
    QPointer<TfPrepareGroopPool> window = Start({root.path() + QStringLiteral("/d")});
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("  [4]")));
    EXPECT_GT(window->LabelCapacity(), 10);
    ASSERT_TRUE(Until([&] { return window.isNull(); }));
    // The search compares its files without the window.
    ASSERT_EQ(scans.GetScanCount(false), 1);
    EXPECT_EQ(scans.GetScan(0), scan);
    EXPECT_EQ(scan->FoldersFound(), 1);
    EXPECT_EQ(scan->Folders(), QStringList({root.path() + QStringLiteral("/d")}));
    EXPECT_EQ(scan->Pools()[0]->devicePools[0]->items.size(), 20u);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Ended; }, 20000));
}

TEST_F(PrepareGroupPoolTest, NothingToIdentifyDeletesTheSearchAndClosesTheWindow)
{
    QPointer<TfPrepareGroopPool> window = Start({});
    ASSERT_TRUE(Until([&] { return window.isNull() && scans.GetScanCount(true) == 0; }));
}

TEST_F(PrepareGroupPoolTest, ProgressPauseShowAndCancel)
{
    testutil::TLogCapture log(2);
    QPointer<TfPrepareGroopPool> window = Start({QStringLiteral("#Phone"), root.path() + QStringLiteral("/d")});
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return phones.Arrived(); }, 20000));
    // The local device's thread reports its files.
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return window->lNumFilesValue->text() == QStringLiteral("20"); },
                                             20000));
    EXPECT_EQ(window->lNumItemsValue->text(), QStringLiteral("20"));
    // The first second passes: the window appears.
    EXPECT_FALSE(window->isVisible());
    window->tStatusTimer();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->tProgress->isActive());
    // The pause button pauses the threads and the animation; the search's
    // pause starts; pressed again, it ends.
    window->bPauseClick();
    EXPECT_FALSE(window->tProgress->isActive());
    EXPECT_EQ(window->bPause->text(), QStringLiteral("Continue"));
    EXPECT_NE(scan->PauseStart(), 0u);
    window->bPauseClick();
    EXPECT_TRUE(window->tProgress->isActive());
    EXPECT_EQ(scan->PauseStart(), 0u);
    window->bCancelClick();
    EXPECT_FALSE(window->bCancel->isEnabled());
    EXPECT_FALSE(window->bScan->isEnabled());
    EXPECT_FALSE(window->bPause->isEnabled());
    phones.OpenGate();
    ASSERT_TRUE(Until([&] { return window.isNull() && scans.GetScanCount(true) == 0; }));
    const std::vector<QString> logged = log.DescriptionsOf(QStringLiteral("PrepareGroupPool"));
    EXPECT_NE(std::find(logged.begin(), logged.end(), QStringLiteral("User has canceled file identification.")),
              logged.end());
}

TEST_F(PrepareGroupPoolTest, ClosingTheWindowCancelsAndEarlyStartCompares)
{
    QPointer<TfPrepareGroopPool> window = Start({QStringLiteral("#Phone")});
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return phones.Arrived(); }, 20000));
    window->close();
    EXPECT_FALSE(window.isNull()); // it waits for the identification's end
    phones.OpenGate();
    ASSERT_TRUE(Until([&] { return window.isNull() && scans.GetScanCount(true) == 0; }));

    // The search button starts the comparison with what was found.
    phones.CloseGate();
    window = Start({QStringLiteral("#Phone")});
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return phones.Arrived(); }, 20000));
    window->bScanClick();
    phones.OpenGate();
    ASSERT_TRUE(Until([&] { return window.isNull(); }));
    ASSERT_EQ(scans.GetScanCount(false), 1);
    EXPECT_TRUE(scan->StartedEarly());
}

TEST(IdentifyPosition, LongPathsAreShortenedToTheLabel)
{
    const QString folder = QStringLiteral("/home/ann/Pictures/2024/Holidays");
    struct sCase
    {
        QString name;
        int capacity;
        QString expected;
    };
    const std::vector<sCase> cases = {
        {QStringLiteral("a.jpg"), 200, folder + QStringLiteral("/a.jpg")},
        {QString(), 200, folder},
        {QStringLiteral("photo-of-the-beach.jpg"), 30, QStringLiteral("/home/ann/\u2026/o-of-the-beach.jpg")},
        {QStringLiteral("b.jpg"), 20, QStringLiteral("/home/ann/\u2026/b.jpg")},
        {QStringLiteral("b.jpg"), 8, QStringLiteral("/home/ann/\u2026/")},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(TfPrepareGroopPool::PositionText(folder, c.name, c.capacity), c.expected) << c.capacity;
}

} // namespace
