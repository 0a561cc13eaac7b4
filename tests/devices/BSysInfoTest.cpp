#include "devices/BSysInfo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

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

} // namespace
