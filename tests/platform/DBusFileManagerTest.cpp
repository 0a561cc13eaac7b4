// The file manager's calls on a bus of the test's own: a dbus-daemon started
// for it and a fake file manager that records what it is asked.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <gtest/gtest.h>

#include "common/PrivateBus.h"
#include "platform/DBusFileManager.h"
#include "platform/FileNameCodec.h"

namespace {

// Answers every call on its path; the calls are recorded as
// (member, uris, startup id).
class FakeFileManager final : public QDBusVirtualObject
{
public:
    struct sCall
    {
        QString member;
        QStringList uris;
        QString startupId;
    };

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> args = message.arguments();
        {
            std::lock_guard guard(lock);
            calls.push_back({message.member(), args.value(0).toStringList(), args.value(1).toString()});
        }
        QDBusConnection(connection).send(refuse ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                                          QStringLiteral("refused"))
                                                : message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return QString(); }

    std::vector<sCall> Calls()
    {
        std::lock_guard guard(lock);
        return calls;
    }
    std::atomic<bool> refuse{false};

private:
    std::mutex lock;
    std::vector<sCall> calls;
};

class DBusFileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.Address().isEmpty());
        // The fake answers on a thread of its own while the caller waits.
        thread.start();
        fake = std::make_unique<FakeFileManager>();
        fake->moveToThread(&thread);
    }
    void TearDown() override
    {
        if (registered) {
            QDBusConnection fakeBus(kFakeBus);
            fakeBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
            QDBusConnection::disconnectFromBus(kFakeBus);
        }
        thread.quit();
        thread.wait();
        fake.reset();
    }
    void StartFileManager()
    {
        QDBusConnection fakeBus = QDBusConnection::connectToBus(bus.Address(), kFakeBus);
        ASSERT_TRUE(fakeBus.isConnected());
        ASSERT_TRUE(fakeBus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), fake.get()));
        ASSERT_TRUE(fakeBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        registered = true;
    }

    const QString kFakeBus = QStringLiteral("fake-file-manager");
    testutil::TPrivateBus bus;
    QThread thread;
    std::unique_ptr<FakeFileManager> fake;
    bool registered = false;
};

TEST_F(DBusFileManagerTest, ShowsTheItemAndItsPropertiesByTheirUri)
{
    // A name that is not UTF-8 reaches the file manager as its own bytes.
    const QString path = DecodeFileName(QByteArrayLiteral("/tmp/Caf\xe9 noir/a b.mp3"));
    const QUrl uri = LocalFileUrl(path);
    ASSERT_FALSE(uri.isEmpty());

    // Nobody owns the name yet.
    EXPECT_FALSE(FileManagerShowItem(uri));
    EXPECT_FALSE(FileManagerShowItemProperties(uri));

    StartFileManager();
    EXPECT_TRUE(FileManagerShowItem(uri));
    EXPECT_TRUE(FileManagerShowItemProperties(uri));
    fake->refuse = true;
    EXPECT_FALSE(FileManagerShowItem(uri));

    const auto calls = fake->Calls();
    ASSERT_EQ(calls.size(), 3u);
    const QString encoded = QStringLiteral("file:///tmp/Caf%E9%20noir/a%20b.mp3");
    EXPECT_EQ(QString::fromLatin1(uri.toEncoded()), encoded);
    EXPECT_EQ(calls[0].member, QStringLiteral("ShowItems"));
    EXPECT_EQ(calls[1].member, QStringLiteral("ShowItemProperties"));
    for (const auto& call : calls) {
        EXPECT_EQ(call.uris, QStringList{encoded});
        EXPECT_EQ(call.startupId, QString());
    }

    // An empty URL calls nobody.
    EXPECT_FALSE(FileManagerShowItem(QUrl()));
    EXPECT_EQ(fake->Calls().size(), 3u);
}

} // namespace
