#include "startup/Settings.h"

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QDateTime>

#include "StartupTestUtil.h"
#include "app/Logs.h"
#include "common/TestUtil.h"
#include "devices/NetworkServers.h"
#include "lib/LibSpec.h"
#include "mediabase/DecoderSettings.h"
#include "platform/Registry.h"
#include "platform/UserAccount.h"
#include "startup/InitExe.h"
#include "startup/StoredSettings.h"

namespace {

using startuptest::TScopedEnv;

// The stored layout as the program documents it: every value in its group's
// order, its type, whether only a full reset sets it, and its default.
// Computed defaults are checked separately (kComputed).
const char* const kComputed = "<computed>";

struct sExpected
{
    const char* group; // "" for the program key
    const char* name;
    char type; // 'I' REG_DWORD, 'S' REG_SZ
    bool full;
    long long number;
    const char* text;
};

const char kListA[] = "Panasonic:DMC-FX12|";
const char kListB[] = ".psp|.wmf|.dcp|.dds|.dib|.txr|.dcm|.ase|.cin|.emf|.exr|.fl3|.fxg|.hdr|.jxr|.kmz|.mnu|.mos|.pano|"
                      ".pcd|.pdd|.pdp|.ple|.psb|.pxr|.rle|.sct|.shh|.sta|.u3d|.wdp|";
const char kListC[] = ".mid|.midi|.adt|.adts|.aif|.aifc|.aiffs|.au|.ec3|.lpcm|.m3u|.m4b|.e4p|.rmi|.snd|.wax|.wpl|.x3f|";
const char kListD[] = "+.jpg|.jxl|.tiff|.tif|.png|.jpf|.jp2|.jfk|.heic|.heif|.avif|.raw|.dng|.cr2|.cr3|.crw|.erf|.mrw|"
                      ".orf|.rw2|.pef|.ptx|.sr2|.srf|.nef|.x3f|.kdc|.raf|.3fr|.rwl|";
const char kListE[] = "+.mp3|.wma|.ac3|.flac|.m4a|.mp2|.ogg|.opus|.amr|.wv|";

constexpr bool F = true;
constexpr bool E = false;

const sExpected kLayout[] = {
    {"", "Version", 'S', F, 0, "4.027 (x32)"},
    {"DBLite", "NextCheckDeleteCacheTooOld", 'I', E, 0, nullptr},
    {"DBLite", "DeleteCacheTooOldDays", 'I', E, 180, nullptr},
    {"Extensions", "ImageDarkExt", 'S', E, 0, kListB},
    {"Extensions", "VideoDarkExt", 'S', E, 0, ""},
    {"Extensions", "AudioDarkExt", 'S', E, 0, kListC},
    {"Extensions", "TextDarkExt", 'S', E, 0, ""},
    {"Extensions", "DocDarkExt", 'S', E, 0, ""},
    {"Misc", "ETDMM", 'S', E, 0, kListA},
    {"Misc", "NumMaxThreadsX32", 'I', E, 24, nullptr},
    {"Misc", "NumMaxThreadsX64", 'I', E, 64, nullptr},
    {"Misc", "LastCheckUpdate", 'I', E, 0, nullptr},
    {"Misc", "LastCheckUpdateVersion", 'S', E, 0, ""},
    {"Misc", "LangDll", 'S', F, 0, kComputed},
    {"Misc", "Theme", 'S', E, 0, "VRX Blue"},
    {"Misc", "SubFolderPrefix", 'S', E, 0, "Group_"},
    {"Misc", "SubFolderDelimiter", 'S', E, 0, "{}"},
    {"Misc", "LastDestPath", 'S', E, 0, kComputed},
    {"Misc", "NCLD", 'I', E, 0, nullptr},
    {"Misc", "FRD", 'I', E, 0, kComputed},
    {"Misc", "LangSource_F", 'I', F, 4, nullptr},
    {"Misc", "ImageSizeMin", 'I', F, 8, nullptr},
    {"Misc", "ImageFileSizeMax", 'I', F, 100000000, nullptr},
    {"Misc", "ImageResolutionMax", 'I', F, 50000000, nullptr},
    {"Misc", "WPDRetryDurationOnBusy", 'I', F, 2, nullptr},
    {"Misc", "FileSizeSlowMin", 'I', E, 0, nullptr},
    {"Misc", "FileSizeSlowMax", 'I', E, 104857600, nullptr},
    {"Misc", "AppliTop", 'I', E, -1, nullptr},
    {"Misc", "AppliLeft", 'I', E, -1, nullptr},
    {"Misc", "AppliWidth", 'I', E, -1, nullptr},
    {"Misc", "AppliHeight", 'I', E, -1, nullptr},
    {"Misc", "ProxyON", 'I', E, 0, nullptr},
    {"Misc", "ProxyHost", 'S', E, 0, ""},
    {"Misc", "ProxyPort", 'I', E, 8080, nullptr},
    {"Misc", "ProxyUsername", 'S', E, 0, ""},
    {"Misc", "ProxyPassword", 'S', E, 0, ""},
    {"CRC3", "FileSizeThreshold_1", 'I', F, 5000000, nullptr},
    {"CRC3", "Coverage100_1", 'I', F, 5, nullptr},
    {"CRC3", "FileSizeThreshold_2", 'I', F, 50000000, nullptr},
    {"CRC3", "Coverage100_2", 'I', F, 1, nullptr},
    {"CRC3", "ListExtFileX", 'S', F, 0, "-"},
    {"CRC3", "ListExtImage", 'S', F, 0, kListD},
    {"CRC3", "ListExtVideo", 'S', F, 0, "-"},
    {"CRC3", "ListExtAudio", 'S', F, 0, kListE},
    {"Viewer", "CacheNumFilesMax", 'I', F, 25, nullptr},
    {"Viewer", "CacheBytesMax", 'I', F, 50000000, nullptr},
    {"Viewer", "Resize", 'I', F, 1, nullptr},
    {"Criteria", "SameRate100", 'I', F, 1, nullptr},
    {"Criteria", "SameBitrate100", 'I', F, 1, nullptr},
    {"Criteria", "SameDuration100", 'I', F, 1, nullptr},
    {"Criteria", "SameDimension100", 'I', F, 1, nullptr},
    {"Tips", "TipOnStarting1", 'I', E, 1, nullptr},
    {"Tips", "TipOn1stDoublon", 'I', E, 1, nullptr},
    {"Tips", "TipMinMaxPanels", 'I', E, 7, nullptr},
    {"Tips", "TipClicTabSearch", 'I', E, 10, nullptr},
    {"Tips", "TipMoveCell", 'I', E, 15, nullptr},
    {"Scan\\Video", "S0ND", 'I', E, 95000, nullptr},
    {"Scan\\Video", "S1ND", 'I', E, 95000, nullptr},
    {"Scan\\Video", "S0NE", 'I', E, 400000, nullptr},
    {"Scan\\Video", "S1NE", 'I', E, 800000, nullptr},
    {"Scan\\Video", "S0NME", 'I', E, 30000, nullptr},
    {"Scan\\Video", "S1NME", 'I', E, 30000, nullptr},
    {"Scan\\Video", "SPKF", 'I', E, 950, nullptr},
    {"Scan\\Video", "SPRS", 'I', E, 1000, nullptr},
    {"Scan\\CellHint", "TimerOn", 'I', E, 1200, nullptr},
    {"Scan\\CellHint", "TimerOff", 'I', E, 8000, nullptr},
    {"Scan\\CellHint", "VideoStripeNum", 'I', E, 6, nullptr},
    {"Scan\\CellHint", "VideoStripeHeight", 'I', E, 60, nullptr},
    {"Scan\\CellHint", "VideoStripeHamDist", 'I', E, 12, nullptr},
    {"Scan\\CellHint", "VideoStripeHorizStretch", 'I', E, 75, nullptr},
    {"Scan", "ModeNFDV", 'I', E, 0, nullptr},
    {"Scan", "ModeVFDV", 'I', E, 0, nullptr},
    {"Scan", "ModeDFV", 'I', E, 0, nullptr},
    {"Scan", "IPCMD", 'I', E, 15000, nullptr},
    {"Scan", "IPCS", 'I', E, 5242880, nullptr},
    {"Enable", "SkipHiddenDir", 'I', E, 0, nullptr},
    {"Enable", "DbgCode", 'I', F, 0, nullptr},
    {"Enable", "HashAlgo", 'I', E, 0, kComputed},
    {"Enable", "Crc2Recopy", 'I', E, 1, nullptr},
    {"Enable", "ET_Jpeg", 'I', E, 1, nullptr},
    {"Enable", "ET_Raw", 'I', E, 1, nullptr},
    {"Enable", "ET_Tiff", 'I', E, 1, nullptr},
    {"Enable", "JpegAlt", 'I', E, 0, nullptr},
    {"Enable", "MetadataAlgo", 'I', E, 1, nullptr},
    {"Enable", "NetEnumAlgo", 'I', E, 2, nullptr},
    {"Enable", "SDGRefresh", 'I', E, 7, nullptr},
    {"Enable", "NoIdentifySubGroupsIfMNSC", 'I', E, 1, nullptr},
    {"Enable", "EAPIHH", 'I', E, 0, nullptr},
    {"Enable", "AvcInstallDir", 'I', E, 0, nullptr},
    {"Enable", "VideoTutoForce", 'I', E, 0, nullptr},
    {"Enable", "ThumbCachePhoto", 'I', E, 2, nullptr},
    {"Enable", "ThumbCacheVideo", 'I', E, 2, nullptr},
    {"Enable", "ThumbCacheAudio", 'I', E, 2, nullptr},
    {"Enable", "ThumbMethodImage", 'I', E, 2, nullptr},
    {"Enable", "ThumbMethodVideo", 'I', E, 2, nullptr},
    {"Enable", "ThumbMethodAudio", 'I', E, 2, nullptr},
    {"Enable", "STP", 'I', E, 1, nullptr},
    {"Enable", "AS2S", 'I', E, 1, nullptr},
    {"Enable", "SC2S", 'I', E, 0, nullptr},
    {"Enable", "S2S", 'I', E, 1, nullptr},
    {"Enable", "EF", 'I', E, 0, nullptr},
    {"Enable", "Debug", 'I', E, 0, nullptr},
    {"Stats", "SNDFUS", 'I', F, 0, nullptr},
    {"Stats", "NumStarts", 'I', F, 0, nullptr},
    {"Stats", "NumAppliCr", 'I', F, 0, nullptr},
    {"Stats", "NumThreadCr", 'I', F, 0, nullptr},
    {"NetServ", "Port", 'I', F, 445, nullptr},
    {"NetServ", "NumThMin", 'I', F, 32, nullptr},
    {"NetServ", "NumThMax", 'I', F, 64, nullptr},
    {"NetServ", "TimeoutMax", 'I', F, 400, nullptr},
    {"NetServ", "TimeoutMin", 'I', F, 250, nullptr},
    {"NetServ", "CMax", 'I', F, 30, nullptr},
    {"NetServ", "CMin", 'I', F, 16, nullptr},
    {"NetServ", "ScanOnStart", 'I', F, 0, nullptr},
    {"NetServ", "EnumNet", 'I', F, 1, nullptr},
    {"NetServ", "EnumIpScan", 'I', F, 1, nullptr},
    {"NetServ", "EnumNetWaitFor", 'I', F, 0, nullptr},
    {"NetServ", "EnumIpScanWaitFor", 'I', F, 0, nullptr},
    {"NetServ", "EnumManualHostNames", 'S', F, 0, ""},
    {"NetServ", "PeriodDiscov", 'I', F, 0, nullptr},
};

QString KeyOf(const char* group)
{
    return *group ? GetRegistryKeyPath() + QLatin1Char('\\') + QLatin1String(group) : GetRegistryKeyPath();
}

class SettingsTest : public startuptest::TStartupTest
{
protected:
    // Writes a value below the program key (creating its key).
    void Store(const char* group, const QString& name, std::int32_t value)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(KeyOf(group), true));
        reg.WriteInteger(name, value);
    }
    void StoreText(const char* group, const QString& name, const QString& value)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(KeyOf(group), true));
        reg.WriteString(name, value);
    }
    void DeleteValue(const char* group, const QString& name)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(KeyOf(group), false));
        ASSERT_TRUE(reg.DeleteValue(name));
    }
    std::int32_t StoredInt(const char* group, const QString& name)
    {
        TRegistry reg(KEY_READ);
        EXPECT_TRUE(reg.OpenKeyReadOnly(KeyOf(group)));
        return reg.ReadInteger(name);
    }
    QString StoredText(const char* group, const QString& name)
    {
        TRegistry reg(KEY_READ);
        EXPECT_TRUE(reg.OpenKeyReadOnly(KeyOf(group)));
        return reg.ReadString(name);
    }
    bool KeyExists(const QString& key)
    {
        TRegistry reg(KEY_READ);
        return reg.KeyExists(key);
    }

    // A first start in an empty store.
    void FirstStart()
    {
        RegistryLoadStep1();
        ASSERT_EQ(StoredText("", QStringLiteral("Version")), QStringLiteral("4.027 (x32)"));
    }
};

TEST_F(SettingsTest, FirstStartWritesEveryDefaultInLayoutOrder)
{
    const TScopedEnv language("LANGUAGE", "fr_CA");
    const std::uint32_t before = std::uint32_t(QDateTime::currentSecsSinceEpoch());
    RegistryLoadStep1();
    const std::uint32_t after = std::uint32_t(QDateTime::currentSecsSinceEpoch());
    EXPECT_TRUE(gSettings.DefaultsApplied);

    // On a first start only the step lines are logged: the load, and the save inside it.
    EXPECT_EQ(Descriptions(), (std::vector<QString>{"Begin Step 1", "Begin Step 2", "End Step 2", "End Step 2"}));

    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(GetRegistryKeyPath()));
    EXPECT_EQ(reg.GetValueNames(), QStringList{"Version"});
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"DBLite", "Extensions", "Misc", "CRC3", "Viewer", "Criteria", "Tips",
                                              "Scan", "Enable", "Stats", "NetServ"}));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Scan")));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Video", "CellHint"}));

    // Value by value, in the documented order within each group.
    std::map<QString, QStringList> expectedOrder;
    int values = 0;
    for (const sExpected& e : kLayout) {
        SCOPED_TRACE(std::string(e.group) + "\\" + e.name);
        const QString name = QString::fromLatin1(e.name);
        expectedOrder[QString::fromLatin1(e.group)].append(name);
        ++values;
        TRegistry key(KEY_READ);
        ASSERT_TRUE(key.OpenKeyReadOnly(KeyOf(e.group)));
        EXPECT_EQ(key.GetValueKind(name), e.type == 'I' ? REG_DWORD : REG_SZ);
        if (e.text == kComputed)
            continue;
        if (e.type == 'I')
            EXPECT_EQ(key.ReadInteger(name), e.number);
        else
            EXPECT_EQ(key.ReadString(name), QString::fromLatin1(e.text));
    }
    EXPECT_EQ(values, 120);
    for (const auto& [group, names] : expectedOrder) {
        TRegistry key(KEY_READ);
        ASSERT_TRUE(key.OpenKeyReadOnly(KeyOf(group.toLatin1().constData())));
        EXPECT_EQ(key.GetValueNames(), names) << group.toStdString();
    }

    // Computed defaults.
    EXPECT_EQ(StoredText("Misc", QStringLiteral("LangDll")), QStringLiteral("LangFR"));
    // The copy and move dialog's first folder: the user's home, not the root.
    EXPECT_EQ(StoredText("Misc", QStringLiteral("LastDestPath")), GetUserProfileDir());
    EXPECT_NE(GetUserProfileDir(), QStringLiteral("/"));
    const std::uint32_t frd = std::uint32_t(StoredInt("Misc", QStringLiteral("FRD")));
    EXPECT_GE(frd, before);
    EXPECT_LE(frd, after);
#if defined(__x86_64__)
    EXPECT_EQ(StoredInt("Enable", QStringLiteral("HashAlgo")), 4); // every x86-64 has SSE2
#endif
}

TEST_F(SettingsTest, LanguageLibraryByInterfaceLanguage)
{
    const struct
    {
        const char* locale;
        const char* dll;
    } cases[] = {{"de_CH.UTF-8", "LangDE"}, {"es", "LangES"},    {"fr_FR", "LangFR"}, {"it_IT", "LangIT"},
                 {"ja_JP.UTF-8", "LangJP"}, {"ko_KR", "LangKO"}, {"nl_BE", "LangNL"}, {"pl_PL", "LangPL"},
                 {"pt_BR", "LangPT"},       {"ru_RU", "LangRU"}, {"sv_SE", "LangEN"}, {"en_GB", "LangEN"},
                 {"C", "LangEN"}};
    for (const auto& c : cases) {
        const TScopedEnv language("LANGUAGE", c.locale);
        SetDefaultSettings(true);
        EXPECT_EQ(gSettings.LangDll.Get(), QLatin1String(c.dll)) << c.locale;
    }
    // LANGUAGE is a priority list; without it the message locale decides.
    {
        const TScopedEnv language("LANGUAGE", "ru:de");
        SetDefaultSettings(true);
        EXPECT_EQ(gSettings.LangDll.Get(), QStringLiteral("LangRU"));
    }
    {
        const TScopedEnv language("LANGUAGE", "");
        const TScopedEnv all("LC_ALL", "");
        const TScopedEnv messages("LC_MESSAGES", "it_IT.UTF-8");
        SetDefaultSettings(true);
        EXPECT_EQ(gSettings.LangDll.Get(), QStringLiteral("LangIT"));
    }
}

// Every stored value set to something else, then each kind of reset.
TEST_F(SettingsTest, PartialResetKeepsTheFullGroup)
{
    FirstStart();
    for (const sExpected& e : kLayout) {
        if (e.group[0] == 0)
            continue;
        if (e.type == 'I')
            Store(e.group, QString::fromLatin1(e.name), 3);
        else
            StoreText(e.group, QString::fromLatin1(e.name), QStringLiteral("kept"));
    }
    RegistryLoadStep1(); // the changed values load unchanged
    EXPECT_EQ(gSettings.Theme.Get(), QStringLiteral("kept"));
    EXPECT_EQ(gSettings.NumStarts.load(), 3);
    gSettings.DefaultsApplied = false;

    SetDefaultSettings(false);
    EXPECT_TRUE(gSettings.DefaultsApplied);
    RegistrySaveStep1();
    for (const sExpected& e : kLayout) {
        SCOPED_TRACE(e.name);
        const QString name = QString::fromLatin1(e.name);
        if (name == QLatin1String("EnumManualHostNames"))
            continue; // below
        if (e.full) {
            if (e.group[0] == 0) {
                EXPECT_EQ(StoredText(e.group, name), QStringLiteral("4.027 (x32)"));
            } else if (e.type == 'I') {
                EXPECT_EQ(StoredInt(e.group, name), 3);
            } else {
                EXPECT_EQ(StoredText(e.group, name), QStringLiteral("kept"));
            }
        } else if (e.text != kComputed) {
            if (e.type == 'I') {
                EXPECT_EQ(StoredInt(e.group, name), e.number);
            } else {
                EXPECT_EQ(StoredText(e.group, name), QString::fromLatin1(e.text));
            }
        }
    }
    // "kept" as a host-name list is one name, written with its line break.
    EXPECT_EQ(StoredText("NetServ", QStringLiteral("EnumManualHostNames")), QStringLiteral("kept\r\n"));

    SetDefaultSettings(true);
    RegistrySaveStep1();
    for (const sExpected& e : kLayout) {
        if (e.full && e.type == 'I' && e.text != kComputed) {
            EXPECT_EQ(StoredInt(e.group, QString::fromLatin1(e.name)), e.number) << e.name;
        }
    }
    EXPECT_EQ(gSettings.EnumManualHostNames.Count(), 0);
}

TEST_F(SettingsTest, TipCounters)
{
    const struct
    {
        bool force;
        std::int32_t before;
        std::int32_t after; // of TipMinMaxPanels, whose start value is 7
    } cases[] = {{false, -1, -1}, {true, -1, 7}, {false, 0, 7}, {false, 3, 7}, {true, 12, 7}};
    for (const auto& c : cases) {
        gSettings.TipMinMaxPanels = c.before;
        gSettings.TipOnStarting1 = -1;
        gSettings.TipMoveCell = 2;
        ResetTipCounters(c.force);
        EXPECT_EQ(gSettings.TipMinMaxPanels.load(), c.after) << c.force << " " << c.before;
        EXPECT_EQ(gSettings.TipOnStarting1.load(), c.force ? 1 : -1);
        EXPECT_EQ(gSettings.TipMoveCell.load(), 15);
    }
}

TEST_F(SettingsTest, HostNamesSortedWithoutCaseAndDuplicates)
{
    FirstStart();
    StoreText("NetServ", QStringLiteral("EnumManualHostNames"), QStringLiteral("B\r\na\r\nA\r\n"));
    RegistryLoadStep1();
    EXPECT_EQ(gSettings.EnumManualHostNames.Names(), (QStringList{"a", "B"}));
    RegistrySaveStep1();
    EXPECT_EQ(StoredText("NetServ", QStringLiteral("EnumManualHostNames")), QStringLiteral("a\r\nB\r\n"));

    StoreText("NetServ", QStringLiteral("EnumManualHostNames"), QStringLiteral("b\nA\r\na\r\r\n"));
    RegistryLoadStep1();
    EXPECT_EQ(gSettings.EnumManualHostNames.Names(), (QStringList{"A", "b"})); // of A and a the first read stays

    THostNameList& list = gSettings.EnumManualHostNames;
    EXPECT_FALSE(list.Add(QStringLiteral("B")));
    EXPECT_FALSE(list.Add(QString()));
    EXPECT_TRUE(list.Add(QStringLiteral("smb://c")));
    EXPECT_TRUE(list.Contains(QStringLiteral("SMB://C")));
    EXPECT_TRUE(list.Remove(QStringLiteral("a")));
    EXPECT_EQ(list.Names(), (QStringList{"b", "smb://c"}));
}

TEST_F(SettingsTest, ThreadPriorityKeepsItsLowByte)
{
    FirstStart();
    Store("Enable", QStringLiteral("STP"), 262);
    RegistryLoadStep1();
    EXPECT_EQ(gSettings.STP.load(), 6);
}

// The decoders stand below the settings: they read the copy the start-up
// hands them after the load and at each save.
TEST_F(SettingsTest, DecodersReadTheLoadedAndSavedValues)
{
    SetDecoderSettings(sDecoderSettings{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    FirstStart();
    const sDecoderSettings defaults = GetDecoderSettings();
    EXPECT_EQ(defaults.S0ND, 95000);
    EXPECT_EQ(defaults.S1NE, 800000);
    EXPECT_EQ(defaults.SPKF, 950);
    EXPECT_EQ(defaults.SPRS, 1000);
    EXPECT_EQ(defaults.ThumbMethodVideo, 2);
    EXPECT_EQ(defaults.VideoStripeNum, 6);
    EXPECT_EQ(defaults.VideoStripeHeight, 60);
    EXPECT_EQ(defaults.VideoStripeHamDist, 12);

    Store("Scan\\Video", QStringLiteral("S0NME"), 20000);
    Store("Scan\\Video", QStringLiteral("SPKF"), 500);
    Store("Scan\\CellHint", QStringLiteral("VideoStripeHeight"), 40);
    Store("Enable", QStringLiteral("ThumbMethodVideo"), 0);
    RegistryLoadStep1();
    sDecoderSettings loaded = GetDecoderSettings();
    EXPECT_EQ(loaded.S0NME, 20000);
    EXPECT_EQ(loaded.SPKF, 500);
    EXPECT_EQ(loaded.VideoStripeHeight, 40);
    EXPECT_EQ(loaded.ThumbMethodVideo, 0);

    gSettings.SPRS = -1;
    gSettings.VideoStripeNum = 2;
    RegistrySaveStep1();
    loaded = GetDecoderSettings();
    EXPECT_EQ(loaded.SPRS, -1);
    EXPECT_EQ(loaded.VideoStripeNum, 2);
    EXPECT_EQ(loaded.SPKF, 500);
    SetDecoderSettings(sDecoderSettings());
}

// Discovery's record: the defaults sweep nothing at start-up and probe at
// most 64 hosts at once on the /24 around the adapter; values the user
// stored are taken as they are, EnumIpScan 2 asking for whole subnets.
TEST_F(SettingsTest, DiscoveryTakesTheDefaultsAndTheStoredValues)
{
    FirstStart();
    EXPECT_EQ(gSettings.ScanOnStart.load(), 0);
    NetServNS::TNetServSettings record = NetServSettingsFrom(gSettings);
    EXPECT_EQ(record.NumThMin, 32);
    EXPECT_EQ(record.NumThMax, 64);
    EXPECT_EQ(record.Port, 445);
    EXPECT_EQ(record.CMin, 16);
    EXPECT_EQ(record.CMax, 30);
    EXPECT_TRUE(record.NamedHostsOnly);
    EXPECT_FALSE(record.WholeSubnets);

    const struct
    {
        std::int32_t enumIpScan;
        bool whole;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enumIpScan);
        Store("NetServ", QStringLiteral("NumThMin"), 127);
        Store("NetServ", QStringLiteral("NumThMax"), 500);
        Store("NetServ", QStringLiteral("ScanOnStart"), 1);
        Store("NetServ", QStringLiteral("EnumIpScan"), c.enumIpScan);
        RegistryLoadStep1();
        EXPECT_EQ(gSettings.ScanOnStart.load(), 1);
        record = NetServSettingsFrom(gSettings);
        EXPECT_EQ(record.NumThMin, 127);
        EXPECT_EQ(record.NumThMax, 500);
        EXPECT_EQ(record.WholeSubnets, c.whole);
    }
}

// What a damaged or outdated key does at the next start. A reset shows as
// NumStarts back at 0; the user's profiles, never-similar pairs and crash
// records survive it.
TEST_F(SettingsTest, RecoveryFromReadErrors)
{
    enum eChange { kSetText, kSetInt, kDelete, kDeleteKey };
    const struct
    {
        const char* what;
        eChange change;
        const char* group;
        const char* name;
        const char* text;
        bool reset;
        const char* logged; // the exception's line, empty for none
        const char* level;
    } cases[] = {
        {"version differs in case", kSetText, "", "Version", "4.027 (X32)", true, "Reloading default registry",
         "Info"},
        {"older version", kSetText, "", "Version", "4.026 (x32)", true, "Reloading default registry", "Info"},
        {"version missing", kDelete, "", "Version", nullptr, true, "Reloading default registry", "Info"},
        {"number missing", kDelete, "Tips", "TipMoveCell", nullptr, true, "Failed to get data for 'TipMoveCell'",
         "Warning"},
        {"text where a number belongs", kSetText, "NetServ", "Port", "445", true, "Invalid data type for 'Port'",
         "Warning"},
        {"number where a text belongs", kSetInt, "Misc", "Theme", nullptr, true, "Invalid data type for 'Theme'",
         "Warning"},
        {"subkey missing", kDeleteKey, "Viewer", nullptr, nullptr, true, "Failed to get data for 'CacheNumFilesMax'",
         "Warning"},
        {"text missing", kDelete, "Misc", "ProxyHost", nullptr, false, "", ""},
        {"expandable text", kSetText, "Misc", "Theme", nullptr, false, "", ""},
        {"text lists missing", kDeleteKey, "Extensions", nullptr, nullptr, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/") + QLatin1String(c.what) + QStringLiteral(".db"));
        FirstStart();
        Store("Stats", QStringLiteral("NumStarts"), 57);
        StoreText("Misc", QStringLiteral("ProxyHost"), QStringLiteral("proxy.lan"));
        StoreText("Profiles", QStringLiteral("DefaultProfile"), QStringLiteral("Mine"));
        StoreText("Profiles\\Mine", QStringLiteral("Name"), QStringLiteral("Mine"));
        StoreText("ForceSimilarity", QStringLiteral("a|b"), QString());
        Store("Crash", QStringLiteral("ScanRunning"), 0);
        const QString name = QString::fromLatin1(c.name ? c.name : "");
        switch (c.change) {
        case kSetText:
            if (c.text) {
                StoreText(c.group, name, QString::fromLatin1(c.text));
            } else {
                TRegistry reg;
                ASSERT_TRUE(reg.OpenKey(KeyOf(c.group), false));
                reg.WriteExpandString(name, QStringLiteral("Dark"));
            }
            break;
        case kSetInt: Store(c.group, name, 5); break;
        case kDelete: DeleteValue(c.group, name); break;
        case kDeleteKey: ASSERT_TRUE(TRegistry().DeleteKey(KeyOf(c.group))); break;
        }

        delete gLogs;
        gLogs = new TLogs(3, false, dir.path() + QStringLiteral("/log-") + QLatin1String(c.what));
        InitStepCount = 0;
        gSettings.DefaultsApplied = false;
        RegistryLoadStep1();

        EXPECT_EQ(gSettings.NumStarts.load(), c.reset ? 0 : 57);
        EXPECT_EQ(gSettings.DefaultsApplied.load(), c.reset);
        EXPECT_EQ(StoredInt("Stats", QStringLiteral("NumStarts")), c.reset ? 0 : 57);
        EXPECT_EQ(StoredText("", QStringLiteral("Version")), QStringLiteral("4.027 (x32)"));
        if (c.reset) {
            EXPECT_EQ(gSettings.ProxyHost.Get(), QString());
            EXPECT_EQ(Descriptions(), (std::vector<QString>{"Begin Step 1", QString::fromLatin1(c.logged),
                                                            "Begin Step 2", "Begin Step 3", "End Step 3",
                                                            "End Step 3", "End Step 3"}));
            const std::vector<startuptest::sEntry> entries = Entries();
            const auto failure = std::find_if(entries.begin(), entries.end(), [&](const startuptest::sEntry& e) {
                return e.head.description == QLatin1String(c.logged);
            });
            ASSERT_NE(failure, entries.end());
            EXPECT_EQ(failure->head.level, QLatin1String(c.level));
            EXPECT_EQ(failure->head.function, QStringLiteral("RegistryLoadStep1"));
        } else {
            EXPECT_EQ(Descriptions(), (std::vector<QString>{"Begin Step 1", "End Step 1"}));
        }
        if (c.change == kDelete && !c.reset) {
            EXPECT_EQ(gSettings.ProxyHost.Get(), QString()); // a missing text reads as empty
        }
        if (c.change == kSetText && !c.text) {
            EXPECT_EQ(gSettings.Theme.Get(), QStringLiteral("Dark"));
        }
        if (c.change == kDeleteKey && !c.reset) {
            EXPECT_EQ(gSettings.ImageDarkExt.Get(), QByteArray());
        }
        // What the user made, and the crash records, outlive a reset.
        EXPECT_EQ(StoredText("Profiles", QStringLiteral("DefaultProfile")), QStringLiteral("Mine"));
        EXPECT_EQ(StoredText("Profiles\\Mine", QStringLiteral("Name")), QStringLiteral("Mine"));
        TRegistry reg(KEY_READ);
        ASSERT_TRUE(reg.OpenKeyReadOnly(KeyOf("ForceSimilarity")));
        EXPECT_TRUE(reg.ValueExists(QStringLiteral("a|b")));
        EXPECT_TRUE(KeyExists(KeyOf("Crash")));
    }
}

// Only other keys below the program key (no settings at all): the defaults
// are applied as on a first start, without a reset line.
TEST_F(SettingsTest, OtherKeysAloneCountAsAFirstStart)
{
    StoreText("Profiles", QStringLiteral("DefaultProfile"), QStringLiteral("Mine"));
    RegistryLoadStep1();
    EXPECT_EQ(Descriptions(), (std::vector<QString>{"Begin Step 1", "Begin Step 2", "End Step 2", "End Step 2"}));
    EXPECT_EQ(StoredText("Profiles", QStringLiteral("DefaultProfile")), QStringLiteral("Mine"));
    EXPECT_EQ(StoredInt("Tips", QStringLiteral("TipMoveCell")), 15);
}

TEST_F(SettingsTest, TextsKeepEveryCharacter)
{
    FirstStart();
    gSettings.ProxyPassword = QStringLiteral("pa\u00DFw\u00F6rt \"\u65E5\"");
    gSettings.ETDMM = QByteArray("Canon:EOS \xC3\xA9|");
    gSettings.LastCheckUpdate = 0xFFFFFFF0u;
    gSettings.NextCheckDeleteCacheTooOld = 4000000000u;
    RegistrySaveStep1();
    gSettings.ProxyPassword = QString();
    gSettings.ETDMM = QByteArray();
    gSettings.LastCheckUpdate = 0;
    RegistryLoadStep1();
    EXPECT_EQ(gSettings.ProxyPassword.Get(), QStringLiteral("pa\u00DFw\u00F6rt \"\u65E5\""));
    EXPECT_EQ(gSettings.ETDMM.Get(), QByteArray("Canon:EOS \xC3\xA9|"));
    EXPECT_EQ(gSettings.LastCheckUpdate.load(), 0xFFFFFFF0u);
    EXPECT_EQ(gSettings.NextCheckDeleteCacheTooOld.load(), 4000000000u);
}

TEST_F(SettingsTest, StoreFailuresReachTheCaller)
{
    // A store that cannot be opened (its folder is a file): nothing can be
    // written, and neither the save nor the load's defaults catch that.
    testutil::WriteFile(dir, QStringLiteral("afile"), "x");
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/afile/Registry.db"));
    EXPECT_THROW(RegistrySaveStep1(), ERegistryException);
    EXPECT_THROW(RegistryLoadStep1(), ERegistryException);
}

TEST_F(SettingsTest, CrashCountersAreWrittenAtOnce)
{
    gSettings.NumAppliCr = 3;
    IncAppliCrashCount();
    IncAppliCrashCount();
    EXPECT_EQ(gSettings.NumAppliCr.load(), 5);
    EXPECT_EQ(StoredInt("Stats", QStringLiteral("NumAppliCr")), 5);

    gSettings.NumThreadCr = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i)
                IncThreadCrashCount();
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(gSettings.NumThreadCr.load(), 200);
    EXPECT_EQ(StoredInt("Stats", QStringLiteral("NumThreadCr")), 200); // the last write is the last count
}

// A run without the window reads the settings as the start fills them and
// writes nothing: no settings stored gives the defaults, stored ones are
// read, and ones of another version give the defaults again, the store kept
// as it was.
TEST_F(SettingsTest, ReadingWithoutSavingLeavesTheStoreAsItWas)
{
    gSettings.FileSizeSlowMax = 1;
    EXPECT_FALSE(ReadStoredSettingsOnly());
    EXPECT_EQ(gSettings.FileSizeSlowMax.load(), 104857600);
    EXPECT_FALSE(KeyExists(KeyOf("Enable")));

    FirstStart();
    Store("Enable", QStringLiteral("NoIdentifySubGroupsIfMNSC"), 0);
    gSettings.NoIdentifySubGroupsIfMNSC = 1;
    EXPECT_TRUE(ReadStoredSettingsOnly());
    EXPECT_EQ(gSettings.NoIdentifySubGroupsIfMNSC.load(), 0);

    StoreText("", QStringLiteral("Version"), QStringLiteral("1.0"));
    EXPECT_FALSE(ReadStoredSettingsOnly());
    EXPECT_EQ(gSettings.NoIdentifySubGroupsIfMNSC.load(), 1);
    EXPECT_EQ(StoredText("", QStringLiteral("Version")), QStringLiteral("1.0"));
    EXPECT_EQ(StoredInt("Enable", QStringLiteral("NoIdentifySubGroupsIfMNSC")), 0);
}

} // namespace
