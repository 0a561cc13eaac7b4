#pragma once

// The one web-request object: every request to the program's web service
// goes through it. A request is one GET whose address carries the values:
// value i becomes "&P<i>=" (packed: "&PZ<i>=") followed by the value in the
// 8-bit code page, packed into a zlib stream when asked, masked with the key
// when one is given and written in URL-safe Base64. The service answers with
// a text holding a status and a payload between markers; an accepted answer's
// payload is decoded the same way backwards, and the caller reads its fields.
// With no web-service address (none is built in unless the build gives one)
// every request is skipped with a log entry.
//
// The exchanges run on the client's own thread, one at a time in the order
// they were asked for, through Qt's asynchronous network access: no caller
// ever waits in an event loop of its own. Request returns at once and hands
// the answer back as a queued call on the thread of a context object; Send
// waits for its answer on the calling thread (a thread of its own, never the
// window's). A redirect is followed only to the same scheme, host and port
// when the request carries values, so they never reach another service.
//
// Thread safety: every function may be called from any thread. The value
// list and the fields of the last request are shared: AddValue, Send(path,
// key, packed) and GetAnswerField make one request only while no other
// caller uses the object in between. Send and Request with their own values
// carry them with the request and hand back its own answer, so callers on
// different threads never mix their requests; the program's callers use them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>

class QObject;
class QThread;
class QUrl;
class THttpWorker;
struct sHttpAnswers;
struct sHttpJob;

class THttp
{
public:
    // What a request hands back: its result and its decoded payload (empty
    // unless the result is kAccepted).
    using TAnswer = std::function<void(std::int32_t result, const QString& answer)>;

    // 0: the answer was accepted and its payload is in Answer() (also, with
    // an empty answer, when sending is switched off by the setting S2S).
    // 1: the exchange failed (no address, no connection, proxy failure,
    // time-out, an answer too large). 2: the answer's status is not the
    // acceptance word, it lacks the status or the payload, or its payload
    // does not decode.
    static constexpr std::int32_t kAccepted = 0;
    static constexpr std::int32_t kExchangeFailed = 1;
    static constexpr std::int32_t kRefused = 2;

    // How long one request may take, from its start to the answer's end.
    static constexpr int kDefaultTimeoutMs = 30000;
    // The largest body taken from the service, and the largest payload once
    // inflated: a larger answer is refused rather than held in memory.
    static constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;
    static constexpr qsizetype kMaxAnswerBytes = 16 * 1024 * 1024;

    // baseAddress: "http://host[:port]" (https too) or empty, never changed.
    explicit THttp(const QString& baseAddress);
    ~THttp();
    THttp(const THttp&) = delete;
    THttp& operator=(const THttp&) = delete;

    const QString& BaseAddress() const { return baseAddress_; }

    // Starts a request with its values and returns at once; its exchange
    // runs on the client's thread after those asked for before. answer, when
    // given, runs once with the result: as a queued call on context's thread
    // while context lives (never when context has gone first), or without a
    // context on the client's own thread. The client going first ends the
    // exchange with kExchangeFailed. Never throws; results and logging as
    // Send.
    void Request(const QString& path, const QByteArray& key, bool packed, const QStringList& values,
                 QObject* context, TAnswer answer);

    // Appends one value for the next Send(path, key, packed).
    void AddValue(const QString& text);
    // Sends the listed values (see the class comment) to the base address +
    // "/" + path, where path may end with the start of a query; the list is
    // empty afterwards, whatever the result. Never throws: a value that
    // cannot be packed or an answer that does not decode is logged and gives
    // kRefused with an empty answer.
    std::int32_t Send(const QString& path, const QByteArray& key, bool packed);
    // The same with values of its own; the list of AddValue is left alone.
    // answer, when given, receives this request's decoded payload (empty
    // unless the result is kAccepted), whatever other threads send meanwhile.
    // Waits for the answer without an event loop: a thread that must stay
    // responsive uses Request.
    std::int32_t Send(const QString& path, const QByteArray& key, bool packed, const QStringList& values,
                      QString* answer = nullptr);

    // The exchange alone: GET base + "/" + path + query through the proxy,
    // the answer's payload (not decoded) stored in Answer() when accepted;
    // waited for as Send.
    std::int32_t GetHTTP(const QString& baseAddress, const QString& path, const QString& query,
                         const QNetworkProxy& proxy);

    // The text between the opening marker and its closing marker (the opening
    // marker with "/" after its first character) in the last answer. Throws
    // ExceptionEx "No Match" when either is missing.
    QString GetAnswerField(const QString& openMarker) const;

    // Empties the fields of the last request (values before and after
    // packing, request address, raw answer, answer).
    void ClearResults();

    // What the last request left, for inspection: its packing flag, its
    // values in the 8-bit form before and after packing (each concatenated),
    // its complete address, the body as received (kept when no body came)
    // and the decoded payload; the values listed for the next request.
    bool Packed() const;
    QString ValuesBeforePacking() const;
    QString ValuesAfterPacking() const;
    QString RequestAddress() const;
    QString RawAnswer() const;
    QString Answer() const;
    QStringList Values() const;

    // Tests shorten the time-out; 0 or less restores the default.
    void SetTimeout(int ms);

    // The proxy of a request to address: the HTTP proxy with ProxyHost,
    // ProxyPort, ProxyUsername and ProxyPassword while ProxyON is not 0;
    // otherwise the system's choice for the address (the environment's
    // http_proxy, https_proxy and no_proxy, and the desktop's proxy settings
    // where the system's proxy library reads them), a direct connection when
    // the system names none. A system proxy without a port takes 8080.
    static QNetworkProxy ProxyFromSettings(const QUrl& address);

    // What the program and its web service agree on, kept scrambled in the
    // program file: the separator between base address and path, the user
    // agent, the markers around the answer's status and payload (each closed
    // by its "/" form), the status of an accepted answer, and the key of the
    // requests that mask their values.
    static QString Separator();
    static QString UserAgent();
    static QString StatusMarker();
    static QString PayloadMarker();
    static QString AcceptanceWord();
    static QByteArray ServiceKey();

private:
    friend class THttpWorker;

    // The job of a request: its address and how its answer is read, or a
    // result known at once (sending switched off, no address, values that
    // cannot be written), which needs no exchange.
    std::shared_ptr<sHttpJob> MakeJob(const QString& path, const QByteArray& key, bool packed,
                                      const QStringList& values);
    std::shared_ptr<sHttpJob> MakeExchange(const QString& baseAddress, const QString& path, const QString& query);
    // Under threadLock_: the client's thread and its worker, made once.
    void EnsureThread();
    // Hands the job to the client's thread (started at the first job).
    void Start(std::shared_ptr<sHttpJob> job);
    // Starts the job and waits for its result and payload.
    std::int32_t Wait(std::shared_ptr<sHttpJob> job, QString* payload);

    // Called on the client's thread.
    void NoteRequest(const QString& address);
    void NoteRawAnswer(const QString& raw);
    void NoteAnswer(const QString& answer);

    std::mutex threadLock_; // thread_ and worker_ while they are made
    std::unique_ptr<QThread> thread_;
    THttpWorker* worker_ = nullptr;
    std::atomic<quint64> nextId_{0};
    const std::shared_ptr<sHttpAnswers> answers_;
    mutable std::mutex fieldsLock_; // the list and the fields below, each access alone
    QStringList values_;
    const QString baseAddress_;
    bool packed_ = false;
    QString valuesBeforePacking_;
    QString valuesAfterPacking_;
    QString requestAddress_;
    QString rawAnswer_;
    QString answer_;
    std::atomic<int> timeoutMs_{kDefaultTimeoutMs};
};

// Null before the start-up makes it and after the shut-down.
extern THttp* gHttp;
