// The headless search over folders that stand for portable devices
// (--device NAME=FOLDER), beside local folders.

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/TestUtil.h"

namespace {

class FindOnDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString P(const QString& relative) const { return root.path() + u'/' + relative; }
    void Write(const QString& relative, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(P(relative)).path());
        QFile file(P(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The groups printed, one text per group (paths of the local tree
    // relative to the root, master first, joined by ","); the exit code and
    // standard error when asked for.
    QStringList Run(const QStringList& arguments, int* code = nullptr, QString* errors = nullptr)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(FIND_IDENTICAL_PATH), QStringList{QStringLiteral("--work"), P(QStringLiteral("work"))}
                                                               + arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        const QString error = QString::fromUtf8(process.readAllStandardError());
        if (code != nullptr)
            *code = process.exitCode();
        else
            EXPECT_EQ(process.exitCode(), 0) << error.toStdString();
        if (errors != nullptr)
            *errors = error;
        QStringList groups;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& block : out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            QStringList paths = block.split(u'\n', Qt::SkipEmptyParts);
            for (QString& path : paths)
                if (path.startsWith(root.path() + u'/'))
                    path = path.mid(root.path().size() + 1);
            groups.push_back(paths.join(u','));
        }
        return groups;
    }
    QString Device() const { return QStringLiteral("Phone=") + P(QStringLiteral("phone")); }

    QTemporaryDir root;
};

// Two equal folders of the device and a third on the disk: their files are
// copies, the folders duplicates; the device's files stay as they were.
TEST_F(FindOnDevicesTest, FilesAndFoldersOfADeviceAndTheDisk)
{
    const QByteArray a = testutil::PseudoRandomBytes(7000, 1);
    const QByteArray b = testutil::PseudoRandomBytes(2000, 2);
    Write(QStringLiteral("phone/Card/DCIM/x.jpg"), a);
    Write(QStringLiteral("phone/Card/DCIM/y.jpg"), b);
    Write(QStringLiteral("phone/Card/Backup/x2.jpg"), a);
    Write(QStringLiteral("phone/Card/Backup/y2.jpg"), b);
    Write(QStringLiteral("local/pics/a.jpg"), a);
    Write(QStringLiteral("local/pics/b.jpg"), b);
    const QDateTime written = QFileInfo(P(QStringLiteral("phone/Card/DCIM/x.jpg"))).lastModified();

    const QStringList files = {QStringLiteral("#Phone/Card/Backup/x2.jpg,#Phone/Card/DCIM/x.jpg,local/pics/a.jpg"),
                               QStringLiteral("#Phone/Card/Backup/y2.jpg,#Phone/Card/DCIM/y.jpg,local/pics/b.jpg")};
    const auto sorted = [](QStringList groups) {
        for (QString& group : groups) {
            QStringList paths = group.split(u',');
            paths.sort();
            group = paths.join(u',');
        }
        groups.sort();
        return groups;
    };
    EXPECT_EQ(sorted(Run({QStringLiteral("--device"), Device(), P(QStringLiteral("local")), QStringLiteral("#Phone")})),
              files);
    for (const QString& mode : {QStringLiteral("--folders"), QStringLiteral("--folders-fast")}) {
        const QStringList groups = sorted(Run({mode, QStringLiteral("--device"), Device(), P(QStringLiteral("local")),
                                               QStringLiteral("#Phone")}));
        EXPECT_EQ(groups, sorted(files + QStringList{QStringLiteral("#Phone/Card/Backup/,#Phone/Card/DCIM/,local/pics/")}))
            << mode.toStdString();
    }
    // One folder of the device, by its path.
    EXPECT_EQ(sorted(Run({QStringLiteral("--device"), Device(), P(QStringLiteral("local")),
                          QStringLiteral("#Phone/Card/DCIM")})),
              QStringList({QStringLiteral("#Phone/Card/DCIM/x.jpg,local/pics/a.jpg"),
                           QStringLiteral("#Phone/Card/DCIM/y.jpg,local/pics/b.jpg")}));
    // The copies were read in the working folder; the device was not written.
    EXPECT_FALSE(QDir(P(QStringLiteral("work/Cache/WPD"))).isEmpty());
    EXPECT_EQ(QFileInfo(P(QStringLiteral("phone/Card/DCIM/x.jpg"))).lastModified(), written);
    QDirIterator it(P(QStringLiteral("phone")), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    int entries = 0;
    while (it.hasNext()) {
        it.next();
        ++entries;
    }
    EXPECT_EQ(entries, 7) << "Card, DCIM, Backup and their four files";
}

TEST_F(FindOnDevicesTest, UnknownDevicesAndPathsAreRefused)
{
    Write(QStringLiteral("phone/Card/DCIM/x.jpg"), "x");
    struct sCase
    {
        QStringList arguments;
        const char* error;
    };
    const sCase cases[] = {
        {{QStringLiteral("#Phone")}, "no portable device for #Phone"},
        {{QStringLiteral("--device"), Device(), QStringLiteral("#Camera/Card")}, "no portable device for #Camera/Card"},
        {{QStringLiteral("--device"), Device(), QStringLiteral("#Phone/Card/Nope")},
         "no such folder on the portable device: #Phone/Card/Nope"},
        {{QStringLiteral("--device"), QStringLiteral("Phone"), QStringLiteral("#Phone")}, "--device takes NAME=FOLDER"},
        // The folder that stands for the device is refused by name as a
        // folder given is.
        {{QStringLiteral("--device"), QStringLiteral("Phone=") + P(QStringLiteral("phone/Card/DCIM/x.jpg")),
          QStringLiteral("#Phone")},
         "not a folder: "},
    };
    for (const sCase& c : cases) {
        int code = 0;
        QString errors;
        Run(c.arguments, &code, &errors);
        EXPECT_EQ(code, 1) << c.error;
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.error))) << errors.toStdString();
    }
}

} // namespace
