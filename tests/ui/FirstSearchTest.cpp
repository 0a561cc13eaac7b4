// A user's first search on the program as built, offscreen: a driver runs the
// program's entry function and plays the user (folders ticked, Start,
// progress, pause, the end, a duplicate sent to the Trash, a second search
// stopped and closed, the window closed); this test makes the user's tree
// and folders, then checks what the run left on disk: the Trash, every other
// file, the log and the settings, and that a second start shows the setting
// the script changed.

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include "common/PrivateBus.h"
#include "common/ProgramUser.h"

namespace {

struct sFileFacts
{
    qint64 size = 0;
    QByteArray hash;
    bool operator==(const sFileFacts&) const = default;
};

// Every file of the tree: its size and content hash.
std::map<QString, sFileFacts> Manifest(const QString& root)
{
    std::map<QString, sFileFacts> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        files[path] = {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)};
    }
    return files;
}

class FirstSearchTest : public ::testing::Test, protected testutil::TProgramUser
{
protected:
    // The user's Desktop, where the tree goes.
    QString Desktop() const { return Folder("home") + QStringLiteral("/Desktop"); }

    // A, B and C under the Desktop from the benchmark's generator: three
    // folders of small files with copies between every two of them and
    // same-size decoys. The groups a search of A and B must find are written
    // for the driver, absolute paths, a blank line between groups; their
    // count is returned.
    int MakeTree()
    {
        const QString made = dir.filePath(QStringLiteral("corpus"));
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral(QUENLOWE_MAKE_CORPUS), made, QStringLiteral("1800"),
                                                 QStringLiteral("0.30"), QStringLiteral("0.10"), QStringLiteral("8"),
                                                 QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("69")});
        EXPECT_TRUE(python.waitForFinished(120000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        EXPECT_TRUE(QDir().mkpath(Desktop()));
        // The generator's three folders, one group folder each.
        const std::map<QString, QString> names = {{QStringLiteral("g000/d00000"), QStringLiteral("A")},
                                                  {QStringLiteral("g001/d00001"), QStringLiteral("B")},
                                                  {QStringLiteral("g002/d00002"), QStringLiteral("C")}};
        for (const auto& [from, to] : names)
            EXPECT_TRUE(QDir().rename(made + QLatin1Char('/') + from, Desktop() + QLatin1Char('/') + to));
        QFile truth(made + QStringLiteral(".truth"));
        EXPECT_TRUE(truth.open(QIODevice::ReadOnly));
        QByteArray expected;
        int groups = 0;
        const QList<QByteArray> lines = truth.readAll().split('\n');
        QStringList group;
        const auto flush = [&] {
            if (group.size() >= 2) {
                expected += group.join(QLatin1Char('\n')).toUtf8() + "\n\n";
                ++groups;
            }
            group.clear();
        };
        for (const QByteArray& line : lines) {
            if (line.isEmpty()) {
                flush();
                continue;
            }
            const QString relative = QString::fromUtf8(line);
            const QString folder = relative.section(QLatin1Char('/'), 0, 1);
            const QString mapped = names.at(folder);
            if (mapped != QLatin1String("C"))
                group << Desktop() + QLatin1Char('/') + mapped + QLatin1Char('/') + relative.section(QLatin1Char('/'), 2);
        }
        flush();
        QFile out(dir.filePath(QStringLiteral("expected")));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(expected);
        return groups;
    }

    // The user's folders: the Desktop named in user-dirs.dirs.
    void WriteUserDirs()
    {
        QFile file(Folder("cfg") + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    }

    testutil::sChildRun RunDriver(const QString& script)
    {
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("QUENLOWE_SCRIPT"), script);
        e.insert(QStringLiteral("QUENLOWE_TREE"), Desktop());
        e.insert(QStringLiteral("QUENLOWE_EXPECTED"), dir.filePath(QStringLiteral("expected")));
        e.insert(QStringLiteral("QUENLOWE_SHOT"), Shot());
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        e.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address());
        return testutil::RunChild(QStringLiteral(QUENLOWE_FIRST_SEARCH_DRIVER), {}, e);
    }

    // The picture of the first page stays with the build's test outputs.
    static QString Shot()
    {
        const QString folder = QStringLiteral(QUENLOWE_BUILD_DIR) + QStringLiteral("/test-outputs");
        QDir().mkpath(folder);
        return folder + QStringLiteral("/first-search-page.png");
    }


    testutil::TPrivateBus bus;
};

QStringList Lines(const QString& out, const QString& lead)
{
    QStringList found;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(lead))
            found << line.mid(lead.size());
    return found;
}

TEST_F(FirstSearchTest, AUsersFirstSearchFromTheWindow)
{
    ASSERT_FALSE(bus.Address().isEmpty());
    WriteUserDirs();
    const int groups = MakeTree();
    ASSERT_GT(groups, 10);
    const std::map<QString, sFileFacts> before = Manifest(Desktop());

    const testutil::sChildRun run = RunDriver(QStringLiteral("first"));
    const QString all = run.out + QStringLiteral("\n--- stderr\n") + run.err;
    EXPECT_EQ(run.exitCode, 0) << all.toStdString();
    EXPECT_TRUE(Lines(run.out, QStringLiteral("FAIL ")).isEmpty()) << all.toStdString();
    EXPECT_TRUE(Lines(run.out, QStringLiteral("ABORT")).isEmpty()) << all.toStdString();
    QStringList steps = Lines(run.out, QStringLiteral("ok "));
    EXPECT_EQ(steps, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})) << all.toStdString();
    EXPECT_EQ(Lines(run.out, QStringLiteral("end")).size(), 1);

    // 7: the copy in the Trash with its info, every other file untouched.
    const QStringList deleted = Lines(run.out, QStringLiteral("deleted "));
    ASSERT_EQ(deleted.size(), 1) << all.toStdString();
    const QString copy = deleted[0];
    const QString name = copy.section(QLatin1Char('/'), -1);
    const QString trash = Folder("data") + QStringLiteral("/Trash");
    QFile trashed(trash + QStringLiteral("/files/") + name);
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly)) << trashed.fileName().toStdString();
    const QByteArray content = trashed.readAll();
    ASSERT_TRUE(before.count(copy));
    EXPECT_EQ((sFileFacts{content.size(), QCryptographicHash::hash(content, QCryptographicHash::Sha1)}),
              before.at(copy));
    QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QString infoText = QString::fromUtf8(info.readAll());
    EXPECT_TRUE(infoText.contains(QStringLiteral("Path=") + QString::fromUtf8(copy.toUtf8().toPercentEncoding("/"))))
        << infoText.toStdString();
    std::map<QString, sFileFacts> after = Manifest(Desktop());
    std::map<QString, sFileFacts> expectedAfter = before;
    expectedAfter.erase(copy);
    EXPECT_TRUE(after == expectedAfter) << after.size() << " files after, " << expectedAfter.size() << " expected";

    // 5 and 10: the log zipped, the end's banner in it.
    EXPECT_TRUE(QFile::exists(WorkingDir() + QStringLiteral("/Logs.zip")));
    int completed = 0;
    for (const auto& [entry, text] : ZippedLog())
        completed += entry.description == QLatin1String("Scan completed")
                             && text.contains(QStringLiteral("SCAN   COMPLETED  (1)"))
                         ? 1
                         : 0;
    EXPECT_EQ(completed, 1);

    // 10: the date format the script chose, stored and shown again.
    const QStringList chosen = Lines(run.out, QStringLiteral("dateformat "));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(StoredSetting(QStringLiteral("Controls"), QStringLiteral("DateFormat")), chosen[0].toInt());
    const testutil::sChildRun again = RunDriver(QStringLiteral("second"));
    EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
    EXPECT_EQ(Lines(again.out, QStringLiteral("dateformat ")), chosen) << again.out.toStdString();
}

} // namespace
