#include "devices/SysInfoVolumes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>

#include "devices/SysInfo.h"
#include "devices/SysInfoLog.h"
#include "lib/LibGenDynFunctions.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/MD5.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/NetProviders.h"
#include "platform/RtlText.h"
#include "platform/ShareMounts.h"
#include "platform/ShareNames.h"
#include "platform/WinError.h"

namespace {

constexpr int kErrorMoreData = 234; // ERROR_MORE_DATA: the extents do not fit one record
constexpr std::uint32_t kDefaultSectorSize = 512;

const QString kNetworkPrefix = QStringLiteral("smb://");

std::unique_ptr<TDeviceList> gDeviceList;
std::atomic<std::int32_t> gLogicalProcessors{0};
std::atomic<std::int32_t> gPhysicalCores{0};

std::int32_t BusTypeOf(const QString& bus)
{
    if (bus == QLatin1String("usb"))
        return BusTypeUsb;
    if (bus == QLatin1String("ata"))
        return BusTypeSata;
    if (bus == QLatin1String("nvme"))
        return BusTypeNvme;
    if (bus == QLatin1String("scsi"))
        return BusTypeScsi;
    if (bus == QLatin1String("mmc"))
        return BusTypeSd;
    if (bus == QLatin1String("virtio"))
        return BusTypeVirtual;
    if (bus == QLatin1String("ieee1394"))
        return BusType1394;
    return BusTypeUnknown;
}

std::int64_t SaturatedProduct(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (a != 0 && b > kMax / a)
        return std::int64_t(kMax);
    return std::int64_t(a * b);
}

// The mount point of the volume that holds the path; empty when none does.
bool FindVolume(const QString& sysRoot, const QString& path, sMountEntry& volume)
{
    const std::vector<sMountEntry> mounts = ReadMountTable(sysRoot);
    const int index = FindMountOfPath(mounts, path);
    if (index < 0 || !IsVolumeMount(mounts[std::size_t(index)]))
        return false;
    volume = mounts[std::size_t(index)];
    return true;
}

QString LastPart(const QString& mountPoint)
{
    const QString last = mountPoint.section(u'/', -1);
    return last.isEmpty() ? mountPoint : last;
}

} // namespace

// ---------------------------------------------------------------------------
// Volumes

TVolumeInfo::TVolumeInfo() = default;

TVolumeInfo::TVolumeInfo(const QString& path)
{
    Init(path);
}

void TVolumeInfo::Reset()
{
    *this = TVolumeInfo();
}

void TVolumeInfo::Init(const QString& path)
{
    Reset();
    sysRoot_ = SysInfoRoot();
    hasMount_ = FindVolume(sysRoot_, path, mount_);
    if (hasMount_)
        root = mount_.mountPoint;
    RetrieveData();
}

int TVolumeInfo::RetrieveData()
{
    const QString details = QStringLiteral("Volume=") + root;
    const eMountKind kind = hasMount_ ? MountKindOf(mount_) : eMountKind::System;
    device_ = hasMount_ && kind != eMountKind::Network ? ReadVolumeDevice(sysRoot_, mount_) : sVolumeDevice();

    switch (kind) {
    case eMountKind::Network: driveType = DRIVE_REMOTE; break;
    case eMountKind::Optical: driveType = DRIVE_CDROM; break;
    case eMountKind::Memory: driveType = DRIVE_RAMDISK; break;
    case eMountKind::Block:
    case eMountKind::Local:
        driveType = !device_.disks.empty() && device_.disks.front().removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
        break;
    case eMountKind::System: driveType = DRIVE_NO_ROOT_DIR; break;
    }

    if (hasMount_)
        displayName = device_.label.isEmpty() ? LastPart(root) : device_.label;

    // Network volumes are never asked: a server that does not answer would hold the caller.
    if (driveType == DRIVE_REMOTE)
        return ERROR_SUCCESS;

    if (!device_.found) {
        // No block device: no disk stands behind the volume.
        numDiskExtents = -1;
        diskNumber = -1;
        LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("RetrieveData"), QStringLiteral("Error Getting Disk Info."),
                   eLogLevel::Verbose, details, ERROR_FILE_NOT_FOUND);
    } else {
        if (RetriveStorageDevice() == ERROR_SUCCESS)
            RetrivePhysicalDrive();
        if (driveType == DRIVE_REMOVABLE || driveType == DRIVE_FIXED)
            RetriveTrim();
    }

    sVolumeSpace space;
    const int statCode = hasMount_ ? StatVolume(sysRoot_, root, space) : ERROR_PATH_NOT_FOUND;
    const int r = statCode == ERROR_SUCCESS ? RetrieveVolumeInformation(space) : statCode;
    if (r != ERROR_SUCCESS) {
        LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("RetrieveVolumeInformation"), QStringLiteral("Error Getting Disk Info."),
                   eLogLevel::Warning, details, r);
        valid = 0;
        return r;
    }
    RetriveGetDiskFreeSpace(space);
    RetriveGetDiskFreeSpaceEx(space);
    return ERROR_SUCCESS;
}

int TVolumeInfo::RetriveStorageDevice()
{
    if (device_.disks.empty()) {
        LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("RetriveStorageDevice"), QStringLiteral("Error Getting Disk Info!"),
                   eLogLevel::Warning, QStringLiteral("Volume=") + root, ERROR_INVALID_FUNCTION);
        return ERROR_INVALID_FUNCTION;
    }
    // Several disks (a volume group, a RAID): the first one describes the volume.
    const sDiskFacts& disk = device_.disks.front();
    removableMedia = disk.removable ? 1 : 0;
    commandQueueing = disk.queueDepth > 1 || disk.bus == QLatin1String("nvme") ? 1 : 0;
    busType = BusTypeOf(disk.bus);
    vendorId = Trim(disk.vendor);
    productId = Trim(disk.model);
    productRevision = Trim(disk.revision);
    serialNumber = Trim(disk.serial);
    return ERROR_SUCCESS;
}

void TVolumeInfo::RetrivePhysicalDrive()
{
    if (device_.disks.size() == 1) {
        numDiskExtents = 1;
        diskNumber = DiskNumberOfIdentity(device_.disks.front().identity);
        return;
    }
    numDiskExtents = -1;
    diskNumber = -1;
    LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("RetrivePhysicalDrive"), QStringLiteral("Error Getting Disk Info!"),
               eLogLevel::Warning, QStringLiteral("Volume=") + root, kErrorMoreData);
}

void TVolumeInfo::RetriveTrim()
{
    if (device_.discardMaxBytes >= 0) {
        trimState = device_.discardMaxBytes > 0 ? 1 : 0;
        return;
    }
    LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("RetriveTrim"), QStringLiteral("Error Getting Disk Info. RetriveTrim Method 1"),
               eLogLevel::Verbose, QStringLiteral("Volume=") + root, ERROR_NOT_SUPPORTED);
}

int TVolumeInfo::RetrieveVolumeInformation(const sVolumeSpace& space)
{
    volumeSerialNumber = VolumeSerialOfUuid(device_.uuid);
    if (displayName.isEmpty())
        displayName = device_.label;
    fileSystemName = mount_.fsType;
    readOnly = space.readOnly || mount_.options.split(u',').contains(QStringLiteral("ro")) ? 1 : 0;
    return ERROR_SUCCESS;
}

void TVolumeInfo::RetriveGetDiskFreeSpace(const sVolumeSpace& space)
{
    std::uint64_t sector = kDefaultSectorSize;
    if (!device_.disks.empty() && device_.disks.front().logicalBlockSize > 0)
        sector = device_.disks.front().logicalBlockSize;
    if (space.fragmentSize > 0 && space.fragmentSize < sector)
        sector = space.fragmentSize;
    bytesPerSector = std::uint32_t(sector);
    sectorsPerCluster = ClampedClusters(space.fragmentSize / sector);
    freeClusters = ClampedClusters(space.freeBlocks);
    totalClusters = ClampedClusters(space.blocks);
}

void TVolumeInfo::RetriveGetDiskFreeSpaceEx(const sVolumeSpace& space)
{
    totalBytes = WorkaroundISSUE20250124(SaturatedProduct(space.blocks, space.fragmentSize));
    freeBytes = WorkaroundISSUE20250124(SaturatedProduct(space.freeBlocks, space.fragmentSize));
}

int TVolumeInfo::IsSsd() const
{
    if (valid == 0 || (driveType != DRIVE_REMOVABLE && driveType != DRIVE_FIXED && driveType != DRIVE_REMOTE))
        return 0;
    if (trimState != -1)
        return trimState;
    static const char* const kSsdWords[] = {
        "SSD",     "NVME",    "OCZ",   "SPCC",    "PATRIOT", "SOLID", "SILICONHARDDISK", "PHOTOFAST", "STT_FTM", "SUPER TALENT",
        "KINGSTON", "SANDISK", "ADATA", "CORSAIR", "CRUCIAL", "SKILL", "INTEL",           "LITEONIT",  "PNY",     "HYNIX",
    };
    const QString product = productId.toUpper();
    for (const char* word : kSsdWords)
        if (product.contains(QLatin1String(word)))
            return 1;
    if (fileSystemName.contains(QLatin1String("SSD")) || fileSystemName.contains(QLatin1String("M.2")))
        return 1;
    return -1;
}

QString DriveTypeToText(std::uint32_t driveType)
{
    switch (driveType) {
    case 0: return QStringLiteral("??? (Type 0)");
    case 1: return QStringLiteral("??? (Type 1)");
    case 2: return QStringLiteral("REMOVABLE");
    case 3: return QStringLiteral("FIXED");
    case 4: return QStringLiteral("REMOTE");
    case 5: return QStringLiteral("CDROM");
    case 6: return QStringLiteral("RAMDISK");
    default: return QStringLiteral("??? (Type ?)");
    }
}

QString BusTypeToText(std::uint32_t busType)
{
    static const char* const kNames[] = {
        nullptr,         "SCSI bus",  "ATAPI bus", "FIXED bus", "IEEE-1394 bus", "SSA bus",
        "Fibre bus",     "USB bus",   "RAID bus",  "iSCSI bus", "SAS bus",       "SATA bus",
        "SD bus",        "MMC bus",   "Virtual bus", "File Backed Virtual bus", "Spaces bus", "Nvme bus",
    };
    if (busType == 20)
        return QStringLiteral("Max bus");
    if (busType < std::size(kNames) && kNames[busType] != nullptr)
        return QLatin1String(kNames[busType]);
    return QStringLiteral("Unknown bus");
}

std::int64_t WorkaroundISSUE20250124(std::int64_t value)
{
    if (value >= 0)
        return value;
    const std::int64_t fixed =
        value == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -value;
    LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("WorkaroundISSUE20250124"), QStringLiteral("ISSUE20250124"),
               eLogLevel::DebugRel,
               QStringLiteral("WorkaroundISSUE20250124") + QString::number(std::uint64_t(value)) + QStringLiteral("=>")
                   + QString::number(std::uint64_t(fixed)),
               -1);
    return fixed;
}

std::int32_t DiskNumberOfIdentity(const QString& identity)
{
    return std::int32_t(MD5StringTo64(identity.toUtf8(), true) & 0x7FFFFFFF);
}

std::uint32_t VolumeSerialOfUuid(const QString& uuid)
{
    QString digits;
    for (QChar c : uuid)
        if (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'))
            digits += c;
    // The digits must be the whole text but its dashes.
    if (digits.size() != uuid.size() - uuid.count(u'-') || digits.size() < 8)
        return 0;
    const QString serial = digits.size() == 16 ? digits.right(8) : digits.left(8);
    return serial.toUInt(nullptr, 16);
}

std::uint32_t ClampedClusters(std::uint64_t count)
{
    return std::uint32_t(std::min<std::uint64_t>(count, 0xFFFFFFFFu));
}

// ---------------------------------------------------------------------------
// Devices

QString TDevice::GetPathRoot(const QString& path) const
{
    switch (kind) {
    case 0: {
        sMountEntry volume;
        return FindVolume(SysInfoRoot(), path, volume) ? volume.mountPoint : QString();
    }
    case 1: {
        if (!path.startsWith(kNetworkPrefix))
            return QString();
        const QString server = path.mid(kNetworkPrefix.size()).section(u'/', 0, 0);
        return server.isEmpty() ? QString() : kNetworkPrefix + server;
    }
    case 2:
        return path.section(u'/', 0, 0);
    default:
        return QString();
    }
}

bool TDevice::HoldsPath(const QString& path) const
{
    // Whole roots: "/" must not hold what lies on the volume mounted at /home.
    const QString root = GetPathRoot(path);
    if (root.isEmpty())
        return false;
    // Server names compare without the case of ASCII letters:
    // "smb://NAS/photos" is on smb://nas, "smb://naſ" is another server.
    if (kind == 1)
        return std::any_of(paths.begin(), paths.end(),
                           [&](const QString& held) { return CompareNetworkNames(held, root) == 0; });
    return std::binary_search(paths.begin(), paths.end(), root);
}

bool TDevice::IsOnSameDisk(const QString& path) const
{
    if (kind != 0)
        return false;
    const TVolumeInfo volume(path);
    return (volume.driveType == DRIVE_REMOVABLE || volume.driveType == DRIVE_FIXED) && volume.diskNumber != -1
           && volume.diskNumber == diskNumber;
}

void TDevice::AddPath(const QString& path)
{
    const auto at = std::lower_bound(paths.begin(), paths.end(), path);
    if (at == paths.end() || *at != path)
        paths.insert(at, path);
}

void TDevice::GetPathsText(QString& text) const
{
    for (const QString& path : paths)
        text += path;
}

bool TDevice::IsRemovableOrRemote() const
{
    if (kind == 2)
        return false;
    if (kind != 0)
        return true;
    return category == 3 || category == 5 || category == 6;
}

void TDevice::InitNumThreads()
{
    constexpr std::int32_t L = kThreadsLogical;
    constexpr std::int32_t P = kThreadsPhysical;
    const auto set = [this](std::int32_t identical, std::int32_t images, std::int32_t videos, std::int32_t audio) {
        numThreads[PoolIdentical] = identical;
        numThreads[PoolImages] = images;
        numThreads[PoolVideos] = videos;
        numThreads[PoolAudio] = audio;
    };
    const bool cardOrUsb = busType == BusTypeUsb || busType == BusTypeSd || busType == BusTypeMmc;
    switch (kind) {
    case 2: set(8, 4, 8, 12); return;
    case 1: set(2, 8, 6, L); return;
    case 0: break;
    default: return; // other kinds keep their counts
    }
    switch (category) {
    case 1:
        if (busType == BusTypeUnknown || busType == BusTypeUsb)
            set(1, 6, 6, 4);
        else
            set(1, 8, 6, P);
        break;
    case 2: set(L, L, L, L); break;
    case 3: set(1, 1, 1, 1); break;
    case 4: set(L, L, L, L); break;
    case 5: {
        const std::int32_t n = cardOrUsb ? P : 1;
        set(n, n, n, n);
        break;
    }
    case 6:
        if (busType == BusTypeUnknown)
            set(6, 8, 6, P);
        else if (cardOrUsb)
            set(2, 8, 6, P);
        else
            set(2, P, P, P);
        break;
    default: set(2, 6, 6, 6); break;
    }
}

std::int32_t TDevice::GetNumThreads(std::int8_t poolKind) const
{
    if (poolKind < PoolIdentical || poolKind > PoolAudio)
        return 0;
    const std::int32_t count = numThreads[poolKind];
    if (count == kThreadsLogical)
        return GetNumLogicalProcessors();
    if (count == kThreadsPhysical)
        return GetNumPhysicalCores();
    return count;
}

void CreateDeviceList()
{
    gDeviceList = std::make_unique<TDeviceList>();
}

void FreeDeviceList()
{
    gDeviceList.reset();
}

TDeviceList* GetDeviceList()
{
    return gDeviceList.get();
}

std::int32_t GetNumDevices()
{
    return gDeviceList ? std::int32_t(gDeviceList->size()) : 0;
}

TDevice* GetDevice(std::int32_t index)
{
    if (!gDeviceList || index < 0 || std::size_t(index) >= gDeviceList->size())
        return nullptr;
    return (*gDeviceList)[std::size_t(index)].get();
}

TDevice* AddVolumeToDevices(TDeviceList& list, const TVolumeInfo& volume)
{
    const QString path = volume.root;
    std::int32_t category = 0;
    switch (volume.driveType) {
    case DRIVE_REMOVABLE: category = 5; break;
    case DRIVE_FIXED: category = volume.IsSsd() == 1 ? 2 : 1; break;
    case DRIVE_REMOTE: category = 6; break;
    case DRIVE_CDROM: category = 3; break;
    case DRIVE_RAMDISK: category = 4; break;
    default: break;
    }
    const std::int32_t index = FindDeviceIndex(list, 0, path);
    if (index >= 0) {
        // The first volume of a disk decided category, bus and thread counts.
        TDevice* device = list[std::size_t(index)].get();
        if (!device->HoldsPath(path))
            device->AddPath(path);
        return device;
    }
    auto device = std::make_unique<TDevice>();
    device->kind = 0;
    device->category = category;
    device->busType = volume.busType;
    device->diskNumber =
        volume.driveType == DRIVE_REMOVABLE || volume.driveType == DRIVE_FIXED ? volume.diskNumber : -1;
    device->InitNumThreads();
    device->AddPath(path);
    list.push_back(std::move(device));
    return list.back().get();
}

void AddServerToDevices(TDeviceList& list, const QString& path)
{
    // A name from the network: only a host name makes a server, and a path
    // that leaves its place makes none.
    if (!path.startsWith(kNetworkPrefix))
        return;
    const QStringList parts = path.mid(kNetworkPrefix.size()).split(u'/');
    if (parts.isEmpty() || !IsHostName(parts[0]) || parts.contains(QStringLiteral("."))
        || parts.contains(QStringLiteral("..")))
        return;
    if (FindDeviceIndex(list, 1, path) >= 0)
        return;
    auto device = std::make_unique<TDevice>();
    device->kind = 1;
    device->InitNumThreads();
    // The server's root, so that the device holds every share of the server:
    // a share's path would hold nothing, as roots are compared whole.
    device->AddPath(kNetworkPrefix + parts[0]);
    list.push_back(std::move(device));
}

void AddWpdToDevices(TDeviceList& list, const QString& path, std::int32_t position)
{
    auto device = std::make_unique<TDevice>();
    device->kind = 2;
    device->diskNumber = position;
    device->InitNumThreads();
    device->AddPath(path);
    list.push_back(std::move(device));
}

std::int32_t FindDeviceIndex(const TDeviceList& list, std::int32_t kind, const QString& path)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TDevice& device = *list[i];
        if (device.kind != kind)
            continue;
        if ((kind == 0 && device.IsOnSameDisk(path)) || device.HoldsPath(path))
            return std::int32_t(i);
    }
    return -1;
}

TDevice* FindDeviceByPath(const TDeviceList& list, const QString& path)
{
    const std::int32_t index = FindDeviceIndexByPath(list, path);
    return index < 0 ? nullptr : list[std::size_t(index)].get();
}

std::int32_t FindDeviceIndexByPath(const TDeviceList& list, const QString& path)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->HoldsPath(path))
            return std::int32_t(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Processors

bool CountProcessorCoresOf(const SYSTEM_LOGICAL_PROCESSOR_INFORMATION* records, std::uint32_t length,
                           std::int32_t* logical, std::int32_t* physical)
{
    if (logical)
        *logical = 0;
    if (physical)
        *physical = 0;
    if (records == nullptr)
        return true;
    std::int32_t logicalCount = 0;
    std::int32_t physicalCount = 0;
    const std::size_t count = length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
    for (std::size_t i = 0; i < count; ++i) {
        switch (records[i].Relationship) {
        case RelationProcessorCore:
            ++physicalCount;
            logicalCount += std::popcount(records[i].ProcessorMask);
            break;
        case RelationNumaNode:
        case RelationCache:
        case RelationProcessorPackage:
            break;
        default:
            LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("GetLogicalProcessorInformation"),
                       QStringLiteral("Unsupported LOGICAL_PROCESSOR_RELATIONSHIP value"), eLogLevel::Warning,
                       QString(), -1);
            break;
        }
    }
    if (logical)
        *logical = logicalCount;
    if (physical)
        *physical = physicalCount;
    return false;
}

bool CountProcessorCores(std::int32_t* logical, std::int32_t* physical)
{
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer = nullptr;
    std::uint32_t length = 0;
    const int code = DynGetLogicalProcessorInformation(&buffer, &length);
    const bool failed = CountProcessorCoresOf(code == 0 ? buffer : nullptr, length, logical, physical);
    std::free(buffer);
    return failed;
}

std::int32_t CountOrOnline(std::int32_t count)
{
    return count > 0 ? count : std::int32_t(GetNumberOfProcessors());
}

std::int32_t GetNumLogicalProcessors()
{
    std::int32_t count = gLogicalProcessors.load();
    if (count == 0) {
        CountProcessorCores(&count, nullptr);
        count = CountOrOnline(count);
        gLogicalProcessors.store(count);
    }
    return count;
}

std::int32_t GetNumPhysicalCores()
{
    std::int32_t count = gPhysicalCores.load();
    if (count == 0) {
        CountProcessorCores(nullptr, &count);
        count = CountOrOnline(count);
        gPhysicalCores.store(count);
    }
    return count;
}

// ---------------------------------------------------------------------------
// Disk report

namespace {

QStringList VolumeMountPointsOf(const std::vector<sMountEntry>& mounts)
{
    QStringList points;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        // A later mount on the same point covers the earlier one.
        const bool covered = std::any_of(mounts.begin() + std::ptrdiff_t(i) + 1, mounts.end(),
                                         [&](const sMountEntry& m) { return m.mountPoint == mounts[i].mountPoint; });
        if (!covered && IsVolumeMount(mounts[i]))
            points.append(mounts[i].mountPoint);
    }
    return points;
}

} // namespace

QStringList GetVolumeMountPoints()
{
    return VolumeMountPointsOf(ReadMountTable(SysInfoRoot()));
}

QString AnalyseDisks(bool brief)
{
    const std::vector<sMountEntry> mounts = ReadMountTable(SysInfoRoot());
    const QStringList points = VolumeMountPointsOf(mounts);
    if (!brief) {
        QString details = QStringLiteral("# drives=") + QString::number(points.size()) + QStringLiteral(" Drives=");
        for (const QString& point : points)
            details += point + u' ';
        LogAdd(kSysInfoUnit, __LINE__, QStringLiteral("AnalyseDisks"), QStringLiteral("Local drives"), eLogLevel::Init, details,
                   -1);
    }
    const auto size = [](std::int64_t bytes) { return ByteSizeToStr(bytes, 0, QStringLiteral(" ")); };
    QString text;
    for (const QString& point : points) {
        const TVolumeInfo v(point);
        text += v.root + QStringLiteral(": ") + DriveTypeToText(v.driveType);
        if (v.driveType == DRIVE_REMOTE)
            text += u'(' + MappedNetworkName(mounts, point) + u')';
        if (!brief)
            text += QStringLiteral("[DiskNumber=")
                    + QString::number(v.driveType == DRIVE_REMOVABLE || v.driveType == DRIVE_FIXED ? v.diskNumber : -1)
                    + u']';
        const int ssd = v.IsSsd();
        text += ssd == 1 ? QStringLiteral("[SSD]") : ssd == 0 ? QStringLiteral("[No SSD]") : QStringLiteral("[SSD undefined]");
        if (!brief) {
            if (v.commandQueueing)
                text += QStringLiteral("[NCQ]");
            text += u'[' + BusTypeToText(std::uint32_t(v.busType)) + u']';
            text += u'[' + (v.valid ? QStringLiteral("Mounted-") : QStringLiteral("Not_Mounted")) + v.fileSystemName
                    + QStringLiteral("][HD space=") + size(v.freeBytes) + QStringLiteral("B/") + size(v.totalBytes)
                    + QStringLiteral("B]");
            text += QStringLiteral("[Cluster size=")
                    + QString::number(std::uint64_t(v.sectorsPerCluster) * v.bytesPerSector) + QStringLiteral(" bytes]")
                    + QStringLiteral("\t\t\t\t");
        } else {
            text += u'[' + size(v.totalBytes) + QStringLiteral("B]");
        }
        text += u'[' + v.vendorId + u'|' + v.productId + u'|' + v.productRevision + u'|' + v.serialNumber
                + QStringLiteral("]\r\n");
    }
    return text;
}

TCaseFoldingVolumes::TCaseFoldingVolumes(const QString& rootFolder)
    : mounts_(ReadMountTable(rootFolder))
{
    folding_.reserve(mounts_.size());
    for (const sMountEntry& mount : mounts_) {
        folding_.push_back(IsCaseFoldingMount(rootFolder, mount));
        anyFolding_ = anyFolding_ || folding_.back();
    }
}

bool TCaseFoldingVolumes::IsCaseFolding(const QString& path) const
{
    // Asked for every file a search meets: on a machine without such a
    // volume, no mount need be looked for.
    if (!anyFolding_)
        return false;
    const int index = FindMountOfPath(mounts_, path);
    return index >= 0 && folding_[std::size_t(index)];
}
