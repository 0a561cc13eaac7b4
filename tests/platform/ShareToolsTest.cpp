// The shares of a server that is not mounted, listed and mounted with the
// desktop's tools: stand-in smbclient and gio scripts answer as the real
// tools answered, so no packet leaves the machine.

#include "platform/ShareTools.h"

#include <vector>

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/FakeShares.h"
#include "common/StandInShareTools.h"
#include "platform/ShareMounts.h"
#include "platform/WinError.h"

namespace {

using testutil::TStandInShareTools;

// What smbclient -L //nas -N -g wrote for a Samba server with SMB1 off.
const QByteArray kSmbclientListing = "Disk|photos|Family photos\n"
                                     "Disk|My Music|\n"
                                     "Disk|print$|Printer Drivers\n"
                                     "Printer|laser|HP LaserJet\n"
                                     "IPC|IPC$|IPC Service (Samba 4.17.12-Debian)\n"
                                     "SMB1 disabled -- no workgroup available\n";
const QByteArray kDenied = "session setup failed: NT_STATUS_ACCESS_DENIED\n";
const QByteArray kRefused = "do_connect: Connection to nas failed (Error NT_STATUS_CONNECTION_REFUSED)\n";
const QByteArray kGioNoBackend = "gio: smb://nas/: Operation not supported\n";

// Whether the process ends within timeoutMs: a kill is delivered, not
// done, when kill() returns, so the test waits on the process's own exit
// (its pidfd becomes readable when it ends) for a bounded time.
bool Ends(const QByteArray& pid, int timeoutMs)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid.toInt(), 0));
    if (fd < 0)
        return errno == ESRCH; // gone and collected already
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, timeoutMs);
    close(fd);
    return ready > 0;
}

QStringList Described(const std::vector<SHARE_INFO_1>& shares)
{
    QStringList out;
    for (const SHARE_INFO_1& share : shares)
        out << share.netname + u':' + QString::number(share.type, 16);
    return out;
}

TEST(ShareTools, AServersSharesFromSmbclientOrGio)
{
    struct sCase
    {
        const char* name;
        QByteArray smbclient; // stand-in body; empty: not installed
        QByteArray gio;
        int result;
        QStringList shares;
        int smbclientCalls;
        int gioCalls;
    };
    const QByteArray gioLists = TStandInShareTools::Replay("photos\nMy Music\n", 0);
    const sCase cases[] = {
        {"smbclient lists every kind", TStandInShareTools::Replay(kSmbclientListing, 0), gioLists, ERROR_SUCCESS,
         {"photos:0", "My Music:0", "print$:80000000", "laser:1", "IPC$:80000003"}, 1, 0},
        {"gio logs in where smbclient may not", TStandInShareTools::Replay(kDenied, 1), gioLists, ERROR_SUCCESS,
         {"photos:0", "My Music:0"}, 1, 1},
        {"neither may log in", TStandInShareTools::Replay(kDenied, 1),
         TStandInShareTools::Replay("gio: smb://nas/: Permission denied\n", 2), ERROR_ACCESS_DENIED, {}, 1, 1},
        {"a password wanted, gio without GVfs", TStandInShareTools::Replay(kDenied, 1),
         TStandInShareTools::Replay(kGioNoBackend, 2), ERROR_ACCESS_DENIED, {}, 1, 1},
        {"a server that does not answer is not asked twice", TStandInShareTools::Replay(kRefused, 1), gioLists,
         ERROR_BAD_NETPATH, {}, 1, 0},
        {"gio alone", QByteArray(), gioLists, ERROR_SUCCESS, {"photos:0", "My Music:0"}, 0, 1},
        {"gio without GVfs", QByteArray(), TStandInShareTools::Replay(kGioNoBackend, 2), ERROR_NOT_SUPPORTED, {}, 0,
         1},
        {"no tool", QByteArray(), QByteArray(), ERROR_NOT_SUPPORTED, {}, 0, 0},
        {"a listing with no share", TStandInShareTools::Replay("", 0), QByteArray(), ERROR_SUCCESS, {}, 1, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStandInShareTools tools;
        tools.Tool("smbclient", c.smbclient);
        tools.Tool("gio", c.gio);
        tools.Apply();
        std::vector<SHARE_INFO_1> shares;
        EXPECT_EQ(ListServerShares(QStringLiteral("nas"), shares), c.result);
        EXPECT_EQ(Described(shares), c.shares);
        const QStringList smbclient = tools.Calls("smbclient");
        const QStringList gio = tools.Calls("gio");
        ASSERT_EQ(smbclient.size(), c.smbclientCalls);
        ASSERT_EQ(gio.size(), c.gioCalls);
        // In the C locale, whose messages are the ones read.
        if (c.smbclientCalls != 0) {
            EXPECT_EQ(smbclient[0], QStringLiteral("C -L //nas -N -g"));
        }
        if (c.gioCalls != 0) {
            EXPECT_EQ(gio[0], QStringLiteral("C list smb://nas/"));
        }
    }
}

// Names that are no host are never handed to a tool, where they could be
// taken for an option or another location.
TEST(ShareTools, NamesThatAreNoHostRunNothing)
{
    TStandInShareTools tools;
    tools.Tool("smbclient", TStandInShareTools::Replay(kSmbclientListing, 0));
    tools.Tool("gio", TStandInShareTools::Replay("", 0));
    tools.Apply();
    for (const char* server : {"", "-U ann", "--option=x", "nas/photos", "ann@nas", "a b", "nas\\x"}) {
        SCOPED_TRACE(server);
        std::vector<SHARE_INFO_1> shares;
        EXPECT_EQ(ListServerShares(QLatin1String(server), shares), ERROR_BAD_NETPATH);
        EXPECT_EQ(MountNetworkShare(QLatin1String(server), QStringLiteral("photos")), ERROR_BAD_NETPATH);
    }
    for (const char* share : {"", "a/b"})
        EXPECT_EQ(MountNetworkShare(QStringLiteral("nas"), QLatin1String(share)), ERROR_BAD_NETPATH);
    EXPECT_TRUE(tools.Calls("smbclient").isEmpty());
    EXPECT_TRUE(tools.Calls("gio").isEmpty());
}

// Tools removed since they were found count as none.
TEST(ShareTools, ToolsThatWentAwayAreNone)
{
    TStandInShareTools tools;
    sShareTools gone;
    gone.smbclient = tools.Folder() + QStringLiteral("/smbclient");
    gone.gio = tools.Folder() + QStringLiteral("/gio");
    SetShareTools(gone);
    std::vector<SHARE_INFO_1> shares;
    EXPECT_EQ(ListServerShares(QStringLiteral("nas"), shares), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MountNetworkShare(QStringLiteral("nas"), QStringLiteral("photos")), ERROR_NOT_SUPPORTED);
}

TEST(ShareTools, MountingAShareThroughGio)
{
    testutil::TFakeShares shares;
    // gio's mount appears in the desktop's mount folder.
    const QByteArray mounted = "mkdir -p '" + shares.GvfsFolder().toUtf8()
                               + "/smb-share:server=nas,share=my%20music/2024'\nexit 0";
    struct sCase
    {
        const char* name;
        QByteArray gio;
        int result;
        bool resolves;
    };
    const sCase cases[] = {
        {"mounted", mounted, ERROR_SUCCESS, true},
        {"mounted before", TStandInShareTools::Replay("gio: smb://nas/my%20music: Location is already mounted\n", 2),
         ERROR_SUCCESS, false},
        {"a password asked and no answer",
         TStandInShareTools::Replay("Password required for share my music on nas\nUser [ann]: Domain [WORKGROUP]: "
                                    "Password: gio: smb://nas/my%20music: Failed to mount Windows share: "
                                    "Permission denied\n",
                                    2),
         ERROR_ACCESS_DENIED, false},
        {"no GVfs", TStandInShareTools::Replay("gio: smb://nas/my%20music: volume doesn\xE2\x80\x99t implement mount\n", 2),
         ERROR_NOT_SUPPORTED, false},
        {"a server that does not answer",
         TStandInShareTools::Replay("gio: smb://nas/my%20music: Failed to mount Windows share: Connection refused\n", 2),
         ERROR_BAD_NETPATH, false},
        {"no gio", QByteArray(), ERROR_NOT_SUPPORTED, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStandInShareTools tools;
        tools.Tool("gio", c.gio);
        tools.Apply();
        EXPECT_EQ(MountNetworkShare(QStringLiteral("nas"), QStringLiteral("my music")), c.result);
        if (!c.gio.isEmpty()) {
            EXPECT_EQ(tools.Calls("gio"), QStringList{"C mount smb://nas/my%20music"});
        }
        QString local;
        EXPECT_EQ(ResolveNetworkName(QStringLiteral("smb://NAS/My Music/2024"), local), c.resolves);
        if (c.resolves) {
            EXPECT_EQ(local, shares.GvfsFolder() + QStringLiteral("/smb-share:server=nas,share=my%20music/2024"));
        }
        QDir(shares.GvfsFolder()).removeRecursively();
        QDir().mkpath(shares.GvfsFolder());
    }
}

// A tool that does not end is killed with what it started at its time
// limit; what it wrote still counts (a password prompt that waits).
TEST(ShareTools, AToolThatDoesNotEndIsKilled)
{
    TStandInShareTools tools;
    const QString pids = tools.Folder() + QStringLiteral("/pids");
    const QByteArray hang = "sleep 300 &\necho $! >> '" + pids.toUtf8() + "'\necho $$ >> '" + pids.toUtf8()
                            + "'\nprintf 'Password: '\nwait\n";
    struct sCase
    {
        const char* name;
        QByteArray body;
        int result;
    };
    for (const sCase& c : {sCase{"silent", "sleep 300 &\necho $! >> '" + pids.toUtf8() + "'\nwait\n", ERROR_TIMEOUT},
                           sCase{"asking for a password", hang, ERROR_ACCESS_DENIED}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(pids);
        tools.Tool("smbclient", c.body);
        tools.Tool("gio", c.body);
        // Time enough for the stand-in to start and write, on a busy machine.
        tools.Apply(3000, 3000);
        std::vector<SHARE_INFO_1> shares;
        EXPECT_EQ(ListServerShares(QStringLiteral("nas"), shares), c.result);
        EXPECT_EQ(MountNetworkShare(QStringLiteral("nas"), QStringLiteral("photos")), c.result);
        QFile file(pids);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> started = file.readAll().split('\n');
        EXPECT_GE(started.size(), 2);
        for (const QByteArray& pid : started) {
            if (!pid.isEmpty()) {
                EXPECT_TRUE(Ends(pid, 10000)) << pid.constData();
            }
        }
    }
}

} // namespace
