#include "platform/DBusBuses.h"

#include <mutex>

namespace {

struct sBusPlace
{
    QString address;
    // The name of the private connection made for the address.
    const char* connectionName;
};

std::mutex gLock;
sBusPlace gSession{QString(), "quenlowe-session-bus"};
sBusPlace gSystem{QString(), "quenlowe-system-bus"};

sBusPlace& Place(eDBus bus)
{
    return bus == eDBus::Session ? gSession : gSystem;
}

} // namespace

void SetDBusAddress(eDBus bus, const QString& address)
{
    std::lock_guard guard(gLock);
    sBusPlace& place = Place(bus);
    if (!place.address.isEmpty())
        QDBusConnection::disconnectFromBus(QString::fromLatin1(place.connectionName));
    place.address = address;
}

QDBusConnection DBusBus(eDBus bus)
{
    QString address;
    QString name;
    {
        std::lock_guard guard(gLock);
        const sBusPlace& place = Place(bus);
        address = place.address;
        name = QString::fromLatin1(place.connectionName);
    }
    if (address.isEmpty())
        return bus == eDBus::Session ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
    // Made once and found again by its name.
    return QDBusConnection::connectToBus(address, name);
}
