#include "platform/DBusFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include "platform/DBusBuses.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager that is started by the bus for the call needs a moment.
constexpr int kTimeoutMs = 10000;

bool CallFileManager(const QString& method, const QUrl& uri)
{
    if (uri.isEmpty())
        return false;
    QDBusConnection bus = DBusBus(eDBus::Session);
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    // The encoded text keeps the bytes of a name that is not UTF-8.
    call << QStringList{QString::fromLatin1(uri.toEncoded())} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool FileManagerShowItem(const QUrl& uri)
{
    return CallFileManager(QStringLiteral("ShowItems"), uri);
}

bool FileManagerShowItemProperties(const QUrl& uri)
{
    return CallFileManager(QStringLiteral("ShowItemProperties"), uri);
}

bool FileManagerShowFolder(const QUrl& uri)
{
    return CallFileManager(QStringLiteral("ShowFolders"), uri);
}
