#include "common/PrivateBus.h"

#include <csignal>

#include <sys/types.h>

#include "platform/DBusBuses.h"

namespace testutil {

TPrivateBus::TPrivateBus()
{
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(10000))
        return;
    while (!daemon_.canReadLine())
        if (!daemon_.waitForReadyRead(10000))
            return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    SetDBusAddress(eDBus::Session, address_);
    SetDBusAddress(eDBus::System, address_);
}

TPrivateBus::~TPrivateBus()
{
    SetDBusAddress(eDBus::Session, NoBusAddress());
    SetDBusAddress(eDBus::System, NoBusAddress());
    if (daemon_.processId() > 0) {
        ::kill(pid_t(daemon_.processId()), SIGTERM);
        daemon_.waitForFinished(10000);
    }
}

QString NoBusAddress()
{
    return QStringLiteral("unix:path=/nonexistent/quenlowe-test-bus");
}

} // namespace testutil
