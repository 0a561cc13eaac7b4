// The criteria record: derived flags, extension sets, sort keys, tolerance
// and the log text; the scan parameters' log text and the thread count.

#include <gtest/gtest.h>

#include "devices/SysInfoVolumes.h"
#include "scan/Scan.h"
#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"

namespace {

void Off(sCriterionValue& c) { c = sCriterionValue{-1, 0, 0, 0}; }

// Every criterion off in the given mode, the three media switched on.
sCriteria AllOff(std::int32_t mode, std::int32_t sensibility = 3)
{
    sCriteria c;
    c.Clear();
    c.Mode = mode;
    c.Sensibility = sensibility;
    for (std::int32_t* n : {&c.FileName, &c.FileExt, &c.FilePath, &c.FileDay, &c.ImageOrientation,
                            &c.ImageMetadataDeviceName, &c.ImageMetadataDay, &c.VideoFPS, &c.VideoBitrate,
                            &c.VideoOrientation, &c.AudioSampleRate, &c.AudioBitrate, &c.AudioMetadataYear,
                            &c.AudioMetadataTitle, &c.AudioMetadataAlbum, &c.AudioMetadataArtist,
                            &c.AudioMetadataGenre, &c.AudioMetadataComment})
        *n = -1;
    for (sCriterionValue* v : {&c.FileDateTime, &c.ImageProportion, &c.ImageDimension, &c.ImageMetadataDateTime,
                               &c.ImageMetadataGPS, &c.VideoProportion, &c.VideoDimension, &c.VideoDuration,
                               &c.AudioDuration})
        Off(*v);
    c.FileSize = sCriterionValue64{-1, 0, 0, 0};
    c.bImages = c.bVideos = c.bAudios = true;
    return c;
}

TEST(ScanCriteria, DerivedFlagsAndExtensionSets)
{
    for (int sensibility : {0, 5, 6}) {
        sCriteria c = AllOff(1, sensibility);
        EXPECT_EQ(c.CalculateConstants(), 1);
        EXPECT_FALSE(c.bPropertiesCriteria);
        EXPECT_FALSE(c.bCompareTexts);
        EXPECT_FALSE(c.bRetrieveInfo);
        EXPECT_FALSE(c.bRetrieveMetadata);
        EXPECT_TRUE(c.bCompareContent);
        EXPECT_EQ(c.bModeMediaInModeFileX, sensibility == 6) << sensibility;
        EXPECT_EQ(c.bCompareContentWithSameCRC2, sensibility == 6);
        EXPECT_EQ(c.ColumnMode, 2);
        for (int kind = 1; kind <= 3; ++kind)
            EXPECT_EQ(c.GetMetadataExtensions(kind), nullptr);
    }
    {
        sCriteria c = AllOff(2, 2);
        c.CalculateConstants();
        EXPECT_FALSE(c.bCompareContent);
        EXPECT_TRUE(c.bModeMediaInModeFileX);
    }
    {
        sCriteria c = AllOff(1);
        c.AudioMetadataYear = 1;
        c.CalculateConstants();
        EXPECT_TRUE(c.bRetrieveMetadata);
        EXPECT_FALSE(c.bCompareTexts);
        ASSERT_NE(c.AudioMetadataExt, nullptr);
        EXPECT_EQ(*c.AudioMetadataExt,
                  QStringLiteral(".ape|.asf|.flac|.m4a|.mp3|.mpc|.oga|.ogg|.opus|.wav|.wma|.wv|"));
        EXPECT_EQ(c.ImageMetadataExt, nullptr);
    }
    {
        sCriteria c = AllOff(1);
        c.ImageMetadataDeviceName = 2;
        c.ImageMetadataGPS = sCriterionValue{1, uKilometre, 1000000, uMillimetre};
        c.CalculateConstants();
        EXPECT_TRUE(c.bCompareTexts);
        ASSERT_NE(c.ImageMetadataExt, nullptr);
        EXPECT_EQ(*c.ImageMetadataExt,
                  QStringLiteral(".arw|.avif|.cr2|.crw|.dng|.erf|.heic|.heif|.j2k|.jfif|.jp2|.jpeg|.jpg|.jxl|"
                                 ".mrw|.nef|.nrw|.orf|.pef|.psd|.rw2|.srw|.tiff|.tif|"));
        // A copy owns copies of the texts.
        sCriteria copy(c);
        ASSERT_NE(copy.ImageMetadataExt, nullptr);
        EXPECT_NE(copy.ImageMetadataExt.get(), c.ImageMetadataExt.get());
        EXPECT_EQ(*copy.ImageMetadataExt, *c.ImageMetadataExt);
        EXPECT_EQ(copy.AudioMetadataExt, nullptr);
    }
    {
        sCriteria c = AllOff(0);
        c.bSameContent = true;
        c.CalculateConstants();
        EXPECT_TRUE(c.bCompareContent && c.bCompareContentWithSameCRC2 && c.bModeFileX);
        EXPECT_EQ(c.ContentMode, 1);
        EXPECT_EQ(c.ColumnMode, 0);
        EXPECT_TRUE(c.IsPoolEnabled(0));
        EXPECT_FALSE(c.IsPoolEnabled(1));
    }
}

TEST(ScanCriteria, SortKeysAndTolerance)
{
    struct sCase
    {
        const char* what;
        void (*set)(sCriteria&);
        std::int32_t kind;
        std::int32_t key;
    };
    const sCase cases[] = {
        {"exact size with exact name", [](sCriteria& c) { c.FileSize.Value = 0; c.FileName = 0; }, 0, 1},
        {"exact size, image kind", [](sCriteria& c) { c.FileSize.Value = 0; c.FileDay = 0; }, 1, 1},
        {"exact size, audio kind", [](sCriteria& c) { c.FileSize.Value = 0; c.FileExt = 0; }, 3, 1},
        {"exact name and extension", [](sCriteria& c) { c.FileName = 0; c.FileExt = 0; }, 0, 5},
        {"exact name, extension within 3", [](sCriteria& c) { c.FileName = 0; c.FileExt = 3; }, 0, 4},
        {"orientation class 8", [](sCriteria& c) { c.ImageOrientation = 8; }, 1, 0},
        {"orientation tag 3", [](sCriteria& c) { c.ImageOrientation = 3; }, 1, 16},
        {"orientation with images off", [](sCriteria& c) { c.ImageOrientation = 3; c.bImages = false; }, 1, 0},
        {"audio year", [](sCriteria& c) { c.AudioMetadataYear = 0; c.AudioMetadataArtist = 0; }, 3, 22},
        {"video rate", [](sCriteria& c) { c.VideoFPS = 0; }, 2, 9},
    };
    for (const sCase& k : cases) {
        sCriteria c = AllOff(1);
        k.set(c);
        c.CalculateConstants();
        EXPECT_EQ(c.GetSortKey(k.kind), k.key) << k.what;
    }

    sCriteria c = AllOff(1);
    c.bVideos = false;
    c.VideoFPS = 5;
    c.CalculateConstants();
    EXPECT_TRUE(c.HasToleranceCriteria(2));
    EXPECT_FALSE(c.HasToleranceCriteria(1));
    EXPECT_FALSE(c.HasToleranceCriteria(4));
    c.VideoFPS = 0;
    EXPECT_FALSE(c.HasToleranceCriteria(2)) << "0 asks for equal values";
    c.ImageMetadataGPS = sCriterionValue{2, uMetre, 2000, uMillimetre};
    EXPECT_TRUE(c.HasToleranceCriteria(1));
    c.bImages = false;
    EXPECT_FALSE(c.HasToleranceCriteria(1));
    c.FileSize = sCriterionValue64{10, uPercent, 10, uPercent};
    EXPECT_TRUE(c.HasToleranceCriteria(1)) << "property criteria count for every kind";
}

TEST(ScanCriteria, ValueWithItsUnit)
{
    struct sCase
    {
        sCriterionValue value;
        bool withBlank;
        bool asEntered;
        const char16_t* text;
    };
    const sCase cases[] = {
        {{5, uMinute, 300, uSecond}, true, true, u"5 min"},
        {{5, uMinute, 300, uSecond}, false, true, u"5min"},
        {{30, uPercent, 30, uPercent}, true, true, u"30 %"},
        // Codes without a symbol: the bare number, never a trailing blank.
        {{3, 3, 3, 3}, true, true, u"3"},
        {{3, 6, 3, 6}, true, true, u"3"},
        {{3, 99, 3, 99}, true, true, u"3"},
        {{3, 0, 3, 0}, false, true, u"3"},
        {{3, -7, 3, -7}, true, true, u"3"},
        // The base pair: a date-time entered as 2 min, held in milliseconds.
        {{2, uMinute, 120000, uMillisecond}, true, false, u"120000 ms"},
        {{2, uMinute, 120000, uMillisecond}, false, false, u"120000ms"},
        {{1, uAngle, 1, uAngle}, false, true, u"1\u03B1"},
        {{8, uBit, 8, uBit}, true, true, u"8 b"},
        {{-1, uHour, -1, uMillisecond}, true, true, u"-1 h"},
        {{2147483647, uKilometre, 0, uMillimetre}, true, true, u"2147483647 km"},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(TScan::CriterionValueText(c.value, c.withBlank, c.asEntered), QString::fromUtf16(c.text))
            << c.value.Value << " unit " << c.value.Unit << " base " << c.value.BaseUnit;
    }

    const sCriterionValue64 size{5000000000, uByte, 5000000000, uByte};
    EXPECT_EQ(TScan::CriterionValueText64(size, true, true), QStringLiteral("5000000000 B"));
    const sCriterionValue64 mega{3, uMegaByte, 3145728, uByte};
    EXPECT_EQ(TScan::CriterionValueText64(mega, false, true), QStringLiteral("3MB"));
    EXPECT_EQ(TScan::CriterionValueText64(mega, true, false), QStringLiteral("3145728 B"));
    const sCriterionValue64 most{-9223372036854775807 - 1, uKiloByte, 0, 1};
    EXPECT_EQ(TScan::CriterionValueText64(most, true, true), QStringLiteral("-9223372036854775808 kB"));
    EXPECT_EQ(most.UnitText(true, false), QString());

    // Every symbol is a fixed text, whatever the language.
    const std::pair<std::int32_t, const char16_t*> symbols[] = {
        {0, u""},    {1, u""},   {2, u"%"},  {3, u""},   {4, u"px"}, {5, u"\u03B1"}, {6, u""},
        {7, u"mm"},  {8, u"m"},  {9, u"km"}, {10, u"ms"}, {11, u"s"}, {12, u"min"},   {13, u"h"},
        {14, u"b"},  {15, u"B"}, {16, u"kB"}, {17, u"MB"}, {18, u""},
    };
    for (const auto& [unit, symbol] : symbols) {
        const sCriterionValue value{1, unit, 1, unit};
        EXPECT_EQ(value.UnitText(false, true), QString::fromUtf16(symbol)) << unit;
    }
}

TEST(ScanCriteria, LogText)
{
    sCriteria c = AllOff(0);
    c.FileSize = sCriterionValue64{10, uPercent, 10, uPercent};
    c.CalculateConstants();
    EXPECT_EQ(c.ToText(false),
              QStringLiteral("Mode: Identical\tSame content:false\r\n"
                             "Properties criteria\r\n"
                             "\tSame filename:false\r\n"
                             "\tSame extension:false\r\n"
                             "\tSame path:false\r\n"
                             "\tSame size:true 10\r\n"
                             "\tSame day:false\r\n"
                             "\tSame datetime:false\r\n"
                             "\r\n"
                             "\r\nConstantes calculated\r\n"
                             "\tbCompareContent:false\r\n"
                             "\tbCompareContentWithSameCRC2:false\r\n"
                             "\tbRetrieveInfo:false\r\n"
                             "\tbModeMediaInModeFileX:false\r\n"
                             "\tbRetrieveMetadata:false\r\n"));

    sCriteria m = AllOff(1, 4);
    m.ImageOrientation = -1;
    m.VideoDuration = sCriterionValue{2, uSecond, 2000, uMillisecond};
    m.CalculateConstants();
    const QString text = m.ToText(true);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Mode: Media Similar Content\tSensibility:4\r\nImage criteria:\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tSame orientation:-1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tSame duration:true 2000\r\n\tSame codec:false\r\nAudio criteria:")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\tSame codec:false\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Constantes")));
}

TEST(ScanParams, LogText)
{
    sScanParams p;
    p.SearchId = 3;
    p.NumMaxThread = 6;
    p.SearchFilesMode = true;
    EXPECT_EQ(ScanParamsToText(p, true),
              QStringLiteral("Search Id:3\r\n"
                             "IdentifySubGroupsSameContentFileX:false\r\n"
                             "IdentifySubGroupsSameContentImage:false\r\n"
                             "IdentifySubGroupsSameContentVideo:false\r\n"
                             "IdentifySubGroupsSameContentAudio:false\r\n"
                             "SearchFilesMode:true\r\n"
                             "CompareFilesMode:false\r\n"
                             "DuplicateFoldersFastMode:false\r\n"
                             "\r\n"
                             "NumMaxThread:6\r\n"));

    p.FilterPath = -1;
    p.PathMasks = QStringLiteral("/a/*\r\n/b/?x\r\n/c");
    p.FilterFileDate = 1;
    p.DateFrom = std::uint16_t((50 << 9) | (1 << 5) | 2);
    p.DateTo = std::uint16_t((51 << 9) | (12 << 5) | 31);
    p.FilterFileSize = 1;
    p.SizeMin = 10;
    p.SizeMax = 20;
    p.SlowSizeMin = 0;
    p.SlowSizeMax = 9223372036854775807ull;
    p.ArchivesSizeMax = 1000;
    p.ArchivesFileSizeMax = 500;
    const QString tail = QStringLiteral("DuplicateFoldersFastMode:false\r\n\r\n"
                                        "Filter FileName:[0] *.*\r\n"
                                        "Filter Path:[-1] /a/* | /b/?x | /c\r\n"
                                        "Filter FileDate:[1] 2020/01/02 < Date < 2021/12/31\r\n"
                                        "Filter FileSize:[1] 10 < Size < 20\r\n"
                                        "Filter FileSizeSlow:0 < Size < 9223372036854775807\r\n"
                                        "Filter FileSizeZip:1000 500\r\n\r\n"
                                        "ScanHiddenFolders:false\r\n"
                                        "ScanHiddenFiles:false\r\n"
                                        "ScanSystemFolders:false\r\n"
                                        "FollowJunctionPoints:false\r\n"
                                        "ProcessExcludedFiles:false\r\n"
                                        "ScanArchives:%1\r\n"
                                        "ScanArchivesUnalterable:false\r\n"
                                        "%2"
                                        "Display Groups With 1 Item:false\r\n"
                                        "NumMaxThread:6\r\n");
    EXPECT_TRUE(ScanParamsToText(p, false).endsWith(tail.arg(QStringLiteral("false"), QString())));
    p.ScanArchives = true;
    EXPECT_TRUE(ScanParamsToText(p, false)
                    .endsWith(tail.arg(QStringLiteral("true"),
                                       QStringLiteral("ArchivesSizeMax:1000 bytes\r\nArchivesFileSizeMax:500 bytes\r\n"))));
}

TEST(ScanParams, NumThreads)
{
    sCriteria c = AllOff(0);
    sScanParams p;
    for (std::int32_t n : {0, 1, 7, 4096}) {
        p.NumMaxThread = n;
        TScanRecord scan(c, p);
        EXPECT_EQ(scan.GetNumThreads(), n == 0 ? GetNumLogicalProcessors() : n);
    }
    EXPECT_GE(GetNumLogicalProcessors(), 1);
}

} // namespace
