#include "devices/SysInfoIds.h"

#include "devices/SysInfo.h"
#include "devices/SysInfoLog.h"
#include "lib/LibSpec.h"
#include "lib/MD5.h"
#include "platform/AnsiCodePage.h"
#include "platform/ExceptionEx.h"
#include "platform/LogSink.h"
#include "platform/MachineFacts.h"

namespace {

constexpr std::uint64_t kLow48Bits = 0xFFFFFFFFFFFFull;

std::uint64_t Digest64(const QString& text)
{
    return MD5StringTo64(StringToAnsi(text), true);
}

} // namespace

QString IdHexText(std::uint64_t value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

std::uint64_t GetIdMAC()
{
    TPropertyMap map;
    try {
        QString first;
        GetHardwareInformation(first, &map, QStringLiteral("Win32_BaseBoard"),
                               {QStringLiteral("Product"), QStringLiteral("Version")});
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    }
    const QString text = QStringLiteral("Salt70731|") + PropertyOf(map, QStringLiteral("Win32_BaseBoard::Product"))
                         + u'|' + PropertyOf(map, QStringLiteral("Win32_BaseBoard::Version")) + u'|';
    return Digest64(text) & kLow48Bits;
}

std::uint64_t GetIdIDS()
{
    const TVolumeInfo volume(GetWorkingDir());
    return Digest64(volume.vendorId + volume.productId + volume.productRevision + volume.serialNumber
                    + QStringLiteral("VOLUME IDENTITY SALT 145"));
}

QByteArray GetIdMAC2(bool salted)
{
    const QByteArray hex = IdHexText(FirstPhysicalAdapterAddress(SysInfoRoot()), 12).toLatin1();
    if (!salted)
        return hex;
    return MD5String(hex + "NIC SALT 3175").left(12).toUpper();
}

std::uint64_t HashBaseBoardSerial()
{
    const QString serial = GetBaseBoardSerial();
    return serial.isEmpty() ? 0 : Digest64(serial + QStringLiteral("BOARD SALT 323"));
}

QByteArray GetIdMBSN()
{
    const std::uint64_t value = HashBaseBoardSerial();
    if (value == 0)
        return QByteArray("0000000000000000");
    return MD5String(IdHexText(value, 16).toLatin1()).left(16).toUpper();
}
