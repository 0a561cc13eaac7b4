// The main window's checks at the end of its construction: the second log
// step, the desktop settings that spoil thumbnails or secure requests (on a
// reader of the test's), and the ribbon's label of the maintenance modes.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>

#include "app/Logs.h"
#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/UserFolders.h"
#include "lib/LibSpec.h"
#include "platform/DesktopSettings.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "startup/CrashFiles.h"
#include "startup/StartFile.h"
#include "ui/Main.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

const QString kFileManager = QStringLiteral("org.gnome.nautilus.preferences");
const QString kThumbnailers = QStringLiteral("org.gnome.desktop.thumbnailers");

// The desktop as a test sets it; "throw" makes the read raise.
class TFakeDesktop final : public TDesktopSettingsReader
{
public:
    std::optional<QString> Get(const QString& schema, const QString& key) override
    {
        const std::optional<QString>& value = schema == kFileManager && key == QLatin1String("show-image-thumbnails")
                                                  ? imageThumbnails
                                              : schema == kThumbnailers && key == QLatin1String("disable-all")
                                                  ? disableAll
                                                  : none;
        if (value == QLatin1String("throw"))
            throw ExceptionEx(QStringLiteral("Fake"), 1, QStringLiteral("Get"), QStringLiteral("Unreadable"),
                              eLogLevel::Error, QString(), -1);
        return value;
    }
    bool SecureRequestsSupported() override
    {
        if (sslThrows)
            throw std::runtime_error("no answer");
        return ssl;
    }

    std::optional<QString> imageThumbnails;
    std::optional<QString> disableAll;
    bool ssl = true;
    bool sslThrows = false;

private:
    const std::optional<QString> none;
};

class MainChecksTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        previous = SetDesktopSettingsReader(&desktop);
        savedStart = gStartFileOptions;
    }
    void TearDown() override
    {
        SetDesktopSettingsReader(previous);
        gStartFileOptions = savedStart;
    }

    // The details of the one "Configuration Issues" entry: a Warning when
    // it lists issues, Info when it says there are none.
    static QString ConfigEntry(const testutil::TLogCapture& log)
    {
        QString details;
        int count = 0;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
            if (e.function != QLatin1String("ConfigIssues") || e.description != QLatin1String("Configuration Issues"))
                continue;
            ++count;
            details = testutil::DumpOf(text);
            EXPECT_EQ(e.level, details == QLatin1String("No issues detected") ? QStringLiteral("Info")
                                                                              : QStringLiteral("Warning"));
        }
        EXPECT_EQ(count, 1);
        return details;
    }

    TFakeDesktop desktop;
    TDesktopSettingsReader* previous = nullptr;
    TStartFileOptions savedStart;
};

TEST_F(MainChecksTest, TheSecondLogStepNamesTheComputerAndTheThumbnailCache)
{
    // A size folder of the desktop's thumbnail cache, for the listing.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/thumbnails/normal")));
    QFile thumbnail(cache + QStringLiteral("/thumbnails/normal/0123.png"));
    ASSERT_TRUE(thumbnail.open(QIODevice::WriteOnly));
    thumbnail.write(QByteArray(700, 'x'));
    thumbnail.close();

    testutil::TLogCapture log;
    TfMain m;
    std::vector<std::pair<QString, QString>> step;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
        if (e.function == QLatin1String("PrepareLogsStep2")) {
            step.emplace_back(e.description, testutil::DumpOf(text));
            EXPECT_EQ(e.level, QStringLiteral("Init"));
        }
    }
    ASSERT_EQ(step.size(), 4u);
    ASSERT_TRUE(step[0].first.startsWith(QStringLiteral("Begin Step ")));
    const QString number = step[0].first.mid(11);
    EXPECT_GT(number.toInt(), 0);
    EXPECT_EQ(step[3].first, QStringLiteral("End Step ") + number);
    EXPECT_EQ(step[1].first, QStringLiteral("Computer"));
    EXPECT_TRUE(step[1].second.endsWith(QStringLiteral("\r\n")));
    EXPECT_GT(step[1].second.size(), 2);
    EXPECT_EQ(step[2].first, QStringLiteral("Thumbnail windows cache"));
    EXPECT_EQ(step[2].second, ListThumbnailCacheFiles());
    EXPECT_TRUE(step[2].second.contains(QStringLiteral("normal\tDate=")));
    EXPECT_TRUE(step[2].second.contains(QStringLiteral("Filesize=700")));

    // The window is the logger's: a worker's entry is written once the
    // window has handled it.
    std::thread([] {
        gLogs->AddFromThread(QStringLiteral("Worker"), 1, QStringLiteral("Run"), QStringLiteral("from a worker"),
                             eLogLevel::Info, QString(), -1, false, 0);
    }).join();
    EXPECT_TRUE(log.DescriptionsOf(QStringLiteral("Worker")).empty());
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return !log.DescriptionsOf(QStringLiteral("Worker")).empty(); },
                                             5000));
}

// What the desktop says, what the memo lists (three lines an issue) and
// what the log keeps.
TEST_F(MainChecksTest, TheConfigurationIssuesOfTheDesktop)
{
    const QString imagesRemedy = QStringLiteral("gsettings set org.gnome.nautilus.preferences show-image-thumbnails 'always'");
    const QString allRemedy = QStringLiteral("gsettings set org.gnome.desktop.thumbnailers disable-all false");
    const QString tls = QStringLiteral("TLS 1.2 not activated!");
    const QString tlsRemedy = QStringLiteral("Install the OpenSSL 3 library (libssl3)");
    struct sCase
    {
        const char* name;
        std::optional<QString> images;
        std::optional<QString> all;
        bool ssl;
        bool sslThrows;
        QStringList lines;
        int warnings; // checks that failed, logged apart
    };
    const sCase cases[] = {
        {"nothing readable", std::nullopt, std::nullopt, true, false, {}, 0},
        {"the defaults of a full desktop", QStringLiteral("always"), QStringLiteral("false"), true, false, {}, 0},
        {"network folders without thumbnails", QStringLiteral("local-only"), std::nullopt, true, false,
         {QStringLiteral("show-image-thumbnails is set to local-only!"), imagesRemedy, QString()}, 0},
        {"no thumbnails at all", QStringLiteral("never"), QStringLiteral("true"), true, false,
         {QStringLiteral("show-image-thumbnails is set to never!"), imagesRemedy, QString(),
          QStringLiteral("disable-all is set to true!"), allRemedy, QString()},
         0},
        {"no TLS library", std::nullopt, std::nullopt, false, false, {tls, tlsRemedy, QString()}, 0},
        {"an unreadable value, the next check still runs", QStringLiteral("throw"), QStringLiteral("true"), true,
         false, {QStringLiteral("disable-all is set to true!"), allRemedy, QString()}, 1},
        {"a TLS check that fails counts as no TLS", std::nullopt, QStringLiteral("throw"), true, true,
         {tls, tlsRemedy, QString()}, 2},
    };
    // The first case at construction, the others on the emptied memo.
    std::unique_ptr<TfMain> m;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.imageThumbnails = c.images;
        desktop.disableAll = c.all;
        desktop.ssl = c.ssl;
        desktop.sslThrows = c.sslThrows;
        testutil::TLogCapture log;
        if (m == nullptr) {
            m = std::make_unique<TfMain>();
        } else {
            m->mConfigIssues->clear();
            m->ConfigIssues();
        }
        EXPECT_TRUE(m->mConfigIssues->isReadOnly());
        const QString memo = m->mConfigIssues->toPlainText();
        EXPECT_EQ(memo, c.lines.isEmpty() ? QString() : c.lines.join(QLatin1Char('\n')));
        QString logged;
        for (const QString& line : c.lines)
            logged += line + QStringLiteral("\r\n");
        EXPECT_EQ(ConfigEntry(log), c.lines.isEmpty() ? QStringLiteral("No issues detected") : QStringLiteral("\r\n") + logged);
        int warnings = 0;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main")))
            warnings += e.function == QLatin1String("ConfigIssues") && e.description != QLatin1String("Configuration Issues");
        EXPECT_EQ(warnings, c.warnings);
    }
}

// The label's parts, each with its trailing blank, in their order; the
// label shows for a text and is never hidden by the check.
TEST_F(MainChecksTest, TheRibbonLabelNamesTheMaintenanceModesInForce)
{
    testutil::TLogCapture log;
    TfMain m;
    ASSERT_NE(gCrashFiles, nullptr);
    EXPECT_FALSE(m.lReady4Release->isVisibleTo(m.pRibbon));
    struct sCase
    {
        bool startFile;
        bool level3;
        bool debug;
        bool crash;
        const char* text;
    };
    const sCase cases[] = {
        {true, false, true, false, "<vrx.ini file present> <Debug mode set> "},
        {false, true, false, false, "<Log set to level 3> "},
        {false, false, false, true, "<Crash mode set> "},
        {true, true, true, true, "<vrx.ini file present> <Log set to level 3> <Debug mode set> <Crash mode set> "},
        {false, false, false, false, nullptr},
    };
    QString last;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "none");
        gStartFileOptions.StartFileFound = c.startFile;
        gLogs->SetLevel(c.level3 ? 3 : 2);
        m.DebugModeOn = c.debug;
        gCrashFiles->SetCrashMode(c.crash);
        m.CheckReady4Release();
        if (c.text != nullptr)
            last = QString::fromLatin1(c.text);
        // Nothing in force: the label keeps what it showed, whole, on the
        // ribbon.
        EXPECT_EQ(m.lReady4Release->text(), last);
        EXPECT_TRUE(m.lReady4Release->isVisibleTo(m.pRibbon));
        EXPECT_LE(m.lReady4Release->sizeHint().width(), m.lReady4Release->width());
        EXPECT_TRUE(m.pRibbon->rect().contains(m.lReady4Release->geometry()));
    }
    gCrashFiles->SetCrashMode(false);
}

// The ribbon spans the window at any width, maximised too: its picture
// across it, the maintenance label whole at its right end.
TEST_F(MainChecksTest, TheRibbonFollowsTheWindowsWidth)
{
    TfMain m;
    m.cbRibbonVisible->setChecked(true);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    gStartFileOptions.StartFileFound = true;
    m.DebugModeOn = true;
    gCrashFiles->SetCrashMode(true);
    m.CheckReady4Release();
    gCrashFiles->SetCrashMode(false);
    const auto spans = [&m](const char* when) {
        SCOPED_TRACE(when);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(m.pRibbon->width(), m.width());
        EXPECT_EQ(m.imgRibbon->geometry(), m.pRibbon->rect());
        EXPECT_LE(m.lReady4Release->sizeHint().width(), m.lReady4Release->width());
        EXPECT_TRUE(m.pRibbon->rect().contains(m.lReady4Release->geometry()));
        EXPECT_GT(m.lReady4Release->x(), m.pRibbon->width() / 3);
    };
    for (const int width : {900, 1366, 1000}) {
        m.resize(width, 700);
        spans(std::to_string(width).c_str());
    }
    m.showMaximized();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&m] { return m.isMaximized(); }, 5000));
    spans("maximised");
}

// At construction: a start file asking for debug mode raises the log level
// and the crash mode before the label is made, so all four show.
TEST_F(MainChecksTest, TheStartFilesDebugModeShowsOnTheRibbon)
{
    testutil::TLogCapture log;
    {
        TfMain m;
        EXPECT_TRUE(m.lReady4Release->text().isEmpty());
        EXPECT_FALSE(m.lReady4Release->isVisibleTo(m.pRibbon));
    }
    gStartFileOptions.StartFileFound = true;
    gStartFileOptions.DebugMode = true;
    TfMain m;
    EXPECT_EQ(m.lReady4Release->text(),
              QStringLiteral("<vrx.ini file present> <Log set to level 3> <Debug mode set> <Crash mode set> "));
    EXPECT_TRUE(m.lReady4Release->isVisibleTo(m.pRibbon));
    gCrashFiles->SetCrashMode(false);
    gLogs->SetLevel(2);
}

} // namespace
