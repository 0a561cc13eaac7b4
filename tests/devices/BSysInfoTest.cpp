#include "devices/BSysInfo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "common/TestUtil.h"
#include "platform/UserAccount.h"

namespace {

TEST(BSysInfo, MemorySnapshotIsNameTabValueLines)
{
    const QString snapshot = GetMemorySnapshot();
    ASSERT_TRUE(snapshot.endsWith(QStringLiteral("\r\n")));
    const QStringList lines = snapshot.left(snapshot.size() - 2).split(QStringLiteral("\r\n"));
    static const QRegularExpression line(QStringLiteral("^[A-Za-z_]+=\t\\d+ (kB|%)$"));
    for (const QString& l : lines)
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    for (const char* name : {"MemoryLoad=", "MemTotal=", "CommitLimit=", "VmRSS=", "VmHWM="})
        EXPECT_TRUE(snapshot.contains(QLatin1String(name))) << name;
}

TEST(BSysInfo, VersionBannerTags)
{
    const struct
    {
        int tagBits;
        bool architectureFlag;
        const char* separator;
        const char* expected;
    } cases[] = {
        {3, true, " ", "Quenlowe v4.027 INNO x64"},
        {3, false, " ", "Quenlowe v4.027 INNO (64 bits)"},
        {1, true, " ", "Quenlowe v4.027 INNO"},
        {2, false, "-", "Quenlowe-v4.027-(64 bits)"},
        {0, true, " ", "Quenlowe v4.027"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetVersionBanner(1, true, QString::fromLatin1(c.separator), 0, 0, c.tagBits, c.architectureFlag),
                  QString::fromLatin1(c.expected));
}

TEST(BSysInfo, InterfaceLanguage)
{
    const struct
    {
        const char* locale;
        int primary;
    } cases[] = {{"de_AT.UTF-8", 0x07}, {"de", 0x07}, {"pt_BR@euro", 0x16}, {"sv_SE", 0x1D}, {"nb_NO", 0x14},
                 {"zh_TW.Big5", 0x04}, {"C", 0x09},       {"POSIX", 0x09},  {"", 0x09},      {"xx_YY", 0x09}};
    for (const auto& c : cases)
        EXPECT_EQ(PrimaryLanguageIdOf(QString::fromLatin1(c.locale)), c.primary) << c.locale;

    {
        const testutil::TScopedEnv language("LANGUAGE", "ru_RU:en");
        int primary = 0;
        int sub = 0;
        EXPECT_EQ(GetUILanguageText(&primary, &sub), QStringLiteral("0x19 0x01"));
        EXPECT_EQ(primary, 0x19);
        EXPECT_EQ(sub, 1);
    }
    const testutil::TScopedEnv language("LANGUAGE", "ko");
    EXPECT_EQ(GetUILanguageText(nullptr, nullptr), QStringLiteral("0x12 0x01"));
}

TEST(BSysInfo, SystemLineAndUserName)
{
    EXPECT_EQ(GetProcessBits(), int(sizeof(void*) * 8));
    const QString line = GetWindowsDescription();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" (64 bits)"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_FALSE(GetCurrentUserName().isEmpty());
}

} // namespace
