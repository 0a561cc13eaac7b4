// The file manager's calls on a bus of the test's own: a dbus-daemon started
// for it and a fake file manager that records what it is asked.

#include <gtest/gtest.h>

#include "common/FakeFileManager.h"
#include "common/PrivateBus.h"
#include "platform/DBusFileManager.h"
#include "platform/FileNameCodec.h"
#include "platform/SystemPath.h"

namespace {

class DBusFileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(bus.Address().isEmpty()); }
    void StartFileManager() { ASSERT_TRUE(fake.Start(bus.Address())); }

    testutil::TPrivateBus bus;
    testutil::TFakeFileManager fake;
};

TEST_F(DBusFileManagerTest, ShowsTheItemItsPropertiesAndAFolderByTheirUri)
{
    // A name that is not UTF-8 reaches the file manager as its own bytes.
    const QString path = DecodeFileName(QByteArrayLiteral("/tmp/Caf\xe9 noir/a b.mp3"));
    const QUrl uri = LocalFileUrl(path);
    ASSERT_FALSE(uri.isEmpty());

    // Nobody owns the name yet.
    EXPECT_FALSE(FileManagerShowItem(uri));
    EXPECT_FALSE(FileManagerShowItemProperties(uri));
    EXPECT_FALSE(FileManagerShowFolder(uri));

    StartFileManager();
    EXPECT_TRUE(FileManagerShowItem(uri));
    EXPECT_TRUE(FileManagerShowItemProperties(uri));
    EXPECT_TRUE(FileManagerShowFolder(uri));
    fake.SetRefusing(true);
    EXPECT_FALSE(FileManagerShowItem(uri));

    const auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 4u);
    const QString encoded = QStringLiteral("file:///tmp/Caf%E9%20noir/a%20b.mp3");
    EXPECT_EQ(QString::fromLatin1(uri.toEncoded()), encoded);
    EXPECT_EQ(calls[0].member, QStringLiteral("ShowItems"));
    EXPECT_EQ(calls[1].member, QStringLiteral("ShowItemProperties"));
    EXPECT_EQ(calls[2].member, QStringLiteral("ShowFolders"));
    for (const auto& call : calls) {
        EXPECT_EQ(call.uris, QStringList{encoded});
        EXPECT_EQ(call.startupId, QString());
    }

    // An empty URL calls nobody.
    EXPECT_FALSE(FileManagerShowItem(QUrl()));
    EXPECT_EQ(fake.Calls().size(), 4u);
}

} // namespace
