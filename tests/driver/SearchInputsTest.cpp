// The folders a search lost on its way, each said once: the highest one
// gone between a root given and the files the search failed to read.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include "SearchInputs.h"

namespace {

TEST(SearchInputs, EachFolderGoneIsSaidOnceAtItsHighest)
{
    const QStringList files = {"a/x/1", "a/x/2", "a/x/y/3", "a/z/4", "b/5"};
    const struct
    {
        const char* what;
        QStringList removed;
        QStringList failed;
        QStringList gone;
    } cases[] = {
        {"nothing removed, a file failed", {}, {"a/z/4"}, {}},
        {"a folder and the one below it", {"a/x"}, {"a/x/1", "a/x/2", "a/x/y/3"}, {"a/x"}},
        {"a folder below one that stays", {"a/x/y"}, {"a/x/y/3"}, {"a/x/y"}},
        {"a folder gone with no file failed in it", {"a/x"}, {}, {}},
        {"a root gone, files failed deep in it", {"a"}, {"a/x/y/3", "a/z/4"}, {"a"}},
        {"a root gone before any file was read", {"b"}, {}, {"b"}},
        {"a file outside the roots", {"c"}, {"c/6"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto at = [&dir](const QStringList& relative) {
            QStringList paths;
            for (const QString& path : relative)
                paths << dir.filePath(path);
            return paths;
        };
        for (const QString& file : files + QStringList{"c/6"}) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(dir.filePath(file)).path()));
            QFile(dir.filePath(file)).open(QIODevice::WriteOnly);
        }
        for (const QString& folder : c.removed)
            ASSERT_TRUE(QDir(dir.filePath(folder)).removeRecursively());
        EXPECT_EQ(GoneFolders(at({"a", "b"}), at(c.failed)), at(c.gone));
    }
}

} // namespace
