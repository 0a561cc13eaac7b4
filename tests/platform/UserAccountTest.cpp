#include "platform/UserAccount.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

TEST(UserAccount, ProfileFolderAndAccount)
{
    const QString profile = GetUserProfileDir();
    ASSERT_FALSE(profile.isEmpty());
    EXPECT_EQ(GetUserAccount(), QFileInfo(profile).fileName());
    EXPECT_FALSE(GetUserAccount().contains(QLatin1Char('/')));
}

} // namespace
