#include "common/FakeLogind.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

namespace testutil {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

TFakeLogind::TFakeLogind(const QString& busAddress) : connectionName_(QStringLiteral("fake-logind"))
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName_);
    registered_ = bus.isConnected() && bus.registerVirtualObject(kPath, this) && bus.registerService(kService);
}

TFakeLogind::~TFakeLogind()
{
    {
        QDBusConnection bus(connectionName_);
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    for (int fd : lockEnds_)
        ::close(fd);
}

std::vector<TFakeLogind::sCall> TFakeLogind::CallsOf(const QString& member) const
{
    std::vector<sCall> of;
    for (const sCall& call : calls_)
        if (call.member == member)
            of.push_back(call);
    return of;
}

bool TFakeLogind::LockReleased(int index) const
{
    if (index < 0 || index >= int(lockEnds_.size()))
        return false;
    pollfd p{lockEnds_[std::size_t(index)], POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

void TFakeLogind::EmitPrepareForSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kManager, QStringLiteral("PrepareForSleep"));
    signal << start;
    QDBusConnection(connectionName_).send(signal);
}

bool TFakeLogind::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    if (message.interface() != kManager)
        return false;
    calls_.push_back({message.member(), message.arguments(), message.isInteractiveAuthorizationAllowed()});
    if (HoldAnswers)
        held_.push_back(message);
    else
        Answer(message);
    return true;
}

void TFakeLogind::AnswerHeld()
{
    HoldAnswers = false;
    const std::vector<QDBusMessage> held = std::move(held_);
    held_.clear();
    for (const QDBusMessage& message : held)
        Answer(message);
}

void TFakeLogind::Answer(const QDBusMessage& message)
{
    QDBusConnection bus(connectionName_);
    if (Refuse) {
        bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                          QStringLiteral("Access denied")));
        return;
    }
    QDBusMessage reply = message.createReply();
    if (message.member() == QLatin1String("Inhibit")) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        lockEnds_.push_back(ends[0]);
        // The message holds its own copy; logind keeps only the read end.
        reply << QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]));
        ::close(ends[1]);
    }
    bus.send(reply);
}

QString TFakeLogind::introspect(const QString&) const
{
    return QString();
}

} // namespace testutil
