#include "themes/ThemeFonts.h"

#include <map>

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>

#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"
#include "startup/InitExe.h"
#include "themes/ThemeFiles.h"
#include "themes/Themes.h"
#include "themes/ThemeValues.h"

namespace {

const QString kUnit = QStringLiteral("Themes");
const QLatin1String kVclStylesName("__VclStyles");
const QLatin1String kFontsName("__Fonts");
// The Windows profile functions hand back at most this many characters.
constexpr qsizetype kMaxValueLength = 2047;

int gInitCount = 0;

// Style sheets read from "__VclStyles", by the name they registered under;
// the style manager is one for the process, so this list is too.
std::map<QString, QString>& LoadedSheets()
{
    static std::map<QString, QString> sheets;
    return sheets;
}

// What LoadStyle made active last: a Qt style key or a sheet name; empty for
// the system style.
QString gActiveStyle;
bool gStyleChanged = false;
QString gSystemStyle;

enum class eKind { Color, Font, Rect, Pair, Integer, Flag };

struct sKey
{
    const char* name;
    eKind kind;
    const char* def;
    TColor TTheme::*color = nullptr;
    TThemeFont TTheme::*font = nullptr;
    TThemeRect TTheme::*rect = nullptr;
    TThemePair TTheme::*pair = nullptr;
    std::int32_t TTheme::*integer = nullptr;
    bool TTheme::*flag = nullptr;
};

sKey C(const char* name, TColor TTheme::*field)
{
    sKey k{name, eKind::Color, ""};
    k.color = field;
    return k;
}
sKey F(const char* name, TThemeFont TTheme::*field)
{
    sKey k{name, eKind::Font, ""};
    k.font = field;
    return k;
}
sKey R(const char* name, TThemeRect TTheme::*field)
{
    sKey k{name, eKind::Rect, ""};
    k.rect = field;
    return k;
}
sKey P(const char* name, TThemePair TTheme::*field)
{
    sKey k{name, eKind::Pair, ""};
    k.pair = field;
    return k;
}
sKey I(const char* name, std::int32_t TTheme::*field, const char* def)
{
    sKey k{name, eKind::Integer, def};
    k.integer = field;
    return k;
}
sKey B(const char* name, bool TTheme::*field, const char* def)
{
    sKey k{name, eKind::Flag, def};
    k.flag = field;
    return k;
}

// Section Common after VclStyle, in reading order.
const std::vector<sKey>& CommonKeys()
{
    using T = TTheme;
    static const std::vector<sKey> keys = {
        C("ColorTabSelectedFont", &T::ColorTabSelectedFont),
        C("ColorTabSelectedMainBack", &T::ColorTabSelectedMainBack),
        C("ColorTabSelectedParamsBack", &T::ColorTabSelectedParamsBack),
        C("ColorTabSelectedConfigBack", &T::ColorTabSelectedConfigBack),
        C("ColorTabSelectedCriteriaBack", &T::ColorTabSelectedCriteriaBack),
        C("ColorTabNotSelectedFont", &T::ColorTabNotSelectedFont),
        C("ColorPanelMainLeftBack", &T::ColorPanelMainLeftBack),
        C("ColorPanelResultLeftBack", &T::ColorPanelResultLeftBack),
        C("ColorPanelLeftBack", &T::ColorPanelLeftBack),
        C("ColorPanelRightBack", &T::ColorPanelRightBack),
        F("TreeExCaptionFont", &T::TreeExCaptionFont),
        C("ColorTreeExCaptionBack", &T::ColorTreeExCaptionBack),
        C("ColorTreeExCaptionSelectedFont", &T::ColorTreeExCaptionSelectedFont),
        C("ColorTreeExCaptionSelectedBack", &T::ColorTreeExCaptionSelectedBack),
        C("ColorTreeExCaptionRolloverFont", &T::ColorTreeExCaptionRolloverFont),
        C("ColorTreeExCaptionRolloverBack", &T::ColorTreeExCaptionRolloverBack),
        C("ColorTreeExCaptionRolloverSelectedFont", &T::ColorTreeExCaptionRolloverSelectedFont),
        C("ColorTreeExCaptionRolloverSelectedBack", &T::ColorTreeExCaptionRolloverSelectedBack),
        C("ColorButtonFont", &T::ColorButtonFont),
        C("ColorButtonBack", &T::ColorButtonBack),
        C("ColorButtonRolloverBack", &T::ColorButtonRolloverBack),
        C("ColorLabelFont", &T::ColorLabelFont),
        C("ColorLabelOkFont", &T::ColorLabelOkFont),
        C("ColorLabelErrFont", &T::ColorLabelErrFont),
        I("PcMainTabHeight", &T::PcMainTabHeight, "40"),
        I("PcSelectParamsTabHeight", &T::PcSelectParamsTabHeight, "40"),
        B("PcSelectParamsOwnerDraw", &T::PcSelectParamsOwnerDraw, "0"),
        F("DefaultFont", &T::DefaultFont),
        F("TabFont", &T::TabFont),
        P("TabMainTrims", &T::TabMainTrims),
        P("TabCriteriaTrims", &T::TabCriteriaTrims),
        P("TabParamsTrims", &T::TabParamsTrims),
        F("StartFont", &T::StartFont),
        F("TabConfigFont", &T::TabConfigFont),
        P("TabConfigTrims", &T::TabConfigTrims),
        F("SensibilityFont", &T::SensibilityFont),
        F("SensibilityLevelsFont", &T::SensibilityLevelsFont),
        C("ColorSensibilityCursor", &T::ColorSensibilityCursor),
        C("ColorSensibilityVert", &T::ColorSensibilityVert),
        C("ColorSensibilityDisabled", &T::ColorSensibilityDisabled),
        F("GroupPoolFont", &T::GroupPoolFont),
        C("ColorTitle2Font", &T::ColorTitle2Font),
        C("ColorSelectDirs", &T::ColorSelectDirs),
        I("SgFilesHeight", &T::SgFilesHeight, "95"),
        B("SelectDirsBeveled", &T::SelectDirsBeveled, "0"),
        F("PrepareGroupPoolNumFont", &T::PrepareGroupPoolNumFont),
        B("MenuOwnerDraw", &T::MenuOwnerDraw, "0"),
        F("MenuFont", &T::MenuFont),
        C("MenuColorBack", &T::MenuColorBack),
        C("MenuColorSelectedFont", &T::MenuColorSelectedFont),
        C("MenuColorSelectedBack", &T::MenuColorSelectedBack),
        C("MenuColorDisabledFont", &T::MenuColorDisabledFont),
        B("MenuLeftBorder", &T::MenuLeftBorder, "1"),
        C("ColorMsgBoxTopBack", &T::ColorMsgBoxTopBack),
        C("ColorMsgBoxBottomBack", &T::ColorMsgBoxBottomBack),
        C("ColorMsgBoxTopFont", &T::ColorMsgBoxTopFont),
        C("ColorMsgBoxBottomFont", &T::ColorMsgBoxBottomFont),
        R("ModeFileXRollover", &T::ModeFileXRollover),
        R("ModeMediaSimilarContentRollover", &T::ModeMediaSimilarContentRollover),
        R("ModeMediaNotSimilarContentRollover", &T::ModeMediaNotSimilarContentRollover),
        R("ImagesRollover", &T::ImagesRollover),
        R("VideosRollover", &T::VideosRollover),
        R("AudiosRollover", &T::AudiosRollover),
        R("SensibilityRollover", &T::SensibilityRollover),
        C("ColorMainBack", &T::ColorMainBack),
        C("ColorRibbonBack", &T::ColorRibbonBack),
        C("ColorTabNotSelectedBack", &T::ColorTabNotSelectedBack),
        I("AnimSearchingTimer", &T::AnimSearchingTimer, "100"),
    };
    return keys;
}

// Section Scan, in reading order.
const std::vector<sKey>& ScanKeys()
{
    using T = TTheme;
    static const std::vector<sKey> keys = {
        F("StatsValuesFont", &T::StatsValuesFont),
        F("StatsDescFont", &T::StatsDescFont),
        I("StatsDurationFormat", &T::StatsDurationFormat, "0"),
        C("ColorStatsBack", &T::ColorStatsBack),
        C("ColorGroupFont", &T::ColorGroupFont),
        C("ColorColumnFont", &T::ColorColumnFont),
        C("ColorColumnMasterFileFont", &T::ColorColumnMasterFileFont),
        C("ColorExifFont", &T::ColorExifFont),
        C("ColorExifBack", &T::ColorExifBack),
        C("ColorExifFixedBack", &T::ColorExifFixedBack),
        C("ColorProgressTab", &T::ColorProgressTab),
        C("ColorProgressBarFont", &T::ColorProgressBarFont),
        C("ColorProgressBarBack", &T::ColorProgressBarBack),
        F("CellsFixedRowFont", &T::CellsFixedRowFont),
        F("CellsFixedColGroupIdFont", &T::CellsFixedColGroupIdFont),
        F("CellsFixedColValuesFont", &T::CellsFixedColValuesFont),
        F("CellsFixedColDescFont", &T::CellsFixedColDescFont),
        F("CellsMobileFont", &T::CellsMobileFont),
        C("ColorDataPathFont", &T::ColorDataPathFont),
        C("ColorDataFilenameFont", &T::ColorDataFilenameFont),
        C("ColorDataSizeFont", &T::ColorDataSizeFont),
        C("ColorDataDateFont", &T::ColorDataDateFont),
        C("ColorDataExtraFont", &T::ColorDataExtraFont),
        C("ColorDataBack", &T::ColorDataBack),
        B("ThumbnailDrawEdge", &T::ThumbnailDrawEdge, "1"),
        C("ColorCellHintFont", &T::ColorCellHintFont),
        C("ColorCellHintBack", &T::ColorCellHintBack),
        I("CellHintBorderStyle", &T::CellHintBorderStyle, "0"),
        C("ColorTopBack", &T::ColorTopBack),
        C("ColorFixedBorder", &T::ColorFixedBorder),
        C("ColorCellBorder", &T::ColorCellBorder),
        C("ColorCellFixedBack", &T::ColorCellFixedBack),
        C("ColorCellBack", &T::ColorCellBack),
        C("ColorCellSelectedBack", &T::ColorCellSelectedBack),
        C("ColorCellTargetSight", &T::ColorCellTargetSight),
        C("ColorFullScreenBack", &T::ColorFullScreenBack),
        C("ColorFullScreenFont", &T::ColorFullScreenFont),
        F("MessageFont", &T::MessageFont),
        C("ColorStatsHistoBack", &T::ColorStatsHistoBack),
        C("ColorStatsHistoFont", &T::ColorStatsHistoFont),
        C("ColorStatsHistoA", &T::ColorStatsHistoA),
        C("ColorStatsHistoB", &T::ColorStatsHistoB),
        C("ColorStatsHistoC", &T::ColorStatsHistoC),
        C("ColorStatsHistoD", &T::ColorStatsHistoD),
        C("ColorStatsHistoE", &T::ColorStatsHistoE),
        C("ColorStatsHistoF", &T::ColorStatsHistoF),
    };
    return keys;
}

QString ReadValue(const TIniFile& ini, const QString& section, const char* key, const char* def)
{
    QString value = ini.ReadString(section, QLatin1String(key), QLatin1String(def));
    if (value.size() > kMaxValueLength)
        value.truncate(kMaxValueLength);
    return value;
}

// The file's 0xRRGGBB as the Windows colour 0x00BBGGRR; what is not a
// complete integer is red.
TColor ThemeColor(const QString& text)
{
    const auto v = static_cast<std::uint32_t>(StrToInt64Def(text, 0xFF0000));
    return static_cast<TColor>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

void LogBadValue(const QString& section, const char* key, const QString& value, const QString& message)
{
    LogAdd(kUnit, 220, QStringLiteral("LoadTheme"), QStringLiteral("Invalid theme value: ") + message,
           eLogLevel::Error, section + QLatin1Char('/') + QLatin1String(key) + QLatin1Char('=') + value);
}

void ReadKey(const TIniFile& ini, const QString& section, const sKey& key, TTheme& theme)
{
    const QString value = ReadValue(ini, section, key.name, key.def);
    // A value that does not convert takes the key's default, so one bad line
    // never leaves a half-loaded theme.
    try {
        switch (key.kind) {
        case eKind::Color: theme.*key.color = ThemeColor(value); break;
        case eKind::Font: theme.*key.font = ParseThemeFont(value); break;
        case eKind::Rect: theme.*key.rect = ParseThemeRect(value); break;
        case eKind::Pair: theme.*key.pair = ParseThemePair(value); break;
        case eKind::Integer: theme.*key.integer = StrToIntVal(value); break;
        case eKind::Flag: theme.*key.flag = StrToIntVal(value) != 0; break;
        }
        return;
    } catch (const Exception& e) {
        LogBadValue(section, key.name, value, e.Message);
    }
    const QString def = QLatin1String(key.def);
    switch (key.kind) {
    case eKind::Color: break;
    case eKind::Font: theme.*key.font = ParseThemeFont(def); break;
    case eKind::Rect: theme.*key.rect = ParseThemeRect(def); break;
    case eKind::Pair: theme.*key.pair = ParseThemePair(def); break;
    case eKind::Integer: theme.*key.integer = StrToIntVal(def); break;
    case eKind::Flag: theme.*key.flag = StrToIntVal(def) != 0; break;
    }
}

bool IsFolder(const QString& path)
{
    const std::uint32_t attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void ApplySystemStyle()
{
    if (gSystemStyle.isEmpty())
        return; // nothing was ever changed
    qApp->setStyleSheet(QString());
    QApplication::setStyle(QStyleFactory::create(gSystemStyle));
}

} // namespace

QString GetThemeDir(const QString& name)
{
    return GetThemesDir() + QLatin1Char('/') + name;
}

QString GetVclStylesDir()
{
    return GetThemesDir() + QLatin1Char('/') + kVclStylesName;
}

void ThemesInitialization()
{
    // gTheme is a static object: made before any caller, destroyed at exit
    // after the main window; the count keeps the entries paired.
    ++gInitCount;
}

void ThemesFinalization()
{
    if (gInitCount > 0)
        --gInitCount;
}

int ThemesInitCount()
{
    return gInitCount;
}

TThemeFonts::TThemeFonts(const QString& themesDir, TTheme& theme) : themesDir_(themesDir), theme_(theme)
{
    AddFonts();
}

TThemeFonts::~TThemeFonts()
{
    RemoveFonts();
}

QString TThemeFonts::ThemeDir(const QString& name) const
{
    return themesDir_ + QLatin1Char('/') + name;
}

void TThemeFonts::AddFonts()
{
    Fonts = std::make_unique<QStringList>();
    const QString folder = themesDir_ + QLatin1Char('/') + kFontsName;
    TFindFile find;
    WIN32_FIND_DATAW data;
    for (bool found = find.First(folder + QStringLiteral("/*.*"), data); found; found = find.Next(data)) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            Fonts->append(folder + QLatin1Char('/') + FindDataName(data));
    }
    find.Close();

    QString loaded;
    QString notLoaded;
    for (qsizetype i = 0; i < Fonts->size();) {
        const QString& path = Fonts->at(i);
        QByteArray bytes;
        const int id = ReadThemeFile(path, bytes) ? QFontDatabase::addApplicationFontFromData(bytes) : -1;
        if (id >= 0) {
            fontIds_.emplace_back(path, id);
            loaded += path + QStringLiteral("\r\n");
            ++i;
        } else {
            notLoaded += path + QStringLiteral("\r\n");
            Fonts->removeAt(i);
        }
    }
    LogAdd(kUnit, 240, QStringLiteral("AddFonts"), QStringLiteral("Loaded additional fonts"), eLogLevel::Info,
           QStringLiteral("Loaded:\r\n") + loaded + QStringLiteral("\r\nNot loaded:\r\n") + notLoaded);
}

void TThemeFonts::RemoveFonts()
{
    for (const auto& [path, id] : fontIds_)
        QFontDatabase::removeApplicationFont(id);
    fontIds_.clear();
    Fonts.reset();
}

void TThemeFonts::Init(QComboBox& combo, const QString& savedName)
{
    ++InitStepCount;
    const int step = InitStepCount;
    LogAdd(kUnit, 260, QStringLiteral("Init"), QStringLiteral("Begin Step ") + QString::number(step), eLogLevel::Init);
    combo.clear();
    TFindFile find;
    WIN32_FIND_DATAW data;
    for (bool found = find.First(themesDir_ + QStringLiteral("/*.*"), data); found; found = find.Next(data)) {
        const QString name = FindDataName(data);
        if (name == kVclStylesName || name == kFontsName)
            continue;
        // A link to a folder counts as a folder, as the listing reports it.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || IsFolder(themesDir_ + QLatin1Char('/') + name))
            combo.addItem(name);
    }
    find.Close();
    SelectThemeItem(combo, savedName);
    if (combo.currentIndex() < 0)
        combo.setCurrentIndex(0);
    LogAdd(kUnit, 272, QStringLiteral("Init"), QStringLiteral("End Step ") + QString::number(step), eLogLevel::Init);
}

int TThemeFonts::SelectThemeItem(QComboBox& combo, const QString& name)
{
    for (int i = 0; i < combo.count(); ++i) {
        if (combo.itemText(i) == name) {
            combo.setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

void TThemeFonts::LoadStyle(const QString& value)
{
    if (gSystemStyle.isEmpty() && QApplication::style() != nullptr)
        gSystemStyle = QApplication::style()->name();
    try {
        if (value.isEmpty()) {
            if (!gActiveStyle.isEmpty() || gStyleChanged)
                ApplySystemStyle();
            gActiveStyle.clear();
            gStyleChanged = false;
            return;
        }
        const qsizetype dot = value.lastIndexOf(QLatin1Char('.'));
        const QString styleName = dot > 0 ? value.left(dot) : value;
        if (styleName == gActiveStyle)
            return;
        for (const QString& key : QStyleFactory::keys()) {
            if (key == styleName) {
                QStyle* style = QStyleFactory::create(key);
                if (style == nullptr)
                    break;
                qApp->setStyleSheet(QString());
                QApplication::setStyle(style);
                gActiveStyle = styleName;
                gStyleChanged = true;
                return;
            }
        }
        auto& sheets = LoadedSheets();
        auto it = sheets.find(styleName);
        if (it == sheets.end()) {
            const QString path = themesDir_ + QLatin1Char('/') + kVclStylesName + QLatin1Char('/') + value;
            QByteArray bytes;
            if (!ReadThemeFile(path, bytes))
                throw ExceptionEx(kUnit, 300, QStringLiteral("LoadStyle"),
                                  QStringLiteral("Cannot read the style file ") + path, eLogLevel::Error, QString(), -1);
            it = sheets.emplace(styleName, QString::fromUtf8(bytes)).first;
        }
        if (gSystemStyle != QApplication::style()->name())
            QApplication::setStyle(QStyleFactory::create(gSystemStyle));
        qApp->setStyleSheet(it->second);
        gActiveStyle = styleName;
        gStyleChanged = true;
    } catch (const ExceptionEx& e) {
        LogAdd(kUnit, 312, QStringLiteral("LoadStyle"), e.Message, eLogLevel::Error,
               QStringLiteral("Missing VCL Style: ") + value);
    }
}

QString ReadThemeIni(const TIniFile& ini, TTheme& theme)
{
    const QString common = QStringLiteral("Common");
    const QString scan = QStringLiteral("Scan");
    const QString style = ReadValue(ini, common, "VclStyle", "");
    theme.VclStyle = style;
    for (const sKey& key : CommonKeys())
        ReadKey(ini, common, key, theme);
    for (const sKey& key : ScanKeys())
        ReadKey(ini, scan, key, theme);
    return style;
}

void TThemeFonts::LoadTheme(const QString& name)
{
    Name = name;
    const QString themeDir = ThemeDir(name);
    QString style;
    {
        const TIniFile ini(themeDir + QStringLiteral("/Theme.ini"));
        style = ReadThemeIni(ini, theme_);
        Styled = !style.isEmpty();
    }
    LoadImages(themeDir);
    LoadStyle(style);
}
