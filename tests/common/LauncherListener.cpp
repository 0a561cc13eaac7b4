#include "common/LauncherListener.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "common/EventWait.h"
#include "platform/DBusBuses.h"

namespace testutil {

namespace {

const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kMarkerInterface = QStringLiteral("org.quenlowe.Test");

} // namespace

TLauncherListener::TLauncherListener(const QString& busAddress) : connectionName_(QStringLiteral("launcher-listener"))
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName_);
    listening_ = bus.isConnected()
                 && bus.connect(QString(), QString(), kInterface, QStringLiteral("Update"), this,
                                SLOT(Update(QString, QVariantMap)))
                 && bus.connect(QString(), QString(), kMarkerInterface, QStringLiteral("Marker"), this,
                                SLOT(Marker()));
}

TLauncherListener::~TLauncherListener()
{
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool TLauncherListener::Flush()
{
    // The marker goes through the program's connection, so the bus delivers
    // it after everything the program sent before.
    markerSeen_ = false;
    QDBusConnection program = DBusBus(eDBus::Session);
    if (!program.isConnected())
        return false;
    program.send(QDBusMessage::createSignal(QStringLiteral("/"), kMarkerInterface, QStringLiteral("Marker")));
    return ProcessEventsUntil([this] { return markerSeen_; }, 10000);
}

void TLauncherListener::Update(const QString& appUri, const QVariantMap& properties)
{
    updates_.push_back({appUri, properties});
}

void TLauncherListener::Marker()
{
    markerSeen_ = true;
}

} // namespace testutil
