#include "common/FakeFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace testutil {

namespace {

const QString kConnection = QStringLiteral("fake-file-manager");
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

class TFakeFileManager::TObject final : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> args = message.arguments();
        {
            std::lock_guard guard(lock);
            calls.push_back({message.member(), args.value(0).toStringList(), args.value(1).toString()});
        }
        QDBusConnection(connection).send(
            refuse ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("refused"))
                   : message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return QString(); }

    mutable std::mutex lock;
    std::vector<sCall> calls;
    std::atomic<bool> refuse{false};
};

TFakeFileManager::TFakeFileManager()
    : object_(std::make_unique<TObject>())
{
    thread_.start();
    object_->moveToThread(&thread_);
}

TFakeFileManager::~TFakeFileManager()
{
    if (registered_) {
        QDBusConnection bus(kConnection);
        bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(kConnection);
    }
    thread_.quit();
    thread_.wait();
    object_.reset();
}

bool TFakeFileManager::Start(const QString& busAddress)
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, kConnection);
    if (!bus.isConnected() || !bus.registerVirtualObject(kPath, object_.get()))
        return false;
    registered_ = true;
    return bus.registerService(kService);
}

std::vector<TFakeFileManager::sCall> TFakeFileManager::Calls() const
{
    std::lock_guard guard(object_->lock);
    return object_->calls;
}

void TFakeFileManager::SetRefusing(bool refuse)
{
    object_->refuse = refuse;
}

} // namespace testutil
