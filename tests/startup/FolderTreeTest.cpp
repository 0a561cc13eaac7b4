#include "startup/FolderTree.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void MakeFile(const QString& path, qint64 size)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(file.resize(size)); // sparse beyond what was written
}

} // namespace

// Every line: prefix, the path below the folder, a tab and the exact size;
// the walk's order (names in code-unit order, a subfolder's contents where its
// name falls), links to folders neither listed nor entered.
TEST(FolderTreeTest, ListsEveryFileWithItsSizeInWalkOrder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString top = root.path() + QStringLiteral("/top");
    MakeFile(top + QStringLiteral("/b.txt"), 0);
    MakeFile(top + QStringLiteral("/a.txt"), 12);
    MakeFile(top + QStringLiteral("/Z.bin"), 5'000'000'000LL); // beyond 32 bits
    MakeFile(top + QStringLiteral("/sub/deep/x.jpg"), 2048);
    MakeFile(top + QStringLiteral("/sub/y"), 1);
    MakeFile(root.path() + QStringLiteral("/outside/never.txt"), 7);
    ASSERT_EQ(::symlink(qPrintable(root.path() + QStringLiteral("/outside")), qPrintable(top + QStringLiteral("/link"))),
              0);

    const QStringList expected = {
        QStringLiteral("\u2026/Z.bin\t5000000000"), QStringLiteral("\u2026/a.txt\t12"),
        QStringLiteral("\u2026/b.txt\t0"),          QStringLiteral("\u2026/sub/deep/x.jpg\t2048"),
        QStringLiteral("\u2026/sub/y\t1"),
    };
    EXPECT_EQ(ListFolderFiles(top, QStringLiteral("\u2026")), expected);
    EXPECT_TRUE(ListFolderFiles(root.path() + QStringLiteral("/missing"), QStringLiteral("\u2026")).isEmpty());
    EXPECT_TRUE(ListFolderFiles(QString(), QStringLiteral("\u2026")).isEmpty());
}
