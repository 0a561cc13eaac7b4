#include "devices/SysInfoHardware.h"

#include "devices/SysInfo.h"
#include "devices/SysInfoLog.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/MachineFacts.h"
#include "platform/ProcSys.h"
#include "platform/WinError.h"

namespace {

// Where each property of the two classes comes from: a DMI attribute, or a
// fixed text.
struct sDmiProperty
{
    const char* className;
    const char* property;
    const char* attribute;
    const char* fixed;
};

const sDmiProperty kProperties[] = {
    {"Win32_BaseBoard", "Manufacturer", "board_vendor", nullptr},
    {"Win32_BaseBoard", "Product", "board_name", nullptr},
    {"Win32_BaseBoard", "Version", "board_version", nullptr},
    {"Win32_BaseBoard", "SerialNumber", "board_serial", nullptr},
    {"Win32_BaseBoard", "Name", nullptr, "Base Board"},
    {"Win32_BIOS", "SerialNumber", "product_serial", nullptr},
    {"Win32_BIOS", "Manufacturer", "bios_vendor", nullptr},
    {"Win32_BIOS", "Name", "bios_version", nullptr},
    {"Win32_BIOS", "Version", "bios_version", nullptr},
    {"Win32_BIOS", "ReleaseDate", "bios_date", nullptr},
};

const QString kBaseBoard = QStringLiteral("Win32_BaseBoard");
const QString kBios = QStringLiteral("Win32_BIOS");

[[noreturn]] void Raise(int line, const char* message)
{
    throw ExceptionEx(kSysInfoUnit, line, QStringLiteral("GetHardwareInformation"), QLatin1String(message),
                      eLogLevel::Warning, QString(), -1);
}

bool IsKnownClass(const QString& className)
{
    for (const sDmiProperty& p : kProperties)
        if (className == QLatin1String(p.className))
            return true;
    return false;
}

// The value of a property of the class; false when it is not reported.
bool ReadProperty(const QString& root, const QString& className, const QString& property, QString& value)
{
    for (const sDmiProperty& p : kProperties) {
        if (className != QLatin1String(p.className) || property != QLatin1String(p.property))
            continue;
        if (p.fixed != nullptr) {
            value = QLatin1String(p.fixed);
            return true;
        }
        return ReadDmiAttribute(root, QLatin1String(p.attribute), value) == ERROR_SUCCESS;
    }
    return false;
}

} // namespace

QString PropertyOf(const TPropertyMap& map, const QString& key)
{
    const auto it = map.find(key);
    return it != map.end() ? it->second : QString();
}

void GetHardwareInformation(QString& result, TPropertyMap* map, const QString& className,
                            const QStringList& properties)
{
    const QString root = SysInfoRoot();
    const int state = DmiFolderState(root);
    if (state != ERROR_SUCCESS && state != ERROR_PATH_NOT_FOUND)
        Raise(__LINE__, "ConnectServer failed!!!");
    if (!IsKnownClass(className))
        Raise(__LINE__, "ExecQuery failed!!!");
    if (state == ERROR_PATH_NOT_FOUND)
        return; // no DMI table: a class without instances
    for (qsizetype i = 0; i < properties.size(); ++i) {
        QString value;
        if (!ReadProperty(root, className, properties[i], value))
            continue;
        if (map != nullptr)
            (*map)[className + QStringLiteral("::") + properties[i]] = value;
        if (i == 0)
            result = value;
    }
}

QString GetHardwareProperty(const QString& className, const QString& property)
{
    QString result;
    GetHardwareInformation(result, nullptr, className, {property});
    return result;
}

QString GetBaseBoardSerial()
{
    const QString serial = GetHardwareProperty(kBaseBoard, QStringLiteral("SerialNumber"));
    return serial == QLatin1String("Default string") ? QString() : serial;
}

QString GetMotherboardDescription()
{
    const QString root = SysInfoRoot();
    FIRMWARE_TYPE firmware = FirmwareTypeUnknown;
    if (!FirmwareTypeOf(root + QStringLiteral("/sys/firmware"), &firmware))
        firmware = FirmwareTypeUnknown;
    QString text = firmware == FirmwareTypeBios   ? QStringLiteral("(BIOS);")
                   : firmware == FirmwareTypeUefi ? QStringLiteral("(UEFI);")
                                                  : QStringLiteral("(?);");

    TPropertyMap map;
    try {
        QString first;
        GetHardwareInformation(first, &map, kBios,
                               {QStringLiteral("SerialNumber"), QStringLiteral("Manufacturer"), QStringLiteral("Name"),
                                QStringLiteral("Version"), QStringLiteral("ReleaseDate")});
        first.clear();
        GetHardwareInformation(first, &map, kBaseBoard,
                               {QStringLiteral("Manufacturer"), QStringLiteral("Product"), QStringLiteral("Version"),
                                QStringLiteral("SerialNumber"), QStringLiteral("Name")});
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    }
    text += QStringLiteral("MB=[") + PropertyOf(map, QStringLiteral("Win32_BaseBoard::Manufacturer")) + u';'
            + PropertyOf(map, QStringLiteral("Win32_BaseBoard::Product")) + u';'
            + PropertyOf(map, QStringLiteral("Win32_BaseBoard::Version")) + u';' + GetBaseBoardSerial() + u']';
    // The firmware's release date, which Windows also keeps as "BIOSReleaseDate".
    QString releaseDate;
    ReadDmiAttribute(root, QStringLiteral("bios_date"), releaseDate);
    text += QStringLiteral("BIOS=[") + releaseDate + u';' + PropertyOf(map, QStringLiteral("Win32_BIOS::Name")) + u']';
    return text;
}
