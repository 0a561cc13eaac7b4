#include "devices/SysInfo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "common/LogCapture.h"
#include "common/SysTree.h"
#include "lib/LibGenSizeTexts.h"

namespace {

using testutil::TSysTree;

constexpr std::int32_t L = kThreadsLogical;
constexpr std::int32_t P = kThreadsPhysical;

class SysInfoVolumesTest : public ::testing::Test
{
protected:
    SysInfoVolumesTest() { tree.BuildWorkstation(); }

    std::vector<std::int32_t> Counts(const TDevice& device) const
    {
        return {device.numThreads[0], device.numThreads[1], device.numThreads[2], device.numThreads[3]};
    }

    TSysTree tree;
    testutil::TSysInfoRootGuard root{tree.Root()};
};

TEST_F(SysInfoVolumesTest, AVolumeOfADiskAndThePartsItsFactsComeFrom)
{
    const TVolumeInfo v(QStringLiteral("/etc/fstab"));
    EXPECT_EQ(v.root, QStringLiteral("/"));
    EXPECT_EQ(v.driveType, DRIVE_FIXED);
    EXPECT_EQ(v.valid, 1);
    EXPECT_EQ(v.busType, BusTypeSata);
    EXPECT_EQ(v.vendorId, QString());
    EXPECT_EQ(v.productId, QStringLiteral("Samsung SSD 860"));
    EXPECT_EQ(v.productRevision, QStringLiteral("1B6Q"));
    EXPECT_EQ(v.serialNumber, QStringLiteral("S3Z9NB0K123456"));
    EXPECT_EQ(v.removableMedia, 0);
    EXPECT_EQ(v.commandQueueing, 1);
    EXPECT_EQ(v.numDiskExtents, 1);
    EXPECT_EQ(v.diskNumber,
              DiskNumberOfIdentity(QStringLiteral("wwn:t10.ATA     Samsung SSD 860                            S3Z9NB0K123456")));
    EXPECT_GE(v.diskNumber, 0);
    EXPECT_EQ(v.trimState, 1);
    EXPECT_EQ(v.IsSsd(), 1);
    EXPECT_EQ(v.displayName, QStringLiteral("System"));
    EXPECT_EQ(v.fileSystemName, QStringLiteral("ext4"));
    EXPECT_EQ(v.volumeSerialNumber, 0x1b4e28bau);
    EXPECT_EQ(v.readOnly, 0);
    EXPECT_GT(v.totalBytes, 0);
    EXPECT_LE(v.freeBytes, v.totalBytes);
    EXPECT_EQ(v.bytesPerSector, 512u);
    EXPECT_GT(v.sectorsPerCluster, 0u);
    EXPECT_GT(v.totalClusters, 0u);
    EXPECT_EQ(std::int64_t(v.totalClusters) * v.sectorsPerCluster * v.bytesPerSector, v.totalBytes);

    // The same disk through an encryption layer that passes no TRIM.
    const TVolumeInfo home(QStringLiteral("/home/ann/a.jpg"));
    EXPECT_EQ(home.root, QStringLiteral("/home"));
    EXPECT_EQ(home.diskNumber, v.diskNumber);
    EXPECT_EQ(home.trimState, 0);
    EXPECT_EQ(home.IsSsd(), 0);
    EXPECT_EQ(home.displayName, QStringLiteral("home"));
    EXPECT_EQ(home.fileSystemName, QStringLiteral("btrfs"));

    // Two runs agree: the number comes from the disk, not from the order it was found in.
    EXPECT_EQ(TVolumeInfo(QStringLiteral("/")).diskNumber, v.diskNumber);
}

TEST_F(SysInfoVolumesTest, VolumesOfOtherKinds)
{
    const struct
    {
        const char* path;
        const char* root;
        std::uint32_t driveType;
        std::int32_t busType;
        std::int32_t diskNumber;
        int valid;
        const char* displayName;
        const char* fileSystem;
    } rows[] = {
        {"/data/x", "/data", DRIVE_FIXED, BusTypeNvme, -1, 1, "data", "ext4"}, // across two disks
        {"/media/usb/DCIM", "/media/usb", DRIVE_REMOVABLE, BusTypeUsb, -2, 1, "Backup", "fuseblk"},
        {"/mnt/nas/2020", "/mnt/nas", DRIVE_REMOTE, 0, 0, 1, "nas", ""}, // never asked
        {"/tmp/a", "/tmp", DRIVE_RAMDISK, 0, -1, 1, "tmp", "tmpfs"},
        {"/media/cd/a", "/media/cd", DRIVE_CDROM, 0, -1, 1, "cd", "iso9660"},
        {"/mnt/lost/a", "/mnt/lost", DRIVE_FIXED, 0, -1, 1, "lost", "ext4"}, // sysfs does not know the device
        {"/proc/1/status", "", DRIVE_NO_ROOT_DIR, 0, -1, 0, "", ""},       // no volume holds it
    };
    for (const auto& r : rows) {
        const TVolumeInfo v(QString::fromUtf8(r.path));
        EXPECT_EQ(v.root, QString::fromUtf8(r.root)) << r.path;
        EXPECT_EQ(v.driveType, r.driveType) << r.path;
        EXPECT_EQ(v.busType, r.busType) << r.path;
        if (r.diskNumber != -2) {
            EXPECT_EQ(v.diskNumber, r.diskNumber) << r.path;
        }
        EXPECT_EQ(v.valid, r.valid) << r.path;
        EXPECT_EQ(v.displayName, QString::fromUtf8(r.displayName)) << r.path;
        EXPECT_EQ(v.fileSystemName, QString::fromUtf8(r.fileSystem)) << r.path;
    }
    const TVolumeInfo usb(QStringLiteral("/media/usb"));
    EXPECT_GE(usb.diskNumber, 0);
    EXPECT_EQ(usb.removableMedia, 1);
    EXPECT_EQ(usb.commandQueueing, 0);
    EXPECT_EQ(usb.trimState, -1);
    EXPECT_EQ(usb.IsSsd(), -1);
    EXPECT_EQ(usb.volumeSerialNumber, 0x89ABCDEFu); // NTFS: the serial Windows shows
    const TVolumeInfo data(QStringLiteral("/data"));
    EXPECT_EQ(data.numDiskExtents, -1);
    EXPECT_EQ(data.productId, QStringLiteral("WDC PC SN730"));
    EXPECT_EQ(data.commandQueueing, 1); // NVMe
    const TVolumeInfo nas(QStringLiteral("/mnt/nas"));
    EXPECT_EQ(nas.totalBytes, 0);
    EXPECT_EQ(nas.trimState, -1);

    const TVolumeInfo fresh;
    EXPECT_EQ(fresh.root, QString());
    EXPECT_EQ(fresh.driveType, 0u);
    EXPECT_EQ(fresh.valid, 1);
    EXPECT_EQ(fresh.diskNumber, 0);
    EXPECT_EQ(fresh.trimState, -1);
}

TEST_F(SysInfoVolumesTest, VolumesMakeDevices)
{
    TDeviceList list;
    const TVolumeInfo root(QStringLiteral("/"));
    TDevice* disk = AddVolumeToDevices(list, root);
    EXPECT_EQ(AddVolumeToDevices(list, TVolumeInfo(QStringLiteral("/home"))), disk);
    TDevice* data = AddVolumeToDevices(list, TVolumeInfo(QStringLiteral("/data")));
    TDevice* usb = AddVolumeToDevices(list, TVolumeInfo(QStringLiteral("/media/usb")));
    TDevice* nas = AddVolumeToDevices(list, TVolumeInfo(QStringLiteral("/mnt/nas")));
    TDevice* lost = AddVolumeToDevices(list, TVolumeInfo(QStringLiteral("/mnt/lost")));
    TDevice* tmp = AddVolumeToDevices(list, TVolumeInfo(QStringLiteral("/tmp")));
    ASSERT_EQ(list.size(), 6u);

    // Two file systems of one disk: one device, decided by its first volume.
    QString text = QStringLiteral("paths:");
    disk->GetPathsText(text);
    EXPECT_EQ(text, QStringLiteral("paths://home"));
    EXPECT_EQ(disk->category, 2);
    EXPECT_EQ(disk->busType, BusTypeSata);
    EXPECT_EQ(disk->diskNumber, root.diskNumber);
    EXPECT_EQ(Counts(*disk), (std::vector<std::int32_t>{L, L, L, L}));
    EXPECT_NE(data, disk);
    EXPECT_EQ(data->diskNumber, -1);
    EXPECT_EQ(usb->category, 5);
    EXPECT_EQ(Counts(*usb), (std::vector<std::int32_t>{P, P, P, P}));
    EXPECT_TRUE(usb->IsRemovableOrRemote());
    EXPECT_EQ(nas->category, 6);
    EXPECT_EQ(nas->busType, 0);
    EXPECT_EQ(nas->diskNumber, -1);
    EXPECT_EQ(Counts(*nas), (std::vector<std::int32_t>{6, 8, 6, P}));
    EXPECT_EQ(lost->category, 1); // TRIM and model unknown: a hard disk
    EXPECT_EQ(Counts(*lost), (std::vector<std::int32_t>{1, 6, 6, 4}));
    EXPECT_EQ(tmp->category, 4);
    // A device whose disk is unknown takes no other volume, but holds its own again.
    EXPECT_EQ(AddVolumeToDevices(list, TVolumeInfo(QStringLiteral("/mnt/lost"))), lost);
    EXPECT_EQ(lost->paths, QStringList{"/mnt/lost"});

    const struct
    {
        const char* path;
        int index;
    } rows[] = {
        {"/home/ann/a.jpg", 0}, {"/etc/x", 0},     {"/", 0},           {"/data/x", 1}, {"/media/usb/DCIM", 2},
        {"/mnt/nas/x", 3},     {"/mnt/lost", 4},  {"/tmp/x", 5},      {"/proc/1", -1}, {"/media/cd/a", -1},
        {"smb://nas/photos", -1}, {"#Phone/DCIM", -1}, {"relative", -1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FindDeviceIndexByPath(list, QString::fromUtf8(r.path)), r.index) << r.path;
        EXPECT_EQ(FindDeviceByPath(list, QString::fromUtf8(r.path)),
                  r.index < 0 ? nullptr : list[std::size_t(r.index)].get())
            << r.path;
    }
    // "/" holds its own volume's paths only, not those of the volumes mounted below it.
    EXPECT_FALSE(disk->HoldsPath(QStringLiteral("/data/x")));
    EXPECT_TRUE(disk->HoldsPath(QStringLiteral("/home")));
}

TEST_F(SysInfoVolumesTest, ServersAndPortableDevices)
{
    TDeviceList list;
    AddServerToDevices(list, QStringLiteral("smb://nas"));
    AddServerToDevices(list, QStringLiteral("smb://nas/photos")); // a share of a known server adds nothing
    AddServerToDevices(list, QStringLiteral("smb://NAS"));        // nor the same server in another case
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->paths, QStringList{"smb://nas"});
    EXPECT_EQ(list[0]->kind, 1);
    EXPECT_EQ(list[0]->diskNumber, 0);
    EXPECT_EQ(Counts(*list[0]), (std::vector<std::int32_t>{2, 8, 6, L}));
    EXPECT_TRUE(list[0]->IsRemovableOrRemote());
    // A share first: the device holds its server, so the server's other shares find it.
    AddServerToDevices(list, QStringLiteral("smb://nas2/music"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->paths, QStringList{"smb://nas2"});
    AddServerToDevices(list, QStringLiteral("smb://nas2/video"));
    ASSERT_EQ(list.size(), 2u);
    // Names from the network that are no host names, and paths that leave
    // their place, make no server.
    for (const char* path : {"smb://-oProxyCommand=x", "smb://..", "smb://.", "smb://", "smb://My NAS's;share",
                             "smb://nas3/photos/../../../../etc", "smb://nas3/./x", "SMB://nas3", "/home/x"}) {
        AddServerToDevices(list, QString::fromUtf8(path));
        EXPECT_EQ(list.size(), 2u) << path;
    }

    AddWpdToDevices(list, QStringLiteral("#Phone"), 0);
    AddWpdToDevices(list, QStringLiteral("#Phone"), 1); // the same name: a device of its own
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3]->diskNumber, 1);
    EXPECT_EQ(Counts(*list[3]), (std::vector<std::int32_t>{8, 4, 8, 12}));
    EXPECT_FALSE(list[3]->IsRemovableOrRemote());

    const struct
    {
        const char* path;
        int index;
    } rows[] = {
        {"smb://nas/photos/a.jpg", 0}, {"smb://nas", 0},   {"smb://nasx/a", -1}, {"smb://nas2/music/b.mp3", 1}, {"smb://nas2/video", 1},
        {"smb://NAS/Photos", 0},       {"smb://Nas2/music", 1},  // server names without case
        {"smb:/nas/x", -1},            {"#Phone/DCIM/a.jpg", 2}, {"#Phone", 2},   {"#Phon/x", -1},
        {"#Phone2/x", -1},             {"/home/x", -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FindDeviceIndexByPath(list, QString::fromUtf8(r.path)), r.index) << r.path;
    EXPECT_EQ(FindDeviceIndex(list, 2, QStringLiteral("#Phone/x")), 2);
    EXPECT_EQ(FindDeviceIndex(list, 1, QStringLiteral("#Phone/x")), -1);

    CreateDeviceList();
    EXPECT_EQ(GetNumDevices(), 0);
    AddWpdToDevices(*GetDeviceList(), QStringLiteral("#Camera"), 0);
    EXPECT_EQ(GetNumDevices(), 1);
    ASSERT_NE(GetDevice(0), nullptr);
    EXPECT_EQ(GetDevice(0)->paths, QStringList{"#Camera"});
    EXPECT_EQ(GetDevice(1), nullptr);
    EXPECT_EQ(GetDevice(-1), nullptr);
    FreeDeviceList();
    EXPECT_EQ(GetNumDevices(), 0);
    EXPECT_EQ(GetDevice(0), nullptr);
}

TEST(SysInfoDevices, ThreadCountsByKindCategoryAndBus)
{
    const struct
    {
        std::int32_t kind;
        std::int32_t category;
        std::int32_t bus;
        std::vector<std::int32_t> counts;
    } rows[] = {
        {2, 0, 0, {8, 4, 8, 12}},
        {1, 0, 0, {2, 8, 6, L}},
        {0, 1, BusTypeUnknown, {1, 6, 6, 4}},
        {0, 1, BusTypeUsb, {1, 6, 6, 4}},
        {0, 1, BusTypeSata, {1, 8, 6, P}},
        {0, 2, BusTypeNvme, {L, L, L, L}},
        {0, 3, 0, {1, 1, 1, 1}},
        {0, 4, 0, {L, L, L, L}},
        {0, 5, BusTypeUsb, {P, P, P, P}},
        {0, 5, BusTypeSd, {P, P, P, P}},
        {0, 5, BusTypeMmc, {P, P, P, P}},
        {0, 5, BusTypeSata, {1, 1, 1, 1}},
        {0, 5, 0, {1, 1, 1, 1}},
        {0, 5, 20, {1, 1, 1, 1}},
        {0, 6, 0, {6, 8, 6, P}},
        {0, 6, BusTypeUsb, {2, 8, 6, P}},
        {0, 6, BusTypeSd, {2, 8, 6, P}},
        {0, 6, BusTypeSata, {2, P, P, P}},
        {0, 0, 0, {2, 6, 6, 6}},
        {0, 7, BusTypeSata, {2, 6, 6, 6}},
        {5, 1, 0, {9, 9, 9, 9}}, // another kind keeps its counts
    };
    for (const auto& r : rows) {
        TDevice device;
        device.kind = r.kind;
        device.category = r.category;
        device.busType = r.bus;
        std::fill(std::begin(device.numThreads), std::end(device.numThreads), 9);
        device.InitNumThreads();
        EXPECT_EQ(std::vector<std::int32_t>(std::begin(device.numThreads), std::end(device.numThreads)), r.counts)
            << r.kind << ' ' << r.category << ' ' << r.bus;
    }

    TDevice device;
    device.kind = 0;
    device.category = 6;
    device.InitNumThreads();
    EXPECT_EQ(device.GetNumThreads(0), 6);
    EXPECT_EQ(device.GetNumThreads(3), GetNumPhysicalCores());
    EXPECT_EQ(device.GetNumThreads(4), 0);
    EXPECT_EQ(device.GetNumThreads(-1), 0);
    device.category = 2;
    device.InitNumThreads();
    EXPECT_EQ(device.GetNumThreads(1), GetNumLogicalProcessors());
}

TEST(SysInfoDevices, RemovableOrRemote)
{
    const struct
    {
        std::int32_t kind;
        std::int32_t category;
        bool expected;
    } rows[] = {{2, 0, false}, {1, 0, true}, {7, 0, true}, {0, 0, false}, {0, 1, false}, {0, 2, false},
                {0, 3, true},  {0, 4, false}, {0, 5, true}, {0, 6, true}};
    for (const auto& r : rows) {
        TDevice device;
        device.kind = r.kind;
        device.category = r.category;
        EXPECT_EQ(device.IsRemovableOrRemote(), r.expected) << r.kind << ' ' << r.category;
    }
}

TEST(SysInfoDevices, SsdByTrimThenByName)
{
    const struct
    {
        std::uint8_t valid;
        std::uint32_t driveType;
        std::int32_t trim;
        const char* product;
        const char* fileSystem;
        int expected;
    } rows[] = {
        {1, DRIVE_FIXED, 0, "Samsung SSD 860", "ext4", 0}, // TRIM off: a hard disk whatever its name
        {1, DRIVE_FIXED, 1, "WDC WD10EZEX", "ext4", 1},
        {1, DRIVE_FIXED, -1, "Samsung ssd 860", "ext4", 1},
        {1, DRIVE_REMOVABLE, -1, "Cruzer Blade", "vfat", -1},
        {1, DRIVE_REMOVABLE, -1, "Kingston DataTraveler", "vfat", 1},
        {1, DRIVE_REMOTE, -1, "", "", -1},
        {1, DRIVE_FIXED, -1, "WDC WD10EZEX", "M.2", 1},
        {1, DRIVE_FIXED, -1, "WDC WD10EZEX", "ssdfs", -1}, // the file system's name is compared as it is
        {0, DRIVE_FIXED, 1, "Samsung SSD 860", "ext4", 0},
        {1, DRIVE_CDROM, 1, "SSD", "udf", 0},
        {1, DRIVE_RAMDISK, -1, "SSD", "tmpfs", 0},
    };
    for (const auto& r : rows) {
        TVolumeInfo v;
        v.valid = r.valid;
        v.driveType = r.driveType;
        v.trimState = r.trim;
        v.productId = QString::fromUtf8(r.product);
        v.fileSystemName = QString::fromUtf8(r.fileSystem);
        EXPECT_EQ(v.IsSsd(), r.expected) << r.product << ' ' << r.fileSystem;
    }
    // Undetermined counts as a hard disk for the device.
    TVolumeInfo v;
    v.root = QStringLiteral("/x");
    v.driveType = DRIVE_FIXED;
    v.diskNumber = -1;
    v.productId = QStringLiteral("ST2000DM008");
    TDeviceList list;
    EXPECT_EQ(AddVolumeToDevices(list, v)->category, 1);
}

TEST(SysInfoDevices, SizesAndSerials)
{
    testutil::TLogCapture log;
    EXPECT_EQ(WorkaroundISSUE20250124(4096), 4096);
    EXPECT_EQ(WorkaroundISSUE20250124(0), 0);
    EXPECT_EQ(WorkaroundISSUE20250124(-4096), 4096);
    const auto entries = log.EntriesOf(QStringLiteral("SysInfo.cpp"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.level, QStringLiteral("DebugRel"));
    EXPECT_EQ(entries[0].first.description, QStringLiteral("ISSUE20250124"));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("WorkaroundISSUE2025012418446744073709547520=>4096")))
        << entries[0].second.toStdString();
    EXPECT_EQ(WorkaroundISSUE20250124(std::numeric_limits<std::int64_t>::min()),
              std::numeric_limits<std::int64_t>::max());

    EXPECT_EQ(ClampedClusters(5), 5u);
    EXPECT_EQ(ClampedClusters(0xFFFFFFFFull), 0xFFFFFFFFu);
    EXPECT_EQ(ClampedClusters(0x100000000ull), 0xFFFFFFFFu); // clamped, not wrapped to 0
    EXPECT_EQ(ClampedClusters(0x1FFFFFFFFull), 0xFFFFFFFFu);

    const struct
    {
        const char* uuid;
        std::uint32_t serial;
    } rows[] = {
        {"ABCD-1234", 0xABCD1234u},       {"0123456789ABCDEF", 0x89ABCDEFu},
        {"1b4e28ba-2fa1-11d2-883f-0016d3cca427", 0x1b4e28bau}, {"", 0}, {"xyz", 0}, {"12-34", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(VolumeSerialOfUuid(QString::fromUtf8(r.uuid)), r.serial) << r.uuid;

    EXPECT_EQ(DiskNumberOfIdentity(QStringLiteral("wwn:x")), DiskNumberOfIdentity(QStringLiteral("wwn:x")));
    EXPECT_NE(DiskNumberOfIdentity(QStringLiteral("wwn:x")), DiskNumberOfIdentity(QStringLiteral("wwn:y")));
    EXPECT_GE(DiskNumberOfIdentity(QStringLiteral("wwn:x")), 0);

    const struct
    {
        std::uint32_t value;
        const char* text;
    } drives[] = {{0, "??? (Type 0)"}, {1, "??? (Type 1)"}, {2, "REMOVABLE"}, {3, "FIXED"},
                  {4, "REMOTE"},       {5, "CDROM"},        {6, "RAMDISK"},   {7, "??? (Type ?)"}};
    for (const auto& d : drives)
        EXPECT_EQ(DriveTypeToText(d.value), QString::fromUtf8(d.text));
    const struct
    {
        std::uint32_t value;
        const char* text;
    } buses[] = {{0, "Unknown bus"}, {1, "SCSI bus"},     {7, "USB bus"},          {11, "SATA bus"},
                 {12, "SD bus"},     {14, "Virtual bus"}, {15, "File Backed Virtual bus"}, {17, "Nvme bus"},
                 {18, "Unknown bus"}, {19, "Unknown bus"}, {20, "Max bus"},         {21, "Unknown bus"}};
    for (const auto& b : buses)
        EXPECT_EQ(BusTypeToText(b.value), QString::fromUtf8(b.text));
}

TEST(SysInfoDevices, ProcessorCounts)
{
    // 4 cores of 2 threads each, with their caches and one package.
    TSysTree tree;
    const QString cpus = QStringLiteral("/sys/devices/system/cpu");
    tree.Write(cpus + QStringLiteral("/online"), "0-7\n");
    for (int cpu = 0; cpu < 8; ++cpu) {
        const QString folder = cpus + QStringLiteral("/cpu") + QString::number(cpu);
        const int core = cpu % 4;
        tree.Write(folder + QStringLiteral("/topology/core_cpus_list"),
                   QByteArray::number(core) + ',' + QByteArray::number(core + 4) + '\n');
        tree.Write(folder + QStringLiteral("/topology/package_cpus_list"), "0-7\n");
        tree.Write(folder + QStringLiteral("/cache/index0/level"), "1\n");
        tree.Write(folder + QStringLiteral("/cache/index0/type"), "Data\n");
        tree.Write(folder + QStringLiteral("/cache/index0/shared_cpu_list"),
                   QByteArray::number(core) + ',' + QByteArray::number(core + 4) + '\n');
        tree.Write(folder + QStringLiteral("/cache/index1/level"), "3\n");
        tree.Write(folder + QStringLiteral("/cache/index1/type"), "Unified\n");
        tree.Write(folder + QStringLiteral("/cache/index1/shared_cpu_list"), "0-7\n");
    }
    const auto records = LogicalProcessorRecords(tree.Root() + cpus, tree.Root() + QStringLiteral("/none"));
    std::int32_t logical = -1;
    std::int32_t physical = -1;
    EXPECT_FALSE(CountProcessorCoresOf(records.data(), std::uint32_t(records.size() * sizeof(records[0])), &logical,
                                       &physical));
    EXPECT_EQ(physical, 4);
    EXPECT_EQ(logical, 8);

    // An unknown relationship is logged and passed over.
    testutil::TLogCapture log;
    auto odd = records;
    odd.front().Relationship = LOGICAL_PROCESSOR_RELATIONSHIP(7);
    EXPECT_FALSE(CountProcessorCoresOf(odd.data(), std::uint32_t(odd.size() * sizeof(odd[0])), nullptr, &physical));
    EXPECT_EQ(physical, 3);
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("SysInfo.cpp")),
              std::vector<QString>{QStringLiteral("Unsupported LOGICAL_PROCESSOR_RELATIONSHIP value")});

    // No topology: the outputs stay 0, and the counts become the processors online.
    EXPECT_TRUE(CountProcessorCoresOf(nullptr, 0, &logical, &physical));
    EXPECT_EQ(logical, 0);
    EXPECT_EQ(physical, 0);
    EXPECT_EQ(CountOrOnline(0), std::int32_t(GetNumberOfProcessors()));
    EXPECT_EQ(CountOrOnline(3), 3);

    EXPECT_GE(GetNumPhysicalCores(), 1);
    EXPECT_GE(GetNumLogicalProcessors(), GetNumPhysicalCores());
    EXPECT_EQ(GetNumLogicalProcessors(), GetNumLogicalProcessors());
}

TEST_F(SysInfoVolumesTest, DiskReports)
{
    testutil::TLogCapture log;
    const QString full = AnalyseDisks(false);
    const QString brief = AnalyseDisks(true);
    ASSERT_TRUE(full.endsWith(QStringLiteral("\r\n")));
    const QStringList fullLines = full.chopped(2).split(QStringLiteral("\r\n"));
    const QStringList briefLines = brief.chopped(2).split(QStringLiteral("\r\n"));
    ASSERT_EQ(fullLines.size(), 8);
    ASSERT_EQ(briefLines.size(), 8);

    const TVolumeInfo root(QStringLiteral("/"));
    const QString disk = QString::number(root.diskNumber);
    const QRegularExpression rootLine(QStringLiteral("^/: FIXED\\[DiskNumber=") + disk
                                      + QStringLiteral("\\]\\[SSD\\]\\[NCQ\\]\\[SATA bus\\]\\[Mounted-ext4\\]"
                                                       "\\[HD space=[0-9.,]+ [KMGTP]B/[0-9.,]+ [KMGTP]B\\]"
                                                       "\\[Cluster size=\\d+ bytes\\]\t\t\t\t"
                                                       "\\[\\|Samsung SSD 860\\|1B6Q\\|S3Z9NB0K123456\\]$"));
    EXPECT_TRUE(rootLine.match(fullLines[0]).hasMatch()) << fullLines[0].toStdString();
    EXPECT_EQ(briefLines[0], QStringLiteral("/: FIXED[SSD][") + ByteSizeToStr(root.totalBytes, 0, QStringLiteral(" "))
                                 + QStringLiteral("B][|Samsung SSD 860|1B6Q|S3Z9NB0K123456]"));
    EXPECT_TRUE(fullLines[1].startsWith(QStringLiteral("/home: FIXED[DiskNumber=") + disk + QStringLiteral("][No SSD]")))
        << fullLines[1].toStdString();
    EXPECT_TRUE(fullLines[2].startsWith(QStringLiteral("/data: FIXED[DiskNumber=-1][SSD][NCQ][Nvme bus][Mounted-ext4]")))
        << fullLines[2].toStdString();
    EXPECT_TRUE(fullLines[3].startsWith(QStringLiteral("/media/usb: REMOVABLE[DiskNumber=")));
    EXPECT_TRUE(fullLines[3].endsWith(QStringLiteral("[SanDisk|Cruzer Blade|1.00|4C530001230915117143]")));
    EXPECT_EQ(fullLines[4], QStringLiteral("/mnt/nas: REMOTE(smb://nas/photos)[DiskNumber=-1][SSD undefined][Unknown bus]"
                                           "[Mounted-][HD space=0 KB/0 KB][Cluster size=0 bytes]\t\t\t\t[|||]"));
    EXPECT_EQ(briefLines[4], QStringLiteral("/mnt/nas: REMOTE(smb://nas/photos)[SSD undefined][0 KB][|||]"));
    EXPECT_TRUE(fullLines[5].startsWith(QStringLiteral("/tmp: RAMDISK[DiskNumber=-1][No SSD][Unknown bus][Mounted-tmpfs]")));
    EXPECT_TRUE(fullLines[6].startsWith(QStringLiteral("/media/cd: CDROM[DiskNumber=-1][No SSD]")));
    EXPECT_TRUE(fullLines[7].startsWith(QStringLiteral("/mnt/lost: FIXED[DiskNumber=-1][SSD undefined]")));

    const auto entries = log.EntriesOf(QStringLiteral("SysInfo.cpp"));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].first.description, QStringLiteral("Local drives"));
    EXPECT_EQ(entries[0].first.level, QStringLiteral("Init"));
    EXPECT_TRUE(entries[0].second.contains(
        QStringLiteral("# drives=8 Drives=/ /home /data /media/usb /mnt/nas /tmp /media/cd /mnt/lost ]")))
        << entries[0].second.toStdString();

    // No volume at all: empty reports, and the list logged empty.
    tree.Write(QStringLiteral("/proc/self/mountinfo"), "27 1 0:43 / /proc rw - proc proc rw\n");
    EXPECT_EQ(AnalyseDisks(false), QString());
    EXPECT_EQ(AnalyseDisks(true), QString());
}

TEST(SysInfoDevices, LiveVolumesHaveTheirShape)
{
    const QString report = AnalyseDisks(false);
    static const QRegularExpression line(QStringLiteral(
        "^/[^:]*: (FIXED|REMOVABLE|REMOTE|CDROM|RAMDISK)(\\([^)]*\\))?\\[DiskNumber=-?\\d+\\]\\[(SSD|No SSD|SSD undefined)\\]"
        "(\\[NCQ\\])?\\[[A-Za-z0-9 -]+ bus\\]\\[(Mounted-|Not_Mounted)[^\\]]*\\]\\[HD space=[^\\]]*\\]"
        "\\[Cluster size=\\d+ bytes\\]\t\t\t\t\\[[^|]*\\|[^|]*\\|[^|]*\\|[^|]*\\]$"));
    for (const QString& l : report.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    const TVolumeInfo root(QStringLiteral("/"));
    EXPECT_EQ(root.root, QStringLiteral("/"));
    EXPECT_EQ(root.valid, 1);
}

TEST_F(SysInfoVolumesTest, CaseFoldingVolumesAnswerFromOneReading)
{
    const TCaseFoldingVolumes volumes(tree.Root());
    for (const char* path : {"/media/usb/Photos/a.jpg", "/mnt/nas/x", "/home/ann", "/", "/tmp/a"})
        EXPECT_EQ(volumes.IsCaseFolding(QString::fromUtf8(path)),
                  IsPathOnCaseFoldingVolume(QString::fromUtf8(path), tree.Root()))
            << path;
    EXPECT_TRUE(volumes.IsCaseFolding(QStringLiteral("/mnt/nas/x")));
    EXPECT_FALSE(volumes.IsCaseFolding(QStringLiteral("/home/ann")));
    EXPECT_FALSE(volumes.IsCaseFolding(QStringLiteral("relative/path"))) << "no mount holds it";

    // Without any such volume every path answers no.
    tree.Write(QStringLiteral("/proc/self/mountinfo"), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                       "23 22 8:2 / /home rw - xfs /dev/sda2 rw\n");
    const TCaseFoldingVolumes plain(tree.Root());
    for (const char* path : {"/media/usb/Photos/a.jpg", "/mnt/nas/x", "/home/ann", "/"})
        EXPECT_FALSE(plain.IsCaseFolding(QString::fromUtf8(path))) << path;
}

} // namespace
