#include "lib/Sregistry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/UserFolders.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "platform/UserAccount.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

class SregistryTest : public ::testing::Test
{
protected:
    void SetUp() override { TRegistry::SetStoreFile(dir.path() + QStringLiteral("/Registry.db")); }
    void TearDown() override { TRegistry::SetStoreFile(QString()); }

    QTemporaryDir dir;
};

// Stands in for a text control: anything with setText.
struct TFakeEdit
{
    void setText(const QString& t) { text = t; }
    QString text = QStringLiteral("old");
};

TEST(Sregistry, ReplaceUserAccount)
{
    const QString account = GetUserAccount();
    EXPECT_EQ(ReplaceUserAccount(QStringLiteral("/home/x/OneDrive")), QStringLiteral("/home/x/OneDrive"));
    EXPECT_EQ(ReplaceUserAccount(QStringLiteral("/home/<UserAccount>/a/<UserAccount>")),
              QStringLiteral("/home/") + account + QStringLiteral("/a/") + account);
    EXPECT_EQ(ReplaceUserAccount(QStringLiteral("/home/<useraccount>")), QStringLiteral("/home/<useraccount>"));
}

TEST_F(SregistryTest, NamePathPairs)
{
    TRegistry reg;
    const QString key = GetRegistryKeyPath() + QStringLiteral("\\Cloud\\Dropbox");
    RegWriteNamePath(QStringLiteral("Dropbox"), QStringLiteral("/home/<UserAccount>/Dropbox"), key, reg);
    EXPECT_FALSE(reg.HasCurrentKey()); // closed afterwards

    QString name, path;
    RegReadNamePath(name, path, key, reg);
    EXPECT_EQ(name, QStringLiteral("Dropbox"));
    EXPECT_EQ(path, QStringLiteral("/home/<UserAccount>/Dropbox"));
    EXPECT_FALSE(reg.HasCurrentKey());

    TFakeEdit nameEdit, pathEdit;
    RegReadNamePath(nameEdit, pathEdit, GetRegistryKeyPath() + QStringLiteral("\\Cloud\\Missing"), reg);
    EXPECT_EQ(nameEdit.text, QString());
    EXPECT_EQ(pathEdit.text, QString());

    // A value stored with another type is an error; the key is closed anyway.
    ASSERT_TRUE(reg.OpenKey(key, false));
    reg.WriteInteger(QStringLiteral("PathFilename"), 5);
    reg.CloseKey();
    EXPECT_THROW(RegReadNamePath(name, path, key, reg), ERegistryException);
    EXPECT_FALSE(reg.HasCurrentKey());

    // A key that cannot be made (an empty name in it) is an error, not a write elsewhere.
    EXPECT_THROW(RegWriteNamePath(QStringLiteral("n"), QStringLiteral("p"), QStringLiteral("Software\\\\Bad"), reg),
                 ERegistryException);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Bad")));
}

TEST_F(SregistryTest, WriteIntegerCreatesTheKey)
{
    RegWriteInteger(QStringLiteral("Software\\Other\\Deep"), QStringLiteral("Value"), -7);
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Other\\Deep"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Value")), -7);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Value")), rdInteger);
}

} // namespace
