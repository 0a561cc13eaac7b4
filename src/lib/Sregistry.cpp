#include "lib/Sregistry.h"

#include <atomic>
#include <mutex>

#include "devices/SysInfo.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "startup/Settings.h"

namespace {

std::mutex gCrashCountLock;

void IncAndWrite(std::atomic<std::int32_t>& counter, const QString& valueName)
{
    std::lock_guard<std::mutex> lock(gCrashCountLock);
    const std::int32_t value = ++counter;
    RegWriteInteger(GetRegistryKeyPath() + QStringLiteral("\\Stats"), valueName, value);
}

// Closes the object's key however the block is left.
struct TKeyCloser
{
    TRegistry& reg;
    ~TKeyCloser() { reg.CloseKey(); }
};

} // namespace

QString ReplaceUserAccount(const QString& text)
{
    const QString placeholder = QStringLiteral("<UserAccount>");
    if (!text.contains(placeholder))
        return text;
    QString result = text;
    return result.replace(placeholder, GetUserAccount());
}

void RegWriteNamePath(const QString& name, const QString& path, const QString& key, TRegistry& reg)
{
    if (!reg.OpenKey(key, true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + key);
    TKeyCloser closer{reg};
    reg.WriteString(QStringLiteral("Name"), name);
    reg.WriteString(QStringLiteral("PathFilename"), path);
}

void RegReadNamePath(QString& name, QString& path, const QString& key, TRegistry& reg)
{
    name.clear();
    path.clear();
    if (!reg.OpenKey(key, false))
        return;
    TKeyCloser closer{reg};
    name = reg.ReadString(QStringLiteral("Name"));
    path = reg.ReadString(QStringLiteral("PathFilename"));
}

void RegWriteInteger(const QString& key, const QString& valueName, std::int32_t value)
{
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(key, true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + key);
    reg.WriteInteger(valueName, value);
    reg.CloseKey();
}

void IncAppliCrashCount()
{
    IncAndWrite(gSettings.NumAppliCr, QStringLiteral("NumAppliCr"));
}

void IncThreadCrashCount()
{
    IncAndWrite(gSettings.NumThreadCr, QStringLiteral("NumThreadCr"));
}
