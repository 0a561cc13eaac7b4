// The main window's texts in the chosen language: every caption, hint,
// menu entry, list and header cell written whole by the text step, in
// every language; the switch of the language while the window is open, the
// Start button, the tab font kept readable for Japanese and Russian, and the
// counters of the Criteria and Filters tabs.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/TestUtil.h"
#include "BuildTheme.h"
#include "common/UserFolders.h"
#include "widgets/PageControl.h"
#include "widgets/PaintBox.h"
#include "widgets/PopupMenu.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/Registry.h"
#include "widgets/ToggleSwitch.h"
#include "startup/CommandLine.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "themes/ThemeFonts.h"
#include "themes/Themes.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

const QChar kHair(0x200A);

class MainTextsTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        ASSERT_TRUE(QDir().mkpath(langDir()));
        // The eleven libraries of the program and the test languages.
        const QString libraries = QStringLiteral(QUENLOWE_LANG_LIBRARIES);
        for (const QString& name : QDir(libraries).entryList({QStringLiteral("*.dll")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(libraries + QLatin1Char('/') + name, langDir() + QLatin1Char('/') + name));
        for (const char* name : {"LangTrimsx32.dll", "LangHugeTrimsx32.dll", "LangShortDatesx32.dll",
                                 "LangPseudox32.dll"}) {
            const QString file = QString::fromLatin1(name);
            ASSERT_TRUE(QFile::copy(QStringLiteral(QUENLOWE_UI_LANG_FIXTURES) + QLatin1Char('/') + file,
                                    langDir() + QLatin1Char('/') + file));
        }
        lang = new TLang(langDir(), QStringLiteral("<Quenlowe>"));
        gLang = lang;
        ASSERT_EQ(lang->LoadDllByFileName(QStringLiteral("LangENx32.dll")) >= 0, true);
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QObject*) {
            asked.push_back(text);
            kinds.push_back(kind);
            return mrOk;
        });
        savedTabFont = gTheme.TabFont;
        savedTrims[0] = gTheme.TabMainTrims;
        savedTrims[1] = gTheme.TabConfigTrims;
        savedTrims[2] = gTheme.TabCriteriaTrims;
        savedTrims[3] = gTheme.TabParamsTrims;
        gTheme.TabMainTrims = gTheme.TabConfigTrims = gTheme.TabCriteriaTrims = gTheme.TabParamsTrims = TThemePair();
        savedSkipHidden = gSettings.SkipHiddenDir.load();
    }
    void TearDown() override
    {
        gTheme.TabFont = savedTabFont;
        gTheme.TabMainTrims = savedTrims[0];
        gTheme.TabConfigTrims = savedTrims[1];
        gTheme.TabCriteriaTrims = savedTrims[2];
        gTheme.TabParamsTrims = savedTrims[3];
        gSettings.SkipHiddenDir = savedSkipHidden;
        SetMsgDlgHandler({});
        if (gLang == lang) {
            delete lang;
            gLang = nullptr;
        }
    }
    QString langDir() const { return dir.filePath(QStringLiteral("Lang")); }
    int IndexOf(const char* file) const
    {
        for (int i = 0; i < lang->GetLangCount(); ++i) {
            TLang probe(langDir(), QStringLiteral("<Quenlowe>"));
            if (probe.LoadDll(i) && probe.GetLangFileName() == QLatin1String(file))
                return i;
        }
        return -1;
    }
    static void Choose(TfMain& m, int index)
    {
        m.cbLang->setCurrentIndex(index);
        Q_EMIT m.cbLang->activated(index);
    }
    static QString TabText(const TfMain& m, QWidget* tab) { return m.pcConfig->tabText(m.pcConfig->indexOf(tab)); }

    // Loads the library as the user would, from cbLang.
    void Use(TfMain& m, const char* file)
    {
        const int index = IndexOf(file);
        ASSERT_GE(index, 0) << file;
        Choose(m, index);
        ASSERT_EQ(lang->GetLangFileName(), QString::fromLatin1(file));
    }

    TLang* lang = nullptr;
    QStringList asked;
    QList<int> kinds;
    TThemeFont savedTabFont;
    TThemePair savedTrims[4];
    std::int32_t savedSkipHidden = 0;
};

// Every text the window shows, by control and kind: captions, hints, tab
// captions, list items, menu entries and the file grid's header cells.
// Edits and memos hold values, not texts, and are left out.
using TTexts = std::map<QString, QString>;

TTexts Texts(TfMain& m)
{
    TTexts texts;
    const auto add = [&](const QString& owner, const QString& kind, const QString& text) {
        texts[owner + QLatin1Char('/') + kind] = text;
    };
    add(QStringLiteral("fMain"), QStringLiteral("caption"), m.windowTitle());
    for (QWidget* w : m.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            add(name, QStringLiteral("caption"), label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(name, QStringLiteral("caption"), button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            add(name, QStringLiteral("caption"), group->title());
        add(name, QStringLiteral("hint"), w->toolTip());
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->widget(i)->objectName(), QStringLiteral("tab"), tabs->tabText(i));
        }
        if (auto* list = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                add(name, QStringLiteral("item ") + QString::number(i), list->itemText(i));
        }
        // The profiles' entries are the user's names, not the window's texts.
        if (auto* menu = qobject_cast<QMenu*>(w); menu != nullptr && menu != m.miProfilesLoad) {
            for (QAction* item : menu->actions()) {
                if (!item->isSeparator())
                    add(item->menu() != nullptr ? item->menu()->objectName() : item->objectName(),
                        QStringLiteral("menu"), item->text());
            }
        }
    }
    for (int col = 0; col < m.sgFiles->columnCount(); ++col)
        add(QStringLiteral("sgFiles"), QStringLiteral("header ") + QString::number(col),
            m.sgFiles->item(0, col) != nullptr ? m.sgFiles->item(0, col)->text() : QString());
    return texts;
}

QString Owner(const QString& key)
{
    return key.left(key.indexOf(QLatin1Char('/')));
}

bool Inside(const TfMain& m, const QString& owner, const QWidget* page)
{
    const auto* w = m.findChild<const QWidget*>(owner);
    return w != nullptr && (w == page || page->isAncestorOf(w));
}

TEST_F(MainTextsTest, LanguageSwitch)
{
    TfMain m;
    ASSERT_EQ(m.cbLang->count(), lang->GetLangCount());
    for (int i = 0; i < lang->GetLangCount(); ++i)
        EXPECT_EQ(m.cbLang->itemText(i), lang->GetLangName(i));
    const int english = lang->GetLangIndex();
    EXPECT_EQ(m.cbLang->currentIndex(), english);
    EXPECT_TRUE(m.bStart->text().endsWith(QLatin1String("Start")));

    // The loaded one again: nothing at all.
    gSettings.LangDll = QStringLiteral("kept");
    m.bStart->setText(QStringLiteral("mark"));
    Choose(m, english);
    EXPECT_EQ(m.bStart->text(), QStringLiteral("mark"));
    EXPECT_EQ(gSettings.LangDll.Get(), QStringLiteral("kept"));

    // A library that no longer loads: the error, the old language kept.
    const int japanese = IndexOf("LangJPx32.dll");
    ASSERT_GE(japanese, 0);
    {
        QFile file(langDir() + QStringLiteral("/LangJPx32.dll"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(testutil::PseudoRandomBytes(5000, 7));
    }
    Choose(m, japanese);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Error in loading dll language.")});
    EXPECT_EQ(kinds.value(0), int(eMsgDlgKind::Error));
    EXPECT_EQ(m.cbLang->currentIndex(), english);
    EXPECT_EQ(lang->GetLangIndex(), english);
    EXPECT_EQ(gSettings.LangDll.Get(), QStringLiteral("kept"));
    EXPECT_EQ(m.bStart->text(), QStringLiteral("mark"));

    // French: the setting is the file name less "x32.dll", and the texts
    // are written again.
    const int french = IndexOf("LangFRx32.dll");
    ASSERT_GE(french, 0);
    Choose(m, french);
    EXPECT_EQ(lang->GetLangIndex(), french);
    EXPECT_EQ(gSettings.LangDll.Get(), QStringLiteral("LangFR"));
    EXPECT_TRUE(m.bStart->text().endsWith(QString::fromUtf8("Démarrer")));
    EXPECT_EQ(m.cbLang->count(), lang->GetLangCount());
    EXPECT_EQ(m.cbLang->currentIndex(), french);
}

TEST_F(MainTextsTest, StartButtonLeavesRoomForItsPicture)
{
    TfMain m;
    for (const char* font : {"(Arial, 9, 0x00, 0x000000)", "(Arial, 30, 0x01, 0x000000)"}) {
        SCOPED_TRACE(font);
        gTheme.StartFont = ParseThemeFont(QString::fromLatin1(font));
        m.SetStartTexts();
        const int blank = QFontMetrics(m.pbImages->font()).horizontalAdvance(QLatin1Char(' '));
        ASSERT_GT(blank, 0);
        EXPECT_EQ(m.bStart->text(), QString(30 / blank, QLatin1Char(' ')) + QStringLiteral("Start"));
        EXPECT_EQ(m.bStart->toolTip(), QStringLiteral("Start a new\r\nduplicate search  [F4]"));
    }
}

TEST_F(MainTextsTest, TabFontForScriptsTheThemeCannotShow)
{
    struct sCase
    {
        const char* library;
        const char* themeFont;
        bool arial;
    };
    const sCase cases[] = {
        {"LangJPx32.dll", "Segoe Print", true},     {"LangJPx32.dll", "Wind Sans Serif", false},
        {"LangRUx32.dll", "Wind Sans Serif", true}, {"LangRUx32.dll", "Segoe Print", true},
        {"LangRUx32.dll", "segoe print", false},    {"LangFRx32.dll", "Segoe Print", false},
        {"LangENx32.dll", "Segoe Print", false},
    };
    TfMain m;
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.themeFont);
        ASSERT_GE(lang->LoadDllByFileName(QString::fromLatin1(c.library)), 0);
        gTheme.TabFont = ParseThemeFont(QStringLiteral("(%1, 11, 0x00, 0x000000)").arg(QString::fromLatin1(c.themeFont)));
        // A page control's font is its tab strip's; its pages keep theirs.
        for (QTabWidget* control : {static_cast<QTabWidget*>(m.pcMain), static_cast<QTabWidget*>(m.pcConfig),
                                    static_cast<QTabWidget*>(m.pcCriteria)}) {
            QFont font = control->tabBar()->font();
            font.setFamily(QStringLiteral("Before"));
            font.setPointSize(13);
            control->tabBar()->setFont(font);
        }
        const QString pageFamily = m.tsProperties->font().family();
        m.FixTabFontForLanguage();
        EXPECT_EQ(gTheme.TabFont.Name, c.arial ? QStringLiteral("Arial") : QString::fromLatin1(c.themeFont));
        EXPECT_EQ(gTheme.TabFont.Size, c.arial ? 0 : 11);
        for (QTabWidget* control : {static_cast<QTabWidget*>(m.pcMain), static_cast<QTabWidget*>(m.pcConfig),
                                    static_cast<QTabWidget*>(m.pcCriteria)}) {
            EXPECT_EQ(control->tabBar()->font().family(), c.arial ? QStringLiteral("Arial") : QStringLiteral("Before"));
            EXPECT_EQ(control->tabBar()->font().pointSize(), 13) << "size 0 keeps the size";
        }
        EXPECT_EQ(m.tsProperties->font().family(), pageFamily);
    }
}

TEST_F(MainTextsTest, TabCountersCountTheEnabledTickedBoxes)
{
    TfMain m;
    const auto clear = [&m] {
        for (const QList<QWidget*>* list : {&m.FilesPropertiesBoxes, &m.ImageCriteriaBoxes, &m.VideoCriteriaBoxes,
                                            &m.AudioCriteriaBoxes, &m.FileXOptionsBoxes}) {
            for (QWidget* w : *list)
                static_cast<QCheckBox*>(w)->setChecked(false);
        }
    };
    const auto circled = [](int code) { return QStringLiteral("Criteria ") + QChar(code); };
    struct sCase
    {
        const char* name;
        int mode;
        std::function<void(TfMain&)> tick;
        int mark;
    };
    const sCase cases[] = {
        {"three properties and one image, media mode", 1,
         [](TfMain& t) {
             t.cbFileName->setChecked(true);
             t.cbFileExt->setChecked(true);
             t.cbFilePath->setChecked(true);
             t.cbImageProportion->setChecked(true);
         },
         0x2463},
        {"the same in identical-files mode", 0,
         [](TfMain& t) {
             t.cbFileName->setChecked(true);
             t.cbFileExt->setChecked(true);
             t.cbFilePath->setChecked(true);
             t.cbImageProportion->setChecked(true);
         },
         0x2462},
        {"identical-files options never count", 0, [](TfMain& t) { t.cbFileName->setChecked(true);
             for (QWidget* w : t.FileXOptionsBoxes) static_cast<QCheckBox*>(w)->setChecked(true); },
         0x2460},
        {"a ticked box that is disabled", 1,
         [](TfMain& t) {
             t.cbFileName->setChecked(true);
             t.cbFileExt->setChecked(true);
             t.cbFileExt->setEnabled(false);
             t.UpdateCriteriaTabCaption();
         },
         0x2460},
        {"more than twenty", 1,
         [](TfMain& t) {
             for (const QList<QWidget*>* list :
                  {&t.FilesPropertiesBoxes, &t.ImageCriteriaBoxes, &t.VideoCriteriaBoxes, &t.AudioCriteriaBoxes})
                 for (QWidget* w : *list)
                     static_cast<QCheckBox*>(w)->setChecked(true);
         },
         0x2473},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        m.SetScanMode(c.mode);
        clear();
        m.cbFileExt->setEnabled(true);
        m.UpdateScanConfig();
        c.tick(m);
        EXPECT_EQ(TabText(m, m.tsCriteria), circled(c.mark));
    }

    // None: an invisible run as wide as the mark of 0, never a digit.
    clear();
    m.cbFileExt->setEnabled(true);
    m.UpdateScanConfig();
    const QString caption = TabText(m, m.tsCriteria);
    ASSERT_TRUE(caption.startsWith(QLatin1String("Criteria")));
    const QString run = caption.mid(8);
    ASSERT_FALSE(run.isEmpty());
    const bool hairs = run.count(kHair) == run.size();
    EXPECT_TRUE(hairs || run.count(QLatin1Char(' ')) == run.size()) << run.toStdString();
    const QFontMetrics metrics(m.pcConfig->font());
    const int markWidth = metrics.horizontalAdvance(QStringLiteral(" ") + QChar(0x24EA));
    if (hairs) {
        EXPECT_EQ(metrics.horizontalAdvance(run), markWidth);
    } else {
        const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
        EXPECT_LE(std::abs(metrics.horizontalAdvance(run) - markWidth), blank / 2 + 1);
    }

    // The filters, in every mode.
    m.SetScanMode(0);
    m.tsFilenameWildcards->setChecked(true);
    EXPECT_EQ(TabText(m, m.tsFilters), QStringLiteral("Filters ") + QChar(0x2460));
    m.tsMinMaxFileSize->setChecked(true);
    EXPECT_EQ(TabText(m, m.tsFilters), QStringLiteral("Filters ") + QChar(0x2461));
}

TEST_F(MainTextsTest, TabCaptionsTakeTheThemeAndLanguageTrims)
{
    TfMain m;
    ASSERT_GE(lang->LoadDllByFileName(QStringLiteral("LangTrimsx32.dll")), 0);
    gTheme.TabConfigTrims.Before = 2;
    gTheme.TabConfigTrims.After = 3;
    m.cbFileName->setChecked(true);
    m.tsFilenameWildcards->setChecked(true);
    m.UpdateCriteriaTabCaption();
    m.UpdateFiltersTabCaption();
    EXPECT_EQ(TabText(m, m.tsCriteria), QStringLiteral("   Criteria ") + QChar(0x2460) + QStringLiteral("   "));
    EXPECT_EQ(TabText(m, m.tsFilters), QStringLiteral("   Filters ") + QChar(0x2460) + QStringLiteral("   "));
    // Negative trims give no blanks.
    gTheme.TabConfigTrims.Before = -5;
    gTheme.TabConfigTrims.After = -1;
    m.UpdateFiltersTabCaption();
    EXPECT_EQ(TabText(m, m.tsFilters), QStringLiteral("Filters ") + QChar(0x2460));
}

// After the English run no control shows a component's name: a row the
// text step forgot keeps the name the form description gives as its
// placeholder.
TEST_F(MainTextsTest, NoControlShowsAComponentName)
{
    TfMain m;
    std::set<QString> names;
    for (const QObject* object : m.findChildren<QObject*>())
        names.insert(object->objectName());
    names.erase(QString());
    const TTexts texts = Texts(m);
    ASSERT_GT(texts.size(), 400u);
    for (const auto& [key, text] : texts)
        EXPECT_EQ(names.count(text), 0u) << key.toStdString() << " shows " << text.toStdString();
    // Hints of the form description too.
    EXPECT_EQ(m.cbFileName->toolTip(), QStringLiteral("Compares the names without their extension; the tolerance is "
                                                        "a number of different characters"));
}

// A second run, a theme switched there and back, and a language switched
// there and back give the same texts: no margin or suffix grows, no row
// depends on what an earlier run left.
TEST_F(MainTextsTest, EveryRunWritesTheSameTexts)
{
    const QString themes = GetThemesDir();
    ASSERT_TRUE(QDir().mkpath(themes + QStringLiteral("/Narrow")));
    ASSERT_TRUE(QDir().mkpath(themes + QStringLiteral("/Wide")));
    const auto put = [&](const char* theme, const QByteArray& ini) {
        QFile f(themes + QLatin1Char('/') + QLatin1String(theme) + QStringLiteral("/Theme.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    };
    put("Narrow", "[Common]\nTabMainTrims=(0, 0)\nTabConfigTrims=(0, 0)\n");
    put("Wide", "[Common]\nTabMainTrims=(3, 4)\nTabConfigTrims=(2, 1)\nTabCriteriaTrims=(1, 2)\n"
                "TabParamsTrims=(2, 2)\n");
    gSettings.Theme.Set(QStringLiteral("Narrow"));
    {
        TfMain m;
        const TTexts first = Texts(m);
        m.ApplyTexts();
        EXPECT_EQ(Texts(m), first);

        m.cbThemes->setCurrentText(QStringLiteral("Wide"));
        m.ApplyTheme(true);
        const TTexts wide = Texts(m);
        EXPECT_EQ(wide.at(QStringLiteral("tsScanConfig/tab")), QStringLiteral("   Search    "));
        m.cbThemes->setCurrentText(QStringLiteral("Narrow"));
        m.ApplyTheme(true);
        EXPECT_EQ(Texts(m), first);

        Use(m, "LangFRx32.dll");
        EXPECT_EQ(m.lLang->text(), QStringLiteral("Langue"));
        Use(m, "LangENx32.dll");
        TTexts back = Texts(m);
        EXPECT_EQ(back, first);
    }
    gSettings.Theme.Set(QString());
    QDir(themes).removeRecursively();
}

// The user picks, with the keyboard, a language whose every text differs
// from English: what stays English is what is English in every language.
TEST_F(MainTextsTest, NoEnglishTextRemainsInAnotherLanguage)
{
    TfMain m;
    const TTexts english = Texts(m);
    const int pseudo = IndexOf("LangPseudox32.dll");
    ASSERT_GE(pseudo, 0);
    m.cbLang->setFocus();
    const int steps = pseudo - m.cbLang->currentIndex();
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(m.cbLang, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(lang->GetLangIndex(), pseudo);
    const TTexts other = Texts(m);
    ASSERT_EQ(other.size(), english.size());

    // Fixed in every language: the expert and developer pages, lists of
    // units and names, the program's name, version and ownership, the
    // orientation symbols and a few texts of the language-independent kind.
    const std::set<QString> fixed = {
        QStringLiteral("fMain/caption"),
        QStringLiteral("lVersionAppli/caption"),
        QStringLiteral("llBlabla/caption"),
        QStringLiteral("ll7Zip/caption"),
        QStringLiteral("llWebSite/caption"),
        QStringLiteral("tsDebug/tab"),
        QStringLiteral("bClearCacheAll/hint"),
        QStringLiteral("bClearCache/caption"),
        QStringLiteral("miOpenExplorerLogsDir/menu"),
        QStringLiteral("miExcludedFilesClearCrashOnly/menu"),
        QStringLiteral("miExcludedFilesClearProcessingOnly/menu"),
        QStringLiteral("miExcludedFilesClearBlackListOnly/menu"),
    };
    const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    int translated = 0;
    for (const auto& [key, text] : other) {
        const QString& before = english.at(key);
        if (text != before) {
            ++translated;
            continue;
        }
        if (!text.contains(letter))
            continue;
        const QString owner = Owner(key);
        const bool expert = Inside(m, owner, m.pcParamsExpert) && owner != QLatin1String("bProxy");
        const bool developer = Inside(m, owner, m.tsDebug);
        // List items are units and names, but for the date formats and the
        // three first orientations.
        const qsizetype item = key.indexOf(QLatin1String("/item "));
        const bool orientation = owner == QLatin1String("cmbImageOrientation")
                                 || owner == QLatin1String("cmbVideoOrientation");
        const bool list = item >= 0 && owner != QLatin1String("cbDateFormat")
                          && !(orientation && key.mid(item + 6).toInt() < 3);
        EXPECT_TRUE(fixed.count(key) != 0 || expert || developer || list)
            << key.toStdString() << " stays " << text.toStdString();
    }
    EXPECT_GT(translated, 200);
}

// The version texts, the ownership line and the about page's picture and
// colour.
TEST_F(MainTextsTest, VersionAndOwnership)
{
    TfMain m;
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Quenlowe  v4.027  (64 bits)"));
    EXPECT_EQ(m.lVersionAppli->text(), QStringLiteral("v4.027 (64 bits)"));
    EXPECT_EQ(m.lVersionAppli->palette().color(QPalette::WindowText), QColor(0xAB, 0x57, 0x0B));
    EXPECT_EQ(m.lVersionLang->text(), QStringLiteral("v4.025 Rev.0  2026/02/14  (English)"));
    EXPECT_EQ(m.llBlabla->text(), QString::fromUtf8("\u00A9 2026 Quenlowe"));

    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(QColor(0x21, 0x79, 0xB1));
    m.imAboutVrx0->setPixmap(QPixmap::fromImage(logo));
    Use(m, "LangFRx32.dll");
    EXPECT_EQ(m.imAboutVrx->pixmap().toImage(), m.imAboutVrx0->pixmap().toImage());
    EXPECT_EQ(m.lVersionLang->text(), QStringLiteral("v4.025 Rev.0  2026/02/14  (Fran\u00E7ais)"));
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Quenlowe  v4.027  (64 bits)"));
}

// The four groups of tabs between the theme's blanks and the language's.
TEST_F(MainTextsTest, TabMargins)
{
    TfMain m;
    gTheme.TabMainTrims = {2, 3};
    gTheme.TabConfigTrims = {2, 3};
    gTheme.TabCriteriaTrims = {0, 1};
    gTheme.TabParamsTrims = {-1, 0};
    Use(m, "LangTrimsx32.dll");
    const auto tab = [](QTabWidget* control, QWidget* sheet) { return control->tabText(control->indexOf(sheet)); };
    // The modes tab as wide as a counting tab with none counted.
    EXPECT_TRUE(tab(m.pcConfig, m.tsMode).startsWith(QStringLiteral("   Modes")));
    EXPECT_TRUE(tab(m.pcConfig, m.tsMode).endsWith(QStringLiteral("   ")));
    const QFontMetrics metrics(m.pcConfig->font());
    const auto run = [&](QWidget* sheet, const char* text) {
        return metrics.horizontalAdvance(tab(m.pcConfig, sheet)) - metrics.horizontalAdvance(QLatin1String(text));
    };
    EXPECT_EQ(run(m.tsMode, "Modes"), run(m.tsFilters, "Filters"));
    m.tsFilenameWildcards->setChecked(true);
    struct sCase
    {
        const char* what;
        QString caption;
        QString expected;
    };
    const sCase cases[] = {
        // (2, 3) and the language's (1, -5): three blanks, then none.
        {"main tab", tab(m.pcMain, m.tsAbout), QStringLiteral("   About")},
        {"about title", m.lAboutLeft->text(), QStringLiteral("   About")},
        // (2, 3) and (1, 0): three each side.
        {"filters", tab(m.pcConfig, m.tsFilters), QStringLiteral("   Filters \u2460   ")},
        // (0, 1) and (2, 0).
        {"criteria tab", tab(m.pcCriteria, m.tsImage), QStringLiteral("  Image ")},
        {"filters tab", tab(m.pcFilters, m.tfFilters02), QStringLiteral("  Filters 2  ")},
        // (-1, 0) and (0, 1): none before, one after.
        {"settings tab", tab(m.pcParams, m.tsParamsExpert), QStringLiteral("Expert ")},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(c.caption, c.expected) << c.what;

    // A damaged library's margins of two thousand million blanks: a few.
    Use(m, "LangHugeTrimsx32.dll");
    const QString about = tab(m.pcMain, m.tsAbout);
    EXPECT_EQ(about.trimmed(), QStringLiteral("About"));
    EXPECT_LE(about.size(), 100);
    EXPECT_GE(about.indexOf(QLatin1Char('A')), 10);
}

// The texts built of several parts, in English.
TEST_F(MainTextsTest, CompositeTexts)
{
    TfMain m;
    struct sCase
    {
        const char* what;
        QString text;
        const char* expected;
    };
    const sCase cases[] = {
        {"manage profiles", m.miProfilesManage->text(), "Manage profiles\u2026  [Ctrl+P]"},
        {"update profile", m.miProfileCurrentUpdate->text(), "Update current profile  [Ctrl+U]"},
        {"profiles", m.miProfiles->title(), "Profiles"},
        {"add folders", m.miPathWildcardsAddFolders->text(), "Add folders\u2026"},
        {"video bitrate", m.cbVideoBitrate->text(), "Same bitrate (B/s)"},
        {"audio bitrate", m.cbAudioBitrate->text(), "Same bitrate (B/s)"},
        {"sample rate", m.cbAudioSampleRate->text(), "Same sample rate (Hz)"},
        {"wildcards", m.lPathWildcardsSupported->text(), "(Supported wildcards: * ?)"},
        {"name masks hint", m.cobFilenameWildcards->toolTip(), "(Supported wildcards: * ?)"},
        {"path masks hint", m.mPathWildcards->toolTip(), "Example:\r\n/Folder1/Folder2/   \r\n/*1/Folder?/   "},
        {"archives", m.cbScanArchives->text(), "Search in archive files (Zip) (*)"},
        {"identical files", m.cbIdentifySubGroupsSameContentFileX->text(),
         "The mode \"Search for identical files\" (*)"},
        {"videos", m.cbIdentifySubGroupsSameContentVideo->text(), "Video files (*)"},
        {"slow", m.lSlowParam->text(), "(*)  This option can significantly increase the length of the search"},
        {"video duration", m.cbCompareDurationVideo->text(), "Video: Also compare duration"},
        {"audio duration", m.cbCompareDurationAudio->text(), "Audio: Also compare duration"},
        {"one-file groups", m.cbDisplayGroupsWith1Item->toolTip(), "Only for \"Sort media by criteria\" mode"},
        {"cache menu", m.miClearCacheDbLite->text(), "Clear \"File data\" cache"},
        {"similarity menu", m.miClearCacheForceSimilarity->text(), "Clear \"Similarity\" cache"},
        {"pause hint", m.sbPauseContinueRef->toolTip(), "Pause / Continue"},
        {"filters tab", m.pcFilters->tabText(0), "Filters 1 "},
        {"grid header", m.sgFiles->item(0, 2)->text(), "Modified on"},
        {"tree menu", m.miDirsReLoadTreeEx->text(), "Refresh  [F5]"},
        {"missing hint", m.cbVideoDimension->toolTip(), ""},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << c.what;
}

// Texts in English in every language, and the archive kinds in capitals.
TEST_F(MainTextsTest, FixedTextsInEveryLanguage)
{
    TfMain m;
    for (const char* file : {"LangENx32.dll", "LangFRx32.dll", "LangJPx32.dll", "LangKOx32.dll", "LangPseudox32.dll"}) {
        SCOPED_TRACE(file);
        Use(m, file);
        EXPECT_EQ(m.pcMain->tabText(m.pcMain->indexOf(m.tsDebug)), QStringLiteral("Debug"));
        EXPECT_EQ(m.bClearCacheAll->toolTip(), QStringLiteral("Ctrl+Del"));
        EXPECT_EQ(m.leImageMargin100Value->toolTip(),
                  QStringLiteral("Edge thickness which will not be analyzed\r\nIf modified, cache will be cleared"));
        EXPECT_EQ(m.lVideoAnalysisMode->toolTip(),
                  QStringLiteral("Scan mode for searching similar videos\r\nIf modified, cache will be cleared"));
        EXPECT_EQ(m.lArchivesScanRegularArchives->text(), QStringLiteral(".7Z .TAR .XZ .WIM .ZIP .CB7 .CBT .CBZ "));
        EXPECT_EQ(m.lArchivesScanUnalterableArchives->text(),
                  QStringLiteral(".AR .ARJ .GZ .BZ2 .CAB .DMG .ISO .LZH .LZMA .MSI .RAR .CBR "));
        EXPECT_EQ(m.cbVideoDimension->toolTip(), QString());
        for (int i = 3; i < 11; ++i)
            EXPECT_EQ(m.cmbVideoOrientation->itemText(i), m.cmbImageOrientation->itemText(i));
        EXPECT_EQ(m.cmbImageOrientation->itemText(10), QString::fromUtf8("[0\u00B0 180\u00B0] [\u00B190\u00B0]"));
    }
}

// The lists keep the user's choice over a change of language; a list too
// short for it chooses nothing.
TEST_F(MainTextsTest, ListsKeepTheirChoice)
{
    TfMain m;
    ASSERT_EQ(m.cmbImageOrientation->count(), 11);
    m.cbDateFormat->setCurrentIndex(1);
    m.cmbImageOrientation->setCurrentIndex(7);
    m.cmbVideoOrientation->setCurrentIndex(2);
    Use(m, "LangFRx32.dll");
    EXPECT_EQ(m.cbDateFormat->count(), 3);
    EXPECT_EQ(m.cbDateFormat->currentIndex(), 1);
    EXPECT_EQ(m.cbDateFormat->itemText(0), QStringLiteral("JJ/MM/AAAA"));
    EXPECT_EQ(m.cmbImageOrientation->currentIndex(), 7);
    EXPECT_EQ(m.cmbImageOrientation->itemText(1), QStringLiteral("Portrait"));
    EXPECT_EQ(m.cmbImageOrientation->itemText(2), QStringLiteral("Paysage"));
    EXPECT_EQ(m.cmbVideoOrientation->currentIndex(), 2);
    EXPECT_EQ(m.cmbVideoOrientation->count(), 11);

    Use(m, "LangShortDatesx32.dll");
    EXPECT_EQ(m.cbDateFormat->count(), 2);
    EXPECT_EQ(m.cbDateFormat->currentIndex(), 1);
    Use(m, "LangENx32.dll");
    m.cbDateFormat->setCurrentIndex(2);
    Use(m, "LangShortDatesx32.dll");
    EXPECT_EQ(m.cbDateFormat->currentIndex(), -1);
}

// The three mode frames are one width: they end 20 pixels right of the
// widest mode label, measured with the captions of each language, also
// once the theme is applied again.
TEST_F(MainTextsTest, ModeFramesFollowTheWiderLabel)
{
    TfMain m;
    for (const char* file : {"LangENx32.dll", "LangDEx32.dll", "LangJPx32.dll"}) {
        SCOPED_TRACE(file);
        Use(m, file);
        QLabel* const labels[] = {m.lModeFileX, m.lModeMediaSimilarContent, m.lModeMediaNotSimilarContent};
        int right = 0;
        for (QLabel* label : labels) {
            EXPECT_EQ(label->width(), label->sizeHint().width());
            right = std::max(right, label->geometry().right() + 1);
        }
        for (const bool themed : {false, true}) {
            if (themed)
                m.ApplyThemeLayout();
            for (QLabel* frame :
                 {m.lModeFileXRollover, m.lModeMediaSimilarContentRollover, m.lModeMediaNotSimilarContentRollover})
                EXPECT_EQ(frame->geometry().right() + 1, right + 20) << frame->objectName().toStdString();
        }
    }
}

// The hidden-folders option may be chosen only while the setting does not
// skip hidden folders, on every run.
TEST_F(MainTextsTest, HiddenFoldersOptionFollowsTheSetting)
{
    TfMain m;
    for (const int skip : {1, 0, 1}) {
        gSettings.SkipHiddenDir = skip;
        m.ApplyTexts();
        EXPECT_EQ(m.cbScanHiddenFolders->isEnabled(), skip == 0) << skip;
    }
}

// A text step that fails while the language changes: logged and shown once;
// the window keeps the texts already written and the new language.
TEST_F(MainTextsTest, AFailingTextStepIsReportedOnce)
{
    TfMain m;
    testutil::TLogCapture log;
    m.LanguageTextStep = [&m] {
        m.lLang->setText(GetLangText(10800));
        throw ExceptionEx(QStringLiteral("Main"), 1, QStringLiteral("ApplyTexts"), QStringLiteral("broken step"),
                          eLogLevel::Error, QString(), -1);
    };
    const int french = IndexOf("LangFRx32.dll");
    ASSERT_GE(french, 0);
    Choose(m, french);
    EXPECT_EQ(asked, QStringList{QStringLiteral("broken step")});
    EXPECT_EQ(kinds.value(0), int(eMsgDlgKind::Error));
    EXPECT_EQ(m.lLang->text(), QStringLiteral("Langue"));
    EXPECT_EQ(lang->GetLangIndex(), french);
    const std::vector<QString> entries = log.DescriptionsOf(QStringLiteral("Main"));
    EXPECT_EQ(std::count(entries.begin(), entries.end(), QStringLiteral("broken step")), 1);
}

// Every text the window reads from the language has its own wording in each
// of the ten tables, where the English table has one (the build fills a
// missing one with the English text, so the tables' sources are read): the
// window's texts under the source that answers each id with its number name
// them all.
TEST_F(MainTextsTest, EveryLanguageHoldsEveryTextOfTheWindow)
{
    std::set<int> ids;
    {
        TfMain m;
        ASSERT_TRUE(lang->SetLangSource(TLang::kOnlyMsgId));
        m.ApplyTexts();
        const QRegularExpression id(QStringLiteral("<(\\d+)>"));
        for (const auto& [key, text] : Texts(m)) {
            for (const QRegularExpressionMatch& match : id.globalMatch(text))
                ids.insert(match.captured(1).toInt());
        }
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
    }
    // The texts that fill another's place are read too.
    ids.insert({10846, 11520, 10848});
    ASSERT_GT(ids.size(), 180u);
    EXPECT_EQ(ids.count(10590), 1u);
    EXPECT_EQ(ids.count(11216), 1u);
    const auto table = [](const char* code) {
        std::set<int> held;
        QFile file(QStringLiteral(QUENLOWE_SOURCE_DIR "/data/lang/%1.txt").arg(QString::fromLatin1(code)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype tab = line.indexOf('\t');
            if (!line.startsWith('#') && tab > 0)
                held.insert(line.left(tab).toInt());
        }
        return held;
    };
    const std::set<int> english = table("EN");
    for (const char* code : {"DE", "ES", "FR", "IT", "JP", "KO", "NL", "PL", "PT", "RU"}) {
        const std::set<int> own = table(code);
        for (int id : ids) {
            if (english.count(id) != 0) {
                EXPECT_EQ(own.count(id), 1u) << code << " lacks " << id;
            }
        }
    }
}

// Wherever a text of the window names the program it says Quenlowe, in
// every language; the expert page's captions, English in every language,
// read as written (the theme's own name is no text of the window).
TEST_F(MainTextsTest, TheWindowNamesTheProgramQuenlowe)
{
    TfMain m;
    for (const char* code : {"EN", "DE", "ES", "FR", "IT", "JP", "KO", "NL", "PL", "PT", "RU"}) {
        const QByteArray file = "Lang" + QByteArray(code) + "x32.dll";
        SCOPED_TRACE(code);
        Use(m, file.constData());
        for (const auto& [key, text] : Texts(m)) {
            if (Owner(key) == QLatin1String("cbThemes"))
                continue;
            EXPECT_FALSE(text.contains(QLatin1String("VRX"))) << key.toStdString() << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1String("remplace"))) << key.toStdString();
        }
        EXPECT_EQ(m.cbConfimationQuitWhenResults->text(), QStringLiteral("Confirm to quit Quenlowe"));
        EXPECT_EQ(m.lConfirmMasterFileReplacement->text(), QStringLiteral("Confirm to replace the master file"));
    }
}

// The size filter's units in the language's own byte unit, after the
// prefixes every size text of the program uses.
TEST_F(MainTextsTest, TheSizeFilterUnitsFollowTheLanguage)
{
    TfMain m;
    const struct
    {
        const char* file;
        QStringList units;
    } cases[] = {
        {"LangFRx32.dll", {"o", "Ko", "Mo", "Go"}},
        {"LangRUx32.dll", {"\u0411", "K\u0411", "M\u0411", "G\u0411"}},
        {"LangENx32.dll", {"B", "KB", "MB", "GB"}},
    };
    m.cbFileSizeMaxUnit->setCurrentIndex(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Use(m, c.file);
        for (const QComboBox* list : {m.cbFileSizeMinUnit, m.cbFileSizeMaxUnit}) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->itemText(i);
            EXPECT_EQ(items, c.units) << list->objectName().toStdString();
        }
    }
    // The unit chosen stays chosen.
    EXPECT_EQ(m.cbFileSizeMaxUnit->currentIndex(), 3);
}

// No caption is cut in any language: each label, check box, button and
// group title is as wide as its text needs (a wrapped label as high), and
// each lies within its parent. The result pages' templates are laid out by
// the pages, the developer's page is never shown.
TEST_F(MainTextsTest, NoCaptionIsCutInAnyLanguage)
{
    // In the fonts of the program's own theme.
    const testutil::TBuildThemeScope theme;
    ASSERT_TRUE(theme.Installed());
    TfMain m;
    const auto needs = [](QWidget* w, const QString& text) {
        const QFontMetrics metrics(w->font());
        int width = 0;
        for (const QString& line : QString(text).split(QRegularExpression(QStringLiteral("\r\n|\n"))))
            width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    };
    for (const char* code : {"EN", "DE", "ES", "FR", "IT", "JP", "KO", "NL", "PL", "PT", "RU"}) {
        const QByteArray file = "Lang" + QByteArray(code) + "x32.dll";
        SCOPED_TRACE(code);
        Use(m, file.constData());
        for (QWidget* w : m.findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || Inside(m, name, m.pScanResultRef)
                || Inside(m, name, m.tsDebug) || w->isHidden())
                continue;
            QString text;
            bool fits = true;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                text = label->text();
                if (text.isEmpty())
                    continue;
                fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                         : label->sizeHint().width() <= label->width();
            } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
                text = box->text();
                fits = text.isEmpty() || box->sizeHint().width() <= box->width();
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                text = button->text();
                fits = needs(button, text) + 12 <= button->width();
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                text = group->title();
                fits = needs(group, text) + 12 <= group->width();
            } else if (auto* list = qobject_cast<QComboBox*>(w); list != nullptr && !list->isEditable()) {
                // The widest item beside the arrow.
                for (int i = 0; i < list->count(); ++i) {
                    if (needs(list, list->itemText(i)) > needs(list, text))
                        text = list->itemText(i);
                }
                fits = needs(list, text) + 28 <= list->width();
            } else {
                continue;
            }
            EXPECT_TRUE(fits) << name.toStdString() << " cuts " << text.toStdString() << " (" << w->width() << " wide)";
            // A scroll box's page may be larger than its box.
            QWidget* parent = w->parentWidget();
            if (parent != nullptr && qobject_cast<QScrollArea*>(parent->parentWidget()) == nullptr) {
                EXPECT_TRUE(parent->rect().contains(w->geometry())) << name.toStdString() << " leaves its parent";
            }
        }
    }
}

} // namespace
