#include "startup/Settings.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "devices/NetworkServers.h"
#include "devices/SysInfo.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibSpec.h"
#include "lib/Sregistry.h"
#include "mediabase/DecoderSettings.h"
#include "platform/Registry.h"
#include "platform/ShareMounts.h"
#include "platform/UserAccount.h"
#include "platform/WinTime.h"

TSettings gSettings;

namespace {

enum class eKind { Int, UInt, Byte, Text, Text8, Hosts };

// One stored value: its name (the field's name), kind, default set and
// default. Computed defaults are set by SetDefaultSettings itself.
struct sValue
{
    const char* name;
    eKind kind;
    bool full;
    bool computed;
    std::int64_t number;
    const char* text;
    std::atomic<std::int32_t> TSettings::*i32 = nullptr;
    std::atomic<std::uint32_t> TSettings::*u32 = nullptr;
    std::atomic<std::uint8_t> TSettings::*u8 = nullptr;
    TGuarded<QString> TSettings::*str = nullptr;
    TGuarded<QByteArray> TSettings::*str8 = nullptr;
};

struct sGroup
{
    QString key; // empty: the program key itself
    std::vector<sValue> values;
};

constexpr bool F = true;  // set only by a full reset
constexpr bool E = false; // set by every reset

sValue Int(const char* name, std::atomic<std::int32_t> TSettings::*m, bool full, std::int64_t def,
           bool computed = false)
{
    sValue v{name, eKind::Int, full, computed, def, nullptr};
    v.i32 = m;
    return v;
}

sValue UInt(const char* name, std::atomic<std::uint32_t> TSettings::*m, bool full, std::int64_t def)
{
    sValue v{name, eKind::UInt, full, false, def, nullptr};
    v.u32 = m;
    return v;
}

sValue Byte(const char* name, std::atomic<std::uint8_t> TSettings::*m, bool full, std::int64_t def)
{
    sValue v{name, eKind::Byte, full, false, def, nullptr};
    v.u8 = m;
    return v;
}

sValue Text(const char* name, TGuarded<QString> TSettings::*m, bool full, const char* def)
{
    sValue v{name, eKind::Text, full, def == nullptr, 0, def};
    v.str = m;
    return v;
}

sValue Text8(const char* name, TGuarded<QByteArray> TSettings::*m, bool full, const char* def)
{
    sValue v{name, eKind::Text8, full, false, 0, def};
    v.str8 = m;
    return v;
}

sValue Hosts(const char* name)
{
    return sValue{name, eKind::Hosts, F, false, 0, nullptr};
}

// The value name is the field's name, spelled once.
#define INT(field, set, def) Int(#field, &TSettings::field, set, def)
#define UINT(field, set, def) UInt(#field, &TSettings::field, set, def)
#define TEXT(field, set, def) Text(#field, &TSettings::field, set, def)
#define TEXT8(field, set, def) Text8(#field, &TSettings::field, set, def)
#define COMPUTED_INT(field, set) Int(#field, &TSettings::field, set, 0, true)
#define COMPUTED_TEXT(field, set) Text(#field, &TSettings::field, set, nullptr)

const char kListA[] = "Panasonic:DMC-FX12|";
const char kListB[] = ".psp|.wmf|.dcp|.dds|.dib|.txr|.dcm|.ase|.cin|.emf|.exr|.fl3|.fxg|.hdr|.jxr|.kmz|.mnu|.mos|"
                      ".pano|.pcd|.pdd|.pdp|.ple|.psb|.pxr|.rle|.sct|.shh|.sta|.u3d|.wdp|";
const char kListC[] = ".mid|.midi|.adt|.adts|.aif|.aifc|.aiffs|.au|.ec3|.lpcm|.m3u|.m4b|.e4p|.rmi|.snd|.wax|.wpl|.x3f|";
const char kListD[] = "+.jpg|.jxl|.tiff|.tif|.png|.jpf|.jp2|.jfk|.heic|.heif|.avif|.raw|.dng|.cr2|.cr3|.crw|.erf|.mrw|"
                      ".orf|.rw2|.pef|.ptx|.sr2|.srf|.nef|.x3f|.kdc|.raf|.3fr|.rwl|";
const char kListE[] = "+.mp3|.wma|.ac3|.flac|.m4a|.mp2|.ogg|.opus|.amr|.wv|";

// The program key, then the thirteen subkeys in the order they are written
// and read; within a group the values in their stored order.
const std::vector<sGroup>& Layout()
{
    static const std::vector<sGroup> layout = {
        {QString(), {COMPUTED_TEXT(Version, F)}},
        {QStringLiteral("DBLite"),
         {UINT(NextCheckDeleteCacheTooOld, E, 0), INT(DeleteCacheTooOldDays, E, 180)}},
        {QStringLiteral("Extensions"),
         {TEXT8(ImageDarkExt, E, kListB), TEXT8(VideoDarkExt, E, ""), TEXT8(AudioDarkExt, E, kListC),
          TEXT8(TextDarkExt, E, ""), TEXT8(DocDarkExt, E, "")}},
        {QStringLiteral("Misc"),
         {TEXT8(ETDMM, E, kListA),
          INT(NumMaxThreadsX32, E, 24),
          INT(NumMaxThreadsX64, E, 64),
          UINT(LastCheckUpdate, E, 0),
          TEXT(LastCheckUpdateVersion, E, ""),
          COMPUTED_TEXT(LangDll, F),
          TEXT(Theme, E, "VRX Blue"),
          TEXT(SubFolderPrefix, E, "Group_"),
          TEXT(SubFolderDelimiter, E, "{}"),
          COMPUTED_TEXT(LastDestPath, E),
          INT(NCLD, E, 0),
          COMPUTED_INT(FRD, E),
          INT(LangSource_F, F, 4),
          INT(ImageSizeMin, F, 8),
          INT(ImageFileSizeMax, F, 100000000),
          INT(ImageResolutionMax, F, 50000000),
          INT(WPDRetryDurationOnBusy, F, 2),
          INT(FileSizeSlowMin, E, 0),
          INT(FileSizeSlowMax, E, 104857600),
          INT(AppliTop, E, -1),
          INT(AppliLeft, E, -1),
          INT(AppliWidth, E, -1),
          INT(AppliHeight, E, -1),
          INT(ProxyON, E, 0),
          TEXT(ProxyHost, E, ""),
          INT(ProxyPort, E, 8080),
          TEXT(ProxyUsername, E, ""),
          TEXT(ProxyPassword, E, "")}},
        {QStringLiteral("CRC3"),
         {INT(FileSizeThreshold_1, F, 5000000), INT(Coverage100_1, F, 5), INT(FileSizeThreshold_2, F, 50000000),
          INT(Coverage100_2, F, 1), TEXT(ListExtFileX, F, "-"), TEXT(ListExtImage, F, kListD),
          TEXT(ListExtVideo, F, "-"), TEXT(ListExtAudio, F, kListE)}},
        {QStringLiteral("Viewer"), {UINT(CacheNumFilesMax, F, 25), INT(CacheBytesMax, F, 50000000), INT(Resize, F, 1)}},
        {QStringLiteral("Criteria"),
         {INT(SameRate100, F, 1), INT(SameBitrate100, F, 1), INT(SameDuration100, F, 1),
          INT(SameDimension100, F, 1)}},
        {QStringLiteral("Tips"),
         {INT(TipOnStarting1, E, 1), INT(TipOn1stDoublon, E, 1), INT(TipMinMaxPanels, E, 7),
          INT(TipClicTabSearch, E, 10), INT(TipMoveCell, E, 15)}},
        {QStringLiteral("Scan\\Video"),
         {INT(S0ND, E, 95000), INT(S1ND, E, 95000), INT(S0NE, E, 400000), INT(S1NE, E, 800000),
          INT(S0NME, E, 30000), INT(S1NME, E, 30000), INT(SPKF, E, 950), INT(SPRS, E, 1000)}},
        {QStringLiteral("Scan\\CellHint"),
         {INT(TimerOn, E, 1200), INT(TimerOff, E, 8000), INT(VideoStripeNum, E, 6), INT(VideoStripeHeight, E, 60),
          INT(VideoStripeHamDist, E, 12), INT(VideoStripeHorizStretch, E, 75)}},
        {QStringLiteral("Scan"),
         {INT(ModeNFDV, E, 0), INT(ModeVFDV, E, 0), INT(ModeDFV, E, 0), INT(IPCMD, E, 15000),
          INT(IPCS, E, 5242880)}},
        {QStringLiteral("Enable"),
         {INT(SkipHiddenDir, E, 0),
          INT(DbgCode, F, 0),
          COMPUTED_INT(HashAlgo, E),
          INT(Crc2Recopy, E, 1),
          INT(ET_Jpeg, E, 1),
          INT(ET_Raw, E, 1),
          INT(ET_Tiff, E, 1),
          INT(JpegAlt, E, 0),
          INT(MetadataAlgo, E, 1),
          INT(NetEnumAlgo, E, 2),
          INT(SDGRefresh, E, 7),
          INT(NoIdentifySubGroupsIfMNSC, E, 1),
          INT(EAPIHH, E, 0),
          INT(AvcInstallDir, E, 0),
          INT(VideoTutoForce, E, 0),
          INT(ThumbCachePhoto, E, 2),
          INT(ThumbCacheVideo, E, 2),
          INT(ThumbCacheAudio, E, 2),
          INT(ThumbMethodImage, E, 2),
          INT(ThumbMethodVideo, E, 2),
          INT(ThumbMethodAudio, E, 2),
          Byte("STP", &TSettings::STP, E, 1),
          INT(AS2S, E, 1),
          INT(SC2S, E, 0),
          INT(S2S, E, 1),
          INT(EF, E, 0),
          INT(Debug, E, 0)}},
        {QStringLiteral("Stats"),
         {INT(SNDFUS, F, 0), INT(NumStarts, F, 0), INT(NumAppliCr, F, 0), INT(NumThreadCr, F, 0)}},
        {QStringLiteral("NetServ"),
         // No discovery unasked at start-up, and at most 64 connection
         // attempts at once.
         {INT(Port, F, 445), INT(NumThMin, F, 32), INT(NumThMax, F, 64), INT(TimeoutMax, F, 400),
          INT(TimeoutMin, F, 250), INT(CMax, F, 30), INT(CMin, F, 16), INT(ScanOnStart, F, 0), INT(EnumNet, F, 1),
          INT(EnumIpScan, F, 1), INT(EnumNetWaitFor, F, 0), INT(EnumIpScanWaitFor, F, 0),
          Hosts("EnumManualHostNames"), INT(PeriodDiscov, F, 0)}},
    };
    return layout;
}

#undef INT
#undef UINT
#undef TEXT
#undef TEXT8
#undef COMPUTED_INT
#undef COMPUTED_TEXT

const sGroup* FindGroup(const QString& key)
{
    for (const sGroup& g : Layout())
        if (g.key == key)
            return &g;
    return nullptr;
}

void ApplyDefault(TSettings& s, const sValue& v)
{
    switch (v.kind) {
    case eKind::Int: (s.*v.i32) = std::int32_t(v.number); break;
    case eKind::UInt: (s.*v.u32) = std::uint32_t(v.number); break;
    case eKind::Byte: (s.*v.u8) = std::uint8_t(v.number); break;
    case eKind::Text: (s.*v.str) = QString::fromLatin1(v.text); break;
    case eKind::Text8: (s.*v.str8) = QByteArray(v.text); break;
    case eKind::Hosts: s.EnumManualHostNames.Clear(); break;
    }
}

std::int32_t DefaultHashAlgo();
std::uint32_t UtcSecondsNow();

// The value's default, a computed one too.
void ApplyDefaultOf(TSettings& s, const sValue& v)
{
    if (!v.computed) {
        ApplyDefault(s, v);
        return;
    }
    const QLatin1StringView name(v.name);
    if (name == QLatin1StringView("Version")) {
        s.Version = CurrentSettingsVersion();
    } else if (name == QLatin1StringView("LangDll")) {
        int primary = 0;
        GetUILanguageText(&primary, nullptr);
        s.LangDll = QString::fromLatin1(GetLangDllName(primary));
    } else if (name == QLatin1StringView("FRD")) {
        s.FRD = std::int32_t(UtcSecondsNow());
    } else if (name == QLatin1StringView("LastDestPath")) {
        // The copy and move folder dialog first opens in the user's home: the
        // drive of the temporary folder that Windows offers has no like here
        // but the root of every file system.
        s.LastDestPath = GetUserProfileDir();
    } else if (name == QLatin1StringView("HashAlgo")) {
        s.HashAlgo = DefaultHashAlgo();
    }
}

std::int32_t DefaultHashAlgo()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2") ? 4 : 3;
#else
    return 3;
#endif
}

std::uint32_t UtcSecondsNow()
{
    return FileTimeToUnixTime(UInt64ToFileTime(NowAsFileTime(true)));
}

} // namespace

QString CurrentSettingsVersion()
{
    // The stored version keeps the tag of the program's own build names.
    return QStringLiteral(QUENLOWE_VERSION_TEXT " (x32)");
}

// ---------------------------------------------------------------------------

qsizetype THostNameList::Find(const QString& name, bool& found) const
{
    // Server names: only the case of ASCII letters makes no other name.
    const auto it = std::lower_bound(names.begin(), names.end(), name, [](const QString& a, const QString& b) {
        return CompareNetworkNames(a, b) < 0;
    });
    found = it != names.end() && CompareNetworkNames(*it, name) == 0;
    return it - names.begin();
}

bool THostNameList::Add(const QString& name)
{
    if (name.isEmpty())
        return false;
    std::lock_guard<std::mutex> guard(lock);
    bool found = false;
    const qsizetype at = Find(name, found);
    if (found)
        return false;
    names.insert(at, name);
    return true;
}

bool THostNameList::Remove(const QString& name)
{
    std::lock_guard<std::mutex> guard(lock);
    bool found = false;
    const qsizetype at = Find(name, found);
    if (found)
        names.removeAt(at);
    return found;
}

bool THostNameList::Contains(const QString& name) const
{
    std::lock_guard<std::mutex> guard(lock);
    bool found = false;
    Find(name, found);
    return found;
}

int THostNameList::Count() const
{
    std::lock_guard<std::mutex> guard(lock);
    return int(names.size());
}

QStringList THostNameList::Names() const
{
    std::lock_guard<std::mutex> guard(lock);
    return names;
}

void THostNameList::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    names.clear();
}

QString THostNameList::Text() const
{
    std::lock_guard<std::mutex> guard(lock);
    QString text;
    for (const QString& name : names)
        text += name + QStringLiteral("\r\n");
    return text;
}

void THostNameList::SetText(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Clear();
    for (const QString& line : lines.split(QLatin1Char('\n')))
        Add(line);
}

// ---------------------------------------------------------------------------

const QStringList& SettingsSubkeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const sGroup& g : Layout())
            if (!g.key.isEmpty())
                list.append(g.key);
        return list;
    }();
    return keys;
}

void SetDefaultSettings(bool full)
{
    TSettings& s = gSettings;
    for (const sGroup& g : Layout())
        for (const sValue& v : g.values)
            if (full || !v.full)
                ApplyDefaultOf(s, v);
    s.DefaultsApplied = true;
}

void ResetTipCounters(bool force)
{
    TSettings& s = gSettings;
    const std::pair<std::atomic<std::int32_t> TSettings::*, std::int32_t> tips[] = {
        {&TSettings::TipOnStarting1, 1}, {&TSettings::TipOn1stDoublon, 1}, {&TSettings::TipMinMaxPanels, 7},
        {&TSettings::TipClicTabSearch, 10}, {&TSettings::TipMoveCell, 15}};
    for (const auto& [field, start] : tips)
        if (force || (s.*field) != -1)
            (s.*field) = start;
}

namespace {

bool IsText(const sValue& v)
{
    return v.kind == eKind::Text || v.kind == eKind::Text8 || v.kind == eKind::Hosts;
}

// Reads one value into the record: null, or what its read raised. A text
// that is missing reads as empty, unless missing counts (missingText).
std::exception_ptr ReadValue(TRegistry& reg, TSettings& s, const sValue& v, bool missingText)
{
    const QString name = QString::fromLatin1(v.name);
    try {
        if (IsText(v) && missingText && !reg.ValueExists(name))
            throw ERegistryException(QStringLiteral("Failed to get data for '") + name + u'\'');
        switch (v.kind) {
        case eKind::Int: (s.*v.i32) = reg.ReadInteger(name); break;
        case eKind::UInt: (s.*v.u32) = std::uint32_t(reg.ReadInteger(name)); break;
        case eKind::Byte: (s.*v.u8) = std::uint8_t(reg.ReadInteger(name) & 0xFF); break;
        case eKind::Text: (s.*v.str) = reg.ReadString(name); break;
        case eKind::Text8: (s.*v.str8) = reg.ReadString(name).toLocal8Bit(); break;
        case eKind::Hosts: s.EnumManualHostNames.SetText(reg.ReadString(name)); break;
        }
        return nullptr;
    } catch (const ERegistryException&) {
        return std::current_exception();
    }
}

} // namespace

void ReadSettingsGroup(TRegistry& reg, const QString& group, QStringList* defaulted)
{
    const sGroup* g = FindGroup(group);
    if (!g)
        return;
    TSettings& s = gSettings;
    for (const sValue& v : g->values) {
        std::exception_ptr failure = ReadValue(reg, s, v, true);
        if (!failure)
            continue;
        // A value that cannot be read (a text that is missing too) may be
        // damage that only the store's whole check sees, such as an index
        // that lost it: the store is then set aside with what it still
        // holds, and the value looked for again. In a sound store the rules
        // above hold.
        if (!TRegistry::StoreStartedOver() && TRegistry::CheckStore()) {
            if (IsText(v) && !(failure = ReadValue(reg, s, v, false)))
                continue;
            std::rethrow_exception(failure);
        }
        failure = ReadValue(reg, s, v, true);
        if (!failure)
            continue;
        ApplyDefaultOf(s, v);
        if (defaulted)
            defaulted->append(group.isEmpty() ? QString::fromLatin1(v.name)
                                              : group + QLatin1Char('\\') + QString::fromLatin1(v.name));
    }
}

void WriteSettingsGroup(TRegistry& reg, const QString& group)
{
    const sGroup* g = FindGroup(group);
    if (!g)
        return;
    const TSettings& s = gSettings;
    for (const sValue& v : g->values) {
        const QString name = QString::fromLatin1(v.name);
        switch (v.kind) {
        case eKind::Int: reg.WriteInteger(name, s.*v.i32); break;
        case eKind::UInt: reg.WriteInteger(name, std::int32_t((s.*v.u32).load())); break;
        case eKind::Byte: reg.WriteInteger(name, (s.*v.u8).load()); break;
        case eKind::Text: reg.WriteString(name, (s.*v.str).Get()); break;
        case eKind::Text8: reg.WriteString(name, QString::fromLocal8Bit((s.*v.str8).Get())); break;
        case eKind::Hosts: reg.WriteString(name, s.EnumManualHostNames.Text()); break;
        }
    }
}

namespace {

std::mutex gCrashCountLock;

void IncAndWrite(std::atomic<std::int32_t>& counter, const QString& valueName)
{
    std::lock_guard<std::mutex> lock(gCrashCountLock);
    const std::int32_t value = ++counter;
    RegWriteInteger(GetRegistryKeyPath() + QStringLiteral("\\Stats"), valueName, value);
}

} // namespace

void IncAppliCrashCount()
{
    IncAndWrite(gSettings.NumAppliCr, QStringLiteral("NumAppliCr"));
}

void IncThreadCrashCount()
{
    IncAndWrite(gSettings.NumThreadCr, QStringLiteral("NumThreadCr"));
}

sDecoderSettings DecoderSettingsFrom(const TSettings& settings)
{
    sDecoderSettings d;
    d.S0ND = settings.S0ND;
    d.S1ND = settings.S1ND;
    d.S0NE = settings.S0NE;
    d.S1NE = settings.S1NE;
    d.S0NME = settings.S0NME;
    d.S1NME = settings.S1NME;
    d.SPKF = settings.SPKF;
    d.SPRS = settings.SPRS;
    d.ThumbMethodVideo = settings.ThumbMethodVideo;
    d.VideoStripeNum = settings.VideoStripeNum;
    d.VideoStripeHeight = settings.VideoStripeHeight;
    d.VideoStripeHamDist = settings.VideoStripeHamDist;
    d.IPCMD = settings.IPCMD;
    d.ImageSizeMin = settings.ImageSizeMin;
    d.ImageResolutionMax = settings.ImageResolutionMax;
    return d;
}

NetServNS::TNetServSettings NetServSettingsFrom(const TSettings& settings)
{
    return {.NumThMin = settings.NumThMin,
            .NumThMax = settings.NumThMax,
            .Port = settings.Port,
            .TimeoutMin = settings.TimeoutMin,
            .TimeoutMax = settings.TimeoutMax,
            .CMin = settings.CMin,
            .CMax = settings.CMax,
            // Only named hosts, always: no stored value chooses it.
            .NamedHostsOnly = true,
            .WholeSubnets = settings.EnumIpScan.load() == 2};
}
