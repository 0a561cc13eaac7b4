// Searches over a portable device (a folder that stands for one) beside a
// local folder: copies found across both, a device lost during its walk,
// the device's files left as they were, and its folders in the
// duplicate-folder search of both modes.

#include <algorithm>
#include <map>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/DBLiteWait.h"
#include "common/EventWait.h"
#include "common/FolderPhones.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "common/TestUtil.h"
#include "dblite/DBLiteDesc.h"
#include "scan/DuplicateFolders.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"
#include "scan/ScansManager.h"

namespace scantest {
namespace {

using TGroups = TGroupPaths;

class PortableDeviceSearchTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work/DB")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work/DB_BCK")));
        db = std::make_unique<TDBLiteDesc>(root.path() + QStringLiteral("/work/DB"), kDBLiteDataVersion);
        ASSERT_EQ(db->Open(0, false), 0);
        ASSERT_NE(testutil::WaitOpened(*db), 1);
        devices = LocalDeviceOf(root.path());
        AddWpdToDevices(devices, QStringLiteral("#Phone"), 0);

        // Two equal folders on the device, a third locally; one file of
        // the device has a local copy of its own.
        A = testutil::PseudoRandomBytes(9000, 1);
        B = testutil::PseudoRandomBytes(3000, 2);
        phone.Write(QStringLiteral("Card/DCIM/x.jpg"), A);
        phone.Write(QStringLiteral("Card/DCIM/y.jpg"), B);
        phone.Write(QStringLiteral("Card/Backup/x2.jpg"), A);
        phone.Write(QStringLiteral("Card/Backup/y2.jpg"), B);
        phone.Write(QStringLiteral("Card/Other/z.bin"), testutil::PseudoRandomBytes(4000, 3));
        phone.MakeFolder(QStringLiteral("Card/Empty"));
        Write(QStringLiteral("pics/a.jpg"), A);
        Write(QStringLiteral("pics/b.jpg"), B);
        Write(QStringLiteral("more/z-copy.bin"), testutil::PseudoRandomBytes(4000, 3));
        Write(QStringLiteral("more/lone"), testutil::PseudoRandomBytes(500, 4));
        Write(QStringLiteral("more/lone2"), testutil::PseudoRandomBytes(500, 4));
    }
    void TearDown() override
    {
        manager.reset();
        db.reset();
    }

    QString P(const QString& relative) const { return root.path() + QStringLiteral("/t/") + relative; }
    void Write(const QString& relative, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(P(relative)).path());
        QFile file(P(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The identical-files search of the local folder and the device, ended.
    TScan* Search(bool fast = false)
    {
        sScanServices services;
        services.database = db.get();
        services.devices = &devices;
        services.log = &sink;
        services.wpd = phone.Maker(&sink);
        services.cacheFolder = root.path() + QStringLiteral("/work/Cache");
        sIdentifySources sources;
        sources.checkedPaths = {P(QString()), QStringLiteral("#Phone")};
        sScanParams params;
        params.SearchId = 5;
        params.NumMaxThread = 2;
        params.DuplicateFoldersFastMode = fast;
        sCriteria criteria = testutil::IdenticalFilesCriteria();
        criteria.FileDay = -1;
        criteria.FileDateTime.Value = -1;
        criteria.FileName = -1;
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        manager = std::make_unique<TScansManager>();
        TScan* scan = manager->CreateScan(services, sources, params, criteria, false);
        EXPECT_TRUE(WaitFor(scan, eSStatus::Ended));
        return scan;
    }
    static bool WaitFor(TScan* scan, std::int32_t status)
    {
        return testutil::ProcessEventsUntil([&] { return scan->Status() == status; }, 30000);
    }
    // The groups of a kind (0 files, 2 folders), each sorted, paths of the
    // local tree relative to t/.
    TGroups Groups(const TScan* scan, std::int32_t kind) const
    {
        return SortedGroupPaths(*scan, kind, P(QString()));
    }
    // Size and last-write time of every file of the device.
    std::map<QString, std::pair<qint64, QDateTime>> DeviceFiles() const
    {
        std::map<QString, std::pair<qint64, QDateTime>> files;
        QDirIterator it(phone.Folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files[info.filePath()] = {info.size(), info.lastModified()};
        }
        return files;
    }

    QTemporaryDir root;
    std::unique_ptr<TDBLiteDesc> db;
    TDeviceList devices;
    RecordingSink sink;
    testutil::TFolderPhones phone;
    std::unique_ptr<TScansManager> manager;
    QByteArray A;
    QByteArray B;
};

TEST_F(PortableDeviceSearchTest, CopiesAreFoundAcrossTheDeviceAndTheLocalFolder)
{
    const auto before = DeviceFiles();
    TScan* scan = Search();
    EXPECT_EQ(Groups(scan, 0),
              (TGroups{{"#Phone/Card/Backup/x2.jpg", "#Phone/Card/DCIM/x.jpg", "pics/a.jpg"},
                       {"#Phone/Card/Backup/y2.jpg", "#Phone/Card/DCIM/y.jpg", "pics/b.jpg"},
                       {"#Phone/Card/Other/z.bin", "more/z-copy.bin"},
                       {"more/lone", "more/lone2"}}));
    // The device's files were read through copies in the cache, and left
    // as they were.
    EXPECT_EQ(DeviceFiles(), before);
    EXPECT_FALSE(QDir(root.path() + QStringLiteral("/work/Cache/WPD")).isEmpty());
    const TScanItem* item = nullptr;
    for (const TGroupItems* group : scan->Pools()[0]->foundGroups->groups)
        for (const TScanItem* i : group->items)
            if (i->GetItemPathFilename() == QStringLiteral("#Phone/Card/DCIM/x.jpg"))
                item = i;
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->WpdSource(), nullptr);
    EXPECT_EQ(item->WpdSource()->objectId, QStringLiteral("Card/DCIM/x.jpg"));
    EXPECT_EQ(item->WpdSource()->flag, 1);
    EXPECT_TRUE(sink.Of(QStringLiteral("RecursiveEnumerate")).empty());
}

TEST_F(PortableDeviceSearchTest, ADeviceLostDuringItsWalkEndsItAndTheSearchGoesOn)
{
    // The listing of the devices takes three calls; the walk has listed
    // the storage and begun its first folder when the device goes.
    phone.hooks->lossAfterCalls = 10;
    TScan* scan = Search();
    EXPECT_EQ(scan->Status(), eSStatus::Ended);
    EXPECT_EQ(Groups(scan, 0), (TGroups{{"more/lone", "more/lone2"}}));
    std::vector<QString> failed;
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        for (const QString& e : sink.entries)
            if (e.section(u'|', 1, 1) == QStringLiteral("WPD failed!"))
                failed.push_back(e.section(u'|', 0, 0));
    }
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.front(), QStringLiteral("RecursiveEnumerate"));
    EXPECT_TRUE(std::count(failed.begin(), failed.end(), QStringLiteral("Open")) >= 1);
}

// The device's folders join the duplicate-folder search in both modes: the
// search's own walk of its sources reaches no device.
TEST_P(PortableDeviceSearchTest, DeviceFoldersJoinTheFolderSearch)
{
    const bool fast = GetParam();
    TScan* scan = Search(fast);
    TDuplicateFolders* folders = scan->FolderSearch();
    ASSERT_NE(folders, nullptr);
    // Recorded while the device was walked: its folders with their sizes,
    // marked as the device's, the empty one gone, files with their objects.
    QStringList recorded;
    for (const SFolder* folder : folders->Folders()) {
        if (!folder->path.startsWith(u'#'))
            continue;
        recorded.push_back(folder->path + u':' + QString::number(folder->entry.size));
        EXPECT_NE(folder->flags & eFolderFlag::Wpd, 0) << folder->path.toStdString();
        for (std::int32_t i = 0; i < folder->files.count; ++i) {
            const auto* file = static_cast<const sFolderFile*>(folder->files.items[i]);
            ASSERT_NE(file->wpdSource, nullptr);
            EXPECT_EQ(file->wpdSource->deviceName, QStringLiteral("Phone"));
            EXPECT_EQ(file->wpdSource->objectPath, folder->path);
            EXPECT_EQ(file->wpdSource->objectId, folder->path.mid(7) + u'/' + file->entry.name);
        }
    }
    recorded.sort();
    EXPECT_EQ(recorded, QStringList({QStringLiteral("#Phone/Card/Backup:12000"), QStringLiteral("#Phone/Card/DCIM:12000"),
                                     QStringLiteral("#Phone/Card/Other:4000"), QStringLiteral("#Phone/Card:28000"),
                                     QStringLiteral("#Phone:28000")}));

    ClickFoldersButton(*scan, true);
    ASSERT_TRUE(WaitFor(scan, eSStatus::Ended));
    ASSERT_TRUE(scan->DuplicateFolders()->HasRun());
    EXPECT_EQ(Groups(scan, 2), (TGroups{{"#Phone/Card/Backup", "#Phone/Card/DCIM", "pics"}}));
    // A device folder's item is the folder object behind its path.
    for (const TGroupItems* group : scan->Pools()[0]->foundGroups->groups) {
        if (group->Kind != 2)
            continue;
        for (const TScanItem* item : group->items) {
            const QString path = item->GetItemPathFilename();
            if (!path.startsWith(u'#'))
                continue;
            ASSERT_NE(item->WpdSource(), nullptr) << path.toStdString();
            EXPECT_EQ(item->WpdSource()->objectId, path.mid(7));
            EXPECT_EQ(item->WpdSource()->objectPath, path.mid(7));
            EXPECT_EQ(item->WpdSource()->deviceName, QStringLiteral("Phone"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PortableDeviceSearchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fast" : "Normal"; });

} // namespace
} // namespace scantest
