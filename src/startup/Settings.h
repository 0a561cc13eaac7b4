#pragma once

// Every persistent setting of the program in one program-wide record,
// gSettings: one field per value of the settings store, named after it. The
// start-up fills it (RegistryLoadStep1), the windows that offer a setting
// change its field at once, and RegistrySaveStep1 writes it back at the end of
// the run. The layout below the program key: the value "Version" and thirteen
// subkeys, written and read group by group in a fixed order.
//
// Thread safety: worker threads read fields while the main thread may change
// them. Numbers are atomics; texts and the host-name list keep their own
// lock, so a reader always gets a whole value. Loading, resetting and saving
// run on the main thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "mediabase/DecoderSettings.h"

namespace NetServNS {
struct TNetServSettings;
}

class TRegistry;

// The version text stored in "Version"; another text resets the settings.
QString CurrentSettingsVersion();

// The developer code: DbgCode and VideoTutoForce switch on their hidden
// behaviour only when they hold it.
constexpr std::int32_t kDeveloperCode = 7491;
// Images narrower or lower than this are always too small for the image
// comparison, whatever ImageSizeMin says.
constexpr std::int32_t kImageSizeFloor = kImageSideFloor;
// The automatic update check runs only when more than this many seconds have
// passed since LastCheckUpdate.
constexpr std::uint32_t kUpdateCheckPeriod = 432000;

// A text field that threads may read while the main thread replaces it.
template <class T>
class TGuarded
{
public:
    TGuarded() = default;
    TGuarded(const TGuarded&) = delete;
    TGuarded& operator=(const TGuarded&) = delete;

    T Get() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return value;
    }
    void Set(T v)
    {
        std::lock_guard<std::mutex> guard(lock);
        value = std::move(v);
    }
    operator T() const { return Get(); }
    TGuarded& operator=(T v)
    {
        Set(std::move(v));
        return *this;
    }

private:
    mutable std::mutex lock;
    T value;
};

// The servers the user added by hand: kept sorted without regard to case,
// each name once (of two spellings the first added stays), never an empty
// name. Safe from any thread.
class THostNameList
{
public:
    // False when the name is empty or already present in any letter case.
    bool Add(const QString& name);
    bool Remove(const QString& name);
    bool Contains(const QString& name) const;
    int Count() const;
    QStringList Names() const;
    void Clear();
    // Each name followed by CR LF.
    QString Text() const;
    // Replaces the list by the lines of the text (CR LF, LF or CR breaks).
    void SetText(const QString& text);

private:
    // Index where the name stands or would stand.
    qsizetype Find(const QString& name, bool& found) const;

    mutable std::mutex lock;
    QStringList names;
};

// Fields in declared order, grouped by the subkey that stores them; the
// comment of a group names its subkey. Unless a comment says otherwise a
// number is a 32-bit integer stored as REG_DWORD and a text a REG_SZ value;
// 8-bit texts (QByteArray) are in the locale's encoding and stored as UTF-16.
class TSettings
{
public:
    TSettings() = default;
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    // Not stored: set by every reset; the main window then gives its
    // controls their defaults and clears it.
    std::atomic<bool> DefaultsApplied{false};

    // The program key itself.
    TGuarded<QString> Version;

    // "Misc"
    TGuarded<QByteArray> ETDMM; // cameras ("make:model|") whose embedded pictures are never used
    std::atomic<std::int32_t> NumMaxThreadsX32{0};
    std::atomic<std::int32_t> NumMaxThreadsX64{0};
    std::atomic<std::uint32_t> LastCheckUpdate{0}; // seconds since 1970 UTC; see kUpdateCheckPeriod
    TGuarded<QString> LastCheckUpdateVersion;
    TGuarded<QString> LangDll; // base name of the language library
    TGuarded<QString> Theme;
    TGuarded<QString> SubFolderPrefix;
    TGuarded<QString> SubFolderDelimiter;
    TGuarded<QString> LastDestPath;
    std::atomic<std::int32_t> NCLD{0};
    std::atomic<std::int32_t> FRD{0}; // seconds since 1970 UTC at the last reset
    std::atomic<std::int32_t> LangSource_F{0};
    std::atomic<std::int32_t> ImageSizeMin{0}; // pixels; kImageSizeFloor applies as well
    std::atomic<std::int32_t> ImageFileSizeMax{0};
    std::atomic<std::int32_t> ImageResolutionMax{0};
    std::atomic<std::int32_t> WPDRetryDurationOnBusy{0};
    std::atomic<std::int32_t> FileSizeSlowMin{0};
    std::atomic<std::int32_t> FileSizeSlowMax{0};
    std::atomic<std::int32_t> AppliTop{0};
    std::atomic<std::int32_t> AppliLeft{0};
    std::atomic<std::int32_t> AppliWidth{0};
    std::atomic<std::int32_t> AppliHeight{0};
    std::atomic<std::int32_t> ProxyON{0};
    TGuarded<QString> ProxyHost;
    std::atomic<std::int32_t> ProxyPort{0};
    TGuarded<QString> ProxyUsername;
    TGuarded<QString> ProxyPassword;

    // "Extensions": extensions with their dot, each followed by "|".
    TGuarded<QByteArray> ImageDarkExt;
    TGuarded<QByteArray> VideoDarkExt;
    TGuarded<QByteArray> AudioDarkExt;
    TGuarded<QByteArray> TextDarkExt;
    TGuarded<QByteArray> DocDarkExt;

    // "DBLite"
    std::atomic<std::uint32_t> NextCheckDeleteCacheTooOld{0};
    std::atomic<std::int32_t> DeleteCacheTooOldDays{0};

    // "Enable"
    std::atomic<std::int32_t> SkipHiddenDir{0};
    std::atomic<std::int32_t> DbgCode{0}; // kDeveloperCode switches on the debug displays
    std::atomic<std::int32_t> HashAlgo{0};
    std::atomic<std::int32_t> Crc2Recopy{0};
    std::atomic<std::int32_t> ET_Jpeg{0};
    std::atomic<std::int32_t> ET_Raw{0};
    std::atomic<std::int32_t> ET_Tiff{0};
    std::atomic<std::int32_t> JpegAlt{0};
    std::atomic<std::int32_t> MetadataAlgo{0};
    std::atomic<std::int32_t> NetEnumAlgo{0};
    std::atomic<std::int32_t> SDGRefresh{0};
    std::atomic<std::int32_t> NoIdentifySubGroupsIfMNSC{0};
    std::atomic<std::int32_t> EAPIHH{0};
    std::atomic<std::int32_t> AvcInstallDir{0};
    std::atomic<std::int32_t> VideoTutoForce{0}; // kDeveloperCode switches it on
    std::atomic<std::int32_t> ThumbCachePhoto{0};
    std::atomic<std::int32_t> ThumbCacheVideo{0};
    std::atomic<std::int32_t> ThumbCacheAudio{0};
    std::atomic<std::int32_t> ThumbMethodImage{0};
    std::atomic<std::int32_t> ThumbMethodVideo{0};
    std::atomic<std::int32_t> ThumbMethodAudio{0};
    std::atomic<std::uint8_t> STP{0}; // thread priority 0 to 6; stored as REG_DWORD, its low byte read
    std::atomic<std::int32_t> AS2S{0};
    std::atomic<std::int32_t> SC2S{0};
    std::atomic<std::int32_t> S2S{0};
    std::atomic<std::int32_t> EF{0};
    std::atomic<std::int32_t> Debug{0};

    // "Stats"
    std::atomic<std::int32_t> SNDFUS{0};
    std::atomic<std::int32_t> NumStarts{0};
    std::atomic<std::int32_t> NumAppliCr{0};  // also written at once by IncAppliCrashCount
    std::atomic<std::int32_t> NumThreadCr{0}; // also written at once by IncThreadCrashCount

    // "NetServ"
    std::atomic<std::int32_t> Port{0};
    std::atomic<std::int32_t> NumThMin{0};
    std::atomic<std::int32_t> NumThMax{0};
    std::atomic<std::int32_t> TimeoutMax{0};
    std::atomic<std::int32_t> TimeoutMin{0};
    std::atomic<std::int32_t> CMax{0};
    std::atomic<std::int32_t> CMin{0};
    std::atomic<std::int32_t> ScanOnStart{0};
    std::atomic<std::int32_t> EnumNet{0};
    std::atomic<std::int32_t> EnumIpScan{0};
    std::atomic<std::int32_t> EnumNetWaitFor{0};
    std::atomic<std::int32_t> EnumIpScanWaitFor{0};
    THostNameList EnumManualHostNames; // one REG_SZ, each name followed by CR LF
    std::atomic<std::int32_t> PeriodDiscov{0};

    // "CRC3"
    std::atomic<std::int32_t> FileSizeThreshold_1{0};
    std::atomic<std::int32_t> Coverage100_1{0};
    std::atomic<std::int32_t> FileSizeThreshold_2{0};
    std::atomic<std::int32_t> Coverage100_2{0};
    TGuarded<QString> ListExtFileX;
    TGuarded<QString> ListExtImage;
    TGuarded<QString> ListExtVideo;
    TGuarded<QString> ListExtAudio;

    // "Viewer"
    std::atomic<std::uint32_t> CacheNumFilesMax{0};
    std::atomic<std::int32_t> CacheBytesMax{0};
    std::atomic<std::int32_t> Resize{0};

    // "Criteria"
    std::atomic<std::int32_t> SameRate100{0};
    std::atomic<std::int32_t> SameBitrate100{0};
    std::atomic<std::int32_t> SameDuration100{0};
    std::atomic<std::int32_t> SameDimension100{0};

    // "Scan\Video"
    std::atomic<std::int32_t> S0ND{0};
    std::atomic<std::int32_t> S1ND{0};
    std::atomic<std::int32_t> S0NE{0};
    std::atomic<std::int32_t> S1NE{0};
    std::atomic<std::int32_t> S0NME{0};
    std::atomic<std::int32_t> S1NME{0};
    std::atomic<std::int32_t> SPKF{0};
    std::atomic<std::int32_t> SPRS{0};

    // "Scan"
    std::atomic<std::int32_t> ModeNFDV{0};
    std::atomic<std::int32_t> ModeVFDV{0};
    std::atomic<std::int32_t> ModeDFV{0};
    std::atomic<std::int32_t> IPCMD{0};
    std::atomic<std::int32_t> IPCS{0};

    // "Scan\CellHint"
    std::atomic<std::int32_t> TimerOn{0};
    std::atomic<std::int32_t> TimerOff{0};
    std::atomic<std::int32_t> VideoStripeNum{0};
    std::atomic<std::int32_t> VideoStripeHeight{0};
    std::atomic<std::int32_t> VideoStripeHamDist{0};
    std::atomic<std::int32_t> VideoStripeHorizStretch{0};

    // "Tips": countdowns; -1 marks a tip the user switched off.
    std::atomic<std::int32_t> TipOnStarting1{0};
    std::atomic<std::int32_t> TipOn1stDoublon{0};
    std::atomic<std::int32_t> TipMinMaxPanels{0};
    std::atomic<std::int32_t> TipClicTabSearch{0};
    std::atomic<std::int32_t> TipMoveCell{0};

    // Not stored: printed after "WTG:" by the computer summaries.
    TGuarded<QByteArray> WtgText;
};

extern TSettings gSettings;

// The thirteen subkeys in the order they are written and read.
const QStringList& SettingsSubkeys();

// Every reset sets the everyday values; full also sets the values that only a
// full reset touches (version, counters, network, content coverage, viewer,
// criteria, image limits, language and its source, developer code). Sets
// DefaultsApplied. Does not fail.
void SetDefaultSettings(bool full);

// Puts the tip countdowns back to 1, 1, 7, 10 and 15; one at -1 (switched off
// by the user) only when force is set.
void ResetTipCounters(bool force);

// The values of one group (SettingsSubkeys, or an empty name for the program
// key itself) through the key that reg has open. Reading follows the store's
// rules: a missing or mistyped number and a text value of another type raise
// ERegistryException; a missing text reads as empty. But a value that cannot
// be read (a missing text too) first has the store check itself whole
// (TRegistry::CheckStore); once the store has been found damaged and started
// over (TRegistry::StoreStartedOver), such a value takes its default instead
// and its path ("Group\Name") is added to defaulted, when given: what the
// damage left is read value by value. Writing raises ERegistryException when
// the key is not open for writing.
void ReadSettingsGroup(TRegistry& reg, const QString& group, QStringList* defaulted = nullptr);
void WriteSettingsGroup(TRegistry& reg, const QString& group);

// Increment the settings' crash counter (NumAppliCr or NumThreadCr of
// gSettings) and write the new value under GetRegistryKeyPath() + "\Stats"
// at once, so that a crash that ends the program does not lose it. Any
// thread: one lock keeps each increment and its write together, so the store
// always ends with the last count.
void IncAppliCrashCount();
void IncThreadCrashCount();

// The decoders' copy of the values they read, from the record.
sDecoderSettings DecoderSettingsFrom(const TSettings& settings);

// Network discovery's record from the "NetServ" values: the seven numbers,
// named hosts only, and the whole of each subnet probed only when EnumIpScan
// is 2 (1 probes the /24 around the adapter's address of a wider subnet).
NetServNS::TNetServSettings NetServSettingsFrom(const TSettings& settings);
