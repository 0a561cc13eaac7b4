// The help page built from the language table on each visit, the links of
// the help and about pages, and the debug page's calculator.

#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>

#include "BuildTheme.h"
#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/RecordingOpener.h"
#include "common/UserFolders.h"
#include "widgets/PageControl.h"
#include "platform/DpiScale.h"
#include "platform/ShellOpen.h"
#include "startup/CommandLine.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"
#include "startup/WebLinks.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

class MainHelpTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;
        const QString folder = dir.filePath(QStringLiteral("Lang"));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char* name : {"LangFourTutorialsx32.dll", "LangTutorialGapx32.dll"}) {
            const QString file = QString::fromLatin1(name);
            ASSERT_TRUE(QFile::copy(QStringLiteral(QUENLOWE_UI_LANG_FIXTURES) + QLatin1Char('/') + file,
                                    folder + QLatin1Char('/') + file));
        }
        // The own table's texts unless a test loads a library; the window
        // frees the language manager.
        lang = new TLang(folder, QStringLiteral("<Quenlowe>"));
        gLang = lang;
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
        RecordMessages();
    }
    void TearDown() override
    {
        if (gLang == lang)
            delete lang;
        gLang = nullptr;
        DpiScaleFactor = 1.0f;
        gStartFileOptions = TStartFileOptions();
    }

    // The tutorial links shown, as "caption@x,y", and the pictures'
    // places, in the list's order; hidden pairs as "-".
    static QStringList Links(const TfMain& m)
    {
        QStringList out;
        if (m.HelpPageList == nullptr)
            return out;
        for (const TfMain::sHelpLink& pair : *m.HelpPageList) {
            if (pair.Link->isHidden()) {
                EXPECT_TRUE(pair.Picture->isHidden());
                out << QStringLiteral("-");
                continue;
            }
            out << QStringLiteral("%1@%2,%3 [%4,%5 %6x%7]")
                       .arg(pair.Link->text())
                       .arg(pair.Link->x())
                       .arg(pair.Link->y())
                       .arg(pair.Picture->x())
                       .arg(pair.Picture->y())
                       .arg(pair.Picture->width())
                       .arg(pair.Picture->height());
        }
        return out;
    }
    static void Visit(TfMain& m)
    {
        m.pcMain->setCurrentWidget(m.tsScanConfig);
        m.pcMain->setCurrentWidget(m.tsHelp);
    }
    static QString Link(const QString& title, const QString& address, int x, int y, int px, int py)
    {
        return QStringLiteral("<a href=\"%1\">%2</a>@%3,%4 [%5,%6 27x27]")
            .arg(address, title)
            .arg(x)
            .arg(y)
            .arg(px)
            .arg(py);
    }

    TLang* lang = nullptr;
};

} // namespace

// The tutorials of the language: three with the own table, 38 pixels apart
// under "Video tutorials:"; a fourth when a language fills it; a tutorial
// without its address takes no room. The list is built anew on each visit,
// so a language takes effect at the next one.
TEST_F(MainHelpTest, TheHelpPageListsTheTutorialsOfTheLanguage)
{
    TfMain m;
    m.show();
    const QString first = QStringLiteral("https://www.youtube.com/results?search_query=Quenlowe+");
    const QString a = Link(QStringLiteral("A first search"), first + QStringLiteral("a+first+search"), 57, 128, 20, 125);
    const QString b =
        Link(QStringLiteral("A tour of the results"), first + QStringLiteral("a+tour+of+the+results"), 57, 166, 20, 163);
    const QString c = Link(QStringLiteral("Cleaning a phone, a cloud folder and a computer"),
                           first + QStringLiteral("cleaning+a+phone"), 57, 204, 20, 201);
    struct sCase
    {
        const char* library;
        QStringList links;
    };
    const sCase cases[] = {
        {nullptr, {a, b, c, "-", "-"}},
        {"LangFourTutorialsx32.dll",
         {a, b, c,
          Link(QStringLiteral("Sorting the photos of a trip"), QStringLiteral("https://videos.example/trip"), 57, 242, 20,
               239),
          "-"}},
        {"LangTutorialGapx32.dll",
         {a, b, c, "-",
          Link(QStringLiteral("The fifth tutorial"), QStringLiteral("https://videos.example/fifth"), 57, 242, 20, 239)}},
    };
    for (const sCase& t : cases) {
        SCOPED_TRACE(t.library != nullptr ? t.library : "own table");
        if (t.library != nullptr) {
            ASSERT_GE(lang->LoadDllByFileName(QString::fromLatin1(t.library)), 0);
        }
        Visit(m);
        EXPECT_EQ(m.lHelpVideo->text(), QStringLiteral("Video tutorials:"));
        EXPECT_EQ(m.lHelpVideo->y() + m.lHelpVideo->height() + 20, 128);
        EXPECT_EQ(Links(m), t.links);
    }
}

// Fifty visits leave one set of links, each link shown with one focus
// frame beside it, and leaving the page frees them.
TEST_F(MainHelpTest, VisitsLeaveOneSetOfLinks)
{
    TfMain m;
    m.show();
    QWidget* const content = m.sbHelp->widget();
    const auto frames = [content] {
        return content->findChildren<QWidget*>(QStringLiteral("FocusFrame"), Qt::FindDirectChildrenOnly).size();
    };
    const auto before = content->children().size() - frames();
    EXPECT_EQ(m.HelpPageList, nullptr);
    for (int visit = 0; visit < 50; ++visit) {
        Visit(m);
        ASSERT_NE(m.HelpPageList, nullptr);
        ASSERT_EQ(m.HelpPageList->size(), 5u);
        ASSERT_EQ(content->children().size() - frames(), before + 10) << visit;
        // The guide's and the three tutorials'.
        ASSERT_EQ(frames(), 4) << visit;
    }
    EXPECT_EQ(Links(m).count(QStringLiteral("-")), 2);
    m.pcMain->setCurrentWidget(m.tsAbout);
    EXPECT_EQ(m.HelpPageList, nullptr);
    EXPECT_EQ(content->children().size() - frames(), before);
    EXPECT_EQ(frames(), 1);
}

// The user guide's heading, picture and link side by side; at a scale
// factor of 1.5 the tutorials' horizontal places and the first top are
// divided and truncated, the steps stay 38.
TEST_F(MainHelpTest, PlacesOfTheGuideAndOfTheTutorials)
{
    TfMain m;
    m.show();
    for (const float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        DpiScaleFactor = scale;
        Visit(m);
        EXPECT_EQ(m.lHelpOnline->text(), QStringLiteral("User's Guide:"));
        EXPECT_EQ(m.imHelpOnline->x(), m.lHelpOnline->x() + 10);
        EXPECT_FALSE(m.imHelpOnline->pixmap().isNull());
        EXPECT_EQ(m.imHelpOnline->pixmap().toImage(), fFormMurvo->ilHelpIcons.Image(1));
        EXPECT_EQ(m.llHelpUserGuide->x(), m.imHelpOnline->x() + m.imHelpOnline->width() + 10);
        // A link to the guide on the program's web site; without a site,
        // the text alone.
        if (IsWebAddress(GetHelpPageUrl(true))) {
            EXPECT_EQ(m.llHelpUserGuide->text(),
                      QStringLiteral("<a href=\"%1\">Help</a>").arg(GetHelpPageUrl(true)));
        } else {
            EXPECT_EQ(m.llHelpUserGuide->text(), QStringLiteral("Help"));
            EXPECT_EQ(m.llHelpUserGuide->textFormat(), Qt::PlainText);
        }
        const int top = int(128 / scale);
        const int pictureX = int(20 / scale);
        const int linkX = int((pictureX + 27 + 10) / scale);
        int y = top;
        for (std::size_t i = 0; i < 3; ++i, y += 38) {
            const TfMain::sHelpLink& pair = (*m.HelpPageList)[i];
            EXPECT_EQ(pair.Picture->geometry(), QRect(pictureX, y - 3, 27, 27)) << i;
            EXPECT_EQ(pair.Link->pos(), QPoint(linkX, y)) << i;
            EXPECT_EQ(pair.Picture->pixmap().toImage(), fFormMurvo->ilHelpIcons.Image(0));
        }
    }
}

// The page as it is painted with three tutorials; the picture is kept
// beside the test's outputs.
TEST_F(MainHelpTest, ScreenshotOfTheHelpPage)
{
    const testutil::TBuildThemeScope theme;
    TfMain m;
    m.show();
    Visit(m);
    const QImage picture = m.grab().toImage();
    picture.save(QDir::current().filePath(QStringLiteral("MainHelpPage.png")));
    const QRect page(m.sbHelp->widget()->mapTo(&m, QPoint(0, 0)), m.sbHelp->widget()->size());
    int bottom = -1;
    for (std::size_t i = 0; i < 3; ++i) {
        const TfMain::sHelpLink& pair = (*m.HelpPageList)[i];
        const QRect link(pair.Link->mapTo(&m, QPoint(0, 0)), pair.Link->size());
        const QRect icon(pair.Picture->mapTo(&m, QPoint(0, 0)), pair.Picture->size());
        EXPECT_TRUE(pair.Link->isVisible());
        EXPECT_TRUE(page.contains(link)) << i;
        EXPECT_GT(link.top(), bottom) << i; // one under the other, apart
        EXPECT_LT(icon.right(), link.left()) << i;
        bottom = link.bottom();
        // The icon is painted where it stands.
        int painted = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x)
                painted += picture.pixel(x, y) != picture.pixel(icon.left() - 3, icon.top()) ? 1 : 0;
        EXPECT_GT(painted, 27 * 27 / 10) << i;
    }
    const QRect guide(m.llHelpUserGuide->mapTo(&m, QPoint(0, 0)), m.llHelpUserGuide->size());
    const QRect heading(m.lHelpVideo->mapTo(&m, QPoint(0, 0)), m.lHelpVideo->size());
    EXPECT_LT(guide.bottom(), heading.top());
    EXPECT_LT(heading.bottom(), (*m.HelpPageList)[0].Picture->mapTo(&m, QPoint(0, 0)).y());
}

// The links of both pages open in the browser only as http or https
// addresses; anything else is logged, and said to the user.
TEST_F(MainHelpTest, LinksOpenOnlyWebAddresses)
{
    testutil::TRecordingOpener opener;
    SetShellOpener(&opener);
    testutil::TLogCapture log;
    {
        TfMain m;
        m.show();
        Visit(m);
        struct sCase
        {
            QString address;
            bool opened;
        };
        const sCase cases[] = {
            {QStringLiteral("https://www.7-zip.org/"), true},
            {QStringLiteral("http://videos.example/a?b=c"), true},
            {QStringLiteral("HTTPS://VIDEOS.EXAMPLE/"), true},
            {QStringLiteral("file:///etc/passwd"), false},
            {QStringLiteral("javascript:alert(1)"), false},
            {QStringLiteral("/home/user/guide.html"), false},
            {QStringLiteral("/help.html?ot=vrx"), false},
            {QStringLiteral("ftp://files.example/"), false},
            {QStringLiteral("https:///no-host"), false},
            {QString(), false},
        };
        QLabel* const labels[] = {m.llHelpUserGuide, m.ll7Zip, m.llBlabla, m.llWebSite, (*m.HelpPageList)[0].Link};
        // A link not opened, or that no program opens, is said with its
        // address.
        const auto toldNotOpened = [this](const QString& address) {
            const bool told = shown.size() == 1
                              && shown[0].text == QStringLiteral("No program is set to open \"%1\".").arg(address)
                              && shown[0].kind == int(eMsgDlgKind::Information);
            shown.clear();
            return told;
        };
        for (const sCase& c : cases) {
            for (QLabel* label : labels) {
                SCOPED_TRACE(label->objectName().toStdString() + " " + c.address.toStdString());
                opener.addresses.clear();
                Q_EMIT label->linkActivated(c.address);
                EXPECT_EQ(opener.addresses, c.opened ? QStringList{c.address} : QStringList{});
                EXPECT_EQ(toldNotOpened(c.address), !c.opened);
            }
        }
        opener.succeed = false;
        Q_EMIT m.llWebSite->linkActivated(QStringLiteral("https://www.7-zip.org/"));
        EXPECT_TRUE(toldNotOpened(QStringLiteral("https://www.7-zip.org/")));
        opener.succeed = true;
        // A click on the guide's text opens the guide on the program's web
        // site; a program without a site has no address to give it, and the
        // text is no link: the click opens nothing and says nothing.
        const QString guide = GetHelpPageUrl(true);
        opener.addresses.clear();
        const QFontMetrics metrics(m.llHelpUserGuide->font());
        QTest::mouseClick(m.llHelpUserGuide, Qt::LeftButton, Qt::NoModifier,
                          QPoint(metrics.horizontalAdvance(QStringLiteral("Help")) / 2 + 1,
                                 m.llHelpUserGuide->height() / 2));
        EXPECT_EQ(opener.addresses, IsWebAddress(guide) ? QStringList{guide} : QStringList{});
        EXPECT_TRUE(shown.empty());
        const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
        // A tutorial's link as the page made it.
        const QString video = href.match((*m.HelpPageList)[2].Link->text()).captured(1);
        opener.addresses.clear();
        Q_EMIT (*m.HelpPageList)[2].Link->linkActivated(video);
        EXPECT_EQ(opener.addresses, QStringList{video});
    }
    SetShellOpener(nullptr);
    int refused = 0;
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("Main")))
        refused += entry.description == QLatin1String("Link not opened") ? 1 : 0;
    EXPECT_GE(refused, 7 * 5);
    EXPECT_TRUE(shown.empty());
}

// The about page: the site's address as its own link (none in a program
// built without a site), and the notice of the 7-Zip project with a link to
// its site.
TEST_F(MainHelpTest, TheAboutPageLinks)
{
    TfMain m;
    const QString site = GetWebSiteUrl(false, false);
    EXPECT_EQ(m.llWebSite->text(),
              IsWebAddress(site) ? QStringLiteral("<a href=\"%1\">%1</a>").arg(site) : QString());
    EXPECT_TRUE(m.ll7Zip->text().contains(QLatin1String("7-Zip")));
    EXPECT_TRUE(m.ll7Zip->text().contains(QLatin1String("<a href=\"https://www.7-zip.org/\">")));
}

// Every link of the help and about pages is a Tab stop, in the pages'
// order after the main tabs, and Space, Return and Enter open what a click
// opens; a text that holds no link (the guide of a program without a web
// site, the ownership notice) is none.
TEST_F(MainHelpTest, TabReachesEveryLinkAndItsKeysOpenIt)
{
    testutil::TRecordingOpener opener;
    SetShellOpener(&opener);
    {
        TfMain m;
        m.show();
        QApplication::setActiveWindow(&m);
        const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
        const auto addressOf = [&href](const QWidget* stop) {
            const auto* label = qobject_cast<const QLabel*>(stop);
            return label != nullptr ? href.match(label->text()).captured(1) : QString();
        };
        // The stops from the main tabs round to them again.
        const auto round = [&m] {
            QWidget* const tabs = m.pcMain->tabBar();
            tabs->setFocus(Qt::TabFocusReason);
            std::vector<QWidget*> stops;
            for (int i = 0; i < 50 && (stops.empty() || QApplication::focusWidget() != tabs); ++i) {
                stops.push_back(QApplication::focusWidget());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            return stops;
        };
        const QString guide = GetHelpPageUrl(true);
        const QString site = GetWebSiteUrl(false, false);
        struct sPage
        {
            QWidget* page;
            std::vector<QWidget*> links;
        };
        Visit(m);
        std::vector<QWidget*> helpLinks;
        if (IsWebAddress(guide))
            helpLinks.push_back(m.llHelpUserGuide);
        for (const TfMain::sHelpLink& pair : *m.HelpPageList)
            if (!pair.Link->isHidden())
                helpLinks.push_back(pair.Link);
        ASSERT_EQ(helpLinks.size(), IsWebAddress(guide) ? 4u : 3u);
        std::vector<QWidget*> aboutLinks{m.ll7Zip};
        if (IsWebAddress(site))
            aboutLinks.insert(aboutLinks.begin(), m.llWebSite);
        for (const sPage& page : {sPage{m.tsHelp, helpLinks}, sPage{m.tsAbout, aboutLinks}}) {
            SCOPED_TRACE(page.page->objectName().toStdString());
            m.pcMain->setCurrentWidget(page.page);
            std::vector<QWidget*> expected{m.pcMain->tabBar()};
            expected.insert(expected.end(), page.links.begin(), page.links.end());
            EXPECT_EQ(round(), expected);
            for (QWidget* link : page.links) {
                const QString address = addressOf(link);
                ASSERT_TRUE(IsWebAddress(address)) << address.toStdString();
                for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
                    opener.addresses.clear();
                    link->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(link, key);
                    EXPECT_EQ(opener.addresses, QStringList{address}) << link->objectName().toStdString() << key;
                }
                // With Ctrl the key is not the link's.
                opener.addresses.clear();
                QTest::keyClick(link, Qt::Key_Return, Qt::ControlModifier);
                EXPECT_TRUE(opener.addresses.isEmpty());
            }
        }
        EXPECT_EQ(m.llBlabla->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(shown.empty());
    }
    SetShellOpener(nullptr);
}

// The calculator: the digits and bits of A and B and of the result, the
// value read from the whole text.
TEST_F(MainHelpTest, TheDebugCalculator)
{
    TfMain m;
    const QString header =
        QStringLiteral("           Hex                                        Bin                                     BitSet");
    const QString dashes(102, u'-');
    const auto bits = [](int zeros, int ones) { return QString(zeros, u'0') + QString(ones, u'1'); };
    struct sCase
    {
        const char* name;
        QString a;
        QString b;
        QPushButton* button;
        QStringList lines;
    };
    const sCase cases[] = {
        {"AND of ff and 0x0f", QStringLiteral("ff"), QStringLiteral("0x0f"), m.bDebugAND,
         {header, QStringLiteral("A:   00000000000000ff\t") + bits(56, 8) + QStringLiteral("\t8"),
          QStringLiteral("B:   000000000000000f\t") + bits(60, 4) + QStringLiteral("\t4"), dashes,
          QStringLiteral("AND :000000000000000F\t") + bits(60, 4) + QStringLiteral("\t4")}},
        {"XOR on all 64 bits", QStringLiteral("0xFFFFFFFFFFFFFFFF"), QStringLiteral("1"), m.bDebugXOR,
         {header, QStringLiteral("A:   FFFFFFFFFFFFFFFF\t") + bits(0, 64) + QStringLiteral("\t64"),
          QStringLiteral("B:   0000000000000001\t") + bits(63, 1) + QStringLiteral("\t1"), dashes,
          QStringLiteral("XOR :FFFFFFFFFFFFFFFE\t") + bits(0, 63) + QStringLiteral("0\t63")}},
        {"digits beyond the 16th", QStringLiteral("0x000000000000000001"), QStringLiteral("0"), m.bDebugXOR,
         {header, QStringLiteral("A:   0000000000000000\t") + bits(64, 0) + QStringLiteral("\t1"),
          QStringLiteral("B:   0000000000000000\t") + bits(64, 0) + QStringLiteral("\t0"), dashes,
          QStringLiteral("XOR :0000000000000001\t") + bits(63, 1) + QStringLiteral("\t1")}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        m.leDebugNumberA->setText(c.a);
        m.leDebugNumberB->setText(c.b);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(m.mDebugDivers->toPlainText().split(u'\n'), c.lines);
    }
    EXPECT_TRUE(shown.empty());
}

// A text that is no number: the conversion error is shown once, as the
// top-level handler shows errors, and the memo keeps what it had.
TEST_F(MainHelpTest, ANumberThatDoesNotConvertKeepsTheMemo)
{
    TfMain m;
    m.leDebugNumberA->setText(QStringLiteral("1"));
    m.leDebugNumberB->setText(QStringLiteral("3"));
    QTest::mouseClick(m.bDebugAND, Qt::LeftButton);
    const QString before = m.mDebugDivers->toPlainText();
    ASSERT_TRUE(before.endsWith(QLatin1String("\t1")));
    for (const QString& text : {QString(), QStringLiteral("zz"), QStringLiteral("0X1F"),
                                QStringLiteral("0x1ffffffffffffffff")}) {
        SCOPED_TRACE(text.toStdString());
        shown.clear();
        m.leDebugNumberB->setText(text);
        QTest::mouseClick(m.bDebugXOR, Qt::LeftButton);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, int(eMsgDlgKind::Error));
        EXPECT_TRUE(shown[0].text.contains(QLatin1String("is not a valid integer value"))) << shown[0].text.toStdString();
        EXPECT_EQ(m.mDebugDivers->toPlainText(), before);
    }
}

// The debug page is hidden unless the start file sets debug mode; its
// button hides it again.
TEST_F(MainHelpTest, TheDebugPageShowsInDebugModeOnly)
{
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        gStartFileOptions = TStartFileOptions();
        gStartFileOptions.DebugMode = debug;
        testutil::TLogCapture log;
        TfMain m;
        const int tab = m.pcMain->indexOf(m.tsDebug);
        EXPECT_EQ(m.pcMain->isTabVisible(tab), debug);
        EXPECT_EQ(m.windowTitle().startsWith(QLatin1String("<Debug mode set> ")), debug);
        m.pcMain->setCurrentWidget(m.tsDebug);
        QTest::mouseClick(m.bHide_tsDebug, Qt::LeftButton);
        EXPECT_FALSE(m.pcMain->isTabVisible(tab));
        gCrashFiles->SetCrashMode(false);
    }
}
