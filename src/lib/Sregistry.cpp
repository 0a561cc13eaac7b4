#include "lib/Sregistry.h"

#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "platform/UserAccount.h"

namespace {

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
