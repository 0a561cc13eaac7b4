// The theme manager: the list of installed themes, the private fonts, the
// visual styles, the start-up entry and the program's own theme "VRX Blue".

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include "ThemeFixture.h"
#include "common/LogCapture.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "startup/InitExe.h"

using namespace themetest;

namespace {

std::vector<QString> Entries(const QComboBox& combo)
{
    std::vector<QString> out;
    for (int i = 0; i < combo.count(); ++i)
        out.push_back(combo.itemText(i));
    return out;
}

// The folder walk's order, which Init keeps.
std::vector<QString> ListedFolders(const QString& dir, const std::vector<QString>& wanted)
{
    std::vector<QString> out;
    TFindFile find;
    WIN32_FIND_DATAW data;
    for (bool found = find.First(dir + QStringLiteral("/*.*"), data); found; found = find.Next(data)) {
        const QString name = FindDataName(data);
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            out.push_back(name);
    }
    return out;
}

} // namespace

TEST(ThemeList, InitListsThemeFoldersAndSelects)
{
    TThemesFolder f;
    for (const char* name : {"Blue", "__Fonts", "Dark", "__VclStyles", "__fonts"})
        QDir().mkpath(f.Dir(QLatin1String(name)));
    PutFile(f.root.path(), QStringLiteral("plain.txt"), "x");
    const std::vector<QString> expected =
        ListedFolders(f.root.path(), {QStringLiteral("Blue"), QStringLiteral("Dark"), QStringLiteral("__fonts")});

    struct Case
    {
        const char* saved;
        const char* selected;
    };
    for (const Case& c : {Case{"Dark", "Dark"}, Case{"dark", nullptr}, Case{"Gone", nullptr}}) {
        QComboBox combo;
        combo.addItem(QStringLiteral("stale"));
        testutil::TLogCapture log;
        const int before = InitStepCount;
        f.manager->Init(combo, QLatin1String(c.saved));
        EXPECT_EQ(Entries(combo), expected);
        EXPECT_EQ(combo.currentText(), c.selected ? QLatin1String(c.selected) : expected.front()) << c.saved;
        EXPECT_EQ(InitStepCount, before + 1);
        const QString step = QString::number(InitStepCount);
        EXPECT_EQ(log.DescriptionsOf(QStringLiteral("Themes")),
                  (std::vector<QString>{QStringLiteral("Begin Step ") + step, QStringLiteral("End Step ") + step}));
    }
    QComboBox combo;
    EXPECT_EQ(TThemeFonts::SelectThemeItem(combo, QStringLiteral("Blue")), -1);
}

TEST(ThemeList, MissingThemesFolderLeavesTheBoxEmpty)
{
    TThemesFolder f;
    TThemeFonts manager(f.root.path() + QStringLiteral("/none"), *f.theme);
    QComboBox combo;
    manager.Init(combo, QStringLiteral("VRX Blue"));
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(ThemeList, PrivateFontsLoadAndOnlyLoadedOnesAreRemoved)
{
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFile::exists(dejavu))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    QTemporaryDir root;
    QDir().mkpath(root.path() + QStringLiteral("/__Fonts"));
    const QString good = root.path() + QStringLiteral("/__Fonts/a.ttf");
    const QString bad = root.path() + QStringLiteral("/__Fonts/b.ttf");
    ASSERT_TRUE(QFile::copy(dejavu, good));
    PutFile(root.path(), QStringLiteral("__Fonts/b.ttf"), "no font at all");
    QDir().mkpath(root.path() + QStringLiteral("/__Fonts/sub"));

    TTheme theme;
    testutil::TLogCapture log;
    const int familiesBefore = int(QFontDatabase::families().size());
    {
        TThemeFonts manager(root.path(), theme);
        ASSERT_TRUE(manager.Fonts);
        EXPECT_EQ(*manager.Fonts, QStringList{good});
        const auto entries = log.EntriesOf(QStringLiteral("Themes"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].first.description, QStringLiteral("Loaded additional fonts"));
        const QString text = entries[0].second;
        EXPECT_LT(text.indexOf(QStringLiteral("Loaded:")), text.indexOf(good));
        EXPECT_LT(text.indexOf(good), text.indexOf(QStringLiteral("Not loaded:")));
        EXPECT_LT(text.indexOf(QStringLiteral("Not loaded:")), text.indexOf(bad));
        EXPECT_GE(int(QFontDatabase::families().size()), familiesBefore);
        manager.RemoveFonts();
        EXPECT_FALSE(manager.Fonts);
    }
}

TEST(ThemeList, StylesRegisteredLoadedAndMissing)
{
    TThemesFolder f;
    const QString systemStyle = QApplication::style()->name();
    const QString sheet = QStringLiteral("QWidget { background: #123456; }");
    PutFile(f.root.path(), QStringLiteral("__VclStyles/Glow.vsf"), sheet.toUtf8());
    testutil::TLogCapture log;

    // A Qt style by its name, extension and all.
    const QString fusion = QStyleFactory::keys().contains(QStringLiteral("Fusion")) ? QStringLiteral("Fusion")
                                                                                    : QStyleFactory::keys().front();
    f.manager->LoadStyle(fusion + QStringLiteral(".vsf"));
    EXPECT_EQ(QApplication::style()->name().toLower(), fusion.toLower());

    // A sheet file of "__VclStyles", then again with the file gone: it
    // registered under its name, so no file is read.
    f.manager->LoadStyle(QStringLiteral("Glow.vsf"));
    EXPECT_EQ(qApp->styleSheet(), sheet);
    f.manager->LoadStyle(QString());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::style()->name(), systemStyle);
    QFile::remove(f.root.path() + QStringLiteral("/__VclStyles/Glow.vsf"));
    f.manager->LoadStyle(QStringLiteral("Glow.vsf"));
    EXPECT_EQ(qApp->styleSheet(), sheet);
    EXPECT_TRUE(log.DescriptionsOf(QStringLiteral("Themes")).empty());

    // Neither registered nor a file: logged, the style stays.
    f.manager->LoadStyle(QStringLiteral("Nowhere.vsf"));
    EXPECT_EQ(qApp->styleSheet(), sheet);
    const auto entries = log.EntriesOf(QStringLiteral("Themes"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.level, QStringLiteral("Error"));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Missing VCL Style: Nowhere.vsf")));

    // A theme that names a style is Styled; one without returns to the system style.
    f.Put(QStringLiteral("S"), QStringLiteral("Theme.ini"), "[Common]\nVclStyle=Glow.vsf\n");
    f.Put(QStringLiteral("P"), QStringLiteral("Theme.ini"), "[Common]\nVclStyle=\n");
    f.manager->LoadTheme(QStringLiteral("S"));
    EXPECT_TRUE(f.manager->Styled);
    f.manager->LoadTheme(QStringLiteral("P"));
    EXPECT_FALSE(f.manager->Styled);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::style()->name(), systemStyle);
}

TEST(ThemeList, StartupEntryCounts)
{
    const int before = ThemesInitCount();
    ThemesInitialization();
    ThemesInitialization();
    EXPECT_EQ(ThemesInitCount(), before + 2);
    ThemesFinalization();
    ThemesFinalization();
    EXPECT_EQ(ThemesInitCount(), before);
}

TEST(ThemeList, PathsOfTheWorkingFolder)
{
    EXPECT_TRUE(GetThemesDir().endsWith(QStringLiteral("/Exe/4.027/Themes")));
    EXPECT_EQ(GetThemeDir(QStringLiteral("VRX Blue")), GetThemesDir() + QStringLiteral("/VRX Blue"));
    EXPECT_EQ(GetVclStylesDir(), GetThemesDir() + QStringLiteral("/__VclStyles"));
    EXPECT_TRUE(GetThemesLibPath().endsWith(QStringLiteral("/Themes.lib")));
}

#ifdef QUENLOWE_BUILD_THEMES_DIR
TEST(ThemeList, DefaultThemeVrxBlueLoadsWhole)
{
    const QString themes = QStringLiteral(QUENLOWE_BUILD_THEMES_DIR);
    const QString ini = themes + QStringLiteral("/VRX Blue/Theme.ini");
    const TIniFile file(ini);
    ASSERT_EQ(file.LoadError(), 0);
    EXPECT_EQ(file.ReadSection(QStringLiteral("Common")).size(), 69);
    EXPECT_EQ(file.ReadSection(QStringLiteral("Scan")).size(), 46);

    TTheme theme;
    testutil::TLogCapture log;
    TThemeFonts manager(themes, theme);
    QComboBox combo;
    manager.Init(combo, QStringLiteral("VRX Blue"));
    ASSERT_EQ(combo.currentText(), QStringLiteral("VRX Blue"));
    manager.LoadTheme(combo.currentText());
    EXPECT_EQ(theme.ilStart.Count(), 4);
    EXPECT_EQ(theme.ilMainTabs.Count(), 9);
    EXPECT_EQ(theme.ilTreeExCheckBox.Count(), 6);
    EXPECT_EQ(theme.ilColumn0.Count(), 3);
    EXPECT_EQ(theme.ilStatsTabs.Count(), 4);
    EXPECT_EQ(theme.ilProgressCell.Count(), 60);
    EXPECT_EQ(theme.ilTab.Count(), 3);
    EXPECT_EQ(theme.ilTabClose.Count(), 3);
    EXPECT_EQ(theme.ilIconGPNormal.Count(), 4);
    EXPECT_EQ(theme.ilIconGPSmall.Count(), 4);
    EXPECT_EQ(theme.ilIconCells.Count(), 1);
    EXPECT_TRUE(theme.imFond && theme.imFondGrey && theme.ModeChecked && theme.ModeUnchecked);
    EXPECT_EQ(theme.DefaultFont.Name, QStringLiteral("Arial"));
    EXPECT_NE(theme.ColorMainBack, 0x0000FF);
    EXPECT_FALSE(manager.Styled);
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("Themes")))
        EXPECT_NE(entry.level, QStringLiteral("Error")) << text.toStdString();
    // The ribbon is scrambled with the program's key.
    QLabel ribbon;
    LoadPngxPicture(themes + QStringLiteral("/VRX Blue/Common/Ribbon/Ribbon.pngx"), &ribbon);
    EXPECT_FALSE(ribbon.pixmap().isNull());
}

TEST(ThemeList, SwitchedOnKindButtonsShowItPlainly)
{
    // Each glyph holds four states side by side: normal, disabled, pressed
    // and down. Down (a kind switched on) is framed: the ring along its edge
    // is drawn, where the other states leave the background.
    const QString dir = QStringLiteral(QUENLOWE_BUILD_THEMES_DIR) + QStringLiteral("/VRX Blue/");
    for (const char* file : {"Common/SelectGP/Photos.bmp", "Common/SelectGP/Videos.bmp", "Common/SelectGP/Audios.bmp",
                             "Scan/ilFilterGP/FilterImage.bmp", "Scan/ilFilterGP/FiltersVideo.bmp",
                             "Scan/ilFilterGP/FiltersAudio.bmp", "Scan/ilFilterFileX/FilterFiles.bmp"}) {
        SCOPED_TRACE(file);
        const QImage glyph(dir + QLatin1String(file));
        ASSERT_FALSE(glyph.isNull());
        const int size = glyph.height();
        ASSERT_EQ(glyph.width(), 4 * size);
        const QRgb background = glyph.pixel(1, 1);
        // The share of the ring two pixels wide that differs from the
        // background.
        const auto ringDrawn = [&](int state) {
            int drawn = 0;
            int all = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    if (x >= 2 && y >= 2 && x < size - 2 && y < size - 2)
                        continue;
                    ++all;
                    drawn += glyph.pixel(state * size + x, y) != background ? 1 : 0;
                }
            return double(drawn) / all;
        };
        EXPECT_GT(ringDrawn(3), 0.8);
        for (int state = 0; state < 3; ++state)
            EXPECT_LT(ringDrawn(state), 0.2) << state;
    }
}
#endif
