#pragma once

// Facts of the machine for its description and identifiers: the host name,
// the kernel and the distribution, the processor's name, clock and SSE2
// support, the firmware's DMI table (/sys/class/dmi/id) and the address of
// the first physical network adapter. Readers of files take the folder that
// stands for "/" (empty: the running system), so tests hand in a tree of
// their own. Nothing here needs root's rights: a file only root may read
// (board_serial) is a fact not given.
//
// Thread safety: no state; any thread.

#include <cstdint>

#include <QString>

// gethostname; empty when it fails.
QString GetHostName();
// uname's release ("6.1.0-18-amd64"); empty when it fails.
QString GetKernelRelease();

// A field of os-release (rootFolder + /etc/os-release, else
// /usr/lib/os-release) with its quotes removed; empty when absent.
QString OsReleaseField(const QString& rootFolder, const char* key);

struct sProcessorFacts
{
    QString name;         // "model name" of /proc/cpuinfo as written
    std::uint32_t mhz = 0; // base clock (cpufreq base_frequency, else cpuinfo_max_freq, else "cpu MHz"); 0 unknown
    bool sse2 = false;
};
sProcessorFacts ReadProcessorFacts(const QString& rootFolder);

// The DMI folder: 0 when it can be listed; ERROR_PATH_NOT_FOUND when it
// does not exist (containers, machines without DMI); another error code when
// it exists but cannot be read.
int DmiFolderState(const QString& rootFolder);
// One attribute of the DMI folder ("board_name"), its final line break
// removed: 0, or the error code when it is missing or cannot be read.
int ReadDmiAttribute(const QString& rootFolder, const QString& name, QString& value);

// The address of the physical network adapter with the lowest interface
// index (an interface of /sys/class/net with a device link), the first byte
// most significant; 0 when there is none.
std::uint64_t FirstPhysicalAdapterAddress(const QString& rootFolder);
