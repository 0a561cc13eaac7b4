#include "platform/UserAccount.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

TEST(UserAccount, ProfileFolderAndAccount)
{
    const QString profile = GetUserProfileDir();
    ASSERT_FALSE(profile.isEmpty());
    EXPECT_EQ(GetUserAccount(), QFileInfo(profile).fileName());
    EXPECT_FALSE(GetUserAccount().contains(QLatin1Char('/')));
}

TEST(UserAccount, AccountHomeIsThePasswordDatabasesWhateverHomeSays)
{
    const passwd* account = ::getpwuid(::geteuid());
    if (account == nullptr || account->pw_dir == nullptr)
        GTEST_SKIP() << "no entry for this account";
    GetUserProfileDir(); // cached from the real $HOME for the other tests
    const QByteArray saved = qgetenv("HOME");
    QTemporaryDir elsewhere;
    qputenv("HOME", elsewhere.path().toUtf8());
    EXPECT_EQ(GetAccountHomeDir(), QString::fromLocal8Bit(account->pw_dir));
    qputenv("HOME", saved);
}

} // namespace
