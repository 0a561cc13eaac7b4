#include "platform/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "platform/DBusBuses.h"

namespace {

// Docks read the entry from the arguments, whatever the object path.
const QString kPath = QStringLiteral("/com/canonical/unity/launcherentry/quenlowe");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

} // namespace

TLauncherEntry::TLauncherEntry(const QString& appUri) : appUri_(appUri)
{
}

TLauncherEntry::~TLauncherEntry() = default;

bool TLauncherEntry::Connect()
{
    bus_.reset();
    QDBusConnection bus = DBusBus(eDBus::Session);
    if (!bus.isConnected())
        return false;
    bus_ = std::make_unique<QDBusConnection>(bus);
    return true;
}

void TLauncherEntry::SendProgress(double progress, bool visible)
{
    if (bus_ == nullptr)
        return;
    QDBusMessage update = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("progress"), progress},
                                 {QStringLiteral("progress-visible"), visible}};
    update << appUri_ << properties;
    bus_->send(update);
}

void TLauncherEntry::Disconnect()
{
    bus_.reset();
}
