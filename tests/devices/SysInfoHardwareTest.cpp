#include "devices/SysInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/LogCapture.h"
#include "common/SysTree.h"
#include "lib/LibSpec.h"
#include "lib/MD5.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

using testutil::TSysTree;

const QString kDmi = QStringLiteral("/sys/class/dmi/id/");

class SysInfoHardwareTest : public ::testing::Test
{
protected:
    SysInfoHardwareTest()
    {
        Dmi("board_vendor", "Maker");
        Dmi("board_name", "Board 1");
        Dmi("board_version", "Rev 1.0");
        Dmi("board_serial", "S123");
        Dmi("bios_vendor", "American Megatrends Inc.");
        Dmi("bios_version", "Firmware 1.2");
        Dmi("bios_date", "06/12/2019");
        Dmi("product_serial", "P-42");
        tree.Folder(QStringLiteral("/sys/firmware/efi"));
    }
    void Dmi(const char* name, const QByteArray& value) const
    {
        tree.Write(kDmi + QLatin1String(name), value + '\n');
    }
    static std::uint64_t Expected48(const QByteArray& text) { return MD5StringTo64(text, true) & 0xFFFFFFFFFFFFull; }

    TSysTree tree;
    testutil::TSysInfoRootGuard root{tree.Root()};
};

TEST_F(SysInfoHardwareTest, MotherboardFromTheDmiTable)
{
    EXPECT_EQ(GetMotherboardDescription(), QStringLiteral("(UEFI);MB=[Maker;Board 1;Rev 1.0;S123]BIOS=[06/12/2019;Firmware 1.2]"));

    TPropertyMap map;
    QString result;
    GetHardwareInformation(result, &map, QStringLiteral("Win32_BaseBoard"),
                           {QStringLiteral("Manufacturer"), QStringLiteral("Product"), QStringLiteral("Version"),
                            QStringLiteral("SerialNumber"), QStringLiteral("Name")});
    EXPECT_EQ(result, QStringLiteral("Maker"));
    EXPECT_EQ(map, (TPropertyMap{{QStringLiteral("Win32_BaseBoard::Manufacturer"), QStringLiteral("Maker")},
                                 {QStringLiteral("Win32_BaseBoard::Name"), QStringLiteral("Base Board")},
                                 {QStringLiteral("Win32_BaseBoard::Product"), QStringLiteral("Board 1")},
                                 {QStringLiteral("Win32_BaseBoard::SerialNumber"), QStringLiteral("S123")},
                                 {QStringLiteral("Win32_BaseBoard::Version"), QStringLiteral("Rev 1.0")}}));
    EXPECT_EQ(PropertyOf(map, QStringLiteral("Win32_BaseBoard::product")), QString()); // keys keep their case
    EXPECT_EQ(GetHardwareProperty(QStringLiteral("Win32_BIOS"), QStringLiteral("SerialNumber")), QStringLiteral("P-42"));
    EXPECT_EQ(GetHardwareProperty(QStringLiteral("Win32_BIOS"), QStringLiteral("Version")), QStringLiteral("Firmware 1.2"));
    EXPECT_EQ(GetHardwareProperty(QStringLiteral("Win32_BIOS"), QStringLiteral("ReleaseDate")), QStringLiteral("06/12/2019"));

    // A property not reported leaves result and map alone; result is not cleared first.
    TPropertyMap partial;
    result = QStringLiteral("kept");
    GetHardwareInformation(result, &partial, QStringLiteral("Win32_BaseBoard"),
                           {QStringLiteral("Nothing"), QStringLiteral("Product")});
    EXPECT_EQ(result, QStringLiteral("kept"));
    EXPECT_EQ(partial.size(), 1u);

    try {
        GetHardwareProperty(QStringLiteral("Win32_Processor"), QStringLiteral("Name"));
        ADD_FAILURE() << "an unknown class must raise";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, QStringLiteral("ExecQuery failed!!!"));
        EXPECT_EQ(e.SourceFile, QStringLiteral("SysInfo.cpp"));
        EXPECT_EQ(e.Function, QStringLiteral("GetHardwareInformation"));
        EXPECT_EQ(e.Level, eLogLevel::Warning);
        EXPECT_EQ(e.Code, -1);
        EXPECT_EQ(e.Details, QString());
    }
}

TEST_F(SysInfoHardwareTest, PlaceholdersFirmwareAndMissingFacts)
{
    Dmi("board_serial", "Default string");
    EXPECT_EQ(GetBaseBoardSerial(), QString());
    EXPECT_EQ(HashBaseBoardSerial(), 0u);
    EXPECT_EQ(GetIdMBSN(), QByteArray("0000000000000000"));
    EXPECT_EQ(GetMotherboardDescription(), QStringLiteral("(UEFI);MB=[Maker;Board 1;Rev 1.0;]BIOS=[06/12/2019;Firmware 1.2]"));
    Dmi("board_serial", "default string"); // only the exact placeholder
    EXPECT_EQ(GetBaseBoardSerial(), QStringLiteral("default string"));

    QDir(tree.Root() + QStringLiteral("/sys/firmware/efi")).removeRecursively();
    EXPECT_TRUE(GetMotherboardDescription().startsWith(QStringLiteral("(BIOS);MB=[")));
    QDir(tree.Root() + QStringLiteral("/sys/firmware")).removeRecursively();
    EXPECT_TRUE(GetMotherboardDescription().startsWith(QStringLiteral("(?);MB=[")));

    // An attribute only root may read is a property not reported.
    QFile::remove(tree.Root() + kDmi + QStringLiteral("board_serial"));
    tree.Folder(kDmi + QStringLiteral("board_serial"));
    EXPECT_EQ(GetBaseBoardSerial(), QString());
    EXPECT_EQ(GetIdMBSN(), QByteArray("0000000000000000"));

    // No DMI table at all (containers): classes without instances, nothing logged, nothing raised.
    testutil::TLogCapture log;
    QDir(tree.Root() + QStringLiteral("/sys/class/dmi")).removeRecursively();
    EXPECT_EQ(GetMotherboardDescription(), QStringLiteral("(?);MB=[;;;]BIOS=[;]"));
    EXPECT_EQ(GetIdMAC(), Expected48("Salt70731|||"));
    EXPECT_EQ(GetIdMBSN(), QByteArray("0000000000000000"));
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("SysInfo.cpp")).empty());
}

TEST_F(SysInfoHardwareTest, AnUnreadableDmiFolderEndsTheDescription)
{
    testutil::TLogCapture log;
    QDir(tree.Root() + QStringLiteral("/sys/class/dmi")).removeRecursively();
    tree.Write(QStringLiteral("/sys/class/dmi/id"), "not a folder");
    try {
        GetMotherboardDescription();
        ADD_FAILURE() << "the serial's query must raise";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, QStringLiteral("ConnectServer failed!!!"));
    }
    // The firmware's query failed once and was logged; the board's query did not run.
    const auto entries = log.EntriesOf(QStringLiteral("SysInfo.cpp"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.description, QStringLiteral("ConnectServer failed!!!"));
    EXPECT_EQ(entries[0].first.level, QStringLiteral("Warning"));
    EXPECT_EQ(entries[0].first.function, QStringLiteral("GetHardwareInformation"));
    // The MAC identifier logs and goes on; MBSN raises.
    EXPECT_EQ(GetIdMAC(), Expected48("Salt70731|||"));
    EXPECT_THROW(GetIdMBSN(), ExceptionEx);
    EXPECT_THROW(GetComputerSummaryShort(sRunCounters()), ExceptionEx);
}

TEST_F(SysInfoHardwareTest, Identifiers)
{
    EXPECT_EQ(GetIdMAC(), Expected48("Salt70731|Board 1|Rev 1.0|"));
    EXPECT_LE(GetIdMAC(), 0xFFFFFFFFFFFFull);
    // Texts are hashed in Windows-1252.
    Dmi("board_name", "B\xC3\xB6" "ard \xE2\x82\xAC");
    EXPECT_EQ(GetIdMAC(), Expected48("Salt70731|B\xF6" "ard \x80|Rev 1.0|"));

    const QByteArray serialHex = IdHexText(MD5StringTo64("S123BOARD SALT 323", true), 16).toLatin1();
    EXPECT_EQ(serialHex.size(), 16);
    EXPECT_EQ(GetIdMBSN(), MD5String(serialHex).left(16).toUpper());

    // No physical adapter: twelve zeros.
    EXPECT_EQ(GetIdMAC2(false), QByteArray("000000000000"));
    EXPECT_EQ(GetIdMAC2(true), MD5String("000000000000NIC SALT 3175").left(12).toUpper());
    tree.Write(QStringLiteral("/sys/devices/pci/eth/net/eth0/ifindex"), "2\n");
    tree.Write(QStringLiteral("/sys/devices/pci/eth/net/eth0/address"), "00:1a:2b:3c:4d:5e\n");
    tree.Link(QStringLiteral("/sys/devices/pci/eth/net/eth0/device"), QStringLiteral("../.."));
    tree.Link(QStringLiteral("/sys/class/net/eth0"), QStringLiteral("../../devices/pci/eth/net/eth0"));
    EXPECT_EQ(GetIdMAC2(false), QByteArray("001A2B3C4D5E"));
    const QByteArray salted = GetIdMAC2(true);
    EXPECT_EQ(salted, MD5String("001A2B3C4D5ENIC SALT 3175").left(12).toUpper());
    EXPECT_EQ(salted.size(), 12);

    // IDS: the descriptor of the disk that holds the working folder.
    tree.BuildWorkstation();
    QByteArray mounts;
    QFile table(tree.Root() + QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    mounts = table.readAll() + "30 21 259:1 / " + GetWorkingDir().toUtf8().replace(" ", "\\040")
             + " rw - ext4 /dev/nvme0n1p1 rw\n";
    table.close();
    tree.Mounts(mounts);
    EXPECT_EQ(GetIdIDS(), MD5StringTo64("WDC PC SN73011170101" "20085D800123" "VOLUME IDENTITY SALT 145", true));
    EXPECT_EQ(IdHexText(GetIdIDS(), 16).size(), 16);

    // Two runs agree.
    EXPECT_EQ(GetIdMAC(), GetIdMAC());
    EXPECT_EQ(GetIdIDS(), GetIdIDS());
    EXPECT_EQ(GetIdMAC2(true), GetIdMAC2(true));
    EXPECT_EQ(GetIdMBSN(), GetIdMBSN());
}

TEST(SysInfoIds, HexTexts)
{
    EXPECT_EQ(IdHexText(0x1A2B, 12), QStringLiteral("000000001A2B"));
    EXPECT_EQ(IdHexText(0xFFFFFFFFFFFFFFFFull, 16), QStringLiteral("FFFFFFFFFFFFFFFF"));
    EXPECT_EQ(IdHexText(0, 16), QStringLiteral("0000000000000000"));
}

} // namespace
