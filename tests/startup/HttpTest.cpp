#include "startup/Http.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QNetworkProxy>
#include <QThread>
#include <QUrl>

#include "common/EventWait.h"
#include "common/HttpStub.h"
#include "common/RecordingLogSink.h"
#include "lib/LibGenMarkers.h"
#include "platform/AnsiCodePage.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "startup/Settings.h"

namespace {

using testutil::sHttpReply;
using testutil::sHttpRequest;
using testutil::THttpStub;
using testutil::THttpStubProxy;

constexpr int kAtOnce = testutil::TRecordingLogSink::kAtOnce; // an entry written at once
using testutil::sLogged;
using TRecordingSink = testutil::TRecordingLogSink;

// --- The web service's side, written apart from the client's code ---

QByteArray Masked(QByteArray bytes, const QByteArray& key)
{
    for (qsizetype i = 0; !key.isEmpty() && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

QByteArray Inflated(const QByteArray& stream)
{
    QByteArray out(1024 * 1024, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(stream.constData()),
                   static_cast<uLong>(stream.size()))
        != Z_OK)
        return "<not a zlib stream>";
    out.resize(static_cast<qsizetype>(length));
    return out;
}

QByteArray Deflated(const QByteArray& bytes)
{
    return qCompress(bytes, 9).mid(4); // Qt puts the length before the zlib stream
}

// A payload as the service writes it: packed, masked, standard Base64.
QByteArray EncodedPayload(const QByteArray& bytes, const QByteArray& key, bool packed)
{
    return Masked(packed ? Deflated(bytes) : bytes, key).toBase64();
}

// The service's answer: status and payload between the program's markers.
QByteArray Answer(const QString& status, const QByteArray& payload)
{
    return StringToAnsi(EncloseInTag(status, THttp::StatusMarker())
                        + EncloseInTag(QString::fromLatin1(payload), THttp::PayloadMarker()));
}

QByteArray Accepted(const QByteArray& payload)
{
    return Answer(THttp::AcceptanceWord(), payload);
}

sHttpReply Reply(const QByteArray& body, int status = 200)
{
    sHttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

struct sParameter
{
    QByteArray name;
    QByteArray text;
};

// The parameters after the path: "&name=text" each.
std::vector<sParameter> Parameters(const QByteArray& target)
{
    std::vector<sParameter> out;
    const QList<QByteArray> parts = target.split('&');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype equals = parts[i].indexOf('=');
        out.push_back({parts[i].left(equals), parts[i].mid(equals + 1)});
    }
    return out;
}

// A value as the service reads it from the address.
QByteArray DecodedValue(const QByteArray& text, const QByteArray& key, bool packed)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return "<not URL-safe Base64>";
    const QByteArray bytes = Masked(*decoded, key);
    return packed ? Inflated(bytes) : bytes;
}

QString Latin1(const char* bytes)
{
    return AnsiToString(bytes, qstrlen(bytes));
}

class HttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedS2S = gSettings.S2S;
        savedProxyOn = gSettings.ProxyON;
        savedProxyPort = gSettings.ProxyPort;
        savedProxyHost = gSettings.ProxyHost;
        savedProxyUser = gSettings.ProxyUsername;
        savedProxyPassword = gSettings.ProxyPassword;
        gSettings.S2S = 1;
        gSettings.ProxyON = 0;
    }
    void TearDown() override
    {
        gSettings.S2S = savedS2S;
        gSettings.ProxyON = savedProxyOn;
        gSettings.ProxyPort = savedProxyPort;
        gSettings.ProxyHost = savedProxyHost;
        gSettings.ProxyUsername = savedProxyUser;
        gSettings.ProxyPassword = savedProxyPassword;
    }

    TRecordingSink log;

private:
    int savedS2S = 0;
    int savedProxyOn = 0;
    int savedProxyPort = 0;
    QString savedProxyHost;
    QString savedProxyUser;
    QString savedProxyPassword;
};

bool NoMatch(const THttp& http, const QString& marker)
{
    try {
        http.GetAnswerField(marker);
    } catch (const ExceptionEx& e) {
        return e.Message == QStringLiteral("No Match");
    }
    return false;
}

} // namespace

TEST_F(HttpTest, ValuesReachTheServiceEncoded)
{
    struct Case
    {
        const char* name;
        QString path;
        QStringList values;
        QByteArray key;
        bool packed;
        QByteArray target;              // the exact request target, when the case fixes it
        std::vector<QByteArray> bytes;  // each value's 8-bit form as the service reads it back
    };
    QStringList eleven;
    std::vector<QByteArray> elevenBytes;
    for (int i = 0; i <= 10; ++i) {
        eleven << QStringLiteral("value %1").arg(i);
        elevenBytes.push_back("value " + QByteArray::number(i));
    }
    const Case cases[] = {
        {"no values: no query", "svc/update", {}, "", false, "/svc/update", {}},
        {"an empty value", "svc/stat", {""}, "", false, "/svc/stat&P0=", {""}},
        {"an empty value packed", "svc/stat", {""}, "", true, "/svc/stat&PZ0=eNoDAAAAAAE", {""}},
        {"no key: plain Base64", "svc/stat", {"abc"}, "", false, "/svc/stat&P0=YWJj", {"abc"}},
        {"the key starts at byte 0", "svc/stat", {"abc"}, "\x01\x02", false, "/svc/stat&P0=YGBi", {"abc"}},
        {"URL-safe alphabet, no padding", "svc/stat", {Latin1("\xFB\xFF"), Latin1("\xFB\xFF\xBF")}, "", false,
         "/svc/stat&P0=-_8&P1=-_-_", {"\xFB\xFF", "\xFB\xFF\xBF"}},
        {"three values after the path's own query", "stat.php?id=7", {"a", "b", "c"}, "", false,
         "/stat.php?id=7&P0=YQ&P1=Yg&P2=Yw", {"a", "b", "c"}},
        {"Windows-1252, packed and masked", "svc/crash", {QStringLiteral(u"é€日本x")}, "k3y", true, "",
         {"\xE9\x80??x"}},
        {"eleven values", "svc/crash", eleven, THttp::ServiceKey(), true, "", elevenBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THttpStub stub([](const sHttpRequest&) { return Reply(Accepted("")); });
        THttp http(stub.Address());
        for (const QString& value : c.values)
            http.AddValue(value);
        EXPECT_EQ(http.Send(c.path, c.key, c.packed), THttp::kAccepted);
        const std::vector<sHttpRequest> requests = stub.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const sHttpRequest& request = requests[0];
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.Header("User-Agent"), THttp::UserAgent().toUtf8());
        if (!c.target.isEmpty()) {
            EXPECT_EQ(request.target, c.target);
        }
        EXPECT_TRUE(request.target.startsWith('/' + c.path.toUtf8()));
        const std::vector<sParameter> parameters = Parameters(request.target);
        ASSERT_EQ(parameters.size(), c.bytes.size());
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            EXPECT_EQ(parameters[i].name, (c.packed ? "PZ" : "P") + QByteArray::number(i));
            EXPECT_FALSE(parameters[i].text.contains('+') || parameters[i].text.contains('/')
                         || parameters[i].text.contains('='))
                << parameters[i].text.constData();
            EXPECT_EQ(DecodedValue(parameters[i].text, c.key, c.packed), c.bytes[i]) << i;
        }
        EXPECT_EQ(http.RequestAddress().toUtf8(), stub.Address().toUtf8() + request.target);
    }
}

TEST_F(HttpTest, AnswersAreDecoded)
{
    struct Case
    {
        const char* name;
        QByteArray payload; // the service's 8-bit text
        QByteArray key;
        bool packed;
        QString answer;
    };
    const Case cases[] = {
        {"empty", "", "", false, ""},
        {"empty, packed and masked", "", "k", true, ""},
        {"the standard alphabet", "\xFB\xFF\xBF", "", false, Latin1("\xFB\xFF\xBF")},
        {"padding", "ab", "", false, "ab"},
        {"masked from byte 0", "payload", "\x01\x02\x03", false, "payload"},
        {"Windows-1252, packed and masked", "\x80 <v>4.030</v>", "k3y", true, QStringLiteral(u"€ <v>4.030</v>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray encoded = EncodedPayload(c.payload, c.key, c.packed);
        THttpStub stub([&](const sHttpRequest&) { return Reply(Accepted(encoded)); });
        THttp http(stub.Address());
        http.AddValue(QStringLiteral("x"));
        EXPECT_EQ(http.Send(QStringLiteral("svc"), c.key, c.packed), THttp::kAccepted);
        EXPECT_EQ(http.Answer(), c.answer);
        EXPECT_EQ(http.RawAnswer().toLatin1(), Accepted(encoded));
        if (c.answer.contains(QStringLiteral("<v>"))) {
            EXPECT_EQ(http.GetAnswerField(QStringLiteral("<v>")), QStringLiteral("4.030"));
        } else {
            EXPECT_TRUE(NoMatch(http, QStringLiteral("<v>")));
        }
    }
}

TEST_F(HttpTest, ResultsOfTheExchange)
{
    struct sExpectedEntry
    {
        const char* function;
        int level;
        int delayMs;
    };
    const sExpectedEntry request{"GetHTTP", eLogLevel::Info, 2030};
    const sExpectedEntry answer{"GetHTTP", eLogLevel::Info, 2060};
    const sExpectedEntry refusal{"GetHTTP", eLogLevel::Warning, 2090};
    const sExpectedEntry failure{"GetHTTP", eLogLevel::Warning, 2090};
    const sExpectedEntry undecoded{"Send", eLogLevel::Warning, 2090};

    const QByteArray hi = QByteArray("hi").toBase64();
    sHttpReply silent;
    silent.silent = true;
    sHttpReply endless;
    endless.streamBytes = THttp::kMaxBodyBytes + 1024 * 1024;
    const QByteArray status = EncloseInTag(THttp::AcceptanceWord(), THttp::StatusMarker()).toLatin1();

    struct Case
    {
        const char* name;
        sHttpReply reply;
        bool packed;
        std::int32_t result;
        QString answer;
        std::vector<sExpectedEntry> entries;
        bool refusingPort = false;
    };
    const Case cases[] = {
        {"accepted", Reply(Accepted(hi)), false, THttp::kAccepted, "hi", {request, answer}},
        {"accepted whatever the HTTP status", Reply(Accepted(hi), 500), false, THttp::kAccepted, "hi",
         {request, answer}},
        {"another status, with a payload", Reply(Answer("NAK", hi)), false, THttp::kRefused, "",
         {request, answer, refusal}},
        {"the acceptance word in another case", Reply(Answer(THttp::AcceptanceWord().toLower(), hi)), false,
         THttp::kRefused, "", {request, answer, refusal}},
        {"a status and no payload", Reply(status), false, THttp::kRefused, "", {request, answer, refusal}},
        {"a payload not closed", Reply(status + THttp::PayloadMarker().toLatin1() + hi), false, THttp::kRefused,
         "", {request, answer, refusal}},
        {"a payload and no status",
         Reply(EncloseInTag(QString::fromLatin1(hi), THttp::PayloadMarker()).toLatin1()), false, THttp::kRefused, "",
         {request, answer, refusal}},
        {"no markers, 200", Reply("hello"), false, THttp::kRefused, "", {request, answer, refusal}},
        {"no markers, 404", Reply("Not Found", 404), false, THttp::kRefused, "", {request, answer, refusal}},
        {"a payload not in Base64", Reply(Accepted("aGk@")), false, THttp::kRefused, "",
         {request, answer, undecoded}},
        {"a Base64 length no encoder writes", Reply(Accepted("aGkhY")), false, THttp::kRefused, "",
         {request, answer, undecoded}},
        {"a packed payload that is no zlib stream", Reply(Accepted(hi)), true, THttp::kRefused, "",
         {request, answer, undecoded}},
        {"a packed payload inflating beyond 16 MB",
         Reply(Accepted(Deflated(QByteArray(THttp::kMaxAnswerBytes + 1, 'z')).toBase64())), true, THttp::kRefused,
         "", {request, answer, undecoded}},
        {"a body beyond 32 MB", endless, false, THttp::kExchangeFailed, "", {request, failure}},
        {"a service that never answers", silent, false, THttp::kExchangeFailed, "", {request, failure}},
        {"a refused connection", Reply(""), false, THttp::kExchangeFailed, "", {request, failure}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        THttpStub stub([&](const sHttpRequest&) { return c.reply; });
        THttp http(c.refusingPort ? QStringLiteral("http://127.0.0.1:%1").arg(testutil::RefusingPort())
                                  : stub.Address());
        http.SetTimeout(300);
        http.AddValue(QStringLiteral("value"));
        EXPECT_EQ(http.Send(QStringLiteral("svc"), QByteArray(), c.packed), c.result);
        EXPECT_EQ(http.Answer(), c.answer);
        EXPECT_TRUE(http.Values().isEmpty());
        if (c.result != THttp::kAccepted) {
            EXPECT_TRUE(NoMatch(http, THttp::PayloadMarker()));
        }

        const std::vector<sLogged> entries = log.Entries();
        ASSERT_EQ(entries.size(), c.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].function, QString::fromLatin1(c.entries[i].function)) << i;
            EXPECT_EQ(entries[i].level, c.entries[i].level) << i;
            EXPECT_EQ(entries[i].delayMs, c.entries[i].delayMs) << i;
            EXPECT_FALSE(entries[i].details.isEmpty()) << i;
        }
        EXPECT_EQ(entries[0].details, http.RequestAddress());
        if (entries.size() > 1 && entries[1].level == eLogLevel::Info) {
            EXPECT_EQ(entries[1].details, http.RawAnswer());
        }
        if (c.result == THttp::kRefused && QString::fromLatin1(c.entries.back().function) == "GetHTTP") {
            EXPECT_EQ(entries.back().details, http.RawAnswer());
        }
    }
}

TEST_F(HttpTest, FieldsOfTheLastRequest)
{
    const QByteArray first = Accepted(EncodedPayload("one", QByteArray(), true));
    std::atomic<int> served{0};
    auto stub = std::make_unique<THttpStub>([&](const sHttpRequest&) {
        ++served;
        return Reply(first);
    });
    const QString base = stub->Address();
    THttp http(base);
    http.AddValue(QStringLiteral(u"é"));
    http.AddValue(QStringLiteral("b"));
    ASSERT_EQ(http.Send(QStringLiteral("first"), QByteArray(), true), THttp::kAccepted);
    EXPECT_TRUE(http.Packed());
    EXPECT_EQ(http.ValuesBeforePacking(), QStringLiteral(u"éb"));
    const QByteArray packedE = Deflated("\xE9");
    const QByteArray packedB = Deflated("b");
    EXPECT_EQ(http.ValuesAfterPacking(), AnsiToString(packedE.constData(), packedE.size())
                                             + AnsiToString(packedB.constData(), packedB.size()));
    EXPECT_TRUE(http.RequestAddress().startsWith(base + QStringLiteral("/first&PZ0=")));
    EXPECT_EQ(http.RawAnswer().toLatin1(), first);
    EXPECT_EQ(http.Answer(), QStringLiteral("one"));

    // No service any more: the request is made again, no body comes.
    stub.reset();
    http.AddValue(QStringLiteral("c"));
    EXPECT_EQ(http.Send(QStringLiteral("second"), QByteArray(), false), THttp::kExchangeFailed);
    EXPECT_FALSE(http.Packed());
    EXPECT_EQ(http.ValuesBeforePacking(), QStringLiteral("c"));
    EXPECT_EQ(http.ValuesAfterPacking(), QStringLiteral("c"));
    EXPECT_EQ(http.RequestAddress(), base + QStringLiteral("/second&P0=Yw"));
    EXPECT_EQ(http.RawAnswer().toLatin1(), first); // kept: no body came
    EXPECT_EQ(http.Answer(), QString());

    EXPECT_EQ(http.Send(QStringLiteral("third"), QByteArray(), false), THttp::kExchangeFailed);
    EXPECT_EQ(http.ValuesBeforePacking(), QString());
    EXPECT_EQ(http.ValuesAfterPacking(), QString());
    EXPECT_EQ(http.RequestAddress(), base + QStringLiteral("/third"));
    EXPECT_EQ(served.load(), 1);
}

TEST_F(HttpTest, SwitchedOffSendsNothingAndWaitsForNoOne)
{
    sHttpReply held = Reply(Accepted(QByteArray("held").toBase64()));
    held.held = true;
    THttpStub stub([&](const sHttpRequest&) { return held; });
    THttp http(stub.Address());

    // Another thread's request holds the lock until the service answers.
    std::atomic<bool> otherDone{false};
    QString otherAnswer;
    std::thread other([&] {
        http.Send(QStringLiteral("other"), QByteArray(), false, {QStringLiteral("o")}, &otherAnswer);
        otherDone = true;
    });
    ASSERT_TRUE(stub.WaitForRequests(1));
    const QString address = http.RequestAddress();
    const QString raw = http.RawAnswer();
    log.Clear();

    gSettings.S2S = 0;
    http.AddValue(QStringLiteral("v"));
    EXPECT_EQ(http.Send(QStringLiteral("blocked"), QByteArray("k"), true), THttp::kAccepted);
    EXPECT_FALSE(otherDone.load()); // returned while the lock was held
    EXPECT_EQ(http.Answer(), QString());
    EXPECT_TRUE(http.Values().isEmpty());
    EXPECT_EQ(http.RequestAddress(), address);
    EXPECT_EQ(http.RawAnswer(), raw);
    const std::vector<sLogged> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].description, QStringLiteral("Http Send blocked for debugging!"));
    EXPECT_EQ(entries[0].level, eLogLevel::Warning);
    EXPECT_EQ(entries[0].delayMs, kAtOnce);
    EXPECT_EQ(entries[0].details, QString());

    stub.Release();
    other.join();
    EXPECT_EQ(otherAnswer, QStringLiteral("held"));
    EXPECT_EQ(stub.Requests().size(), 1u);
}

TEST_F(HttpTest, NoServiceAddressSkipsTheRequest)
{
    THttp http{QString()};
    http.AddValue(QStringLiteral("v"));
    EXPECT_EQ(http.Send(QStringLiteral("svc"), THttp::ServiceKey(), false), THttp::kExchangeFailed);
    EXPECT_TRUE(http.Values().isEmpty());
    EXPECT_EQ(http.RequestAddress(), QString());
    const std::vector<sLogged> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].description, QStringLiteral("Http Send skipped! No web service address."));
    EXPECT_EQ(entries[0].delayMs, kAtOnce);
}

TEST_F(HttpTest, ThroughTheProxyOfTheSettings)
{
    struct Case
    {
        const char* name;
        QByteArray proxyUser; // the proxy asks for a user and password when given
        QString user;
        QString password;
        bool portKnown;
        std::int32_t result;
    };
    const Case cases[] = {
        {"an open proxy", "", "", "", true, THttp::kAccepted},
        {"user and password asked and given", "quen", "quen", "s3cr:t", true, THttp::kAccepted},
        {"user and password asked, none given", "quen", "", "", true, THttp::kExchangeFailed},
        {"a wrong password", "quen", "quen", "wrong", true, THttp::kExchangeFailed},
        {"no proxy port", "", "", "", false, THttp::kExchangeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THttpStub stub([](const sHttpRequest&) { return Reply(Accepted(QByteArray("via").toBase64())); });
        THttpStubProxy proxy(c.proxyUser, "s3cr:t");
        gSettings.ProxyON = 1;
        gSettings.ProxyHost = QStringLiteral("127.0.0.1");
        gSettings.ProxyPort = c.portKnown ? proxy.Port() : 0;
        gSettings.ProxyUsername = c.user;
        gSettings.ProxyPassword = c.password;
        THttp http(stub.Address());
        http.SetTimeout(5000);
        http.AddValue(QStringLiteral("abc"));
        EXPECT_EQ(http.Send(QStringLiteral("svc"), QByteArray(), false), c.result);
        const std::vector<sHttpRequest> atProxy = proxy.Requests();
        const std::vector<sHttpRequest> atService = stub.Requests();
        if (c.result != THttp::kAccepted) {
            EXPECT_TRUE(atService.empty());
            continue;
        }
        EXPECT_EQ(http.Answer(), QStringLiteral("via"));
        ASSERT_FALSE(atProxy.empty());
        EXPECT_EQ(atProxy.back().target, stub.Address().toLatin1() + "/svc&P0=YWJj"); // absolute form
        if (!c.proxyUser.isEmpty()) {
            EXPECT_EQ(atProxy.back().Header("Proxy-Authorization"), "Basic " + QByteArray("quen:s3cr:t").toBase64());
        }
        ASSERT_EQ(atService.size(), 1u);
        EXPECT_EQ(atService[0].target, "/svc&P0=YWJj");
    }
}

// The proxy a request takes. With ProxyON 0 the system's configuration
// decides: here the environment's variables, read afresh for each request.
TEST_F(HttpTest, ProxyOfEachRequest)
{
    struct Case
    {
        const char* name;
        std::int32_t proxyOn;
        std::vector<std::pair<const char*, QByteArray>> environment;
        const char* address;
        QNetworkProxy expected;
    };
    const QNetworkProxy direct(QNetworkProxy::NoProxy);
    const Case cases[] = {
        {"the dialog's proxy", 1, {}, "http://svc.test/a",
         QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.lan", 3128, "quen", "pa:ss")},
        {"the dialog's proxy before the environment's", 1, {{"http_proxy", "http://10.9.9.9:81"}}, "http://svc.test/a",
         QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.lan", 3128, "quen", "pa:ss")},
        {"http_proxy", 0, {{"http_proxy", "http://ann:pw@10.9.9.9:81"}}, "http://svc.test/a",
         QNetworkProxy(QNetworkProxy::HttpProxy, "10.9.9.9", 81, "ann", "pw")},
        {"HTTP_PROXY", 0, {{"HTTP_PROXY", "http://10.9.9.9:82"}}, "http://svc.test/a",
         QNetworkProxy(QNetworkProxy::HttpProxy, "10.9.9.9", 82)},
        {"a system proxy without a port", 0, {{"http_proxy", "http://10.9.9.9"}}, "http://svc.test/a",
         QNetworkProxy(QNetworkProxy::HttpProxy, "10.9.9.9", 8080)},
        {"https_proxy for a secure address", 0, {{"https_proxy", "http://10.9.9.9:83"}}, "https://svc.test/a",
         QNetworkProxy(QNetworkProxy::HttpProxy, "10.9.9.9", 83)},
        {"https_proxy only: a plain address goes direct", 0, {{"https_proxy", "http://10.9.9.9:83"}},
         "http://svc.test/a", direct},
        {"nothing set", 0, {}, "http://svc.test/a", direct},
        {"no_proxy covering the host", 0, {{"http_proxy", "http://10.9.9.9:81"}, {"no_proxy", "other.test,svc.test"}},
         "http://svc.test/a", direct},
        {"no_proxy covering another host", 0, {{"http_proxy", "http://10.9.9.9:81"}, {"no_proxy", "other.test"}},
         "http://svc.test/a", QNetworkProxy(QNetworkProxy::HttpProxy, "10.9.9.9", 81)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TProxyEnvironment environment;
        for (const auto& [name, value] : c.environment)
            environment.Set(name, value);
        gSettings.ProxyON = c.proxyOn;
        gSettings.ProxyHost = QStringLiteral("proxy.lan");
        gSettings.ProxyPort = 3128;
        gSettings.ProxyUsername = QStringLiteral("quen");
        gSettings.ProxyPassword = QStringLiteral("pa:ss");
        const QNetworkProxy proxy = THttp::ProxyFromSettings(QUrl(QString::fromLatin1(c.address)));
        EXPECT_EQ(proxy.type(), c.expected.type());
        EXPECT_EQ(proxy.hostName(), c.expected.hostName());
        EXPECT_EQ(proxy.port(), c.expected.port());
        EXPECT_EQ(proxy.user(), c.expected.user());
        EXPECT_EQ(proxy.password(), c.expected.password());
    }
}

// With ProxyON 0 a proxy of the environment carries the request: it reaches
// the stub proxy, which passes it to the service and brings its answer back.
TEST_F(HttpTest, ThroughTheEnvironmentsProxy)
{
    THttpStub stub([](const sHttpRequest&) { return Reply(Accepted(QByteArray("via env").toBase64())); });
    THttpStubProxy proxy;
    testutil::TProxyEnvironment environment;
    environment.Set("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.Port()));
    gSettings.ProxyON = 0;
    THttp http(stub.Address());
    http.SetTimeout(5000);
    EXPECT_EQ(http.Send(QStringLiteral("svc"), QByteArray(), false, {QStringLiteral("abc")}), THttp::kAccepted);
    EXPECT_EQ(http.Answer(), QStringLiteral("via env"));
    const std::vector<sHttpRequest> atProxy = proxy.Requests();
    ASSERT_EQ(atProxy.size(), 1u);
    EXPECT_EQ(atProxy[0].target, stub.Address().toLatin1() + "/svc&P0=YWJj"); // absolute form
    ASSERT_EQ(stub.Requests().size(), 1u);

    // The same host listed in no_proxy goes direct: the proxy sees nothing more.
    environment.Set("no_proxy", "127.0.0.1");
    EXPECT_EQ(http.Send(QStringLiteral("svc"), QByteArray(), false, {QStringLiteral("abc")}), THttp::kAccepted);
    EXPECT_EQ(proxy.Requests().size(), 1u);
    ASSERT_EQ(stub.Requests().size(), 2u);
    EXPECT_EQ(stub.Requests()[1].target, "/svc&P0=YWJj");
}

TEST_F(HttpTest, RequestsTakeTurns)
{
    // The service waits a while before each answer for another connection:
    // one would mean two exchanges at once.
    THttpStub stub([](const sHttpRequest&) {
        sHttpReply reply = Reply(Accepted(QByteArray("turn").toBase64()));
        reply.overlapWindowMs = 300;
        return reply;
    });
    THttp http(stub.Address());
    std::latch start(2);
    std::atomic<int> accepted{0};
    auto sender = [&] {
        start.arrive_and_wait();
        if (http.Send(QStringLiteral("svc"), QByteArray(), false, {QStringLiteral("t")}) == THttp::kAccepted)
            ++accepted;
    };
    std::thread first(sender);
    std::thread second(sender);
    first.join();
    second.join();
    EXPECT_EQ(accepted.load(), 2);
    EXPECT_EQ(stub.Requests().size(), 2u);
    EXPECT_FALSE(stub.Overlapped());
}

TEST_F(HttpTest, EachRequestKeepsItsOwnValuesAndAnswer)
{
    // The service answers with the values it read, joined by "|".
    const QByteArray key = THttp::ServiceKey();
    THttpStub stub([&](const sHttpRequest& request) {
        QByteArray joined;
        for (const sParameter& parameter : Parameters(request.target))
            joined += (joined.isEmpty() ? "" : "|") + DecodedValue(parameter.text, key, true);
        return Reply(Accepted(EncodedPayload(joined, key, true)));
    });
    THttp http(stub.Address());
    constexpr int kThreads = 4;
    constexpr int kRequests = 3;
    std::atomic<int> mixed{0};
    auto sender = [&](const QString& owner) {
        for (int r = 0; r < kRequests; ++r) {
            const QStringList values{owner + QStringLiteral("-%1-a").arg(r), owner + QStringLiteral("-%1-b").arg(r)};
            QString answer;
            if (http.Send(QStringLiteral("svc"), key, true, values, &answer) != THttp::kAccepted
                || answer != values.join(QLatin1Char('|')))
                ++mixed;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(sender, QStringLiteral("thread%1").arg(t));
    sender(QStringLiteral("main"));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mixed.load(), 0);

    const std::vector<sHttpRequest> requests = stub.Requests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>((kThreads + 1) * kRequests));
    for (const sHttpRequest& request : requests) {
        const std::vector<sParameter> parameters = Parameters(request.target);
        ASSERT_EQ(parameters.size(), 2u);
        const QByteArray a = DecodedValue(parameters[0].text, key, true);
        const QByteArray b = DecodedValue(parameters[1].text, key, true);
        EXPECT_TRUE(a.endsWith("-a") && b.endsWith("-b") && a.chopped(1) == b.chopped(1)) << a.constData() << " "
                                                                                            << b.constData();
    }
}

// A redirect is followed to the same service only when the request carries
// values: they never reach another port. A request without values follows
// it where it leads.
TEST_F(HttpTest, ValuesNeverFollowARedirectToAnotherService)
{
    THttpStub elsewhere([](const sHttpRequest&) { return Reply(Accepted(QByteArray("there").toBase64())); });
    struct Case
    {
        const char* name;
        QStringList values;
        bool toElsewhere;
        std::int32_t result;
        const char* answer;
    };
    const Case cases[] = {
        {"values, to another port", {QStringLiteral("secret")}, true, THttp::kExchangeFailed, ""},
        {"values, to the same service", {QStringLiteral("secret")}, false, THttp::kAccepted, "here"},
        {"no values, to another port", {}, true, THttp::kAccepted, "there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const std::size_t elsewhereBefore = elsewhere.Requests().size();
        std::unique_ptr<THttpStub> stub;
        stub = std::make_unique<THttpStub>([&](const sHttpRequest& request) {
            if (request.target.startsWith("/moved"))
                return Reply(Accepted(QByteArray("here").toBase64()));
            sHttpReply reply = Reply("");
            reply.status = 302;
            reply.headers = "Location: " + (c.toElsewhere ? elsewhere.Address().toLatin1() : stub->Address().toLatin1())
                            + "/moved" + request.target + "\r\n";
            return reply;
        });
        THttp http(stub->Address());
        http.SetTimeout(5000);
        QString answer;
        EXPECT_EQ(http.Send(QStringLiteral("svc"), QByteArray(), false, c.values, &answer), c.result);
        EXPECT_EQ(answer, QString::fromLatin1(c.answer));
        const std::size_t reached = elsewhere.Requests().size() - elsewhereBefore;
        EXPECT_EQ(reached, c.toElsewhere && c.values.isEmpty() ? 1u : 0u);
        if (c.result == THttp::kExchangeFailed) {
            const std::vector<sLogged> entries = log.Entries();
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(entries[1].description, QStringLiteral("Http request failed"));
        }
    }
}

// Request returns at once and hands the answer back as a queued call on the
// context's thread: never inside the call, never to a context that has gone,
// and with kExchangeFailed when the client goes first. The exchanges keep
// their order.
TEST_F(HttpTest, RequestsAnswerThroughTheEventQueue)
{
    // Held until released; the fourth request is never answered.
    THttpStub stub([](const sHttpRequest& request) {
        sHttpReply reply = Reply(Accepted(QByteArray("late").toBase64()));
        reply.held = true;
        reply.silent = request.target.startsWith("/fourth");
        return reply;
    });
    auto http = std::make_unique<THttp>(stub.Address());
    http->SetTimeout(10000);

    QObject context;
    auto gone = std::make_unique<QObject>();
    std::vector<std::pair<int, QString>> answers;
    int goneAnswers = 0;
    const Qt::HANDLE main = QThread::currentThreadId();
    bool onMain = true;
    http->Request(QStringLiteral("first"), QByteArray(), false, {QStringLiteral("a")}, &context,
                  [&](std::int32_t result, const QString& answer) {
                      onMain = onMain && QThread::currentThreadId() == main;
                      answers.emplace_back(result, answer);
                  });
    http->Request(QStringLiteral("second"), QByteArray(), false, {}, gone.get(),
                  [&](std::int32_t, const QString&) { ++goneAnswers; });
    // Sending switched off: known at once, yet answered through the queue.
    gSettings.S2S = 0;
    http->Request(QStringLiteral("third"), QByteArray(), false, {}, &context,
                  [&](std::int32_t result, const QString& answer) { answers.emplace_back(result, answer); });
    gSettings.S2S = 1;
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(stub.WaitForRequests(1));
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return answers.size() == 1; }, 10000));
    EXPECT_EQ(answers[0], std::make_pair(int(THttp::kAccepted), QString()));

    gone.reset();
    stub.Release();
    ASSERT_TRUE(stub.WaitForRequests(2));
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return answers.size() == 2; }, 10000));
    EXPECT_EQ(answers[1], std::make_pair(int(THttp::kAccepted), QStringLiteral("late")));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(stub.Requests()[0].target, "/first&P0=YQ");
    EXPECT_EQ(stub.Requests()[1].target, "/second");

    // A request still waiting when the client goes ends as failed, on the
    // client's thread for want of a context.
    std::promise<std::int32_t> ended;
    http->Request(QStringLiteral("fourth"), QByteArray(), false, {},
                  nullptr, [&](std::int32_t result, const QString&) { ended.set_value(result); });
    ASSERT_TRUE(stub.WaitForRequests(3));
    http.reset();
    std::future<std::int32_t> result = ended.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), THttp::kExchangeFailed);
    QCoreApplication::processEvents();
    EXPECT_EQ(goneAnswers, 0);
}
