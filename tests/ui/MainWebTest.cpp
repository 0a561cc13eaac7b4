// The main window's first activation against a web service on 127.0.0.1:
// the update check on the test's clock with its dialog, the installation
// statistic as the service reads it, and the discovery timers; each step's
// failure stays in its step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "common/EventWait.h"
#include "common/HttpStub.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/OwnTexts.h"
#include "common/RecordingOpener.h"
#include "common/UserFolders.h"
#include "lib/LibGenMarkers.h"
#include "platform/AnsiCodePage.h"
#include "startup/Http.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/MainWeb.h"
#include "ui/NetworkNodes.h"
#include "ui/NewVersion.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

using testutil::sHttpReply;
using testutil::sHttpRequest;
using testutil::THttpStub;

constexpr std::uint32_t kNow = 1800000000;
constexpr std::uint32_t kFiveDays = 432000;
constexpr int kWaitMs = 10000;

// --- The web service's side, written apart from the program's code ---

// An accepted answer whose payload is the text, neither masked nor packed.
QByteArray Accepted(const QString& payload)
{
    return StringToAnsi(EncloseInTag(THttp::AcceptanceWord(), THttp::StatusMarker())
                        + EncloseInTag(QString::fromLatin1(StringToAnsi(payload).toBase64()), THttp::PayloadMarker()));
}

QString UpdatePayload(const QString& available, const QString& version)
{
    return EncloseInTag(available, UpdateAvailabilityMarker()) + EncloseInTag(version, UpdateVersionMarker());
}

bool IsUpdateCheck(const sHttpRequest& r)
{
    return r.target == QByteArray("/") + UpdateCheckPath().toLatin1();
}

bool IsStatistic(const sHttpRequest& r)
{
    return r.target.startsWith(QByteArray("/") + StatisticPath().toLatin1() + "&");
}

// The network layer as the window asks it, written down.
class RecordingNetworkNodes final : public INetworkNodes
{
public:
    bool IsScanning() const override { return false; }
    std::int32_t GetMsSinceLastScan() const override { return 2147483647; }
    void NetworkDiscovery(bool askedByUser) override { calls.push_back(askedByUser ? "asked" : "idle"); }
    void RefreshNetworkNodes() override {}
    TTeDir* AddServerNode(const QString&) override { return nullptr; }
    bool NetworkFolderExists(const QString&) const override { return false; }

    std::vector<std::string> calls;
};

struct sPost
{
    HWND window;
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
    int delayMs;
};

class MainWebTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        TSettings& s = gSettings;
        const std::int32_t values[] = {s.AS2S, s.S2S, s.NumStarts, std::int32_t(s.LastCheckUpdate.load()),
                                       s.ScanOnStart, s.PeriodDiscov, s.EnumNet, s.EnumIpScan};
        std::copy(std::begin(values), std::end(values), saved);
        savedVersion = s.LastCheckUpdateVersion.Get();
        s.AS2S = 1;
        s.S2S = 1;
        s.NumStarts = 3;
        s.LastCheckUpdate = 0;
        s.LastCheckUpdateVersion = QString();
        s.ScanOnStart = 0;
        s.PeriodDiscov = 0;
        s.EnumNet = 0;
        s.EnumIpScan = 0;
        savedHttp = gHttp;
        gHttp = &http;
        RecordMessages();
    }
    void TearDown() override
    {
        gHttp = savedHttp;
        TSettings& s = gSettings;
        s.AS2S = saved[0];
        s.S2S = saved[1];
        s.NumStarts = saved[2];
        s.LastCheckUpdate = std::uint32_t(saved[3]);
        s.ScanOnStart = saved[4];
        s.PeriodDiscov = saved[5];
        s.EnumNet = saved[6];
        s.EnumIpScan = saved[7];
        s.LastCheckUpdateVersion = savedVersion;
    }

    // The window on the test's clock, network, delayed posts and dialog.
    std::unique_ptr<TfMain> Window()
    {
        auto m = std::make_unique<TfMain>();
        m->UnixClock = [this] { return now; };
        m->DelayedPost = [this](HWND window, unsigned msg, WPARAM w, LPARAM l, int delayMs) {
            posts.push_back({window, msg, w, l, delayMs});
        };
        m->NewVersionDialog = [this](const QString& version) { dialogs.push_back(version); };
        m->SetNetworkNodes(&network);
        m->cbCheckNewVersion->setChecked(true);
        return m;
    }

    // What the service answers to the update check from now on.
    void Answer(const QByteArray& body, int status = 200)
    {
        std::lock_guard<std::mutex> guard(lock);
        updateBody = body;
        updateStatus = status;
    }

    sHttpReply Serve(const sHttpRequest& r)
    {
        sHttpReply reply;
        std::lock_guard<std::mutex> guard(lock);
        if (IsUpdateCheck(r) && updateReply)
            return *updateReply;
        if (IsStatistic(r) && statisticReply)
            return *statisticReply;
        if (IsUpdateCheck(r)) {
            reply.status = updateStatus;
            reply.body = updateBody;
        } else {
            reply.body = Accepted(QString());
        }
        return reply;
    }

    // Until the window has handled the answers of its web requests.
    static bool AnswersHandled(const TfMain& m)
    {
        return testutil::ProcessEventsUntil([&] { return m.WebRequestsPending == 0; }, kWaitMs);
    }

    // The entries of the unit Main whose function is one of the three steps.
    static std::vector<std::pair<QString, QString>> StepEntries(const testutil::TLogCapture& log)
    {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
            if (e.function == QLatin1String("CheckNewVersion") || e.function == QLatin1String("StatNewVrxInstall")
                || e.function == QLatin1String("PrepareNetServStep2"))
                out.emplace_back(e.function, e.description);
        }
        return out;
    }

    std::mutex lock;
    // Replies of the test's own in place of the service's answers.
    std::optional<sHttpReply> updateReply;
    std::optional<sHttpReply> statisticReply;
    QByteArray updateBody = Accepted(UpdatePayload(QStringLiteral("0"), QStringLiteral("4.027")));
    int updateStatus = 200;
    THttpStub stub{[this](const sHttpRequest& r) { return Serve(r); }};
    THttp http{stub.Address()};
    std::uint32_t now = kNow;
    std::vector<sPost> posts;
    std::vector<QString> dialogs;
    RecordingNetworkNodes network;

private:
    std::int32_t saved[8] = {};
    QString savedVersion;
    THttp* savedHttp = nullptr;
};

// When the check is due and what it makes of the service's answer: one
// window, the settings and the answer set for each case.
TEST_F(MainWebTest, TheUpdateCheckOnTheClockAndTheServicesAnswer)
{
    struct sCase
    {
        const char* name;
        std::int32_t starts;
        bool ticked;
        std::uint32_t lastCheck;
        const char* announced; // LastCheckUpdateVersion before
        const char* available;
        const char* version;
        bool asks;
        const char* shown; // the dialog's version, or null
        const char* announcedAfter;
    };
    const sCase cases[] = {
        {"first start", 1, true, 0, "", "1", "4.030", false, nullptr, ""},
        {"second start", 2, true, 0, "", "1", "4.030", false, nullptr, ""},
        {"third start, box unticked", 3, false, 0, "", "1", "4.030", false, nullptr, ""},
        {"exactly five days", 4, true, kNow - kFiveDays, "", "1", "4.030", false, nullptr, ""},
        {"five days and a second", 4, true, kNow - kFiveDays - 1, "", "1", "4.030", true, "4.030", "4.030"},
        {"a stored time after now", 4, true, kNow + 60, "", "1", "4.030", true, "4.030", "4.030"},
        {"third start, nothing newer", 3, true, 0, "", "0", "4.030", true, nullptr, ""},
        {"already announced", 9, true, 0, "4.030", "1", "4.030", true, nullptr, "4.030"},
        {"later than announced, announced again", 9, true, 0, "4.028", "1", "4.030", true, "4.030", "4.030"},
        {"4.1 is minor 1, not later", 3, true, 0, "", "1", "4.1", true, nullptr, ""},
        {"no point reads 0.0", 3, true, 0, "", "1", "5030", true, nullptr, ""},
        {"12.1 is later", 3, true, 0, "", "1", "12.1", true, "12.1", "12.1"},
        {"older than announced", 3, true, 0, "12.1", "1", "5.0", true, nullptr, "12.1"},
    };
    auto m = Window();
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.NumStarts = c.starts;
        m->cbCheckNewVersion->setChecked(c.ticked);
        gSettings.LastCheckUpdate = c.lastCheck;
        gSettings.LastCheckUpdateVersion = QString::fromLatin1(c.announced);
        Answer(Accepted(UpdatePayload(QString::fromLatin1(c.available), QString::fromLatin1(c.version))));
        dialogs.clear();
        const std::size_t before = stub.Requests().size();

        m->CheckNewVersion(false);
        ASSERT_TRUE(AnswersHandled(*m));

        EXPECT_EQ(stub.Requests().size() - before, c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_TRUE(IsUpdateCheck(stub.Requests().back())) << stub.Requests().back().target.toStdString();
        }
        // Set before the request, whatever it brought; left alone when not due.
        EXPECT_EQ(gSettings.LastCheckUpdate.load(), c.asks ? kNow : c.lastCheck);
        if (c.shown != nullptr) {
            EXPECT_EQ(dialogs, std::vector<QString>{QString::fromLatin1(c.shown)});
        } else {
            EXPECT_TRUE(dialogs.empty());
        }
        EXPECT_EQ(gSettings.LastCheckUpdateVersion.Get(), QString::fromLatin1(c.announcedAfter));
    }

    // Forced, the check asks whatever the start, the box and the clock say.
    gSettings.NumStarts = 1;
    m->cbCheckNewVersion->setChecked(false);
    gSettings.LastCheckUpdate = kNow;
    gSettings.LastCheckUpdateVersion = QString();
    Answer(Accepted(UpdatePayload(QStringLiteral("1"), QStringLiteral("4.030"))));
    dialogs.clear();
    const std::size_t before = stub.Requests().size();
    m->CheckNewVersion(true);
    ASSERT_TRUE(AnswersHandled(*m));
    EXPECT_EQ(stub.Requests().size() - before, 1u);
    EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("4.030")});
}

// Answers the check cannot use: each ends the update check with its reason
// in the log, LastCheckUpdate already set, and the statistic and the timers
// still follow in the same activation.
TEST_F(MainWebTest, AnAnswerTheCheckCannotUseEndsItsStepAlone)
{
    struct sCase
    {
        const char* name;
        QByteArray body;
        int s2s;
        const char* logged; // the update step's Warning, or null
    };
    const sCase cases[] = {
        {"refused by the service", StringToAnsi(EncloseInTag(QStringLiteral("NO"), THttp::StatusMarker())), 1, nullptr},
        {"no version field", Accepted(EncloseInTag(QStringLiteral("1"), UpdateAvailabilityMarker())), 1, "No Match"},
        {"no fields at all", Accepted(QStringLiteral("hello")), 1, "No Match"},
        {"a version that is no number", Accepted(UpdatePayload(QStringLiteral("1"), QStringLiteral("4.x3"))), 1,
         "'x3' is not a valid integer value"},
        {"sending switched off", Accepted(UpdatePayload(QStringLiteral("1"), QStringLiteral("4.030"))), 0, "No Match"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.S2S = c.s2s;
        gSettings.ScanOnStart = 1;
        gSettings.LastCheckUpdate = 0;
        Answer(c.body);
        posts.clear();
        dialogs.clear();
        const std::size_t before = stub.Requests().size();
        testutil::TLogCapture log;
        auto m = Window();

        m->FormActivate();
        ASSERT_TRUE(AnswersHandled(*m));

        EXPECT_TRUE(dialogs.empty());
        EXPECT_EQ(gSettings.LastCheckUpdate.load(), kNow);
        const std::vector<sHttpRequest> requests = stub.Requests();
        // Both requests went out (none while sending is off), the update check first.
        ASSERT_EQ(requests.size() - before, c.s2s != 0 ? 2u : 0u);
        if (c.s2s != 0) {
            EXPECT_TRUE(IsUpdateCheck(requests[before]));
            EXPECT_TRUE(IsStatistic(requests[before + 1]));
        }
        ASSERT_EQ(posts.size(), 1u);

        std::vector<QString> warnings;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
            if (e.function == QLatin1String("CheckNewVersion") && e.level == QLatin1String("Warning"))
                warnings.push_back(e.description);
        }
        if (c.logged != nullptr) {
            EXPECT_EQ(warnings, std::vector<QString>{QString::fromLatin1(c.logged)});
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        // Every step began and ended.
        std::vector<QString> functions;
        for (const auto& [function, description] : StepEntries(log)) {
            if (description.startsWith(QLatin1String("Begin Step ")) || description.startsWith(QLatin1String("End Step ")))
                functions.push_back(function);
        }
        EXPECT_EQ(functions, (std::vector<QString>{QStringLiteral("CheckNewVersion"), QStringLiteral("CheckNewVersion"),
                                                   QStringLiteral("StatNewVrxInstall"), QStringLiteral("StatNewVrxInstall"),
                                                   QStringLiteral("PrepareNetServStep2"),
                                                   QStringLiteral("PrepareNetServStep2")}));
    }
}

// The statistic as the service reads it: one value, the version between the
// stored tag and its closing tag, masked with the stored key, not packed.
TEST_F(MainWebTest, TheStatisticIsSentAtTheThirdStartOnly)
{
    auto m = Window();
    for (const std::int32_t starts : {1, 2, 3, 4, 30}) {
        SCOPED_TRACE(starts);
        gSettings.NumStarts = starts;
        const std::size_t before = stub.Requests().size();
        m->StatNewVrxInstall(false);
        ASSERT_TRUE(AnswersHandled(*m));
        const std::vector<sHttpRequest> requests = stub.Requests();
        ASSERT_EQ(requests.size() - before, starts == 3 ? 1u : 0u);
        if (starts != 3)
            continue;
        ASSERT_TRUE(IsStatistic(requests.back()));
        const QByteArray query = requests.back().target.mid(StatisticPath().size() + 1);
        ASSERT_TRUE(query.startsWith("&P0=")) << query.toStdString();
        EXPECT_FALSE(query.mid(1).contains('&')) << "one value only";
        const auto decoded = QByteArray::fromBase64Encoding(
            query.mid(4), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                              | QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_TRUE(decoded);
        QByteArray value = *decoded;
        const QByteArray key = THttp::ServiceKey();
        ASSERT_FALSE(key.isEmpty());
        for (qsizetype i = 0; i < value.size(); ++i)
            value[i] = char(value[i] ^ key[i % key.size()]);
        EXPECT_EQ(value, QByteArray("<qi>4.027</qi>"));
        EXPECT_EQ(value, StringToAnsi(EncloseInTag(QStringLiteral("4.027"), StatisticTag())));
    }
    // Forced, it goes out at any start.
    gSettings.NumStarts = 8;
    const std::size_t before = stub.Requests().size();
    m->StatNewVrxInstall(true);
    ASSERT_TRUE(AnswersHandled(*m));
    EXPECT_EQ(stub.Requests().size() - before, 1u);
}

// The sequence: once a run, in its order, each a numbered step; with AS2S 0
// nothing at all, at every activation.
TEST_F(MainWebTest, TheFirstActivationRunsOnceAndNotAtAllWithoutConsent)
{
    gSettings.ScanOnStart = 1;
    Answer(Accepted(UpdatePayload(QStringLiteral("1"), QStringLiteral("4.030"))));
    {
        gSettings.AS2S = 0;
        testutil::TLogCapture log;
        auto m = Window();
        m->FormActivate();
        m->FormActivate();
        EXPECT_FALSE(m->FirstActivationDone);
        EXPECT_TRUE(stub.Requests().empty());
        EXPECT_TRUE(posts.empty());
        EXPECT_EQ(m->NetServTimer, nullptr);
        EXPECT_TRUE(dialogs.empty());
        EXPECT_TRUE(StepEntries(log).empty());
        // Not even the statistic's own step logs while AS2S is 0.
        m->StatNewVrxInstall(true);
        EXPECT_TRUE(stub.Requests().empty());
        EXPECT_TRUE(StepEntries(log).empty());
    }
    gSettings.AS2S = 1;
    testutil::TLogCapture log;
    auto m = Window();
    m->FormActivate();
    EXPECT_TRUE(m->FirstActivationDone);
    ASSERT_TRUE(AnswersHandled(*m));
    const std::vector<sHttpRequest> requests = stub.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(IsUpdateCheck(requests[0]));
    EXPECT_TRUE(IsStatistic(requests[1]));
    EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("4.030")});
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].window, m->Handle());
    EXPECT_EQ(posts[0].msg, 1104u);
    EXPECT_EQ(posts[0].wParam, 0u);
    EXPECT_EQ(posts[0].lParam, 0);
    EXPECT_EQ(posts[0].delayMs, 4000);

    // Numbered steps at level Init: three consecutive numbers.
    const auto entries = StepEntries(log);
    ASSERT_EQ(entries.size(), 6u);
    const int first = entries[0].second.mid(QStringLiteral("Begin Step ").size()).toInt();
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("CheckNewVersion"), QStringLiteral("Begin Step %1").arg(first)},
        {QStringLiteral("CheckNewVersion"), QStringLiteral("End Step %1").arg(first)},
        {QStringLiteral("StatNewVrxInstall"), QStringLiteral("Begin Step %1").arg(first + 1)},
        {QStringLiteral("StatNewVrxInstall"), QStringLiteral("End Step %1").arg(first + 1)},
        {QStringLiteral("PrepareNetServStep2"), QStringLiteral("Begin Step %1").arg(first + 2)},
        {QStringLiteral("PrepareNetServStep2"), QStringLiteral("End Step %1").arg(first + 2)},
    };
    EXPECT_EQ(entries, expected);
    EXPECT_GT(first, 0);
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
        if (e.description.contains(QLatin1String(" Step "))) {
            EXPECT_EQ(e.level, QStringLiteral("Init"));
        }
    }

    // A second activation does nothing more.
    m->FormActivate();
    ASSERT_TRUE(AnswersHandled(*m));
    EXPECT_EQ(stub.Requests().size(), 2u);
    EXPECT_EQ(posts.size(), 1u);
    EXPECT_EQ(StepEntries(log).size(), 6u);
}

// No web request holds the window's thread: with a service that never
// answers, one that drips a byte at a time and one that sends the statistic
// to another service, the activation returns at once, the window answers a
// 50 ms timer all along, and the requests end by themselves; the values of
// the statistic never reach the other service.
TEST_F(MainWebTest, TheWindowAnswersWhileTheServiceHangsDripsOrRedirects)
{
    THttpStub elsewhere([](const sHttpRequest&) { return sHttpReply{}; });
    sHttpReply silent;
    silent.silent = true;
    sHttpReply drip;
    drip.dripMs = 200;
    sHttpReply redirect;
    redirect.status = 302;
    redirect.headers = "Location: " + elsewhere.Address().toLatin1() + "/taken\r\n";
    const struct
    {
        const char* name;
        std::optional<sHttpReply> update;
        std::optional<sHttpReply> statistic;
        bool hangs;
    } cases[] = {
        {"a service that never answers", silent, silent, true},
        {"a service that drips a byte every 200 ms", drip, drip, true},
        {"the statistic sent to another port", std::nullopt, redirect, false},
    };
    http.SetTimeout(1500);
    qint64 longestGap = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(lock);
            updateReply = c.update;
            statisticReply = c.statistic;
        }
        gSettings.LastCheckUpdate = 0; // the update check due each time
        auto m = Window();
        const std::size_t before = stub.Requests().size();
        int ticks = 0;
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        timer.start();

        m->FormActivate();
        // Both requests are out, neither answered: answers come only
        // through the event queue.
        EXPECT_EQ(m->WebRequestsPending, 2);
        const int atActivation = ticks;
        ASSERT_TRUE(testutil::ProcessEventsUntil(
            [&] { return stub.Requests().size() > before && ticks >= atActivation + 3; }, kWaitMs));
        if (c.hangs) {
            EXPECT_EQ(m->WebRequestsPending, 2); // the service still holds the first
        }
        ASSERT_TRUE(AnswersHandled(*m));
        timer.stop();
        EXPECT_GE(ticks, atActivation + 3);
        EXPECT_TRUE(elsewhere.Requests().empty());
        EXPECT_TRUE(dialogs.empty());
    }
    std::lock_guard<std::mutex> guard(lock);
    updateReply.reset();
    statisticReply.reset();
    // A figure for the record, not a bound the test holds the machine to.
    RecordProperty("LongestTimerGapMs", static_cast<int>(longestGap));
}

// The discovery timers: the single check 4000 ms on, the repeating one aimed
// at the window, and none of either when both settings are 0.
TEST_F(MainWebTest, TheDiscoveryChecksFollowTheirSettings)
{
    gSettings.NumStarts = 1; // no web request
    const struct
    {
        std::int32_t scanOnStart;
        std::int32_t period;
        std::size_t posts;
        bool timer;
    } cases[] = {{0, 0, 0, false}, {1, 0, 1, false}, {0, -5, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        gSettings.ScanOnStart = c.scanOnStart;
        gSettings.PeriodDiscov = c.period;
        posts.clear();
        auto m = Window();
        m->FormActivate();
        EXPECT_EQ(posts.size(), c.posts);
        EXPECT_EQ(m->NetServTimer != nullptr, c.timer);
    }

    // Every second: the timer's ticks reach the window's discovery check,
    // which the test's network layer counts, until the window goes.
    gSettings.ScanOnStart = 0;
    gSettings.PeriodDiscov = 1;
    auto m = Window();
    m->FormActivate();
    ASSERT_NE(m->NetServTimer, nullptr);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return network.calls.size() >= 2; }, kWaitMs));
    EXPECT_EQ(network.calls[0], "idle");
    EXPECT_EQ(network.calls[1], "idle");
    m.reset(); // quits the timer
    testutil::ProcessEventsFor(50);
}

// End to end: the window shown and activated as the desktop does, a service
// announcing a newer version, the dialog with that version, a click on its
// link taken by a recording opener, OK; the rest of the sequence follows.
TEST_F(MainWebTest, TheFirstActivationShowsTheNewVersionAndItsLinkOpens)
{
    gSettings.ScanOnStart = 1;
    Answer(Accepted(UpdatePayload(QStringLiteral("1"), QStringLiteral("4.030"))));
    testutil::TRecordingOpener opener;
    TShellOpener* previous = SetShellOpener(&opener);
    const sNewVersionLinks links{QStringLiteral("https://download.test/quenlowe"),
                                 QStringLiteral("https://download.test/notes")};
    auto m = Window();
    // After the window, which frees the language manager with itself.
    const testutil::TOwnTexts texts;
    m->NewVersionDialog = [&](const QString& version) { ShowNewVersion(version, links); };

    QString shownText;
    bool stayedOpen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<TfNewVersion*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        poll.stop();
        shownText = dialog->lNewVersion->text();
        // The release note's label holds its link alone.
        QTest::mouseClick(dialog->llReleaseNote, Qt::LeftButton, {}, QPoint(4, dialog->llReleaseNote->height() / 2));
        stayedOpen = dialog->isVisible();
        QTest::mouseClick(dialog->bOk, Qt::LeftButton);
    });
    poll.start();

    m->show();
    m->activateWindow();
    ASSERT_TRUE(testutil::ProcessEventsUntil(
        [&] { return m->FirstActivationDone && m->WebRequestsPending == 0 && posts.size() == 1; }, kWaitMs));
    SetShellOpener(previous);

    EXPECT_EQ(shownText, QStringLiteral("A new version of Quenlowe (4.030) is available."));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(opener.addresses, QStringList{QStringLiteral("https://download.test/notes")});
    EXPECT_TRUE(opener.programs.isEmpty());
    EXPECT_EQ(gSettings.LastCheckUpdateVersion.Get(), QStringLiteral("4.030"));
    const std::vector<sHttpRequest> requests = stub.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(IsStatistic(requests[1]));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
