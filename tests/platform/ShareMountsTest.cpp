#include "platform/ShareMounts.h"

#include <cerrno>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "common/FakeShares.h"
#include "common/StandInShareTools.h"
#include "common/TestUtil.h"
#include "platform/DirWatch.h"
#include "platform/FileAccess.h"
#include "platform/FileCopy.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/FileTimesReader.h"
#include "platform/NetProviders.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

sShareMount Share(const char* server, const char* share, const char* sub, const char* point)
{
    return {QString::fromUtf8(server), QString::fromUtf8(share), QString::fromUtf8(sub), QString::fromUtf8(point)};
}

TEST(ShareMounts, NetworkNamesResolveToTheDeepestLatestMount)
{
    const std::vector<sShareMount> mounts = {
        Share("nas", "photos", "", "/mnt/old"),
        Share("NAS", "Photos", "", "/mnt/photos"), // covers the one before
        Share("nas", "photos", "2024/summer", "/mnt/summer"),
        Share("files.local", "docs old", "", "/run/user/1/gvfs/smb-share:server=files.local,share=docs%20old"),
        Share("nas", "sub", "only/here", "/mnt/sub"),
    };
    const struct
    {
        const char* path;
        const char* local; // null: not mounted
    } cases[] = {
        {"smb://nas/photos", "/mnt/photos"},
        {"smb://nas/photos/", "/mnt/photos"},
        {"SMB://Nas/PHOTOS/a/b.jpg", "/mnt/photos/a/b.jpg"},
        {"smb://nas/photos/2024", "/mnt/photos/2024"},
        {"smb://nas/photos/2024/Summer/x.jpg", "/mnt/summer/x.jpg"},
        {"smb://nas/photos/2024/summer", "/mnt/summer"},
        {"smb://files.local/docs old/a b", "/run/user/1/gvfs/smb-share:server=files.local,share=docs%20old/a b"},
        {"smb://nas/sub/only/here/f", "/mnt/sub/f"},
        {"smb://nas/sub/only", nullptr}, // above what the mount shows
        {"smb://nas/sub", nullptr},
        {"smb://nas", nullptr},          // a server alone
        {"smb://nas/", nullptr},
        {"smb://other/photos", nullptr}, // not mounted
        {"smb://", nullptr},
        {"/mnt/photos", nullptr},        // not a network name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QString local = QStringLiteral("stale");
        SetLastError(ERROR_SUCCESS);
        const bool resolved = ResolveNetworkNameIn(mounts, QString::fromUtf8(c.path), local);
        EXPECT_EQ(resolved, c.local != nullptr);
        EXPECT_EQ(local, c.local != nullptr ? QString::fromUtf8(c.local) : QString());
        if (c.local == nullptr) {
            EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
        }
    }
}

TEST(ShareMounts, MountsComeFromTheMountTableAndTheDesktopsFolder)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("mountinfo"));
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(table),
                                     "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                     "40 22 0:50 / /mnt/p rw - cifs //nas/photos rw\n"
                                     "41 22 0:51 / /mnt/My\\040Music rw - smb3 \\134\\134NAS\\134My\\040Music rw\n"
                                     "42 22 0:52 / /mnt/deep rw - cifs //nas/photos/2024 rw\n"
                                     "43 22 0:53 / /mnt/nfs rw - nfs4 nas:/export rw\n"
                                     "44 22 0:54 / /mnt/odd rw - cifs nonsense rw\n"));
    const QString gvfs = dir.filePath(QStringLiteral("gvfs"));
    for (const char* name : {"smb-share:server=files.local,share=docs%20old,user=ann", "sftp:host=files.local",
                             "smb-share:server=only.server", "smb-share:domain=W,server=b,share=c"})
        ASSERT_TRUE(QDir().mkpath(gvfs + u'/' + QLatin1String(name)));

    const std::vector<sShareMount> mounts = ReadShareMounts({table, gvfs});
    QStringList seen;
    for (const sShareMount& m : mounts)
        seen << m.server + u'|' + m.share + u'|' + m.subFolder + u'|' + m.mountPoint.mid(dir.path().size());
    EXPECT_EQ(seen, (QStringList{
                        "nas|photos||",
                        "NAS|My Music||",
                        "nas|photos|2024|",
                        "b|c||/gvfs/smb-share:domain=W,server=b,share=c",
                        "files.local|docs old||/gvfs/smb-share:server=files.local,share=docs%20old,user=ann",
                    }))
        << seen.join(u'\n').toStdString();
    // The mount points of the table are the system's, not below the folder.
    EXPECT_EQ(mounts[0].mountPoint, QStringLiteral("/mnt/p"));
    EXPECT_EQ(mounts[1].mountPoint, QStringLiteral("/mnt/My Music"));

    // Nothing to read: no mounts.
    EXPECT_TRUE(ReadShareMounts({dir.filePath(QStringLiteral("missing")), QString()}).empty());
    EXPECT_TRUE(ReadShareMounts({}).empty());
}

// Every way a path reaches the system goes through the share's mount: files
// read, listed, copied, timed and watched by their network names.
TEST(ShareMounts, PathsReachTheSystemThroughTheMount)
{
    testutil::TFakeShares shares;
    const QString point = shares.Mount(QStringLiteral("//nas/photos"));
    const QByteArray odd("caf\xE9.jpg"); // not UTF-8
    ASSERT_TRUE(QDir().mkpath(point + QStringLiteral("/album")));
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(point) + "/album/" + odd, "picture"));
    const QString oddName = DecodeFileName(odd);
    const QString file = QStringLiteral("smb://NAS/photos/album/") + oddName;

    QByteArray bytes;
    ASSERT_TRUE(EncodePath(file, bytes));
    EXPECT_EQ(bytes, testutil::PathBytes(point) + "/album/" + odd);

    int error = -1;
    EXPECT_EQ(ReadFileStart(file, 100, error), QByteArray("picture"));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(DirectoryExists(QStringLiteral("smb://nas/photos/album")));
    EXPECT_EQ(GetFileAttributesW(file) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    TFindFile find;
    WIN32_FIND_DATAW data;
    ASSERT_TRUE(find.First(QStringLiteral("smb://nas/photos/album/*"), data));
    EXPECT_EQ(FindDataName(data), oddName);
    EXPECT_EQ(FindDataSize(data), 7u);
    find.Close();

    FILETIME creation{};
    FILETIME access{};
    FILETIME write{};
    TFileTimesReader times;
    EXPECT_TRUE(times.Read(QStringLiteral("smb://nas/photos/album"), oddName, creation, access, write));

    const QString copy = shares.Path(QStringLiteral("copy.jpg"));
    ASSERT_TRUE(CopyFileW(file, copy, true));
    EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(copy)), QByteArray("picture"));
    ASSERT_TRUE(CopyFileW(copy, QStringLiteral("smb://nas/photos/album/back.jpg"), true));
    EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(point) + "/album/back.jpg"), QByteArray("picture"));

    QString failed;
    TFileHandle watch = OpenDirWatch(QStringLiteral("smb://nas/photos/album"), &failed);
    ASSERT_TRUE(watch.IsOpen()) << failed.toStdString();

    // The file manager's URL is the mount path's, its bytes kept.
    EXPECT_EQ(LocalFileUrl(file).toEncoded(),
              "file://" + QUrl::toPercentEncoding(QString::fromUtf8(testutil::PathBytes(point)), "/") + "/album/caf%E9.jpg");

    // A missing file of a share is told from a missing folder by the folder
    // of the mount, as on a local disk.
    const struct
    {
        const char* path;
        int error;
    } missing[] = {
        {"smb://nas/photos/album/gone.jpg", ERROR_FILE_NOT_FOUND},
        {"smb://nas/photos/gone/gone.jpg", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.path);
        EXPECT_EQ(GetFileAttributesW(QLatin1String(m.path)), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), m.error);
        EXPECT_EQ(ErrnoToWinError(ENOENT, QLatin1String(m.path)), m.error);
    }
}

TEST(ShareMounts, AShareNotMountedIsABadNetworkPathAndTheTableIsReadAgain)
{
    testutil::TFakeShares shares;
    const QString point = shares.Mount(QStringLiteral("//nas/photos"));
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(point) + "/a.jpg", "a"));

    struct sProbe
    {
        const char* what;
        std::function<bool()> fails;
    };
    const sProbe probes[] = {
        {"encode", [] { QByteArray b; return !EncodePath(u"smb://nas/music/a.jpg", b); }},
        {"attributes", [] { return GetFileAttributesW(QStringLiteral("smb://nas/music")) == INVALID_FILE_ATTRIBUTES; }},
        {"listing", [] {
             TFindFile find;
             WIN32_FIND_DATAW data;
             return !find.First(QStringLiteral("smb://nas/music/*"), data);
         }},
        {"open", [] { return OpenFileEx(QStringLiteral("smb://nas/music/a.jpg"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) < 0; }},
        {"copy", [&] { return !CopyFileW(QStringLiteral("smb://nas/music/a.jpg"), shares.Path(QStringLiteral("c")), false); }},
        {"watch", [] { QString call; return !OpenDirWatch(QStringLiteral("smb://nas/music"), &call).IsOpen(); }},
    };
    for (const sProbe& probe : probes) {
        SCOPED_TRACE(probe.what);
        SetLastError(ERROR_SUCCESS);
        EXPECT_TRUE(probe.fails());
        EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
    }

    // Mounted later: found at once; dropped: gone at once.
    const QString music = shares.Mount(QStringLiteral("//nas/music"));
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(music) + "/a.jpg", "m"));
    int error = -1;
    EXPECT_EQ(ReadFileStart(QStringLiteral("smb://nas/music/a.jpg"), 10, error), QByteArray("m"));
    shares.Unmount(QStringLiteral("//nas/music"));
    EXPECT_TRUE(ReadFileStart(QStringLiteral("smb://nas/music/a.jpg"), 10, error).isEmpty());
    EXPECT_EQ(error, ERROR_BAD_NETPATH);
    // The other share stays.
    EXPECT_EQ(ReadFileStart(QStringLiteral("smb://nas/photos/a.jpg"), 10, error), QByteArray("a"));

    // The desktop's mounts come and go with their folders.
    const QString gvfs = shares.MountGvfs(QStringLiteral("nas"), QStringLiteral("my docs"));
    EXPECT_TRUE(DirectoryExists(QStringLiteral("smb://nas/my docs")));
    ASSERT_TRUE(QDir(gvfs).removeRecursively());
    EXPECT_FALSE(DirectoryExists(QStringLiteral("smb://nas/my docs")));
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
}

// The provider and the share list follow the mounts in use; the share list
// then adds what the server lists that is not mounted.
TEST(ShareMounts, TheShareListFollowsTheMounts)
{
    testutil::TFakeShares shares;
    shares.Mount(QStringLiteral("//nas/photos"));
    shares.Mount(QStringLiteral("//NAS/admin$"));
    shares.Mount(QStringLiteral("//other/x"));
    shares.MountGvfs(QStringLiteral("nas"), QStringLiteral("music"));
    testutil::TStandInShareTools tools;
    tools.Tool("smbclient", "case \"$2\" in //[Nn][Aa][Ss]) printf 'Disk|PHOTOS|\\nDisk|video|\\n' ;; esac\nexit 0");
    tools.Apply();

    std::vector<SHARE_INFO_1> list;
    ASSERT_EQ(NetShareEnum(QStringLiteral("Nas"), list), ERROR_SUCCESS);
    QStringList seen;
    for (const SHARE_INFO_1& s : list)
        seen << s.netname + u':' + QString::number(s.type, 16);
    EXPECT_EQ(seen, (QStringList{"photos:0", "admin$:80000000", "music:0", "video:0"}));

    list.clear();
    ASSERT_EQ(NetShareEnum(QStringLiteral("smb://nobody"), list), ERROR_SUCCESS);
    EXPECT_TRUE(list.empty());

    shares.Unmount(QStringLiteral("//nas/photos"));
    list.clear();
    ASSERT_EQ(NetShareEnum(QStringLiteral("nas"), list), ERROR_SUCCESS);
    EXPECT_EQ(list.size(), 4u);

    // Without a tool to ask the server, the mounted shares and the failure.
    tools.Tool("smbclient", QByteArray());
    tools.Apply();
    list.clear();
    EXPECT_EQ(NetShareEnum(QStringLiteral("nas"), list), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(list.size(), 2u);
}

} // namespace
