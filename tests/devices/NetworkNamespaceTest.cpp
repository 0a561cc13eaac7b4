// Discovery with the system's own adapter query, connection probe and
// reverse lookup, inside a network namespace that the test makes for a child
// process of itself: loopback, a veth pair with a /24 address and a
// listener on it, a TAP and a TUN interface, and a hosts file of its own.
// The namespace reaches nothing outside it, so nothing leaves the machine.

#include <sys/mount.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/MsgRecorder.h"
#include "devices/NetworkServers.h"

namespace {

const char* const kChildVariable = "QUENLOWE_NETNS_CHILD";
const char* const kTestName = "NetworkNamespace.RealAdaptersProbeAndLookup";

// Runs a command to its end; false with its error output in error.
bool RunCommand(const QString& program, const QStringList& arguments, QString* error = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error != nullptr)
        *error = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
    return ok;
}

bool Ip(const QString& arguments, QString* error = nullptr)
{
    return RunCommand(QStringLiteral("ip"), arguments.split(u' '), error);
}

bool BindFile(const QString& source, const char* target, QString& error)
{
    if (::mount(QFile::encodeName(source).constData(), target, nullptr, MS_BIND, nullptr) == 0)
        return true;
    error = QStringLiteral("mount --bind over ") + QString::fromLatin1(target) + QStringLiteral(": ")
            + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

class TListener
{
public:
    explicit TListener(const char* address)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        socklen_t size = sizeof sa;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(fd_, 16) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &size) == 0)
            port_ = ntohs(sa.sin_port);
    }
    ~TListener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The body, in the child inside its namespace.
void DiscoverInsideTheNamespace()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        GTEST_SKIP() << "no ip command (Debian package iproute2)";
    QString error;
    if (!Ip(QStringLiteral("link set lo up"), &error) || !Ip(QStringLiteral("link add qv0 type veth peer name qv1"), &error)
        || !Ip(QStringLiteral("addr add 10.77.0.1/24 dev qv0"), &error) || !Ip(QStringLiteral("link set qv0 up"), &error)
        || !Ip(QStringLiteral("link set qv1 up"), &error))
        GTEST_SKIP() << "the veth interface cannot be made: " << error.toStdString();
    // VPN kinds, when the system lets them be made here.
    const bool tap = Ip(QStringLiteral("tuntap add qt0 mode tap")) && Ip(QStringLiteral("addr add 10.78.0.1/24 dev qt0"));
    const bool tun = Ip(QStringLiteral("tuntap add qn0 mode tun")) && Ip(QStringLiteral("addr add 10.79.0.1/24 dev qn0"));

    // Names from a hosts file alone: no name server is ever asked.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hosts = dir.filePath(QStringLiteral("hosts"));
    const QString nsswitch = dir.filePath(QStringLiteral("nsswitch.conf"));
    for (const auto& [path, text] : {std::pair{hosts, "127.0.0.1 localhost\n10.77.0.1 nasbox.home\n"},
                                     std::pair{nsswitch, "hosts: files\n"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    if (!BindFile(hosts, "/etc/hosts", error) || !BindFile(nsswitch, "/etc/nsswitch.conf", error))
        GTEST_SKIP() << error.toStdString();

    TListener listener("10.77.0.1");
    ASSERT_NE(listener.Port(), 0);

    NetServNS::TNetServSettings settings{.NumThMin = 127,
                                         .NumThMax = 500,
                                         .Port = listener.Port(),
                                         .TimeoutMin = 250,
                                         .TimeoutMax = 400,
                                         .CMin = 16,
                                         .CMax = 30,
                                         .NamedHostsOnly = true};
    testutil::TLogCapture log;
    testutil::TMsgRecorder recorder;
    {
        NetServNS::TNetworkServers servers(settings);
        ASSERT_TRUE(servers.Scan(recorder.Handle(), WM_USER + 73, false, true));
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return recorder.Count(WM_USER + 73) == 1; }, 60000));
        QStringList found;
        EXPECT_FALSE(servers.GetServers(found, true));
        EXPECT_EQ(found, QStringList{QStringLiteral("nasbox (10.77.0.1)")});
    }

    QString adapters;
    QString ended;
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("NetworkServers.cpp"))) {
        EXPECT_NE(entry.level, QStringLiteral("Error")) << text.toStdString();
        if (entry.description == QStringLiteral("Adapters Filtered/NotFiltered"))
            adapters = testutil::DumpOf(text);
        else if (entry.description == QStringLiteral("Network discovery ended"))
            ended = testutil::DumpOf(text);
    }
    EXPECT_TRUE(adapters.contains(QStringLiteral("\t- lo (Rejected code A1)\r\n"))) << adapters.toStdString();
    EXPECT_TRUE(adapters.contains(QStringLiteral("\t- qv1 (Rejected code B1)\r\n"))) << adapters.toStdString();
    EXPECT_TRUE(adapters.endsWith(QStringLiteral("Not filtred:\r\n\t- qv0 (10.77.0.1 255.255.255.0)\r\n")))
        << adapters.toStdString();
    if (tap) {
        EXPECT_TRUE(adapters.contains(QStringLiteral("\t- qt0 (Rejected code A2)\r\n"))) << adapters.toStdString();
    }
    if (tun) {
        EXPECT_TRUE(adapters.contains(QStringLiteral("\t- qn0 (Rejected code A1)\r\n"))) << adapters.toStdString();
    }
    EXPECT_TRUE(ended.contains(QStringLiteral("[Method=ScanEnum]\t[qv0]\t[IPv4=10.77.0.0]\t[IPv4Mask=255.255.255.0]\t"
                                              "[CIDR=24]\t[IPv6=fe80::")))
        << ended.toStdString();
    EXPECT_TRUE(ended.contains(QStringLiteral("\t#Threads=127\tTimeout=400ms\r\n\tHosts:\r\n\t\t- nasbox (10.77.0.1)\r\n")))
        << ended.toStdString();
}

TEST(NetworkNamespace, RealAdaptersProbeAndLookup)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        DiscoverInsideTheNamespace();
        return;
    }
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare command: no network namespace can be made";
    // As root a namespace of the network and the mounts is enough; anyone
    // else needs a user namespace around them.
    QStringList chosen;
    QString why;
    for (const QStringList& way : {QStringList{QStringLiteral("--net"), QStringLiteral("--mount")},
                                   QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                               QStringLiteral("--net"), QStringLiteral("--mount")}}) {
        QString error;
        if (RunCommand(unshare, way + QStringList{QStringLiteral("--"), QStringLiteral("true")}, &error)) {
            chosen = way;
            break;
        }
        why += error;
    }
    if (chosen.isEmpty())
        GTEST_SKIP() << "no network namespace can be made here: " << why.toStdString();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, chosen
                             + QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                                           QStringLiteral("--gtest_filter=") + QString::fromLatin1(kTestName)});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    if (out.contains(QStringLiteral("[  SKIPPED ] 1 test")))
        GTEST_SKIP() << "inside the namespace: " << out.section(QStringLiteral("Skipped"), 1).trimmed().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace
