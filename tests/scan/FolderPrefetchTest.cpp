#include "scan/FolderPrefetch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/TestUtil.h"

namespace {

bool SameFacts(const std::vector<sFolderEntryFacts>& a, const std::vector<sFolderEntryFacts>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].fileId != b[i].fileId || a[i].volumeId != b[i].volumeId
            || a[i].attributes.dwFileAttributes != b[i].attributes.dwFileAttributes
            || a[i].attributes.nFileSizeLow != b[i].attributes.nFileSizeLow)
            return false;
    return true;
}

// Folders asked for are given as ReadFolderFacts reads them, or left to the
// walk (not begun yet, missing, too large; how many are read ahead depends
// on the threads' timing); what is held at once never passes the window's
// entries (a folder counting its entries and one); what the walk drops or
// never asked for is never given.
TEST(FolderPrefetchTest, GivesWhatIsReadKeepsToItsWindowAndForgetsWhatIsDropped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<QString> folders;
    for (int i = 0; i < 24; ++i) {
        const QString name = QStringLiteral("f") + QString::number(i);
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        for (int f = 0; f <= i % 5; ++f)
            testutil::WriteFile(dir, name + QStringLiteral("/") + QString::number(f), QByteArray(f + 1, 'x'));
        folders.push_back(dir.filePath(name));
    }
    folders.push_back(dir.filePath(QStringLiteral("missing")));
    testutil::WriteFile(dir, QStringLiteral("f0/4"), QByteArray("a"));
    testutil::WriteFile(dir, QStringLiteral("f0/5"), QByteArray("b")); // 3 entries: too many for the helpers

    constexpr std::size_t kWindow = 3;
    constexpr std::size_t kEntries = 2;
    TFolderPrefetch prefetch(2, kWindow, kEntries);
    std::vector<sFolderEntryFacts> entries;
    EXPECT_FALSE(prefetch.Take(folders[1], entries)) << "never asked";

    prefetch.Want(folders);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_LE(prefetch.Held(), kWindow * (kEntries + 1));
        if (!prefetch.Take(folders[i], entries))
            continue;
        std::vector<sFolderEntryFacts> read;
        ASSERT_TRUE(ReadFolderFacts(folders[i], 100, read));
        EXPECT_LE(read.size(), kEntries) << "a folder of more entries than allowed was given";
        EXPECT_TRUE(SameFacts(entries, read)) << folders[i].toStdString();
        EXPECT_FALSE(prefetch.Take(folders[i], entries)) << "given twice";
    }
    EXPECT_FALSE(prefetch.Take(folders[0], entries));
    // The rest is dropped: nothing stays held, nothing is given after.
    prefetch.Drop(std::vector<QString>(folders.begin() + 20, folders.end()));
    EXPECT_EQ(prefetch.Held(), 0u);
    for (std::size_t i = 20; i < folders.size(); ++i)
        EXPECT_FALSE(prefetch.Take(folders[i], entries));
    // Asked again after a drop, a folder is read again.
    prefetch.Want({folders[21]});
    if (prefetch.Take(folders[21], entries)) {
        EXPECT_EQ(entries.size(), std::size_t(21 % 5 + 1));
    }
}

} // namespace
