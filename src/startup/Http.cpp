#include "startup/Http.h"

#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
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

// The requests whose answer goes to a context, by job.
struct sHttpAnswers
{
    // True once for a request still waiting: its connection is let go.
    bool Take(quint64 id);

    std::mutex lock;
    std::map<quint64, QMetaObject::Connection> connections;
};

struct sHttpJob
{
    quint64 id = 0;
    // The whole address; empty for a job whose result is known already.
    QString address;
    std::int32_t result = THttp::kExchangeFailed;
    // The proxy given, or (not given) the settings' asked as the exchange
    // starts.
    bool proxyGiven = false;
    QNetworkProxy proxy;
    // Values in the address: a redirect stays with the same service.
    bool carriesValues = false;
    // Send's: an accepted payload is decoded with the key and the packing,
    // and the answer field always takes the result's payload.
    bool decode = false;
    QByteArray key;
    bool packed = false;
    // Called on the client's thread with the result and the payload.
    THttp::TAnswer done;
};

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

// The client's thread: the jobs in their order, one exchange at a time, each
// an asynchronous GET bounded by the time-out and the size of its body.
class THttpWorker final : public QObject
{
    Q_OBJECT

public:
    THttpWorker(THttp& client, const std::atomic<int>& timeoutMs) : client_(client), timeoutMs_(timeoutMs) {}

    // On the client's thread, as every member: a job known already ends at
    // once, the others wait for their turn.
    void Queue(const std::shared_ptr<sHttpJob>& job)
    {
        if (job->address.isEmpty() || closing_) {
            Finish(job, closing_ ? THttp::kExchangeFailed : job->result, QString());
            return;
        }
        queue_.push_back(job);
        Next();
    }

    // The client goes: the exchange under way and every job waiting end
    // with kExchangeFailed.
    void Close()
    {
        closing_ = true;
        if (reply_ != nullptr)
            reply_->abort();
        // An exchange whose abort has not ended it yet ends here.
        if (current_) {
            reply_ = nullptr;
            Finish(std::exchange(current_, nullptr), THttp::kExchangeFailed, QString());
        }
        while (!queue_.empty()) {
            const std::shared_ptr<sHttpJob> job = queue_.front();
            queue_.pop_front();
            Finish(job, THttp::kExchangeFailed, QString());
        }
        delete std::exchange(manager_, nullptr);
        delete std::exchange(deadline_, nullptr);
    }

Q_SIGNALS:
    // Every job's end, for the requests answered on a context's thread.
    void Answered(quint64 id, int result, const QString& answer);

private:
    void Next()
    {
        if (current_ || queue_.empty() || closing_)
            return;
        current_ = queue_.front();
        queue_.pop_front();
        Begin();
    }

    void Begin()
    {
        const QString function = QStringLiteral("GetHTTP");
        const QString& address = current_->address;
        client_.NoteRequest(address);
        LogAddFromThread(kUnit, __LINE__, function, CharCrypt::DecodeText(kRequestText.data()), eLogLevel::Info,
                         address, -1, false, kRequestLogDelayMs);
        const QUrl url(address);
        const QString scheme = url.scheme();
        if (!url.isValid() || url.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            Failed(QStringLiteral("Not a web address: ") + address);
            return;
        }
        const QNetworkProxy proxy = current_->proxyGiven ? current_->proxy : THttp::ProxyFromSettings(url);
        if (proxy.type() == QNetworkProxy::HttpProxy && (proxy.hostName().isEmpty() || proxy.port() == 0)) {
            Failed(QStringLiteral("No proxy host or port"));
            return;
        }
        if (manager_ == nullptr) {
            manager_ = new QNetworkAccessManager(this);
            deadline_ = new QTimer(this);
            deadline_->setSingleShot(true);
            connect(deadline_, &QTimer::timeout, this, [this] {
                timedOut_ = true;
                if (reply_ != nullptr)
                    reply_->abort();
            });
        }
        manager_->setProxy(proxy);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, THttp::UserAgent());
        // Values never follow a redirect to another service.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             current_->carriesValues ? QNetworkRequest::SameOriginRedirectPolicy
                                                     : QNetworkRequest::NoLessSafeRedirectPolicy);
        timedOut_ = false;
        tooLarge_ = false;
        reply_ = manager_->get(request);
        connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            if (!tooLarge_ && reply_ != nullptr
                && (received > THttp::kMaxBodyBytes || total > THttp::kMaxBodyBytes)) {
                tooLarge_ = true;
                reply_->abort();
            }
        });
        connect(reply_, &QNetworkReply::finished, this, [this] { Ended(); });
        deadline_->start(timeoutMs_.load());
    }

    // The reply's end: no answer (the connection's, the proxy's or the
    // time-out's failure, a body too large), or an answer with any HTTP
    // status, whose markers decide.
    void Ended()
    {
        deadline_->stop();
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        reply->deleteLater();
        QString error;
        if (timedOut_) {
            error = QStringLiteral("No answer within %1 ms").arg(timeoutMs_.load());
        } else if (tooLarge_) {
            error = QStringLiteral("An answer larger than %1 bytes").arg(THttp::kMaxBodyBytes);
        } else {
            // Errors below the content errors are the connection's, the
            // proxy's and a refused redirect's; the others come with an
            // answer of the service unless no status came.
            const QNetworkReply::NetworkError code = reply->error();
            const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
            if (code != QNetworkReply::NoError && (code < QNetworkReply::ContentAccessDenied || !answered))
                error = reply->errorString();
        }
        if (!error.isEmpty()) {
            Failed(error);
            return;
        }
        Answer(reply->readAll());
    }

    void Failed(const QString& error)
    {
        LogAddFromThread(kUnit, __LINE__, QStringLiteral("GetHTTP"), CharCrypt::DecodeText(kFailedText.data()),
                         eLogLevel::Warning, error, -1, false, kFailureLogDelayMs);
        Done(THttp::kExchangeFailed, QString());
    }

    void Answer(const QByteArray& body)
    {
        const QString function = QStringLiteral("GetHTTP");
        const QString raw = Ansi(body);
        client_.NoteRawAnswer(raw);
        LogAddFromThread(kUnit, __LINE__, function, CharCrypt::DecodeText(kAnswerText.data()), eLogLevel::Info, raw,
                         -1, false, kAnswerLogDelayMs);
        QString payload;
        try {
            if (ExtractValueStr(raw, THttp::StatusMarker()) != THttp::AcceptanceWord()) {
                LogAddFromThread(kUnit, __LINE__, function, CharCrypt::DecodeText(kNotAcceptedText.data()),
                                 eLogLevel::Warning, raw, -1, false, kFailureLogDelayMs);
                Done(THttp::kRefused, QString());
                return;
            }
            payload = ExtractValueStr(raw, THttp::PayloadMarker());
        } catch (const ExceptionEx&) {
            LogAddFromThread(kUnit, __LINE__, function, CharCrypt::DecodeText(kIncompleteText.data()),
                             eLogLevel::Warning, raw, -1, false, kFailureLogDelayMs);
            Done(THttp::kRefused, QString());
            return;
        }
        std::int32_t result = THttp::kAccepted;
        if (current_->decode) {
            try {
                payload = DecodeAnswer(payload, current_->key, current_->packed);
            } catch (const ExceptionEx& e) {
                result = Unsent(true, e.Message);
            } catch (const std::exception& e) {
                result = Unsent(true, QString::fromUtf8(e.what()));
            }
        }
        Done(result, result == THttp::kAccepted ? payload : QString());
    }

    // The job under way has ended; the next one starts from the event loop.
    void Done(std::int32_t result, const QString& payload)
    {
        const std::shared_ptr<sHttpJob> job = std::exchange(current_, nullptr);
        Finish(job, result, payload);
        QMetaObject::invokeMethod(this, [this] { Next(); }, Qt::QueuedConnection);
    }

    void Finish(const std::shared_ptr<sHttpJob>& job, std::int32_t result, const QString& payload)
    {
        if (job->decode || result == THttp::kAccepted)
            client_.NoteAnswer(payload);
        if (job->done)
            job->done(result, payload);
        Q_EMIT Answered(job->id, result, payload);
    }

    THttp& client_;
    const std::atomic<int>& timeoutMs_;
    QNetworkAccessManager* manager_ = nullptr;
    QTimer* deadline_ = nullptr;
    std::deque<std::shared_ptr<sHttpJob>> queue_;
    std::shared_ptr<sHttpJob> current_;
    QNetworkReply* reply_ = nullptr;
    bool timedOut_ = false;
    bool tooLarge_ = false;
    bool closing_ = false;
};

THttp::THttp(const QString& baseAddress)
    : answers_(std::make_shared<sHttpAnswers>()),
      baseAddress_(baseAddress)
{
    ClearResults();
}

THttp::~THttp()
{
    if (!thread_)
        return;
    // Waits for the client's thread to end what it holds; it never waits on
    // the network.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->Close(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    std::map<quint64, QMetaObject::Connection> connections;
    {
        std::lock_guard<std::mutex> guard(answers_->lock);
        connections.swap(answers_->connections);
    }
    for (const auto& [id, connection] : connections)
        QObject::disconnect(connection);
    delete worker_;
}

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
    return Wait(MakeJob(path, key, packed, values), answer);
}

void THttp::Request(const QString& path, const QByteArray& key, bool packed, const QStringList& values,
                    QObject* context, TAnswer answer)
{
    const std::shared_ptr<sHttpJob> job = MakeJob(path, key, packed, values);
    if (context != nullptr && answer) {
        // Made before the job starts, so that no answer comes before it. A
        // context that goes takes its connection with it; the client going
        // first lets go of every connection, and an answer already on its
        // way then finds its request no longer waiting.
        std::lock_guard<std::mutex> guard(threadLock_);
        EnsureThread();
        std::lock_guard<std::mutex> waiting(answers_->lock);
        answers_->connections[job->id] = QObject::connect(
            worker_, &THttpWorker::Answered, context,
            [id = job->id, answer = std::move(answer), answers = answers_](quint64 answered, int result,
                                                                          const QString& text) {
                if (answered == id && answers->Take(id))
                    answer(result, text);
            },
            Qt::QueuedConnection);
    } else {
        job->done = std::move(answer);
    }
    Start(job);
}

bool sHttpAnswers::Take(quint64 id)
{
    QMetaObject::Connection connection;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = connections.find(id);
        if (found == connections.end())
            return false;
        connection = found->second;
        connections.erase(found);
    }
    QObject::disconnect(connection);
    return true;
}

std::shared_ptr<sHttpJob> THttp::MakeJob(const QString& path, const QByteArray& key, bool packed,
                                         const QStringList& values)
{
    {
        std::lock_guard<std::mutex> guard(fieldsLock_);
        packed_ = packed;
        valuesBeforePacking_.clear();
        valuesAfterPacking_.clear();
        answer_.clear();
    }
    QString query;
    try {
        QString before;
        QString after;
        for (qsizetype i = 0; i < values.size(); ++i) {
            QByteArray bytes = StringToAnsi(values[i]);
            before += Ansi(bytes);
            if (packed)
                bytes = ZCompressStr(bytes, kPackLevel);
            after += Ansi(bytes);
            if (!key.isEmpty())
                XorWithKey(bytes, key, 0);
            query += (packed ? QStringLiteral("&PZ") : QStringLiteral("&P")) + QString::number(i) + QLatin1Char('=')
                     + QString::fromLatin1(Base64UrlSafe(Base64EncodeStr(bytes)));
        }
        std::lock_guard<std::mutex> guard(fieldsLock_);
        valuesBeforePacking_ = before;
        valuesAfterPacking_ = after;
    } catch (const ExceptionEx& e) {
        auto job = std::make_shared<sHttpJob>();
        job->id = ++nextId_;
        job->result = Unsent(false, e.Message);
        job->decode = true;
        return job;
    } catch (const std::exception& e) {
        auto job = std::make_shared<sHttpJob>();
        job->id = ++nextId_;
        job->result = Unsent(false, QString::fromUtf8(e.what()));
        job->decode = true;
        return job;
    }
    std::shared_ptr<sHttpJob> job = MakeExchange(baseAddress_, path, query);
    job->decode = true;
    job->key = key;
    job->packed = packed;
    return job;
}

std::shared_ptr<sHttpJob> THttp::MakeExchange(const QString& baseAddress, const QString& path, const QString& query)
{
    const QString function = QStringLiteral("GetHTTP");
    auto job = std::make_shared<sHttpJob>();
    job->id = ++nextId_;
    // Switched off for debugging: nothing is sent and nothing changes.
    if (gSettings.S2S.load() == 0) {
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Http Send blocked for debugging!"), eLogLevel::Warning);
        job->result = kAccepted;
        return job;
    }
    if (baseAddress.isEmpty()) {
        LogAdd(kUnit, __LINE__, function, CharCrypt::DecodeText(kSkippedText.data()), eLogLevel::Warning);
        job->result = kExchangeFailed;
        return job;
    }
    job->address = baseAddress + Separator() + path + query;
    job->carriesValues = !query.isEmpty();
    return job;
}

void THttp::EnsureThread()
{
    if (thread_)
        return;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("Http"));
    worker_ = new THttpWorker(*this, timeoutMs_);
    worker_->moveToThread(thread_.get());
    thread_->start();
}

void THttp::Start(std::shared_ptr<sHttpJob> job)
{
    std::lock_guard<std::mutex> guard(threadLock_);
    EnsureThread();
    QMetaObject::invokeMethod(worker_, [worker = worker_, job = std::move(job)] { worker->Queue(job); },
                              Qt::QueuedConnection);
}

std::int32_t THttp::Wait(std::shared_ptr<sHttpJob> job, QString* payload)
{
    std::int32_t result = job->result;
    QString text;
    if (!job->address.isEmpty()) {
        const auto ended = std::make_shared<std::promise<std::pair<std::int32_t, QString>>>();
        std::future<std::pair<std::int32_t, QString>> answer = ended->get_future();
        job->done = [ended](std::int32_t r, const QString& a) { ended->set_value({r, a}); };
        Start(std::move(job));
        std::tie(result, text) = answer.get();
    } else if (job->decode) {
        NoteAnswer(QString());
    }
    if (payload != nullptr)
        *payload = text;
    return result;
}

std::int32_t THttp::GetHTTP(const QString& baseAddress, const QString& path, const QString& query,
                            const QNetworkProxy& proxy)
{
    std::shared_ptr<sHttpJob> job = MakeExchange(baseAddress, path, query);
    job->proxyGiven = true;
    job->proxy = proxy;
    return Wait(std::move(job), nullptr);
}

void THttp::NoteRequest(const QString& address)
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    requestAddress_ = address;
}

void THttp::NoteRawAnswer(const QString& raw)
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    rawAnswer_ = raw;
}

void THttp::NoteAnswer(const QString& answer)
{
    std::lock_guard<std::mutex> guard(fieldsLock_);
    answer_ = answer;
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

#include "Http.moc"
