// The crash reports against a web service on 127.0.0.1 that reads them as
// the program's service does: the value "&PZ0=" in URL-safe Base64, masked
// with the service key from its first byte, a zlib stream, then the tagged
// fields in the 8-bit code page.

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QString>
#include <QTimer>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QtTest/QTest>

#include "common/EventWait.h"
#include "common/HttpStub.h"
#include "common/MainWindowTest.h"
#include "common/RecordingLogSink.h"
#include "devices/SysInfoSummary.h"
#include "lib/LibSpec.h"
#include "platform/LogLevels.h"
#include "platform/Registry.h"
#include "scan/PoolWorkers.h"
#include "scan/Scan.h"
#include "scan/ScansManager.h"
#include "startup/CrashFiles.h"
#include "startup/Http.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/MainCrashReports.h"
#include "ui/TreeEx.h"

namespace {

using testutil::sHttpReply;
using testutil::sHttpRequest;
using testutil::THttpStub;

constexpr int kWaitMs = 20000;

// --- The service's side, written apart from the program's code ---

QByteArray Inflated(const QByteArray& stream)
{
    QByteArray out(4 * 1024 * 1024, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(stream.constData()),
                   static_cast<uLong>(stream.size()))
        != Z_OK)
        return "<not a zlib stream>";
    out.resize(static_cast<qsizetype>(length));
    return out;
}

struct sReport
{
    QByteArray path;                                   // the request's path
    std::vector<std::pair<QByteArray, QByteArray>> fields; // tag and value, in order, 8-bit
};

// The one value of a report request, its fields taken apart.
sReport ReadReport(const sHttpRequest& request)
{
    sReport report;
    const qsizetype at = request.target.indexOf("&PZ0=");
    if (at < 0 || request.target.indexOf('&', at + 1) >= 0) {
        report.path = "<not one packed value>";
        return report;
    }
    report.path = request.target.left(at);
    const auto decoded = QByteArray::fromBase64Encoding(
        request.target.mid(at + 5),
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        report.path = "<not URL-safe Base64>";
        return report;
    }
    QByteArray bytes = *decoded;
    const QByteArray key = THttp::ServiceKey();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
    const QByteArray text = Inflated(bytes);
    qsizetype p = 0;
    while (p < text.size()) {
        const qsizetype close = text.indexOf('>', p);
        if (text[p] != '<' || close < 0) {
            report.fields.push_back({"<garbage>", text.mid(p)});
            break;
        }
        const QByteArray tag = text.mid(p, close - p + 1);
        const QByteArray closing = tag.left(1) + '/' + tag.mid(1);
        const qsizetype end = text.indexOf(closing, close + 1);
        if (end < 0) {
            report.fields.push_back({tag, "<not closed>"});
            break;
        }
        report.fields.push_back({tag, text.mid(close + 1, end - close - 1)});
        p = end + closing.size();
    }
    return report;
}

QByteArray Bytes(const QString& tag)
{
    return tag.toLatin1();
}

std::vector<QByteArray> TagsOf(const sReport& report)
{
    std::vector<QByteArray> tags;
    for (const auto& field : report.fields)
        tags.push_back(field.first);
    return tags;
}

std::int32_t StoredCounter(const char* name)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(GetRegistryKeyPath() + QStringLiteral("\\Stats")))
        return -1;
    return reg.ReadInteger(QLatin1String(name));
}

// The crash reports' own log entries, in order: function and description.
std::vector<std::pair<QString, QString>> ReportEntries(const testutil::TRecordingLogSink& log)
{
    std::vector<std::pair<QString, QString>> out;
    for (const auto& e : log.Entries()) {
        if (e.function.endsWith(QStringLiteral("CrashEventToServer")))
            out.emplace_back(e.function, e.description);
    }
    return out;
}

const QString kAppli = QStringLiteral("SendAppliCrashEventToServer");
const QString kThread = QStringLiteral("SendThreadCrashEventToServer");
const QString kWill = QStringLiteral("An event will be sent to Server!");
const QString kHas = QStringLiteral("An event has been sent to Server!");

// A store of the test's own, the crash bookkeeping with one crashed file and
// the last search's parameters, the web client aimed at the stub.
class CrashReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
        saved = {gSettings.AS2S.load(), gSettings.SC2S.load(), gSettings.S2S.load(), gSettings.ProxyON.load()};
        gSettings.S2S = 1;
        gSettings.ProxyON = 0;
        gSettings.NumThreadCr = 0;
        gSettings.NumAppliCr = 0;
        {
            // Recorded by an earlier run: the lists are reported as loaded.
            TCrashFiles earlier;
            earlier.AddCrashFile(QStringLiteral("/data/photos/broken.jpg\tSize=4096"));
        }
        crashFiles = std::make_unique<TCrashFiles>();
        crashFiles->SetScanRunning(QStringLiteral("SearchId=3 Mode=1"));
        gCrashFiles = crashFiles.get();
        http = std::make_unique<THttp>(stub.Address());
        http->SetTimeout(5000);
        gHttp = http.get();
    }
    void TearDown() override
    {
        gHttp = nullptr;
        gCrashFiles = nullptr;
        crashFiles.reset();
        gSettings.AS2S = saved[0];
        gSettings.SC2S = saved[1];
        gSettings.S2S = saved[2];
        gSettings.ProxyON = saved[3];
        TRegistry::SetStoreFile(QString());
    }
    static sHttpReply Answer()
    {
        sHttpReply reply;
        reply.body = "<qs>ACK</qs>";
        return reply;
    }
    // Waits until the end of count reports of the function (the worker's by
    // default) is logged.
    bool WaitForSent(std::size_t count, const QString& function = kThread)
    {
        return testutil::ProcessEventsUntil(
            [&] {
                std::size_t sent = 0;
                for (const auto& e : ReportEntries(log))
                    sent += e.first == function && e.second == kHas ? 1 : 0;
                return sent >= count;
            },
            kWaitMs);
    }
    // The entries of each report in their order: the two reports go out
    // side by side.
    std::vector<QString> EntriesOf(const QString& function) const
    {
        std::vector<QString> out;
        for (const auto& e : ReportEntries(log))
            if (e.first == function)
                out.push_back(e.second);
        return out;
    }

    QTemporaryDir dir;
    testutil::TProxyEnvironment noProxy;
    testutil::TRecordingLogSink log;
    THttpStub stub{[](const sHttpRequest&) { return Answer(); }};
    std::unique_ptr<TCrashFiles> crashFiles;
    std::unique_ptr<THttp> http;

private:
    std::vector<std::int32_t> saved;
};

// What each setting sends: nothing unless both allow it; the application
// report with the short file report only in full detail, the worker report
// with the description as passed in full detail, else reduced. The worker
// crash counter rises and is stored at once in every case.
TEST_F(CrashReportsTest, TheSettingsDecideWhatIsSent)
{
    const QString description = QStringLiteral("/data/photos/broken.jpg\tSize=4096");
    struct Case
    {
        const char* name;
        std::int32_t as2s;
        std::int32_t sc2s;
        int appliFields; // 0: no report
        QByteArray described;
    };
    const Case cases[] = {
        {"the defaults", 1, 0, 0, ""},
        {"web requests off", 0, 1, 0, ""},
        {"both off", 0, 0, 0, ""},
        {"full details", 1, 1, 5, "/data/photos/broken.jpg\tSize=4096"},
        {"reduced details", 1, 2, 4, ".jpg"},
        {"any other value reduces", 1, -1, 4, ".jpg"},
    };
    const sCrashReportTags tags = CrashReportTags();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.AS2S = c.as2s;
        gSettings.SC2S = c.sc2s;
        const std::int32_t before = gSettings.NumThreadCr.load();
        const std::size_t requests = stub.Requests().size();
        log.Clear();
        {
            TCrashReporter reporter;
            SendAppliCrashEventToServer();
            reporter.SendThreadCrashEventToServer(description);
            EXPECT_EQ(gSettings.NumThreadCr.load(), before + 1);
            EXPECT_EQ(StoredCounter("NumThreadCr"), before + 1);
            if (c.appliFields != 0) {
                ASSERT_TRUE(WaitForSent(1, kAppli));
                ASSERT_TRUE(WaitForSent(1));
            }
        }
        const std::vector<sHttpRequest> all = stub.Requests();
        const std::vector<sHttpRequest> made(all.begin() + std::ptrdiff_t(requests), all.end());
        if (c.appliFields == 0) {
            EXPECT_TRUE(made.empty());
            EXPECT_TRUE(ReportEntries(log).empty());
            continue;
        }
        ASSERT_EQ(made.size(), 2u);
        const sReport appli = ReadReport(made[0]);
        const sReport worker = ReadReport(made[1]);
        EXPECT_EQ(appli.path, "/" + Bytes(AppliCrashReportPath()));
        EXPECT_EQ(worker.path, "/" + Bytes(ThreadCrashReportPath()));
        std::vector<QByteArray> appliTags{Bytes(tags.version), Bytes(tags.width), Bytes(tags.computer),
                                          Bytes(tags.lastScan)};
        if (c.appliFields == 5)
            appliTags.push_back(Bytes(tags.files));
        EXPECT_EQ(TagsOf(appli), appliTags);
        ASSERT_GE(appli.fields.size(), 4u);
        EXPECT_EQ(appli.fields[3].second, "SearchId=3 Mode=1");
        EXPECT_EQ(TagsOf(worker), (std::vector<QByteArray>{Bytes(tags.version), Bytes(tags.width),
                                                           Bytes(tags.computer), Bytes(tags.description)}));
        if (c.appliFields == 5) {
            EXPECT_EQ(appli.fields[4].second, crashFiles->GetReport(false, true).toLatin1());
            EXPECT_TRUE(appli.fields[4].second.contains("broken.jpg"));
            EXPECT_FALSE(appli.fields[4].second.contains("/data/photos"));
        }
        ASSERT_EQ(worker.fields.size(), 4u);
        EXPECT_EQ(worker.fields[3].second, c.described);
        EXPECT_EQ(EntriesOf(kAppli), (std::vector<QString>{kWill, kHas}));
        EXPECT_EQ(EntriesOf(kThread), (std::vector<QString>{kWill, kHas}));
    }
}

// The fields every report carries, and an empty value that keeps its tags.
TEST_F(CrashReportsTest, TheFieldsOfAReport)
{
    gSettings.AS2S = 1;
    gSettings.SC2S = 2;
    gSettings.NumStarts = 12;
    ClearScanRunning(); // no stored search parameters
    SendAppliCrashEventToServer();
    ASSERT_TRUE(WaitForSent(1, kAppli));
    ASSERT_EQ(stub.Requests().size(), 1u);
    const sReport report = ReadReport(stub.Requests()[0]);
    ASSERT_EQ(report.fields.size(), 4u);
    EXPECT_EQ(report.fields[0].second, QUENLOWE_VERSION_TEXT);
    EXPECT_EQ(report.fields[1].second, "x64"); // this build's pointers are 64 bits wide
    static_assert(sizeof(void*) == 8);
    // The short summary with the settings' counters.
    const QByteArray summary = report.fields[2].second;
    EXPECT_TRUE(summary.startsWith("VRX:")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Num Starts:12\r\n")) << summary.toStdString();
    EXPECT_EQ(summary.left(summary.indexOf("Disks:")),
              GetComputerSummaryShort({12, 0, 0}).section(QStringLiteral("Disks:"), 0, 0).toLatin1());
    // The last search's parameters, empty here: the two tags all the same.
    EXPECT_EQ(report.fields[3].first, Bytes(CrashReportTags().lastScan));
    EXPECT_EQ(report.fields[3].second, "");
}

// Fields pass the client's 8-bit form: what the code page holds arrives
// whole, the rest as "?".
TEST_F(CrashReportsTest, CharactersOutsideTheCodePageArriveAsQuestionMarks)
{
    gSettings.AS2S = 1;
    gSettings.SC2S = 1;
    {
        TCrashReporter reporter;
        reporter.SendThreadCrashEventToServer(QString::fromUtf8("/data/caf\u00E9/\u65E5\u672C.jpg\tSize=12"));
        ASSERT_TRUE(WaitForSent(1));
    }
    ASSERT_EQ(stub.Requests().size(), 1u);
    const sReport report = ReadReport(stub.Requests()[0]);
    ASSERT_EQ(report.fields.size(), 4u);
    EXPECT_EQ(report.fields[3].second, QByteArray("/data/caf\xE9/??.jpg\tSize=12"));
}

// At the window's close the report under way ends within the client's
// time-out; one still waiting for its turn is dropped, and says so.
TEST_F(CrashReportsTest, AtTheCloseReportsNotBegunAreDropped)
{
    gSettings.AS2S = 1;
    gSettings.SC2S = 1;
    THttpStub silent([](const sHttpRequest&) {
        sHttpReply reply;
        reply.silent = true;
        return reply;
    });
    THttp http2(silent.Address());
    http2.SetTimeout(300);
    gHttp = &http2;
    {
        TCrashReporter reporter;
        reporter.SendThreadCrashEventToServer(QStringLiteral("/d/first.png\tSize=1"));
        ASSERT_TRUE(silent.WaitForRequests(1));
        reporter.SendThreadCrashEventToServer(QStringLiteral("/d/second.png\tSize=2"));
    }
    gHttp = http.get();
    EXPECT_EQ(silent.Requests().size(), 1u);
    EXPECT_EQ(gSettings.NumThreadCr.load(), 2);
    std::vector<QString> dropped;
    for (const auto& e : log.Entries())
        if (e.function == kThread && e.description == QStringLiteral("Event not sent: the program is closing"))
            dropped.push_back(e.details);
    EXPECT_EQ(dropped, std::vector<QString>{QStringLiteral("/d/second.png\tSize=2")});
}

TEST(CrashReportDescription, ReducedToTheExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/data/photos/IMG_1.JPG\tSize=4096", ".JPG"},
        {"/data/archive.tar.gz\tSize=1", ".gz"},
        {"/data/a.dir/no-extension\tSize=7", ""},
        {"/data/.hidden\tSize=7", ".hidden"},
        {"/data/ends-in-dot.\tSize=7", "."},
        {"/data/tab\tin name.txt\tSize=5", ".txt"},
        {"/data/a.dir/\tSize=0", ""},
        {"song.mp3", ".mp3"},
        {"/data/size-part-only\tSize=1.5", ""},
        {"", ""},
    };
    for (const auto& [description, reduced] : cases)
        EXPECT_EQ(ReducedCrashDescription(QString::fromUtf8(description)), QString::fromUtf8(reduced)) << description;
}

// A service that cannot be reached still leaves both entries of each report.
TEST_F(CrashReportsTest, BothEntriesAlsoWhenTheServiceIsDown)
{
    gSettings.AS2S = 1;
    gSettings.SC2S = 1;
    THttp down(QStringLiteral("http://127.0.0.1:") + QString::number(testutil::RefusingPort()));
    gHttp = &down;
    {
        TCrashReporter reporter;
        SendAppliCrashEventToServer();
        reporter.SendThreadCrashEventToServer(QStringLiteral("/d/x.png\tSize=1"));
        ASSERT_TRUE(WaitForSent(1, kAppli));
        ASSERT_TRUE(WaitForSent(1));
    }
    EXPECT_EQ(EntriesOf(kAppli), (std::vector<QString>{kWill, kHas}));
    EXPECT_EQ(EntriesOf(kThread), (std::vector<QString>{kWill, kHas}));
    gHttp = http.get();
}

// The window's own: the previous run's crash is counted, logged and reported
// once while the window is built; a normal previous run sends nothing.
class CrashReportsWindowTest : public testutil::TMainWindowTest
{
protected:
    CrashReportsWindowTest()
    {
        saved = {gSettings.AS2S.load(), gSettings.SC2S.load(), gSettings.S2S.load(), gSettings.ProxyON.load()};
        gSettings.AS2S = 1;
        gSettings.SC2S = 1;
        gSettings.S2S = 1;
        gSettings.ProxyON = 0;
        gSettings.NumAppliCr = 0;
        gSettings.NumThreadCr = 0;
        // The client's own time limit (30 s) outlasts the window's
        // construction in a slow build: the stub holds each answer until the
        // test lets it go.
        gHttp = &http;
    }
    ~CrashReportsWindowTest() override
    {
        gHttp = nullptr;
        gSettings.AS2S = saved[0];
        gSettings.SC2S = saved[1];
        gSettings.S2S = saved[2];
        gSettings.ProxyON = saved[3];
    }
    // The previous run ends during a search.
    static void CrashedDuringASearch()
    {
        TCrashFiles previous;
        previous.SetScanRunning(QStringLiteral("SearchId=9 Mode=0"));
    }
    const QString* DefenseDetails() const
    {
        for (const auto& e : entries)
            if (e.function == QLatin1String("ManageCrashFiles") && e.description.startsWith(QStringLiteral("Crash files")))
                return &e.details;
        return nullptr;
    }

    testutil::TProxyEnvironment noProxy;
    testutil::TRecordingLogSink log;
    THttpStub stub{[](const sHttpRequest&) {
        sHttpReply reply;
        reply.body = "<qs>ACK</qs>";
        reply.held = true;
        return reply;
    }};
    THttp http{stub.Address()};
    std::vector<testutil::sLogged> entries;

private:
    std::vector<std::int32_t> saved;
};

TEST_F(CrashReportsWindowTest, APreviousRunsCrashIsCountedLoggedAndReportedOnce)
{
    CrashedDuringASearch();
    {
        // Built while the service holds its answer: the report goes out
        // without the window waiting for it.
        TfMain m;
        entries = log.Entries();
        EXPECT_TRUE(m.cbCrashMode->isChecked());
        ASSERT_TRUE(stub.WaitForRequests(1));
        const auto sent = [&] {
            for (const auto& e : log.Entries())
                if (e.function == kAppli && e.description == kHas)
                    return true;
            return false;
        };
        EXPECT_FALSE(sent());
        stub.Release();
        ASSERT_TRUE(testutil::ProcessEventsUntil(sent, kWaitMs));
    }
    EXPECT_EQ(gSettings.NumAppliCr.load(), 1);
    EXPECT_EQ(StoredCounter("NumAppliCr"), 1);
    const std::vector<sHttpRequest> requests = stub.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const sReport report = ReadReport(requests[0]);
    EXPECT_EQ(report.path, "/" + Bytes(AppliCrashReportPath()));
    ASSERT_EQ(report.fields.size(), 5u);
    EXPECT_EQ(report.fields[3].second, "SearchId=9 Mode=0");
    // The computer summary counts the crash just found.
    EXPECT_TRUE(report.fields[2].second.contains("Num appli crash:1\r\n"));
    const QString* details = DefenseDetails();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->startsWith(QStringLiteral(
        "\r\nAppli crash detected on last VRX execution!\r\nTotal num appli crashes=1\r\nSearchId=9 Mode=0\r\n\r\n")))
        << details->toStdString();
}

TEST_F(CrashReportsWindowTest, ANormalPreviousRunSendsNothing)
{
    { TCrashFiles previous; }
    stub.Release();
    {
        TfMain m;
        entries = log.Entries();
        EXPECT_FALSE(m.cbCrashMode->isChecked());
    }
    EXPECT_TRUE(stub.Requests().empty());
    EXPECT_EQ(gSettings.NumAppliCr.load(), 0);
    const QString* details = DefenseDetails();
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(details->contains(QStringLiteral("Appli crash"))) << details->toStdString();
}

// A report that cannot go (no web client here) is logged, and the window is
// built all the same, the crash counted.
TEST_F(CrashReportsWindowTest, AFailingReportDoesNotEndTheConstruction)
{
    CrashedDuringASearch();
    gHttp = nullptr;
    {
        TfMain m;
        entries = log.Entries();
        EXPECT_TRUE(m.cbCrashMode->isChecked());
        EXPECT_NE(m.TreeEx, nullptr); // a later step of the construction
    }
    EXPECT_EQ(StoredCounter("NumAppliCr"), 1);
    bool logged = false;
    for (const auto& e : entries)
        logged |= e.function == QLatin1String("ManageCrashFiles") && e.level == eLogLevel::Error
                  && e.description == QStringLiteral("Crash report: No web client");
    EXPECT_TRUE(logged);
    EXPECT_NE(DefenseDetails(), nullptr);
}

// A worker's crash reaches the window on the main thread; its report goes
// out on a thread of its own, and the window answers while the service holds
// the answer back.
TEST_F(CrashReportsWindowTest, AWorkerReportLeavesTheWindowAnswering)
{
    { TCrashFiles previous; }
    TfMain m;
    m.SendThreadCrashEvent(QStringLiteral("/data/clip.mkv\tSize=77"));
    EXPECT_EQ(StoredCounter("NumThreadCr"), 1);
    ASSERT_TRUE(stub.WaitForRequests(1));
    // The service holds its answer: the main thread goes on meanwhile.
    bool answered = false;
    QTimer::singleShot(0, &m, [&] { answered = true; });
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return answered; }, kWaitMs));
    for (const auto& e : log.Entries())
        EXPECT_NE(e.description, kHas);
    stub.Release();
    ASSERT_TRUE(testutil::ProcessEventsUntil(
        [&] {
            for (const auto& e : log.Entries())
                if (e.function == kThread && e.description == kHas)
                    return true;
            return false;
        },
        kWaitMs));
    const sReport report = ReadReport(stub.Requests()[0]);
    EXPECT_EQ(report.path, "/" + Bytes(ThreadCrashReportPath()));
    ASSERT_EQ(report.fields.size(), 4u);
    EXPECT_EQ(report.fields[3].second, "/data/clip.mkv\tSize=77");
}

// Lets the first pass of a comparison worker through and throws at the
// next one: the worker dies holding the file it worked on last, as a worker
// that fails outside its guarded steps does.
class TThrowingGate : public TPausePointGate
{
public:
    bool Pass(std::int32_t, const std::function<bool()>&) override
    {
        if (passes_.fetch_add(1) == 1)
            throw std::runtime_error("worker lost");
        return true;
    }
    void Wake() override {}

private:
    std::atomic<int> passes_{0};
};

// A similar-images search from the window, one of whose workers crashes: the
// file is recorded and one worker report names it.
TEST_F(CrashReportsWindowTest, AWorkerCrashInASearchSendsOneReport)
{
    { TCrashFiles previous; }
    stub.Release();
    const QString folder = dir.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 3; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 4 + i * 60) % 256, (y * 5) % 256, (x + y + i * 90) % 256));
        ASSERT_TRUE(image.save(folder + QStringLiteral("/p%1.png").arg(i)));
    }
    // The image limits of a fresh installation.
    const std::int32_t limits[] = {gSettings.ImageSizeMin, gSettings.ImageFileSizeMax, gSettings.ImageResolutionMax,
                                   gSettings.NumMaxThreadsX32};
    gSettings.NumMaxThreadsX32 = 24;
    gSettings.ImageSizeMin = 8;
    gSettings.ImageFileSizeMax = 100000000;
    gSettings.ImageResolutionMax = 50000000;
    TThrowingGate gate;
    SetPausePointGate(&gate);
    {
        TfMain m;
        m.DbOpenState = [] { return 0; };
        m.SetScanMode(1);
        // One worker, which takes every picture in turn.
        m.cbMaxThreads->setCurrentIndex(1);
        ASSERT_EQ(m.cbMaxThreads->currentText(), QStringLiteral("1"));
        m.UpdateScanConfig();
        ASSERT_NE(m.TreeEx->CheckPath(folder), nullptr);
        QTest::mouseClick(m.bStart, Qt::LeftButton);
        ASSERT_EQ(ScansManager->GetScanCount(true), 1);
        TScan* scan = ScansManager->GetScan(0);
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->IsFinished(true); }, 60000));
        ASSERT_TRUE(testutil::ProcessEventsUntil(
            [&] {
                for (const auto& e : log.Entries())
                    if (e.function == kThread && e.description == kHas)
                        return true;
                return false;
            },
            kWaitMs));
    }
    SetPausePointGate(nullptr);
    gSettings.ImageSizeMin = limits[0];
    gSettings.ImageFileSizeMax = limits[1];
    gSettings.ImageResolutionMax = limits[2];
    gSettings.NumMaxThreadsX32 = limits[3];
    EXPECT_EQ(StoredCounter("NumThreadCr"), 1);
    const std::vector<sHttpRequest> requests = stub.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const sReport report = ReadReport(requests[0]);
    EXPECT_EQ(report.path, "/" + Bytes(ThreadCrashReportPath()));
    ASSERT_EQ(report.fields.size(), 4u);
    const QByteArray described = report.fields[3].second;
    EXPECT_TRUE(described.startsWith(folder.toLatin1() + "/p")) << described.toStdString();
    EXPECT_TRUE(described.contains(".png\tSize=")) << described.toStdString();
}

} // namespace
