// The main window's texts in the chosen language: the switch of the
// language while the window is open, the Start button, the tab font kept
// readable for Japanese and Russian, and the counters of the Criteria and
// Filters tabs.

#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/MainWindowTest.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "lib/PageControl.h"
#include "lib/PaintBox.h"
#include "platform/Registry.h"
#include "platform/ToggleSwitch.h"
#include "startup/CommandLine.h"
#include "startup/Settings.h"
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
        for (const auto& [from, name] :
             {std::pair{QStringLiteral(QUENLOWE_LANG_LIBRARIES), QStringLiteral("LangENx32.dll")},
              std::pair{QStringLiteral(QUENLOWE_LANG_LIBRARIES), QStringLiteral("LangFRx32.dll")},
              std::pair{QStringLiteral(QUENLOWE_LANG_LIBRARIES), QStringLiteral("LangJPx32.dll")},
              std::pair{QStringLiteral(QUENLOWE_LANG_LIBRARIES), QStringLiteral("LangRUx32.dll")},
              std::pair{QStringLiteral(QUENLOWE_UI_LANG_FIXTURES), QStringLiteral("LangTrimsx32.dll")}})
            ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, langDir() + QLatin1Char('/') + name));
        lang = new TLang(langDir(), QStringLiteral("<Quenlowe>"));
        gLang = lang;
        ASSERT_EQ(lang->LoadDllByFileName(QStringLiteral("LangENx32.dll")) >= 0, true);
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QComboBox*) {
            asked.push_back(text);
            kinds.push_back(kind);
            return mrOk;
        });
        savedTabFont = gTheme.TabFont;
        savedTrims = gTheme.TabConfigTrims;
        gTheme.TabConfigTrims = TThemePair();
    }
    void TearDown() override
    {
        gTheme.TabFont = savedTabFont;
        gTheme.TabConfigTrims = savedTrims;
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

    TLang* lang = nullptr;
    QStringList asked;
    QList<int> kinds;
    TThemeFont savedTabFont;
    TThemePair savedTrims;
};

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
        for (QWidget* control : {static_cast<QWidget*>(m.pcMain), static_cast<QWidget*>(m.pcConfig),
                                 static_cast<QWidget*>(m.pcCriteria)}) {
            QFont font = control->font();
            font.setFamily(QStringLiteral("Before"));
            font.setPointSize(13);
            control->setFont(font);
        }
        m.FixTabFontForLanguage();
        EXPECT_EQ(gTheme.TabFont.Name, c.arial ? QStringLiteral("Arial") : QString::fromLatin1(c.themeFont));
        EXPECT_EQ(gTheme.TabFont.Size, c.arial ? 0 : 11);
        for (QWidget* control : {static_cast<QWidget*>(m.pcMain), static_cast<QWidget*>(m.pcConfig),
                                 static_cast<QWidget*>(m.pcCriteria)}) {
            EXPECT_EQ(control->font().family(), c.arial ? QStringLiteral("Arial") : QStringLiteral("Before"));
            EXPECT_EQ(control->font().pointSize(), 13) << "size 0 keeps the size";
        }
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

} // namespace
