// The shares of a server that is not mounted, listed and mounted with the
// desktop's tools: stand-in smbclient and gio scripts answer as the real
// tools answered, so no packet leaves the machine.

#include "platform/ShareTools.h"

#include <cctype>
#include <vector>

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/FakeShares.h"
#include "common/NetworkNames.h"
#include "common/RecordingLogSink.h"
#include "common/StandInShareTools.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/NetProviders.h"
#include "platform/ShareMounts.h"
#include "platform/ShareNames.h"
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
    const QByteArray gioLists = TStandInShareTools::Replay("smb://nas/photos\nsmb://nas/My%20Music\n", 0);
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
            EXPECT_EQ(gio[0], QStringLiteral("C list -u smb://nas/"));
        }
    }
}

// A server's name as avahi-browse escapes it: every byte but letters,
// digits, "-" and "." as a decimal escape.
QByteArray AvahiEscaped(const QByteArray& name)
{
    QByteArray out;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')
            out += c;
        else
            out += '\\' + QByteArray::number(static_cast<unsigned char>(c)).rightJustified(3, '0');
    }
    return out;
}

// Names as a server, a tool or the network give them: whatever they hold,
// a share's name stays one share of its server, a server's name one server,
// and a network name never leads out of its share's mount. Each listing
// logs what it left out once.
TEST(ShareTools, NamesFromTheNetworkStayInTheirPlace)
{
    struct sCase
    {
        QByteArray name;
        bool share;        // kept as a share by the share lists
        bool host;         // kept as a server by the announcements
        const char* local; // "smb://nas/photos/" + name below the mount; null: refused
    };
    const sCase cases[] = {
        {"photos", true, true, "/mnt/photos/photos"},
        {"files.local", true, true, "/mnt/photos/files.local"},
        {"192.168.1.10", true, true, "/mnt/photos/192.168.1.10"},
        {"fe80::1", true, true, "/mnt/photos/fe80::1"},
        {"[2001:db8::1]", true, true, "/mnt/photos/[2001:db8::1]"},
        {"caf\xC3\xA9-2", true, false, "/mnt/photos/caf\xC3\xA9-2"},
        {"1:2:3", true, false, "/mnt/photos/1:2:3"},
        {"photos/../../../../home/user", false, false, nullptr},
        {"..", false, false, nullptr},
        {".", false, false, nullptr},
        {"a/./b", false, false, nullptr},
        {"-oProxyCommand=x", true, false, "/mnt/photos/-oProxyCommand=x"},
        {"My NAS's;share", true, false, "/mnt/photos/My NAS's;share"},
        {"nas\\..\\..", false, false, "/mnt/photos/nas\\..\\.."},
        {"x\x01y", false, false, "/mnt/photos/x\x01y"},
        {"...", true, false, "/mnt/photos/..."},
        {"a..b", true, false, "/mnt/photos/a..b"},
    };
    QByteArray smbclient;
    QByteArray gio;
    QByteArray avahi;
    QStringList shares;
    QStringList hosts;
    const std::vector<sShareMount> mounts = {
        {QStringLiteral("nas"), QStringLiteral("photos"), QString(), QStringLiteral("/mnt/photos")}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name.constData());
        const QString name = DecodeFileName(c.name);
        smbclient += "Disk|" + c.name + "|comment\n";
        gio += "smb://nas/" + c.name.toPercentEncoding() + '\n';
        avahi += "=;eth0;IPv4;A;_smb._tcp;local;" + AvahiEscaped(c.name) + ";192.168.1.10;445;\n";
        if (c.share)
            shares << name + QStringLiteral(":0");
        if (c.host)
            hosts << name;
        EXPECT_EQ(IsShareName(name), c.share);
        EXPECT_EQ(IsHostName(name), c.host);
        QString local;
        const QString path = QStringLiteral("smb://nas/photos/") + name;
        EXPECT_EQ(ResolveNetworkNameIn(mounts, path, local), c.local != nullptr);
        EXPECT_EQ(local, QString::fromUtf8(c.local));
        QString server;
        QString share;
        EXPECT_EQ(ShareOfNetworkName(path, server, share), c.local != nullptr);
    }
    // Escaped as a location, a "/" of a name is still a "/"; a path below
    // a share is no share.
    gio += "smb://nas/photos%2F..%2F..%2Fhome\nsmb://nas/%2E%2E/\nsmb://nas/photos/2024\n";

    testutil::TRecordingLogSink log;
    std::vector<SHARE_INFO_1> listed;
    ParseSmbclientShares(smbclient, listed);
    EXPECT_EQ(Described(listed), shares);
    listed.clear();
    ParseGioShares(QStringLiteral("nas"), gio, listed);
    EXPECT_EQ(Described(listed), shares);
    EXPECT_EQ(ParseAvahiBrowse(avahi), hosts);
    // Announced only, the service names are the servers, as hosts too.
    EXPECT_EQ(ParseAvahiBrowse("+;eth0;IPv4;My\\032NAS\\047s\\059share;_smb._tcp;local\n"
                               "+;eth0;IPv4;..;_smb._tcp;local\n+;eth0;IPv4;NAS;_smb._tcp;local\n"),
              QStringList{"NAS"});
    QStringList logged;
    for (const testutil::sLogged& entry : log.Entries()) {
        EXPECT_EQ(entry.level, eLogLevel::Warning);
        logged << entry.function;
    }
    EXPECT_EQ(logged, (QStringList{"ParseSmbclientShares", "ParseGioShares", "ParseAvahiBrowse", "ParseAvahiBrowse"}));
}

// Only what a tool gives as a share becomes one: a warning on standard
// error, a debug line on standard output, a location elsewhere are none;
// the tools' messages on standard error still tell why they failed.
TEST(ShareTools, OnlyTheToolsAnswerBecomesAShare)
{
    const QByteArray warnThenList = "echo '(gio:4242): GLib-GIO-WARNING **: 10:00:00.000: no proxy' >&2\n"
                                    "printf '%s\\n' smb://nas/photos smb://nas/My%20Music/\nexit 0";
    const QByteArray debugFirst = "echo '(gio:4242): GLib-GIO-DEBUG: 10:00:00.000: _g_io_module_get_default'\n"
                                  "printf '%s\\n' smb://NAS/photos smb://other/x smb://nas/ photos\nexit 0";
    struct sCase
    {
        const char* name;
        QByteArray smbclient;
        QByteArray gio;
        int result;
        QStringList shares;
    };
    const sCase cases[] = {
        {"gio warns, then lists", QByteArray(), warnThenList, ERROR_SUCCESS, {"photos:0", "My Music:0"}},
        {"gio writes a debug line first", QByteArray(), debugFirst, ERROR_SUCCESS, {"photos:0"}},
        // What looks like a share on standard error is a message.
        {"smbclient's messages beside its listing",
         "echo 'Disk|stray|' >&2\n" + TStandInShareTools::Replay("Disk|photos|\nDisk|music|Songs\n", 0), QByteArray(),
         ERROR_SUCCESS, {"photos:0", "music:0"}},
        {"a password wanted, said on standard error",
         "echo 'session setup failed: NT_STATUS_LOGON_FAILURE' >&2\nexit 1",
         "echo 'gio: smb://nas/: Operation not supported' >&2\nexit 2", ERROR_ACCESS_DENIED, {}},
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
    }

    // A mount that was there already, as gio says on standard error.
    TStandInShareTools tools;
    tools.Tool("gio", "echo 'gio: smb://nas/photos: Location is already mounted' >&2\nexit 2");
    tools.Apply();
    EXPECT_EQ(MountNetworkShare(QStringLiteral("nas"), QStringLiteral("photos")), ERROR_SUCCESS);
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

// Servers and shares whose names only look alike stay apart: a look-alike
// mounted after the real share neither takes its network names nor lends
// it its own, a name that is no server's or share's reaches no mount, and
// the log shows what a name holds.
TEST(ShareTools, NamesThatOnlyLookAlikeStayApart)
{
    QStringList leftOut;
    for (const testutil::sNetworkNameCase& c : testutil::kNetworkNames) {
        const QString name = c.Name();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsHostName(name), c.host);
        EXPECT_EQ(IsShareName(name), c.share);
        if (!c.share)
            leftOut << name;

        testutil::TFakeShares shares;
        const QString real = shares.Mount(QStringLiteral("//nas/photos"));
        shares.Mount(QStringLiteral("//") + name + QStringLiteral("/photos"));
        const QString desktops = shares.MountGvfs(name, QStringLiteral("photos"));
        const QString share = shares.MountGvfs(QStringLiteral("nas"), name);
        // Only the case of ASCII letters makes the same server.
        const bool same = QByteArray(c.name).toLower() == "nas";
        const struct
        {
            QString path;
            QString local; // empty: refused
        } resolutions[] = {
            {QStringLiteral("smb://nas/photos/x"), (same ? desktops : real) + QStringLiteral("/x")},
            {QStringLiteral("smb://") + name + QStringLiteral("/photos/x"),
             c.host ? desktops + QStringLiteral("/x") : QString()},
            {QStringLiteral("smb://nas/") + name + QStringLiteral("/x"),
             c.share ? share + QStringLiteral("/x") : QString()},
        };
        for (const auto& r : resolutions) {
            SCOPED_TRACE(r.path.toStdString());
            QString local;
            EXPECT_EQ(ResolveNetworkName(r.path, local), !r.local.isEmpty());
            EXPECT_EQ(local, r.local);
        }
        // The name a look-alike passes for reaches the real server's mount,
        // or none, never the look-alike's.
        if (c.passesFor != nullptr) {
            const QString passesFor = QString::fromUtf8(c.passesFor);
            QString local;
            EXPECT_EQ(ResolveNetworkName(QStringLiteral("smb://") + passesFor + QStringLiteral("/photos/x"), local),
                      passesFor == QLatin1String("nas"));
            EXPECT_EQ(local, passesFor == QLatin1String("nas") ? real + QStringLiteral("/x") : QString());
        }

        // The servers and shares the desktop's network lists.
        TDesktopNetProvider provider({shares.MountInfo(), shares.GvfsFolder(), QString()});
        QStringList servers;
        for (const auto& [server, unused] : provider.Servers(false))
            servers << server;
        EXPECT_EQ(servers, c.host && !same ? QStringList({"smb://nas", "smb://" + name}) : QStringList{"smb://nas"});
        std::vector<SHARE_INFO_1> listed;
        EXPECT_EQ(NetShareEnum(QStringLiteral("nas"), listed, false), ERROR_SUCCESS);
        QStringList expected{"photos:0"};
        if (c.share)
            expected << name + QStringLiteral(":0");
        EXPECT_EQ(Described(listed), expected);
    }

    // The log names what a name holds: no character of it shows another
    // text.
    const QString logged = NamesForLog(leftOut);
    for (const char32_t ch : logged.toUcs4()) {
        const QChar::Category category = QChar::category(ch);
        EXPECT_TRUE(category != QChar::Other_Format && category != QChar::Separator_Line
                    && category != QChar::Other_Control)
            << std::hex << uint(ch);
    }
    EXPECT_EQ(NamesForLog({QString::fromUtf8("na\xE2\x80\xAEs\xE2\x80\xA8\xF3\xA0\x81\x81\x01")}),
              QStringLiteral("1: \"na\\u202Es\\u2028\\U000E0041\\x01\""));
}

} // namespace

