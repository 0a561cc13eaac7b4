#include "common/FakeShares.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include "common/TestUtil.h"
#include "platform/ShareMounts.h"

namespace testutil {

namespace {

// A mountinfo field: blanks and backslashes escaped as the kernel does.
QByteArray MountField(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == ' ')
            out += "\\040";
        else if (c == '\\')
            out += "\\134";
        else
            out += c;
    }
    return out;
}

} // namespace

TFakeShares::TFakeShares()
{
    EXPECT_TRUE(QDir().mkpath(GvfsFolder()));
    WriteTable();
    SetShareMountSources({MountInfo(), GvfsFolder()});
}

TFakeShares::~TFakeShares()
{
    ResetShareMountSources();
    // Names that are not UTF-8 go by their bytes.
    RemoveBytesTree(PathBytes(dir_.path()));
}

QString TFakeShares::MountInfo() const
{
    return dir_.filePath(QStringLiteral("mountinfo"));
}

QString TFakeShares::GvfsFolder() const
{
    return dir_.filePath(QStringLiteral("gvfs"));
}

QString TFakeShares::Path(const QString& name) const
{
    return dir_.filePath(name);
}

QString TFakeShares::Mount(const QString& source)
{
    const QString point = dir_.filePath(QStringLiteral("mnt/") + QString::number(next_));
    EXPECT_TRUE(QDir().mkpath(point));
    const QByteArray line = QByteArray::number(next_) + " 1 0:" + QByteArray::number(next_) + " / "
                            + MountField(point) + " rw,relatime shared:1 - cifs " + MountField(source)
                            + " rw,vers=3.1.1";
    ++next_;
    lines_.append(QString::fromUtf8(line));
    sources_.append(source);
    points_.append(point);
    WriteTable();
    return point;
}

QString TFakeShares::MountGvfs(const QString& server, const QString& share)
{
    const QString name = QStringLiteral("smb-share:server=") + server + QStringLiteral(",share=")
                         + QString::fromLatin1(QUrl::toPercentEncoding(share));
    const QString path = GvfsFolder() + u'/' + name;
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
}

void TFakeShares::Unmount(const QString& source, bool removeFolder)
{
    for (qsizetype i = sources_.size() - 1; i >= 0; --i) {
        if (sources_[i] != source)
            continue;
        if (removeFolder)
            QDir(points_[i]).removeRecursively();
        lines_.removeAt(i);
        sources_.removeAt(i);
        points_.removeAt(i);
    }
    WriteTable();
    // A gvfs mount goes with its folder.
    const QStringList parts = QString(source).remove(0, 2).split(u'/');
    if (parts.size() == 2) {
        const QString name = QStringLiteral("smb-share:server=") + parts[0] + QStringLiteral(",share=")
                             + QString::fromLatin1(QUrl::toPercentEncoding(parts[1]));
        QDir(GvfsFolder() + u'/' + name).removeRecursively();
    }
}

void TFakeShares::WriteTable()
{
    // A new file each time: the table's reader sees another file.
    const QString temporary = MountInfo() + QStringLiteral(".new");
    QFile file(temporary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    for (const QString& line : lines_)
        file.write(line.toUtf8() + '\n');
    file.close();
    QFile::remove(MountInfo());
    ASSERT_TRUE(QFile::rename(temporary, MountInfo()));
}

} // namespace testutil
