// Loading "Theme.ini": every key of sections Common and Scan, the defaults,
// the colour texts, names in any case, and values that do not convert.


#include <gtest/gtest.h>

#include "ThemeFixture.h"
#include "common/LogCapture.h"
#include "platform/IniFile.h"

using themetest::TThemesFolder;

namespace {

enum class eKind { Color, Font, Rect, Pair, Integer, Flag };

// One key: its section, name, kind and field (the pointer of its kind).
struct sKeyCase
{
    const char* section;
    const char* key;
    eKind kind;
    std::int32_t TTheme::*number = nullptr; // colour or integer
    TThemeFont TTheme::*font = nullptr;
    TThemeRect TTheme::*rect = nullptr;
    TThemePair TTheme::*pair = nullptr;
    bool TTheme::*flag = nullptr;
};

sKeyCase Color(const char* s, const char* k, std::int32_t TTheme::*f)
{
    sKeyCase c{s, k, eKind::Color};
    c.number = f;
    return c;
}
sKeyCase Integer(const char* s, const char* k, std::int32_t TTheme::*f)
{
    sKeyCase c{s, k, eKind::Integer};
    c.number = f;
    return c;
}
sKeyCase Font(const char* s, const char* k, TThemeFont TTheme::*f)
{
    sKeyCase c{s, k, eKind::Font};
    c.font = f;
    return c;
}
sKeyCase Rect(const char* s, const char* k, TThemeRect TTheme::*f)
{
    sKeyCase c{s, k, eKind::Rect};
    c.rect = f;
    return c;
}
sKeyCase Pair(const char* s, const char* k, TThemePair TTheme::*f)
{
    sKeyCase c{s, k, eKind::Pair};
    c.pair = f;
    return c;
}
sKeyCase Flag(const char* s, const char* k, bool TTheme::*f)
{
    sKeyCase c{s, k, eKind::Flag};
    c.flag = f;
    return c;
}

// Every key of both sections, in the file's order.
const std::vector<sKeyCase>& AllKeys()
{
    using T = TTheme;
    static const std::vector<sKeyCase> keys = {
        Color("Common", "ColorTabSelectedFont", &T::ColorTabSelectedFont),
        Color("Common", "ColorTabSelectedMainBack", &T::ColorTabSelectedMainBack),
        Color("Common", "ColorTabSelectedParamsBack", &T::ColorTabSelectedParamsBack),
        Color("Common", "ColorTabSelectedConfigBack", &T::ColorTabSelectedConfigBack),
        Color("Common", "ColorTabSelectedCriteriaBack", &T::ColorTabSelectedCriteriaBack),
        Color("Common", "ColorTabNotSelectedFont", &T::ColorTabNotSelectedFont),
        Color("Common", "ColorPanelMainLeftBack", &T::ColorPanelMainLeftBack),
        Color("Common", "ColorPanelResultLeftBack", &T::ColorPanelResultLeftBack),
        Color("Common", "ColorPanelLeftBack", &T::ColorPanelLeftBack),
        Color("Common", "ColorPanelRightBack", &T::ColorPanelRightBack),
        Font("Common", "TreeExCaptionFont", &T::TreeExCaptionFont),
        Color("Common", "ColorTreeExCaptionBack", &T::ColorTreeExCaptionBack),
        Color("Common", "ColorTreeExCaptionSelectedFont", &T::ColorTreeExCaptionSelectedFont),
        Color("Common", "ColorTreeExCaptionSelectedBack", &T::ColorTreeExCaptionSelectedBack),
        Color("Common", "ColorTreeExCaptionRolloverFont", &T::ColorTreeExCaptionRolloverFont),
        Color("Common", "ColorTreeExCaptionRolloverBack", &T::ColorTreeExCaptionRolloverBack),
        Color("Common", "ColorTreeExCaptionRolloverSelectedFont", &T::ColorTreeExCaptionRolloverSelectedFont),
        Color("Common", "ColorTreeExCaptionRolloverSelectedBack", &T::ColorTreeExCaptionRolloverSelectedBack),
        Color("Common", "ColorButtonFont", &T::ColorButtonFont),
        Color("Common", "ColorButtonBack", &T::ColorButtonBack),
        Color("Common", "ColorButtonRolloverBack", &T::ColorButtonRolloverBack),
        Color("Common", "ColorLabelFont", &T::ColorLabelFont),
        Color("Common", "ColorLabelOkFont", &T::ColorLabelOkFont),
        Color("Common", "ColorLabelErrFont", &T::ColorLabelErrFont),
        Integer("Common", "PcMainTabHeight", &T::PcMainTabHeight),
        Integer("Common", "PcSelectParamsTabHeight", &T::PcSelectParamsTabHeight),
        Flag("Common", "PcSelectParamsOwnerDraw", &T::PcSelectParamsOwnerDraw),
        Font("Common", "DefaultFont", &T::DefaultFont),
        Font("Common", "TabFont", &T::TabFont),
        Pair("Common", "TabMainTrims", &T::TabMainTrims),
        Pair("Common", "TabCriteriaTrims", &T::TabCriteriaTrims),
        Pair("Common", "TabParamsTrims", &T::TabParamsTrims),
        Font("Common", "StartFont", &T::StartFont),
        Font("Common", "TabConfigFont", &T::TabConfigFont),
        Pair("Common", "TabConfigTrims", &T::TabConfigTrims),
        Font("Common", "SensibilityFont", &T::SensibilityFont),
        Font("Common", "SensibilityLevelsFont", &T::SensibilityLevelsFont),
        Color("Common", "ColorSensibilityCursor", &T::ColorSensibilityCursor),
        Color("Common", "ColorSensibilityVert", &T::ColorSensibilityVert),
        Color("Common", "ColorSensibilityDisabled", &T::ColorSensibilityDisabled),
        Font("Common", "GroupPoolFont", &T::GroupPoolFont),
        Color("Common", "ColorTitle2Font", &T::ColorTitle2Font),
        Color("Common", "ColorSelectDirs", &T::ColorSelectDirs),
        Integer("Common", "SgFilesHeight", &T::SgFilesHeight),
        Flag("Common", "SelectDirsBeveled", &T::SelectDirsBeveled),
        Font("Common", "PrepareGroupPoolNumFont", &T::PrepareGroupPoolNumFont),
        Flag("Common", "MenuOwnerDraw", &T::MenuOwnerDraw),
        Font("Common", "MenuFont", &T::MenuFont),
        Color("Common", "MenuColorBack", &T::MenuColorBack),
        Color("Common", "MenuColorSelectedFont", &T::MenuColorSelectedFont),
        Color("Common", "MenuColorSelectedBack", &T::MenuColorSelectedBack),
        Color("Common", "MenuColorDisabledFont", &T::MenuColorDisabledFont),
        Flag("Common", "MenuLeftBorder", &T::MenuLeftBorder),
        Color("Common", "ColorMsgBoxTopBack", &T::ColorMsgBoxTopBack),
        Color("Common", "ColorMsgBoxBottomBack", &T::ColorMsgBoxBottomBack),
        Color("Common", "ColorMsgBoxTopFont", &T::ColorMsgBoxTopFont),
        Color("Common", "ColorMsgBoxBottomFont", &T::ColorMsgBoxBottomFont),
        Rect("Common", "ModeFileXRollover", &T::ModeFileXRollover),
        Rect("Common", "ModeMediaSimilarContentRollover", &T::ModeMediaSimilarContentRollover),
        Rect("Common", "ModeMediaNotSimilarContentRollover", &T::ModeMediaNotSimilarContentRollover),
        Rect("Common", "ImagesRollover", &T::ImagesRollover),
        Rect("Common", "VideosRollover", &T::VideosRollover),
        Rect("Common", "AudiosRollover", &T::AudiosRollover),
        Rect("Common", "SensibilityRollover", &T::SensibilityRollover),
        Color("Common", "ColorMainBack", &T::ColorMainBack),
        Color("Common", "ColorRibbonBack", &T::ColorRibbonBack),
        Color("Common", "ColorTabNotSelectedBack", &T::ColorTabNotSelectedBack),
        Integer("Common", "AnimSearchingTimer", &T::AnimSearchingTimer),
        Font("Scan", "StatsValuesFont", &T::StatsValuesFont),
        Font("Scan", "StatsDescFont", &T::StatsDescFont),
        Integer("Scan", "StatsDurationFormat", &T::StatsDurationFormat),
        Color("Scan", "ColorStatsBack", &T::ColorStatsBack),
        Color("Scan", "ColorGroupFont", &T::ColorGroupFont),
        Color("Scan", "ColorColumnFont", &T::ColorColumnFont),
        Color("Scan", "ColorColumnMasterFileFont", &T::ColorColumnMasterFileFont),
        Color("Scan", "ColorExifFont", &T::ColorExifFont),
        Color("Scan", "ColorExifBack", &T::ColorExifBack),
        Color("Scan", "ColorExifFixedBack", &T::ColorExifFixedBack),
        Color("Scan", "ColorProgressTab", &T::ColorProgressTab),
        Color("Scan", "ColorProgressBarFont", &T::ColorProgressBarFont),
        Color("Scan", "ColorProgressBarBack", &T::ColorProgressBarBack),
        Font("Scan", "CellsFixedRowFont", &T::CellsFixedRowFont),
        Font("Scan", "CellsFixedColGroupIdFont", &T::CellsFixedColGroupIdFont),
        Font("Scan", "CellsFixedColValuesFont", &T::CellsFixedColValuesFont),
        Font("Scan", "CellsFixedColDescFont", &T::CellsFixedColDescFont),
        Font("Scan", "CellsMobileFont", &T::CellsMobileFont),
        Color("Scan", "ColorDataPathFont", &T::ColorDataPathFont),
        Color("Scan", "ColorDataFilenameFont", &T::ColorDataFilenameFont),
        Color("Scan", "ColorDataSizeFont", &T::ColorDataSizeFont),
        Color("Scan", "ColorDataDateFont", &T::ColorDataDateFont),
        Color("Scan", "ColorDataExtraFont", &T::ColorDataExtraFont),
        Color("Scan", "ColorDataBack", &T::ColorDataBack),
        Flag("Scan", "ThumbnailDrawEdge", &T::ThumbnailDrawEdge),
        Color("Scan", "ColorCellHintFont", &T::ColorCellHintFont),
        Color("Scan", "ColorCellHintBack", &T::ColorCellHintBack),
        Integer("Scan", "CellHintBorderStyle", &T::CellHintBorderStyle),
        Color("Scan", "ColorTopBack", &T::ColorTopBack),
        Color("Scan", "ColorFixedBorder", &T::ColorFixedBorder),
        Color("Scan", "ColorCellBorder", &T::ColorCellBorder),
        Color("Scan", "ColorCellFixedBack", &T::ColorCellFixedBack),
        Color("Scan", "ColorCellBack", &T::ColorCellBack),
        Color("Scan", "ColorCellSelectedBack", &T::ColorCellSelectedBack),
        Color("Scan", "ColorCellTargetSight", &T::ColorCellTargetSight),
        Color("Scan", "ColorFullScreenBack", &T::ColorFullScreenBack),
        Color("Scan", "ColorFullScreenFont", &T::ColorFullScreenFont),
        Font("Scan", "MessageFont", &T::MessageFont),
        Color("Scan", "ColorStatsHistoBack", &T::ColorStatsHistoBack),
        Color("Scan", "ColorStatsHistoFont", &T::ColorStatsHistoFont),
        Color("Scan", "ColorStatsHistoA", &T::ColorStatsHistoA),
        Color("Scan", "ColorStatsHistoB", &T::ColorStatsHistoB),
        Color("Scan", "ColorStatsHistoC", &T::ColorStatsHistoC),
        Color("Scan", "ColorStatsHistoD", &T::ColorStatsHistoD),
        Color("Scan", "ColorStatsHistoE", &T::ColorStatsHistoE),
        Color("Scan", "ColorStatsHistoF", &T::ColorStatsHistoF),
    };
    return keys;
}

bool OnByDefault(const sKeyCase& c)
{
    return QLatin1String(c.key) == QLatin1String("MenuLeftBorder")
           || QLatin1String(c.key) == QLatin1String("ThumbnailDrawEdge");
}

// The text the table test writes for key i.
QString TextFor(const sKeyCase& c, int i)
{
    switch (c.kind) {
    case eKind::Color: return QStringLiteral("0x%1").arg(0x102030 + i * 0x010101, 6, 16, QLatin1Char('0'));
    case eKind::Font: return QStringLiteral("(Font%1, %2, 0x01, 0x000000)").arg(i).arg(6 + i % 20);
    case eKind::Rect: return QStringLiteral("(%1, %2, 100, 30, 0x00FF00)").arg(i).arg(i + 1);
    case eKind::Pair: return QStringLiteral("(%1, %2)").arg(i).arg(i + 2);
    case eKind::Integer: return QString::number(1000 + i);
    case eKind::Flag: return OnByDefault(c) ? QStringLiteral("0") : QStringLiteral("2");
    }
    return {};
}

void ExpectLoaded(const TTheme& t, const sKeyCase& c, int i)
{
    switch (c.kind) {
    case eKind::Color: {
        const int v = 0x102030 + i * 0x010101;
        EXPECT_EQ(t.*c.number, ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF)) << c.key;
        break;
    }
    case eKind::Font:
        EXPECT_EQ((t.*c.font).Name, QStringLiteral("Font%1").arg(i)) << c.key;
        EXPECT_EQ((t.*c.font).Size, 6 + i % 20) << c.key;
        EXPECT_EQ((t.*c.font).Style, 1) << c.key;
        break;
    case eKind::Rect:
        EXPECT_EQ((t.*c.rect).Left, i) << c.key;
        EXPECT_EQ((t.*c.rect).Top, i + 1) << c.key;
        EXPECT_EQ((t.*c.rect).Color, 0x00FF00) << c.key;
        break;
    case eKind::Pair:
        EXPECT_EQ((t.*c.pair).Before, i) << c.key;
        EXPECT_EQ((t.*c.pair).After, i + 2) << c.key;
        break;
    case eKind::Integer: EXPECT_EQ(t.*c.number, 1000 + i) << c.key; break;
    case eKind::Flag: EXPECT_EQ(t.*c.flag, !OnByDefault(c)) << c.key; break;
    }
}

QByteArray IniOf(const std::vector<std::pair<QString, QString>>& common,
                 const std::vector<std::pair<QString, QString>>& scan)
{
    QString text = QStringLiteral("[Common]\r\n");
    for (const auto& [k, v] : common)
        text += k + QLatin1Char('=') + v + QStringLiteral("\r\n");
    text += QStringLiteral("[Scan]\r\n");
    for (const auto& [k, v] : scan)
        text += k + QLatin1Char('=') + v + QStringLiteral("\r\n");
    return text.toUtf8();
}

} // namespace

TEST(ThemeLoad, EveryKeyOfBothSectionsFillsItsField)
{
    ASSERT_EQ(AllKeys().size(), 68u + 46u); // VclStyle is kept by the manager
    TThemesFolder f;
    std::vector<std::pair<QString, QString>> common{{QStringLiteral("VclStyle"), QString()}};
    std::vector<std::pair<QString, QString>> scan;
    int i = 0;
    for (const sKeyCase& c : AllKeys()) {
        auto& to = QLatin1String(c.section) == QLatin1String("Common") ? common : scan;
        to.emplace_back(QLatin1String(c.key), TextFor(c, i++));
    }
    f.Put(QStringLiteral("T"), QStringLiteral("Theme.ini"), IniOf(common, scan));
    testutil::TLogCapture log;
    f.manager->LoadTheme(QStringLiteral("T"));
    EXPECT_EQ(f.manager->Name, QStringLiteral("T"));
    EXPECT_FALSE(f.manager->Styled);
    i = 0;
    for (const sKeyCase& c : AllKeys())
        ExpectLoaded(*f.theme, c, i++);
    EXPECT_TRUE(log.DescriptionsOf(QStringLiteral("Themes")).empty());
}

TEST(ThemeLoad, EmptyOrAbsentFileGivesTheDefaults)
{
    for (const bool present : {false, true}) {
        TThemesFolder f;
        if (present)
            f.Put(QStringLiteral("T"), QStringLiteral("Theme.ini"), QByteArray());
        f.manager->Styled = true;
        f.manager->LoadTheme(QStringLiteral("T"));
        const TTheme& t = *f.theme;
        for (const sKeyCase& c : AllKeys()) {
            if (c.kind == eKind::Color) {
                EXPECT_EQ(t.*c.number, 0x0000FF) << c.key;
            }
        }
        EXPECT_EQ(t.PcMainTabHeight, 40);
        EXPECT_EQ(t.PcSelectParamsTabHeight, 40);
        EXPECT_EQ(t.SgFilesHeight, 95);
        EXPECT_EQ(t.AnimSearchingTimer, 100);
        EXPECT_FALSE(t.PcSelectParamsOwnerDraw);
        EXPECT_FALSE(t.SelectDirsBeveled);
        EXPECT_FALSE(t.MenuOwnerDraw);
        EXPECT_TRUE(t.MenuLeftBorder);
        EXPECT_EQ(t.StatsDurationFormat, 0);
        EXPECT_EQ(t.CellHintBorderStyle, 0);
        EXPECT_TRUE(t.ThumbnailDrawEdge);
        EXPECT_FALSE(f.manager->Styled);
        // The font parser's default: Arial 10 in red.
        EXPECT_EQ(t.DefaultFont.Name, QStringLiteral("Arial"));
        EXPECT_EQ(t.MessageFont.Size, 10);
        EXPECT_EQ(t.ModeFileXRollover.Width, 0);
        EXPECT_EQ(t.TabMainTrims.After, 0);
    }
}

TEST(ThemeLoad, ColourTexts)
{
    struct Case
    {
        const char* text;
        TColor stored;
    };
    const Case cases[] = {
        {"0x123456", 0x563412},   {"255", 0xFF0000},      {"-1", 0xFFFFFF},     {"0xAB123456", 0x563412},
        {"$123456", 0x563412},    {"1193046", 0x563412},  {"0x123456 ; blue", 0x0000FF},
        {"", 0x0000FF},           {"blue", 0x0000FF},     {"  0x00FF00", 0x00FF00},
    };
    for (const Case& c : cases) {
        TThemesFolder f;
        f.Put(QStringLiteral("T"), QStringLiteral("Theme.ini"),
              IniOf({{QStringLiteral("ColorMainBack"), QLatin1String(c.text)}}, {}));
        f.manager->LoadTheme(QStringLiteral("T"));
        EXPECT_EQ(f.theme->ColorMainBack, c.stored) << c.text;
    }
}

TEST(ThemeLoad, NamesInAnyCaseAndQuotedValues)
{
    TThemesFolder f;
    f.Put(QStringLiteral("T"), QStringLiteral("Theme.ini"),
          "[common]\nvclstyle=\ncolormainback=0x010203\npcmaintabheight=\"33\"\n[SCAN]\nCOLORCELLBACK=0x0A0B0C\n");
    f.manager->LoadTheme(QStringLiteral("T"));
    EXPECT_EQ(f.theme->ColorMainBack, 0x030201);
    EXPECT_EQ(f.theme->PcMainTabHeight, 33);
    EXPECT_EQ(f.theme->ColorCellBack, 0x0C0B0A);
}

TEST(ThemeLoad, MissingKeyTakesItsDefaultNotThePreviousTheme)
{
    TThemesFolder f;
    f.Put(QStringLiteral("A"), QStringLiteral("Theme.ini"),
          IniOf({{QStringLiteral("ColorRibbonBack"), QStringLiteral("0x00FF00")},
                 {QStringLiteral("SgFilesHeight"), QStringLiteral("120")}},
                {{QStringLiteral("CellHintBorderStyle"), QStringLiteral("3")}}));
    // No section Scan at all.
    f.Put(QStringLiteral("B"), QStringLiteral("Theme.ini"), "[Common]\nColorMainBack=0x000001\n");
    f.manager->LoadTheme(QStringLiteral("A"));
    ASSERT_EQ(f.theme->ColorRibbonBack, 0x00FF00);
    ASSERT_EQ(f.theme->CellHintBorderStyle, 3);
    f.manager->LoadTheme(QStringLiteral("B"));
    EXPECT_EQ(f.manager->Name, QStringLiteral("B"));
    EXPECT_EQ(f.theme->ColorRibbonBack, 0x0000FF);
    EXPECT_EQ(f.theme->SgFilesHeight, 95);
    EXPECT_EQ(f.theme->CellHintBorderStyle, 0);
    EXPECT_EQ(f.theme->ColorStatsHistoF, 0x0000FF);
    EXPECT_TRUE(f.theme->ThumbnailDrawEdge);
}

// Written as the file has it, a bad integer, flag, font, rectangle or pair
// stopped the whole load half way; each takes its default, is logged, and
// the keys after it still load.
TEST(ThemeLoad, ValueThatDoesNotConvertTakesItsDefaultAndIsLogged)
{
    TThemesFolder f;
    f.Put(QStringLiteral("T"), QStringLiteral("Theme.ini"),
          IniOf({{QStringLiteral("PcMainTabHeight"), QStringLiteral("abc")},
                 {QStringLiteral("SgFilesHeight"), QString()},
                 {QStringLiteral("MenuLeftBorder"), QStringLiteral("x")},
                 {QStringLiteral("MenuOwnerDraw"), QStringLiteral("-1")},
                 {QStringLiteral("DefaultFont"), QStringLiteral("(Sans, , 0x00, 0x000000)")},
                 {QStringLiteral("TabMainTrims"), QStringLiteral("(99999999999, 1)")},
                 {QStringLiteral("ImagesRollover"), QStringLiteral("nothing")},
                 {QStringLiteral("ColorTabNotSelectedBack"), QStringLiteral("0x112233")}},
                {{QStringLiteral("ThumbnailDrawEdge"), QStringLiteral("7")},
                 {QStringLiteral("ColorStatsHistoF"), QStringLiteral("0x445566")}}));
    f.theme->ImagesRollover.Color = 0x123456;
    testutil::TLogCapture log;
    f.manager->LoadTheme(QStringLiteral("T"));
    const TTheme& t = *f.theme;
    EXPECT_EQ(t.PcMainTabHeight, 40);
    EXPECT_EQ(t.SgFilesHeight, 95);
    EXPECT_TRUE(t.MenuLeftBorder);
    EXPECT_TRUE(t.MenuOwnerDraw);
    EXPECT_EQ(t.DefaultFont.Name, QStringLiteral("Arial"));
    EXPECT_EQ(t.TabMainTrims.Before, 0);
    // A rectangle text that does not match: zeros and colour 0.
    EXPECT_EQ(t.ImagesRollover.Width, 0);
    EXPECT_EQ(t.ImagesRollover.Color, 0);
    EXPECT_EQ(t.ColorTabNotSelectedBack, 0x332211);
    EXPECT_TRUE(t.ThumbnailDrawEdge);
    EXPECT_EQ(t.ColorStatsHistoF, 0x665544);
    const auto entries = log.EntriesOf(QStringLiteral("Themes"));
    ASSERT_EQ(entries.size(), 5u);
    for (const auto& [entry, text] : entries) {
        EXPECT_EQ(entry.function, QStringLiteral("LoadTheme"));
        EXPECT_EQ(entry.level, QStringLiteral("Error"));
    }
    // In reading order, each with its key and value.
    const char* logged[] = {"Common/PcMainTabHeight=abc]", "Common/DefaultFont=(Sans, , 0x00, 0x000000)]",
                            "Common/TabMainTrims=(99999999999, 1)]", "Common/SgFilesHeight=]",
                            "Common/MenuLeftBorder=x]"};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(entries[i].second.contains(QLatin1String(logged[i]))) << entries[i].second.toStdString();
}

TEST(ThemeLoad, ValuesAreCutAt2047Characters)
{
    TThemesFolder f;
    const QString longName = QString(3000, QLatin1Char('N'));
    f.Put(QStringLiteral("T"), QStringLiteral("Theme.ini"),
          IniOf({{QStringLiteral("DefaultFont"), QStringLiteral("(") + longName + QStringLiteral(", 9, 0x00, 0x0)")},
                 {QStringLiteral("TabFont"), QStringLiteral("(") + QString(2000, QLatin1Char('M'))
                                                 + QStringLiteral(", 9, 0x00, 0x0)")}},
                {}));
    f.manager->LoadTheme(QStringLiteral("T"));
    // The font text loses its closing part, so it no longer matches.
    EXPECT_EQ(f.theme->DefaultFont.Name, QStringLiteral("Arial"));
    EXPECT_EQ(f.theme->TabFont.Name.size(), 2000);
}
