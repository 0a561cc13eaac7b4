#include "devices/SysInfo.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "devices/Wpd.h"

namespace {

TEST(SysInfo, ProcessBitsAndUserAccount)
{
    EXPECT_EQ(GetProcessBits(), int(sizeof(void*) * 8));
    const QString profile = GetUserProfileDir();
    ASSERT_FALSE(profile.isEmpty());
    EXPECT_EQ(GetUserAccount(), QFileInfo(profile).fileName());
    EXPECT_FALSE(GetUserAccount().contains(QLatin1Char('/')));
}

TEST(Wpd, IsWpdPath)
{
    EXPECT_TRUE(IsWpdPath(QStringLiteral("#Phone/DCIM/a.jpg")));
    EXPECT_TRUE(IsWpdPath(QStringLiteral("#")));
    EXPECT_FALSE(IsWpdPath(QString()));
    EXPECT_FALSE(IsWpdPath(QStringLiteral("/home/#ann")));
    EXPECT_FALSE(IsWpdPath(QStringLiteral(" #Phone")));
}

} // namespace
