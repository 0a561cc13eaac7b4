#include "startup/Http.h"

#include <exception>
#include <memory>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "lib/Base64.h"
#include "lib/CharCrypt.h"
#include "lib/LibGenByteStrings.h"
#include "lib/LibGenMarkers.h"
#include "platform/AnsiCodePage.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlExceptions.h"
#include "startup/Settings.h"

THttp* gHttp = nullptr;

namespace {

const QString kUnit = QStringLiteral("Http");

// Delays of the entries handed to the main thread: the request, then its
// answer, then any failure, so that they stay in that order in the log.
constexpr int kRequestLogDelayMs = 2030;
constexpr int kAnswerLogDelayMs = 2060;
constexpr int kFailureLogDelayMs = 2090;

// The port of a system proxy named without one, as the settings' default.
constexpr quint16 kSystemProxyDefaultPort = 8080;

// The level of a packed value's zlib stream (the best compression).
constexpr std::int32_t kPackLevel = 3;

// What the program and its web service agree on.
constexpr auto kSeparator = CharCrypt::ScrambleConst("/", 0x2E);
constexpr auto kUserAgent = CharCrypt::ScrambleConst("Quenlowe/" QUENLOWE_VERSION_TEXT, 0x91);
constexpr auto kStatusMarker = CharCrypt::ScrambleConst("<qs>", 0x47);
constexpr auto kPayloadMarker = CharCrypt::ScrambleConst("<qp>", 0xC3);
constexpr auto kAcceptanceWord = CharCrypt::ScrambleConst("ACK", 0x18);
constexpr auto kServiceKey = CharCrypt::ScrambleConst("vQ3#kd9!Lz7pWm2", 0x6B);

// The log's wording.
constexpr auto kSkippedText = CharCrypt::ScrambleConst("Http Send skipped! No web service address.", 0xA4);
constexpr auto kRequestText = CharCrypt::ScrambleConst("Http request", 0x35);
constexpr auto kAnswerText = CharCrypt::ScrambleConst("Http answer", 0x5E);
constexpr auto kFailedText = CharCrypt::ScrambleConst("Http request failed", 0xD2);
constexpr auto kNotAcceptedText = CharCrypt::ScrambleConst("Http answer not accepted", 0x0F);
constexpr auto kIncompleteText = CharCrypt::ScrambleConst("Http answer without status or payload", 0x7C);
constexpr auto kNotEncodedText = CharCrypt::ScrambleConst("Http values not encoded", 0xE9);
constexpr auto kNotDecodedText = CharCrypt::ScrambleConst("Http answer not decoded", 0x53);

QString Ansi(const QByteArray& bytes)
{
    return AnsiToString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Base64 of the standard alphabet, with its padding or without: the decoder
// of the library stops quietly at the first foreign character, which would
// turn a damaged answer into a shorter one.
bool IsBase64(const QByteArray& text)
{
    qsizetype length = text.size();
    qsizetype padding = 0;
    while (padding < 2 && length > 0 && text[length - 1] == '=') {
        --length;
        ++padding;
    }
    if (padding > 0 && text.size() % 4 != 0)
        return false;
    if (length % 4 == 1)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter && c != '+' && c != '/')
            return false;
    }
    return true;
}

// The payload of an accepted answer: Base64, unmasked, inflated when packed,
// read in the 8-bit code page. Throws Exception when it does not decode.
QString DecodeAnswer(const QString& payload, const QByteArray& key, bool packed)
{
    if (payload.isEmpty())
        return QString();
    const QByteArray text = StringToAnsi(payload);
    if (!IsBase64(text))
        throw Exception(QStringLiteral("The answer is not Base64"));
    QByteArray bytes = Base64DecodeStr(text);
    if (!key.isEmpty())
        XorWithKey(bytes, key, 0);
    if (packed)
        bytes = ZDecompressStr(bytes, THttp::kMaxAnswerBytes);
    else if (bytes.size() > THttp::kMaxAnswerBytes)
        throw Exception(QStringLiteral("The answer is larger than %1 bytes").arg(THttp::kMaxAnswerBytes));
    return Ansi(bytes);
}

// One GET on the calling thread, waited for with a local event loop that
// leaves the user's input for later. False with the reason when no answer
// came: no connection, a proxy failure, the time-out, a body too large. An
// answer with any HTTP status counts: the service's markers decide.
bool Fetch(const QString& address, const QNetworkProxy& proxy, int timeoutMs, QByteArray& body, QString& error)
{
    const QUrl url(address);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        error = QStringLiteral("Not a web address: ") + address;
        return false;
    }
    if (proxy.type() == QNetworkProxy::HttpProxy && (proxy.hostName().isEmpty() || proxy.port() == 0)) {
        error = QStringLiteral("No proxy host or port");
        return false;
    }
    QNetworkAccessManager manager;
    manager.setProxy(proxy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, THttp::UserAgent());

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (!tooLarge && (received > THttp::kMaxBodyBytes || total > THttp::kMaxBodyBytes)) {
            tooLarge = true;
            reply->abort();
        }
    });
    deadline.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();

    if (timedOut) {
        error = QStringLiteral("No answer within %1 ms").arg(timeoutMs);
        return false;
    }
    if (tooLarge) {
        error = QStringLiteral("An answer larger than %1 bytes").arg(THttp::kMaxBodyBytes);
        return false;
    }
    // Errors below the content errors are the connection's and the proxy's;
    // the others come with an answer of the service unless no status came.
    const QNetworkReply::NetworkError code = reply->error();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (code != QNetworkReply::NoError && (code < QNetworkReply::ContentAccessDenied || !answered)) {
        error = reply->errorString();
        return false;
    }
    body = reply->readAll();
    return true;
}

// A request whose values could not be written, or whose answer could not be
// read: logged after the exchange's own entries.
std::int32_t Unsent(bool encoded, const QString& reason)
{
    LogAddFromThread(kUnit, __LINE__, QStringLiteral("Send"),
                     CharCrypt::DecodeText(encoded ? kNotDecodedText.data() : kNotEncodedText.data()), eLogLevel::Warning, reason, -1,
                     false, kFailureLogDelayMs);
    return THttp::kRefused;
}

} // namespace

THttp::THttp(const QString& baseAddress)
    : baseAddress_(baseAddress)
{
    ClearResults();
}

THttp::~THttp() = default;

void THttp::AddValue(const QString& text)
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    values_.append(text);
}

std::int32_t THttp::Send(const QString& path, const QByteArray& key, bool packed)
{
    QStringList values;
    {
        std::lock_guard<std::mutex> guard(fieldsLock_);
        values.swap(values_);
    }
    return Send(path, key, packed, values);
}

std::int32_t THttp::Send(const QString& path, const QByteArray& key, bool packed, const QStringList& values,
                         QString* answer)
{
    {
        std::lock_guard<std::mutex> guard(fieldsLock_);
        packed_ = packed;
        valuesBeforePacking_.clear();
        valuesAfterPacking_.clear();
        answer_.clear();
    }
    std::int32_t result = kExchangeFailed;
    QString payload;
    bool encoded = false;
    try {
        QString before;
        QString after;
        QString query;
        for (qsizetype i = 0; i < values.size(); ++i) {
            QByteArray bytes = StringToAnsi(values[i]);
            before += Ansi(bytes);
            if (packed)
                bytes = ZCompressStr(bytes, kPackLevel);
            after += Ansi(bytes);
            if (!key.isEmpty())
                XorWithKey(bytes, key, 0);
            query += (packed ? QStringLiteral("&PZ") : QStringLiteral("&P")) + QString::number(i)
                + QLatin1Char('=') + QString::fromLatin1(Base64UrlSafe(Base64EncodeStr(bytes)));
        }
        {
            std::lock_guard<std::mutex> guard(fieldsLock_);
            valuesBeforePacking_ = before;
            valuesAfterPacking_ = after;
        }
        encoded = true;
        result = Exchange(baseAddress_, path, query, ProxyFromSettings(QUrl(baseAddress_ + Separator() + path)),
                          payload);
        if (result == kAccepted)
            payload = DecodeAnswer(payload, key, packed);
    } catch (const ExceptionEx& e) {
        result = Unsent(encoded, e.Message);
    } catch (const std::exception& e) {
        result = Unsent(encoded, QString::fromUtf8(e.what()));
    }
    if (result != kAccepted)
        payload.clear();
    {
        std::lock_guard<std::mutex> guard(fieldsLock_);
        answer_ = payload;
    }
    if (answer != nullptr)
        *answer = payload;
    return result;
}

std::int32_t THttp::GetHTTP(const QString& baseAddress, const QString& path, const QString& query,
                            const QNetworkProxy& proxy)
{
    QString payload;
    const std::int32_t result = Exchange(baseAddress, path, query, proxy, payload);
    if (result == kAccepted) {
        std::lock_guard<std::mutex> guard(fieldsLock_);
        answer_ = payload;
    }
    return result;
}

std::int32_t THttp::Exchange(const QString& baseAddress, const QString& path, const QString& query,
                             const QNetworkProxy& proxy, QString& payload)
{
    const QString function = QStringLiteral("GetHTTP");
    payload.clear();
    // Switched off for debugging: nothing is sent and nothing changes.
    if (gSettings.S2S.load() == 0) {
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Http Send blocked for debugging!"), eLogLevel::Warning);
        return kAccepted;
    }
    if (baseAddress.isEmpty()) {
        LogAdd(kUnit, __LINE__, function, CharCrypt::DecodeText(kSkippedText.data()), eLogLevel::Warning);
        return kExchangeFailed;
    }

    std::lock_guard<std::mutex> exchange(lock_);
    const QString address = baseAddress + Separator() + path + query;
    {
        std::lock_guard<std::mutex> guard(fieldsLock_);
        requestAddress_ = address;
    }
    LogAddFromThread(kUnit, __LINE__, function, CharCrypt::DecodeText(kRequestText.data()), eLogLevel::Info, address, -1, false,
                     kRequestLogDelayMs);
    QByteArray body;
    QString error;
    if (!Fetch(address, proxy, timeoutMs_.load(), body, error)) {
        LogAddFromThread(kUnit, __LINE__, function, CharCrypt::DecodeText(kFailedText.data()), eLogLevel::Warning, error, -1, false,
                         kFailureLogDelayMs);
        return kExchangeFailed;
    }
    const QString raw = Ansi(body);
    {
        std::lock_guard<std::mutex> guard(fieldsLock_);
        rawAnswer_ = raw;
    }
    LogAddFromThread(kUnit, __LINE__, function, CharCrypt::DecodeText(kAnswerText.data()), eLogLevel::Info, raw, -1, false,
                     kAnswerLogDelayMs);

    try {
        if (ExtractValueStr(raw, StatusMarker()) != AcceptanceWord()) {
            LogAddFromThread(kUnit, __LINE__, function, CharCrypt::DecodeText(kNotAcceptedText.data()), eLogLevel::Warning, raw, -1,
                             false, kFailureLogDelayMs);
            return kRefused;
        }
        payload = ExtractValueStr(raw, PayloadMarker());
    } catch (const ExceptionEx&) {
        LogAddFromThread(kUnit, __LINE__, function, CharCrypt::DecodeText(kIncompleteText.data()), eLogLevel::Warning, raw, -1, false,
                         kFailureLogDelayMs);
        return kRefused;
    }
    return kAccepted;
}

QString THttp::GetAnswerField(const QString& openMarker) const
{
    return ExtractValueStr(Answer(), openMarker);
}

void THttp::ClearResults()
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    valuesBeforePacking_.clear();
    valuesAfterPacking_.clear();
    requestAddress_.clear();
    rawAnswer_.clear();
    answer_.clear();
}

bool THttp::Packed() const
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    return packed_;
}

QString THttp::ValuesBeforePacking() const
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    return valuesBeforePacking_;
}

QString THttp::ValuesAfterPacking() const
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    return valuesAfterPacking_;
}

QString THttp::RequestAddress() const
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    return requestAddress_;
}

QString THttp::RawAnswer() const
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    return rawAnswer_;
}

QString THttp::Answer() const
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    return answer_;
}

QStringList THttp::Values() const
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    return values_;
}

void THttp::SetTimeout(int ms)
{
    timeoutMs_ = ms > 0 ? ms : kDefaultTimeoutMs;
}

QNetworkProxy THttp::ProxyFromSettings(const QUrl& address)
{
    if (gSettings.ProxyON.load() == 0) {
        // The system's configuration, asked afresh for every request; its
        // list always ends with a direct connection, and the first entry
        // is the one a request takes.
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address));
        if (proxies.isEmpty())
            return QNetworkProxy(QNetworkProxy::NoProxy);
        QNetworkProxy proxy = proxies.first();
        if (proxy.type() == QNetworkProxy::DefaultProxy)
            return QNetworkProxy(QNetworkProxy::NoProxy);
        if (proxy.type() == QNetworkProxy::HttpProxy && proxy.port() == 0)
            proxy.setPort(kSystemProxyDefaultPort);
        return proxy;
    }
    // A port outside 1..65535 stays 0, which no request goes through.
    const std::int32_t port = gSettings.ProxyPort.load();
    return QNetworkProxy(QNetworkProxy::HttpProxy, gSettings.ProxyHost.Get(),
                         port >= 1 && port <= 65535 ? static_cast<quint16>(port) : 0, gSettings.ProxyUsername.Get(),
                         gSettings.ProxyPassword.Get());
}

QString THttp::Separator()
{
    return CharCrypt::DecodeText(kSeparator.data());
}

QString THttp::UserAgent()
{
    return CharCrypt::DecodeText(kUserAgent.data());
}

QString THttp::StatusMarker()
{
    return CharCrypt::DecodeText(kStatusMarker.data());
}

QString THttp::PayloadMarker()
{
    return CharCrypt::DecodeText(kPayloadMarker.data());
}

QString THttp::AcceptanceWord()
{
    return CharCrypt::DecodeText(kAcceptanceWord.data());
}

QByteArray THttp::ServiceKey()
{
    return CharCrypt::DecodeStr(kServiceKey.data());
}
