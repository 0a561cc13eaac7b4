#include "lib/LibGenNetServers.h"

#include <signal.h>

#include <cerrno>
#include <map>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/Logs.h"
#include "logread/LogReader.h"
#include "platform/LogLevels.h"
#include "platform/ShareMounts.h"
#include "platform/WinError.h"

namespace {

// A network of the test's own, with failures where asked. Nothing is sent anywhere.
class TFakeNetwork : public TNetProvider
{
public:
    struct sNode
    {
        std::vector<NETRESOURCE> children;
        int openError = 0;
        int failAfterFirst = 0; // the second Next call fails with this
        int closeError = 0;
    };

    int OpenEnum(const NETRESOURCE* parent, std::unique_ptr<TNetEnum>& enumeration) override
    {
        const sNode& node = nodes[parent == nullptr ? QString() : parent->remoteName];
        if (node.openError != 0) {
            extended = true;
            return node.openError;
        }
        enumeration = std::make_unique<TEnum>(node);
        return 0;
    }
    bool GetLastError(int& code, QString& text, QString& providerName) override
    {
        if (!extended)
            return false;
        code = 1222;
        text = QStringLiteral("The network is not present.");
        providerName = QStringLiteral("Fake Network");
        return true;
    }

    static NETRESOURCE Container(const char* name, std::uint32_t type)
    {
        return {type, RESOURCEUSAGE_CONTAINER, QString::fromLatin1(name), QString()};
    }

    std::map<QString, sNode> nodes;
    bool extended = false;

private:
    class TEnum : public TNetEnum
    {
    public:
        explicit TEnum(const sNode& node) : node_(node) {}
        int Next(std::vector<NETRESOURCE>& entries) override
        {
            entries.clear();
            switch (calls_++) {
            case 0: return 0; // a success with no entries is followed by the next call
            case 1:
                // Handed out one at a time, as a small buffer would.
                if (!node_.children.empty())
                    entries.push_back(node_.children.front());
                return 0;
            case 2:
                if (node_.failAfterFirst != 0)
                    return node_.failAfterFirst;
                entries.assign(node_.children.begin() + (node_.children.empty() ? 0 : 1), node_.children.end());
                return 0;
            default: return ERROR_NO_MORE_ITEMS;
            }
        }
        int Close() override { return node_.closeError; }

    private:
        const sNode& node_;
        int calls_ = 0;
    };
};

class NetServersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logs = std::make_unique<TLogs>(3, false, logDir.path());
        gLogs = logs.get();
        opening = Entries().size();
        previous = SetNetProvider(&network);
    }
    void TearDown() override
    {
        SetNetProvider(previous);
        gLogs = nullptr;
    }
    std::vector<QString> NewEntries() const
    {
        const std::vector<QString> all = Entries();
        return std::vector<QString>(all.begin() + std::ptrdiff_t(opening), all.end());
    }
    std::vector<QString> Entries() const
    {
        QFile file(logs->LogFileName());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return logread::ReadLog(file.readAll(), false).entries;
    }
    void ExpectEnumFailure(const QString& entry, int line, int code, const QString& details)
    {
        const logread::sLogEntry e = logread::ParseEntry(entry);
        EXPECT_EQ(e.level, QStringLiteral("Error"));
        EXPECT_EQ(e.file, QStringLiteral("LibGen.cpp"));
        EXPECT_EQ(e.line, line);
        EXPECT_EQ(e.function, QStringLiteral("WNetServerEnum"));
        EXPECT_EQ(e.description, QStringLiteral("WNetServerEnum failed!"));
        EXPECT_TRUE(entry.contains(QStringLiteral("GetLastError()=0x") + QString::number(code, 16).toUpper()))
            << entry.toStdString();
        if (details.isEmpty()) {
            EXPECT_FALSE(entry.contains(QStringLiteral("Dump:"))) << entry.toStdString();
        } else {
            EXPECT_TRUE(entry.contains(QStringLiteral("Dump: [") + details + u']')) << entry.toStdString();
        }
    }

    QTemporaryDir logDir;
    std::unique_ptr<TLogs> logs;
    std::size_t opening = 0;
    TFakeNetwork network;
    TNetProvider* previous = nullptr;
};

TEST_F(NetServersTest, ServersOfEveryLevelDepthFirst)
{
    // Root: a workgroup, then a server. The workgroup: two servers, the first
    // with a share; a nested domain with one more server.
    network.nodes[QString()].children = {TFakeNetwork::Container("WORKGROUP", RESOURCEDISPLAYTYPE_DOMAIN),
                                         TFakeNetwork::Container("smb://late", RESOURCEDISPLAYTYPE_SERVER)};
    network.nodes[QStringLiteral("WORKGROUP")].children = {
        TFakeNetwork::Container("smb://alpha", RESOURCEDISPLAYTYPE_SERVER),
        {RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONNECTABLE, QStringLiteral("smb://beta"), QString()},
        TFakeNetwork::Container("NESTED", RESOURCEDISPLAYTYPE_DOMAIN)};
    network.nodes[QStringLiteral("smb://alpha")].children = {
        {RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE, QStringLiteral("smb://alpha/photos"), QString()}};
    network.nodes[QStringLiteral("NESTED")].children = {TFakeNetwork::Container("smb://gamma", RESOURCEDISPLAYTYPE_SERVER)};

    QStringList list{QStringLiteral("kept")};
    GetServerEnum(list);
    EXPECT_EQ(list, (QStringList{"kept", "smb://alpha", "smb://beta", "smb://gamma", "smb://late"}));
    const std::vector<QString> entries = NewEntries();
    ASSERT_EQ(entries.size(), 1u);
    const logread::sLogEntry e = logread::ParseEntry(entries[0]);
    EXPECT_EQ(e.level, QStringLiteral("Verbose"));
    EXPECT_EQ(e.line, 846);
    EXPECT_EQ(e.function, QStringLiteral("GetServerEnum"));
    EXPECT_EQ(e.description, QStringLiteral("GetServerEnum"));
}

TEST_F(NetServersTest, FailuresAreLoggedAndWhatWasFoundStays)
{
    // No network at all: the open fails, the list stays as it was.
    network.nodes[QString()].openError = ERROR_NO_NETWORK;
    QStringList list{QStringLiteral("kept")};
    EXPECT_EQ(WNetServerEnum(nullptr, list), 0);
    EXPECT_EQ(list, QStringList{"kept"});
    std::vector<QString> entries = NewEntries();
    ASSERT_EQ(entries.size(), 1u);
    ExpectEnumFailure(entries[0], 776, ERROR_NO_NETWORK,
                      QStringLiteral("WNet error=1222. The network is not present. | Fake Network"));

    // An enumeration that breaks off and one that cannot be closed.
    network.extended = false;
    network.nodes[QString()] = {};
    network.nodes[QString()].children = {TFakeNetwork::Container("smb://one", RESOURCEDISPLAYTYPE_SERVER),
                                         TFakeNetwork::Container("smb://two", RESOURCEDISPLAYTYPE_SERVER)};
    network.nodes[QString()].failAfterFirst = ERROR_INVALID_HANDLE;
    network.nodes[QStringLiteral("smb://one")].closeError = ERROR_INVALID_HANDLE;
    list.clear();
    EXPECT_EQ(WNetServerEnum(nullptr, list), 1); // the root itself closed normally
    EXPECT_EQ(list, QStringList{"smb://one"});
    entries = NewEntries();
    ASSERT_EQ(entries.size(), 3u);
    ExpectEnumFailure(entries[1], 832, ERROR_INVALID_HANDLE, QString()); // smb://one's close
    ExpectEnumFailure(entries[2], 823, ERROR_INVALID_HANDLE, QString()); // the root's break

    EXPECT_EQ(GetWNetErrorText(QString()), QString());
    EXPECT_EQ(GetWNetErrorText(QStringLiteral("as given")), QStringLiteral("as given"));
}

TEST(DesktopNetwork, ServersFromMountsAndTheDesktop)
{
    QTemporaryDir dir;
    QFile mounts(dir.filePath(QStringLiteral("mountinfo")));
    ASSERT_TRUE(mounts.open(QIODevice::WriteOnly));
    mounts.write("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                 "40 22 0:50 / /mnt/photos rw,relatime shared:20 - cifs //nas/photos rw,vers=3.0\n"
                 "41 22 0:51 / /mnt/My\\040Music rw - smb3 //NAS/My\\040Music rw\n"
                 "42 22 0:52 / /mnt/odd rw - cifs garbage rw\n"
                 "43 22 0:53 / /mnt/nfs rw - nfs4 server:/export rw\n");
    mounts.close();
    const QString gvfs = dir.filePath(QStringLiteral("gvfs"));
    ASSERT_TRUE(QDir().mkpath(gvfs + QStringLiteral("/smb-share:server=files.local,share=docs%20old,user=ann")));
    ASSERT_TRUE(QDir().mkpath(gvfs + QStringLiteral("/sftp:host=files.local")));

    TDesktopNetProvider::sSources sources;
    sources.mountInfo = mounts.fileName();
    sources.gvfsFolder = gvfs;
    TDesktopNetProvider desktop(sources);
    const auto servers = desktop.Servers();
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].first, QStringLiteral("smb://nas"));
    EXPECT_EQ(servers[0].second, (QStringList{"smb://nas/photos", "smb://nas/My Music"}));
    EXPECT_EQ(servers[1].first, QStringLiteral("smb://files.local"));
    EXPECT_EQ(servers[1].second, QStringList{"smb://files.local/docs old"});

    // The walk through this provider: the servers, not their shares.
    TNetProvider* previous = SetNetProvider(&desktop);
    QStringList list;
    EXPECT_EQ(WNetServerEnum(nullptr, list), 1);
    SetNetProvider(previous);
    EXPECT_EQ(list, (QStringList{"smb://nas", "smb://files.local"}));

    std::unique_ptr<TNetEnum> shares;
    NETRESOURCE server{RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER, QStringLiteral("smb://NAS"), QString()};
    ASSERT_EQ(desktop.OpenEnum(&server, shares), 0);
    std::vector<NETRESOURCE> entries;
    ASSERT_EQ(shares->Next(entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].dwDisplayType, RESOURCEDISPLAYTYPE_SHARE);
    EXPECT_EQ(shares->Next(entries), ERROR_NO_MORE_ITEMS);
}

TEST(DesktopNetwork, SourcesAndAnnouncements)
{
    const struct { const char* source; bool ok; const char* server; const char* share; } rows[] = {
        {"//nas/photos", true, "nas", "photos"},  {"\\\\nas\\photos\\2020", true, "nas", "photos"},
        {"//nas", false, "", ""},                 {"/dev/sda1", false, "", ""},
        {"server:/export", false, "", ""},
    };
    for (const auto& r : rows) {
        QString server;
        QString share;
        EXPECT_EQ(ParseShareSource(QString::fromLatin1(r.source), server, share), r.ok) << r.source;
        if (r.ok) {
            EXPECT_EQ(server, QString::fromLatin1(r.server));
            EXPECT_EQ(share, QString::fromLatin1(r.share));
        }
    }
    const QByteArray resolved = "+;eth0;IPv4;My\\032NAS;_smb._tcp;local\n"
                                "=;eth0;IPv4;My\\032NAS;_smb._tcp;local;mynas.local;192.168.1.10;445;\n";
    EXPECT_EQ(ParseAvahiBrowse(resolved), QStringList{"mynas.local"});
    // Unresolved, the service names stand for the servers: those that are
    // host names.
    EXPECT_EQ(ParseAvahiBrowse("+;eth0;IPv4;NAS;_smb._tcp;local\n+;eth0;IPv6;Box\\0452;_smb._tcp;local\n"
                               "+;eth0;IPv4;My\\032NAS;_smb._tcp;local\n"),
              (QStringList{"NAS", "Box-2"}));
    EXPECT_TRUE(ParseAvahiBrowse("garbage\n").isEmpty());
}

// avahi-browse runs bounded: its announcements are the servers when it ends
// in time; one that does not is killed (and gone when the walk goes on) and
// lists nothing; a line cut at the output's bound is no entry. A stand-in
// script answers; nothing is sent anywhere.
TEST(DesktopNetwork, AvahiBrowseRunsBounded)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("avahi-browse"));
    const QString calls = dir.filePath(QStringLiteral("calls"));
    const QString pid = dir.filePath(QStringLiteral("pid"));
    const QByteArray first = "=;eth0;IPv4;A;_smb._tcp;local;a.local;192.168.1.10;445;\n";
    const QByteArray second = "=;eth0;IPv4;B;_smb._tcp;local;bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb."
                              "local;192.168.1.11;445;\n";
    struct sCase
    {
        const char* name;
        QByteArray body;
        qsizetype maxOutput;
        QStringList servers;
    };
    const sCase cases[] = {
        {"answers", "printf '%s' '" + first + second + "'", 4096, {"smb://a.local", "smb://" + second.split(';')[6]}},
        {"cut at the bound", "printf '%s' '" + first + second + "'", first.size() + 40, {"smb://a.local"}},
        {"never ends", "printf '%s' '" + first + "'\nexec sleep 300", 4096, {}},
        {"fails", "echo 'Failed to create client object: Daemon not running' >&2\nexit 1", 4096, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(calls);
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\necho \"$LC_ALL $*\" >> '" + calls.toUtf8() + "'\necho $$ > '" + pid.toUtf8() + "'\n"
                   + c.body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TDesktopNetProvider::sSources sources;
        sources.avahiBrowse = script;
        sources.avahiTimeoutMs = 3000; // time enough to start on a busy machine
        sources.avahiMaxOutput = c.maxOutput;
        TDesktopNetProvider desktop(sources);
        QStringList servers;
        for (const auto& server : desktop.Servers())
            servers << server.first;
        EXPECT_EQ(servers, c.servers);
        QFile called(calls);
        ASSERT_TRUE(called.open(QIODevice::ReadOnly));
        EXPECT_EQ(called.readAll(), "C --terminate --parsable --resolve --no-db-lookup _smb._tcp\n");
        // Ended and waited for, whatever ended it.
        QFile started(pid);
        ASSERT_TRUE(started.open(QIODevice::ReadOnly));
        EXPECT_EQ(::kill(started.readAll().trimmed().toInt(), 0), -1);
        EXPECT_EQ(errno, ESRCH);
        // Without announcements the tool is not run.
        QFile::remove(calls);
        EXPECT_TRUE(desktop.Servers(false).empty());
        EXPECT_FALSE(QFile::exists(calls));
    }
    // Not installed: nothing.
    TDesktopNetProvider::sSources missing;
    missing.avahiBrowse = dir.filePath(QStringLiteral("none"));
    EXPECT_TRUE(TDesktopNetProvider(missing).Servers().empty());
}

} // namespace
