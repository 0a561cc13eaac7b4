#include "startup/ProfileStore.h"

#include <algorithm>

#include <QCollator>

#include "lib/LibSpec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/Registry.h"

namespace {

const QString kUnit = QStringLiteral("Profiles");
const QString kDefaultProfile = QStringLiteral("DefaultProfile");
const QString kLoadDirs = QLatin1String(kProfileLoadDirs);

QString ProfileKey(const QString& name)
{
    return ProfilesKeyPath() + QLatin1Char('\\') + name;
}

// A key name holds no backslash, which separates the names of a path, and
// is not empty.
bool IsKeyName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\\'));
}

QString Folded(const QString& name)
{
    return name.toCaseFolded();
}

QString TypeName(std::uint32_t kind)
{
    switch (kind) {
    case REG_NONE:
        return QStringLiteral("missing");
    case REG_SZ:
    case REG_EXPAND_SZ:
        return QStringLiteral("a text");
    case REG_DWORD:
        return QStringLiteral("an integer");
    case REG_QWORD:
        return QStringLiteral("a 64-bit integer");
    case REG_BINARY:
        return QStringLiteral("binary data");
    default:
        return QStringLiteral("of type ") + QString::number(kind);
    }
}

} // namespace

QString ProfilesKeyPath()
{
    return GetRegistryKeyPath() + QStringLiteral("\\Profiles");
}

QString ProfileStagingKeyPath()
{
    return GetRegistryKeyPath() + QStringLiteral("\\ProfileBeingSaved");
}

void ListProfiles(QStringList& list)
{
    list.clear();
    TRegistry reg(KEY_ALL_ACCESS);
    if (reg.OpenKey(ProfilesKeyPath(), true))
        list = reg.GetKeyNames();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

bool ProfileExists(const QString& name)
{
    QStringList names;
    ListProfiles(names);
    return names.contains(name, Qt::CaseSensitive);
}

bool SameProfileName(const QString& a, const QString& b)
{
    return Folded(a) == Folded(b);
}

bool ProfileNameTaken(const QString& name)
{
    QStringList names;
    ListProfiles(names);
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return SameProfileName(n, name); });
}

bool IsValidProfileName(const QString& name)
{
    if (name.trimmed().isEmpty() || !IsKeyName(name))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

std::optional<std::int32_t> ReadProfileLoadDirs(const QString& name)
{
    TRegistry reg(KEY_READ);
    if (!OpenProfileKey(reg, name) || reg.GetValueKind(kLoadDirs) != REG_DWORD)
        return std::nullopt;
    return reg.ReadInteger(kLoadDirs);
}

QString GetDefaultProfile(bool check)
{
    QString name;
    {
        TRegistry reg(KEY_READ);
        if (reg.OpenKeyReadOnly(ProfilesKeyPath())) {
            try {
                name = reg.ReadString(kDefaultProfile);
            } catch (const ERegistryException&) {
                name.clear(); // not a text: no default
            }
        }
    }
    if (check) {
        QStringList names;
        ListProfiles(names);
        const QString folded = Folded(name);
        const bool listed = !name.isEmpty() && std::any_of(names.begin(), names.end(), [&](const QString& n) {
            return Folded(n) == folded;
        });
        if (!listed)
            return names.isEmpty() ? QString() : names.first();
    }
    return name;
}

void SetDefaultProfile(const QString& name)
{
    TRegistry reg(KEY_ALL_ACCESS);
    if (!reg.OpenKey(ProfilesKeyPath(), true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + ProfilesKeyPath());
    reg.WriteString(kDefaultProfile, name);
}

QString GetFirstProfile()
{
    QStringList names;
    ListProfiles(names);
    return names.isEmpty() ? QString() : names.first();
}

void WriteProfileValues(const QString& name, const TProfileValues& values, std::optional<std::int32_t> loadDirs)
{
    if (name.isEmpty())
        return;
    if (!IsKeyName(name))
        throw ERegistryException(QStringLiteral("A profile name cannot hold a backslash: ") + name);
    TRegistry reg(KEY_ALL_ACCESS);
    const QString staging = ProfileStagingKeyPath();
    const QString target = ProfileKey(name);
    if (!reg.OpenKey(ProfilesKeyPath(), true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + ProfilesKeyPath());
    reg.CloseKey();
    reg.DeleteKey(staging);

    // The old key's values that this save does not write stay.
    struct sKept
    {
        QString name;
        std::uint32_t type;
        std::int64_t number;
        QString text;
        QByteArray data;
    };
    std::vector<sKept> kept;
    if (reg.OpenKeyReadOnly(target)) {
        QStringList written;
        for (const sProfileValue& v : values)
            written << Folded(v.name);
        if (loadDirs)
            written << Folded(kLoadDirs);
        for (const QString& valueName : reg.GetValueNames()) {
            if (written.contains(Folded(valueName)))
                continue;
            sKept k{valueName, reg.GetValueKind(valueName), 0, QString(), QByteArray()};
            if (k.type == REG_DWORD)
                k.number = reg.ReadInteger(valueName);
            else if (k.type == REG_QWORD)
                k.number = reg.ReadInt64(valueName);
            else if (k.type == REG_SZ || k.type == REG_EXPAND_SZ)
                k.text = reg.ReadString(valueName);
            else if (k.type == REG_BINARY)
                k.data = reg.ReadBinaryData(valueName);
            else
                continue;
            kept.push_back(std::move(k));
        }
        reg.CloseKey();
    }

    if (!reg.OpenKey(staging, true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + staging);
    for (const sProfileValue& v : values) {
        if (v.isText)
            reg.WriteString(v.name, v.text);
        else
            reg.WriteInteger(v.name, v.number);
    }
    for (const sKept& k : kept) {
        switch (k.type) {
        case REG_DWORD:
            reg.WriteInteger(k.name, std::int32_t(k.number));
            break;
        case REG_QWORD:
            reg.WriteInt64(k.name, k.number);
            break;
        case REG_SZ:
            reg.WriteString(k.name, k.text);
            break;
        case REG_EXPAND_SZ:
            reg.WriteExpandString(k.name, k.text);
            break;
        default:
            reg.WriteBinaryData(k.name, k.data);
            break;
        }
    }
    if (loadDirs)
        reg.WriteInteger(kLoadDirs, *loadDirs);
    reg.CloseKey();
    if (!reg.MoveKey(staging, target))
        throw ERegistryException(QStringLiteral("Failed to store the profile ") + name);
}

bool DeleteProfile(const QString& name)
{
    TRegistry reg(KEY_ALL_ACCESS);
    const bool deleted = IsKeyName(name) && reg.DeleteKey(ProfileKey(name));
    if (!deleted)
        LogAdd(kUnit, __LINE__, QStringLiteral("DeleteProfile"), QStringLiteral("Profile not deleted"),
               eLogLevel::Warning, QStringLiteral("Profile=") + name);
    return !deleted;
}

bool DeleteUnfinishedProfileSave()
{
    TRegistry reg(KEY_ALL_ACCESS);
    const bool found = reg.DeleteKey(ProfileStagingKeyPath());
    if (found)
        LogAdd(kUnit, __LINE__, QStringLiteral("DeleteUnfinishedProfileSave"),
               QStringLiteral("A profile save cut short was dropped"), eLogLevel::Warning);
    return found;
}

bool OpenProfileKey(TRegistry& reg, const QString& name)
{
    return IsKeyName(name) && reg.OpenKeyReadOnly(ProfileKey(name));
}

QString StoredValueMismatch(TRegistry& reg, const QString& name, bool text)
{
    const std::uint32_t kind = reg.GetValueKind(name);
    if (kind == REG_NONE)
        return QStringLiteral("missing");
    if (text ? kind == REG_SZ || kind == REG_EXPAND_SZ : kind == REG_DWORD)
        return QString();
    return (text ? QStringLiteral("a text expected, ") : QStringLiteral("an integer expected, ")) + TypeName(kind)
           + QStringLiteral(" found");
}

sValueMismatch StoredValueHeld(TRegistry& reg, const QString& name)
{
    sValueMismatch held;
    try {
        const std::uint32_t kind = reg.GetValueKind(name);
        if (kind == REG_DWORD)
            held.heldNumber = reg.ReadInteger(name);
        else if (kind == REG_SZ || kind == REG_EXPAND_SZ)
            held.heldText = reg.ReadString(name);
        held.heldKind = kind;
    } catch (const ERegistryException&) {
        held.heldKind = 0;
    }
    return held;
}

void LogProfileNotLoaded(const QString& profile, const sProfileLoadFailure& failure)
{
    LogAdd(kUnit, __LINE__, QStringLiteral("LoadProfile"), QStringLiteral("Profile not loaded"), eLogLevel::Warning,
           QStringLiteral("Profile=") + profile + QStringLiteral(" Value=") + failure.value
               + QStringLiteral(" Reason=") + failure.reason);
}
