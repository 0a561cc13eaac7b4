#pragma once

// Volumes, the physical devices that hold the sources of a search, and the
// processor counts their worker-thread counts resolve to (part of the unit
// SysInfo). A volume is a mount of the mount table: its mount point stands
// for the drive letter, and a path's volume is the mount that holds it. The
// devices group volumes by the whole disk behind them; network servers and
// portable devices are devices of their own. Each device has a number of
// worker threads for each comparison pool, by its kind, category and bus.
//
// Thread safety: TVolumeInfo records belong to their caller. The device
// list is built and read on the main thread without a lock. The processor
// counts are computed on first use and never change; any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/MountTable.h"
#include "platform/ProcSys.h"
#include "platform/VolumeQuery.h"

// Windows drive types.
constexpr std::uint32_t DRIVE_UNKNOWN = 0;
constexpr std::uint32_t DRIVE_NO_ROOT_DIR = 1;
constexpr std::uint32_t DRIVE_REMOVABLE = 2;
constexpr std::uint32_t DRIVE_FIXED = 3;
constexpr std::uint32_t DRIVE_REMOTE = 4;
constexpr std::uint32_t DRIVE_CDROM = 5;
constexpr std::uint32_t DRIVE_RAMDISK = 6;

// Windows storage bus types the program names.
constexpr std::int32_t BusTypeUnknown = 0;
constexpr std::int32_t BusTypeScsi = 1;
constexpr std::int32_t BusType1394 = 4;
constexpr std::int32_t BusTypeUsb = 7;
constexpr std::int32_t BusTypeSata = 11;
constexpr std::int32_t BusTypeSd = 12;
constexpr std::int32_t BusTypeMmc = 13;
constexpr std::int32_t BusTypeVirtual = 14;
constexpr std::int32_t BusTypeNvme = 17;

// The facts of one volume.
class TVolumeInfo
{
public:
    // Every number 0, every text empty, valid 1, trimState -1; no query.
    TVolumeInfo();
    // Init(path).
    explicit TVolumeInfo(const QString& path);

    // Resets every field as a fresh record, sets root to the mount point of
    // the volume that holds the path (empty when none does: drive type 1)
    // and runs RetrieveData. The outcome is in the fields.
    void Init(const QString& path);
    // The queries, each failure logged: 0, or the error of the volume
    // information (statvfs), which also clears valid.
    int RetrieveData();
    // 1 SSD, 0 not an SSD, -1 undetermined: by TRIM when known, else by the
    // product's name.
    int IsSsd() const;

    QString root;                // the mount point
    std::uint32_t driveType = 0; // DRIVE_...
    std::uint8_t valid = 1;
    std::int32_t numDiskExtents = 0; // whole disks behind the volume; -1 unknown or none
    std::int32_t diskNumber = 0;     // of the one whole disk, the same on every run; -1 unknown, none or several
    std::uint8_t readOnly = 0;
    std::uint8_t removableMedia = 0;
    std::uint8_t commandQueueing = 0;
    std::int32_t busType = 0;
    QString vendorId;
    QString productId;
    QString productRevision;
    QString serialNumber;
    std::uint32_t volumeSerialNumber = 0; // 32 bits of the file system's UUID
    QString displayName;                  // the label, else the mount point's last part
    QString fileSystemName;               // the mount's type
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0; // free blocks of the file system, the part kept for root included
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t bytesPerSector = 0;
    std::uint32_t freeClusters = 0; // counts beyond 32 bits are clamped
    std::uint32_t totalClusters = 0;
    std::int32_t trimState = -1; // -1 undetermined, 0 off, 1 on

private:
    void Reset();
    int RetriveStorageDevice();
    void RetrivePhysicalDrive();
    void RetriveTrim();
    int RetrieveVolumeInformation(const sVolumeSpace& space);
    void RetriveGetDiskFreeSpace(const sVolumeSpace& space);
    void RetriveGetDiskFreeSpaceEx(const sVolumeSpace& space);

    QString sysRoot_;
    bool hasMount_ = false;
    sMountEntry mount_;
    sVolumeDevice device_;
};

QString DriveTypeToText(std::uint32_t driveType);
QString BusTypeToText(std::uint32_t busType);

// A value negative as a signed number becomes its absolute value, logged at
// DebugRel ("ISSUE20250124"); others pass unchanged.
std::int64_t WorkaroundISSUE20250124(std::int64_t value);

// The disk number of a disk's identity: 31 bits of its digest.
std::int32_t DiskNumberOfIdentity(const QString& identity);
// The 32-bit serial of a file system's UUID: the 8 digits of FAT's and
// exFAT's "ABCD-1234", the last 8 of NTFS's 16 (the serial Windows shows),
// the first 8 of any other; 0 when there are none.
std::uint32_t VolumeSerialOfUuid(const QString& uuid);
// Clusters of a statvfs count: above 32 bits the largest 32-bit count.
std::uint32_t ClampedClusters(std::uint64_t count);

// Thread counts stored for a device: as many as logical processors, or as
// physical cores; any other value is literal.
constexpr std::int32_t kThreadsLogical = 0x7FFFFFFF;
constexpr std::int32_t kThreadsPhysical = std::int32_t(0x80000000u);

// Kinds of comparison pools, the index of TDevice::numThreads.
enum ePoolKind : std::int8_t { PoolIdentical = 0, PoolImages = 1, PoolVideos = 2, PoolAudio = 3 };

// One physical device.
class TDevice
{
public:
    std::int32_t kind = 0;       // 0 local disk, 1 network server, 2 portable device
    std::int32_t category = 0;   // local: 1 HDD, 2 SSD, 3 CD-ROM, 4 RAM disk, 5 removable, 6 remote
    std::int32_t busType = 0;    // of the first volume
    std::int32_t diskNumber = 0; // local: of the first volume (-1 for other drive types); server 0; portable: position
    std::int32_t numThreads[4] = {0, 0, 0, 0};
    QStringList paths; // sorted, without duplicates: mount points, "smb://server", "#" + device name

    // The root the path has for this kind of device: local, the mount point
    // of the volume holding it; server, "smb://" + the server name; portable
    // device, the text before the first "/". Empty when it has none.
    QString GetPathRoot(const QString& path) const;
    // Some entry of paths is the path's root, whole and case-sensitive.
    bool HoldsPath(const QString& path) const;
    // A local device, and the path's volume is removable or fixed on this
    // device's disk (all queries of the volume run).
    bool IsOnSameDisk(const QString& path) const;
    // Inserts the path in order unless it is there.
    void AddPath(const QString& path);
    // Appends every entry of paths, in order, without separator.
    void GetPathsText(QString& text) const;
    bool IsRemovableOrRemote() const;
    void InitNumThreads();
    // The count of the pool kind, L and P resolved; 0 for a kind outside 0..3.
    std::int32_t GetNumThreads(std::int8_t poolKind) const;
};

// Which volumes compare names without case, from the mount table as it was
// when the record was made; a search makes one and asks it for every file.
// Const methods may run on any thread.
class TCaseFoldingVolumes
{
public:
    // rootFolder: the system's root (empty: the running system).
    explicit TCaseFoldingVolumes(const QString& rootFolder = QString());
    // The volume that holds the absolute path compares names without case;
    // false when no mount holds it.
    bool IsCaseFolding(const QString& path) const;

private:
    std::vector<sMountEntry> mounts_;
    std::vector<bool> folding_;
    bool anyFolding_ = false;
};

// Devices in the order added; every lookup returns the first match.
using TDeviceList = std::vector<std::unique_ptr<TDevice>>;

// The program-wide list, made by the main window: Create makes it empty,
// Free drops it and its devices. Count and lookup give 0 and null without it.
void CreateDeviceList();
void FreeDeviceList();
TDeviceList* GetDeviceList();
std::int32_t GetNumDevices();
TDevice* GetDevice(std::int32_t index);

// The device that now holds the volume: an existing local device on the
// same disk, which gets the volume's mount point, or a new one.
TDevice* AddVolumeToDevices(TDeviceList& list, const TVolumeInfo& volume);
// A new server device, holding the path's server ("smb://server"), unless
// one holds it already. Nothing for a server that is no host name
// (IsHostName), nor for a path with a "." or ".." part.
void AddServerToDevices(TDeviceList& list, const QString& path);
// Always a new portable device.
void AddWpdToDevices(TDeviceList& list, const QString& path, std::int32_t position);
std::int32_t FindDeviceIndex(const TDeviceList& list, std::int32_t kind, const QString& path);
TDevice* FindDeviceByPath(const TDeviceList& list, const QString& path);
std::int32_t FindDeviceIndexByPath(const TDeviceList& list, const QString& path);

// The processor topology's counts: false on success; true, the outputs 0,
// when the topology is unavailable.
bool CountProcessorCores(std::int32_t* logical, std::int32_t* physical);
// The same over records handed in (null: unavailable).
bool CountProcessorCoresOf(const SYSTEM_LOGICAL_PROCESSOR_INFORMATION* records, std::uint32_t length,
                           std::int32_t* logical, std::int32_t* physical);
// Cached on first use; the processors online when the topology gives 0.
std::int32_t GetNumLogicalProcessors();
std::int32_t GetNumPhysicalCores();
// A count of the topology, or the processors online in place of 0.
std::int32_t CountOrOnline(std::int32_t count);

// The mount points of the volumes of the mount table, in its order: mounts
// that are volumes and that no later mount on the same point covers.
QStringList GetVolumeMountPoints();

// One line a volume of the mount table, in its order: the mount point,
// ": ", the drive type, the share of a network volume in parentheses, the
// disk number (full report), SSD or not, then in the full report queueing,
// bus, file system and sizes, cluster size and four tabs, in the brief one
// the size, and last the descriptor texts and CR LF. The full report also
// logs the list of volumes.
QString AnalyseDisks(bool brief);
