#include "platform/Logind.h"

#include <atomic>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "platform/DBusBuses.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// logind answers at once; a bus that does not is given up on.
constexpr int kTimeoutMs = 10000;

QString ErrorText(const QDBusError& error)
{
    return error.name() + QStringLiteral(": ") + error.message();
}

const char* Method(eSystemPower action)
{
    switch (action) {
    case eSystemPower::PowerOff: return "PowerOff";
    case eSystemPower::Hibernate: return "Hibernate";
    case eSystemPower::Suspend: return "Suspend";
    }
    return "";
}

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

// One power request: its call, then for a sleep the resume signal. Frees
// itself once done has run.
class TPowerRequest final : public QObject
{
    Q_OBJECT

public:
    TPowerRequest(eSystemPower action, std::function<void(const QString&)> done)
        : action_(action), done_(std::move(done))
    {
    }

    void Start()
    {
        bus_ = DBusBus(eDBus::System);
        if (!bus_.isConnected()) {
            Finish(ErrorText(bus_.lastError()));
            return;
        }
        // Listening before the call: the resume may follow the answer closely.
        sleeps_ = action_ != eSystemPower::PowerOff;
        if (sleeps_)
            bus_.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(PrepareForSleep(bool)));
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QLatin1String(Method(action_)));
        call << false;
        call.setInteractiveAuthorizationAllowed(false);
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (w->isError())
                Finish(ErrorText(w->error()));
            else if (!sleeps_ || resumed_)
                Finish(QString());
            else
                accepted_ = true;
        });
    }

private Q_SLOTS:
    void PrepareForSleep(bool start)
    {
        if (start)
            return;
        if (accepted_)
            Finish(QString());
        else
            resumed_ = true;
    }

private:
    void Finish(const QString& error)
    {
        if (finished_)
            return;
        finished_ = true;
        if (sleeps_)
            bus_.disconnect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                            SLOT(PrepareForSleep(bool)));
        if (done_)
            done_(error);
        deleteLater();
    }

    const eSystemPower action_;
    std::function<void(const QString&)> done_;
    QDBusConnection bus_{QString()};
    bool sleeps_ = false;
    bool accepted_ = false;
    bool resumed_ = false;
    bool finished_ = false;
};

void RequestSystemPower(eSystemPower action, std::function<void(const QString& error)> done)
{
    (new TPowerRequest(action, std::move(done)))->Start();
}

// --- The keep-awake lock ----------------------------------------------------------

namespace {

// Requests posted before this number changed are dropped.
std::atomic<std::uint64_t> gRequestEpoch{0};

// Main thread only.
struct sAwakeLock
{
    int fd = -1;
    // An Inhibit call is on its way; its answer counts only while epoch is
    // unchanged.
    bool pending = false;
    std::uint64_t epoch = 0;
    int holdMs = kKeepAwakeHoldMs;
    QTimer* hold = nullptr;
};
sAwakeLock gAwake;

void DropLock()
{
    ++gAwake.epoch;
    gAwake.pending = false;
    if (gAwake.hold != nullptr)
        gAwake.hold->stop();
    if (gAwake.fd >= 0) {
        ::close(gAwake.fd);
        gAwake.fd = -1;
    }
}

void TakeLock(const QString& reason)
{
    if (gAwake.hold == nullptr) {
        gAwake.hold = new QTimer(QCoreApplication::instance());
        gAwake.hold->setSingleShot(true);
        QObject::connect(gAwake.hold, &QTimer::timeout, gAwake.hold, [] { DropLock(); });
    }
    gAwake.hold->start(gAwake.holdMs);
    if (gAwake.fd >= 0 || gAwake.pending)
        return;
    QDBusConnection bus = DBusBus(eDBus::System);
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Quenlowe") << reason << QStringLiteral("block");
    call.setInteractiveAuthorizationAllowed(false);
    gAwake.pending = true;
    const std::uint64_t epoch = gAwake.epoch;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), gAwake.hold);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, gAwake.hold, [epoch](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (epoch != gAwake.epoch)
            return; // released meanwhile: the descriptor goes with the reply
        gAwake.pending = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError() || !reply.value().isValid())
            return;
        // The reply's copy closes with it; the lock lives in ours.
        gAwake.fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    });
}

} // namespace

void KeepSystemAwake(const QString& reason)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    const std::uint64_t epoch = gRequestEpoch.load();
    QMetaObject::invokeMethod(
        app,
        [reason, epoch] {
            if (epoch == gRequestEpoch.load())
                TakeLock(reason);
        },
        Qt::QueuedConnection);
}

void ReleaseSystemAwake()
{
    ++gRequestEpoch;
    if (OnMainThread())
        DropLock();
    else if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { DropLock(); }, Qt::QueuedConnection);
}

bool SystemAwakeHeld()
{
    return gAwake.fd >= 0;
}

void SetKeepAwakeHold(int ms)
{
    gAwake.holdMs = ms > 0 ? ms : kKeepAwakeHoldMs;
}

#include "Logind.moc"
