// The listings of one look at many archive members: each archive is listed
// once, its members are found as the archive object's own look-up finds
// them, and an archive that cannot be read is never listed.

#include "devices/ZipListings.h"

#include <map>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/TestUtil.h"

namespace {

// An archive object that lists the entries given and counts its listings.
class TListedZip : public TZip
{
public:
    TListedZip(const std::vector<TZipEntry>& entries, int result, int& runs)
        : entries_(entries), result_(result), runs_(runs)
    {
    }
    int List(int) override
    {
        ++runs_;
        listed_ = result_ == 0;
        return result_;
    }
    int GetNumEntries() const override { return listed_ ? int(entries_.size()) : 0; }
    const TZipEntry& GetEntry(int index) const override { return entries_.at(std::size_t(index)); }

private:
    std::vector<TZipEntry> entries_;
    int result_;
    int& runs_;
    bool listed_ = false;
};

TZipEntry Entry(const char* folder, const char* name, std::uint64_t size)
{
    TZipEntry entry;
    entry.folder = QString::fromUtf8(folder);
    entry.name = QString::fromUtf8(name);
    entry.size = size;
    return entry;
}

TEST(ZipListings, EachArchiveIsListedOnceAndItsMembersAreFoundAsItsListingFindsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("a.zip"));
    const QString broken = dir.filePath(QStringLiteral("b.zip"));
    const QString gone = dir.filePath(QStringLiteral("gone.zip"));
    for (const QString& path : {good, broken})
        ASSERT_TRUE(testutil::WriteBytes(path.toUtf8(), "PK"));
    // Each entry's size tells it apart: paths that differ in case, a path
    // listed twice, a name with a dot folder's look.
    const std::vector<TZipEntry> entries = {
        Entry("", "Top.txt", 1),   Entry("d/e", "x.TXT", 2), Entry("d/e", "x.txt", 3), Entry("d", "dup", 4),
        Entry("d", "dup", 5),      Entry("D", "Case", 6),    Entry("", "d", 7),        Entry("d/É", "ü", 8)};
    std::map<QString, int> runs;
    std::map<QString, int> made;
    const TZipFactory factory = [&](const QString& path) -> std::unique_ptr<TZip> {
        ++made[path];
        return std::make_unique<TListedZip>(entries, path == broken ? 2 : 0, runs[path]);
    };
    int reference = 0;
    TListedZip listed(entries, 0, reference);
    ASSERT_EQ(listed.List(eZipOutput::File), 0);

    TZipListings listings(factory);
    const char* inner[] = {"Top.txt", "top.TXT", "/Top.txt", "d/e/x.txt", "d/e/x.TXT", "D/E/X.Txt", "d/dup",
                           "D/DUP", "d/case", "d", "d/É/ü", "d/é/ü", "e/x.txt", "x.txt", "", "d/"};
    for (int pass = 0; pass < 3; ++pass) {
        for (const char* path : inner) {
            SCOPED_TRACE(path);
            const TZipEntry* expected = listed.FindEntry(QString::fromUtf8(path));
            const TZipEntry* found = listings.FindEntry(good, QString::fromUtf8(path));
            ASSERT_EQ(found == nullptr, expected == nullptr);
            if (found != nullptr) {
                EXPECT_EQ(found->size, expected->size);
            }
        }
    }
    EXPECT_EQ(runs[good], 1);

    // A listing that fails gives no members and is not tried again; an
    // archive that cannot be read is never handed to the tool.
    EXPECT_EQ(listings.FindEntry(broken, QStringLiteral("Top.txt")), nullptr);
    EXPECT_EQ(listings.FindEntry(broken, QStringLiteral("d/dup")), nullptr);
    EXPECT_EQ(runs[broken], 1);
    EXPECT_EQ(listings.FindEntry(gone, QStringLiteral("Top.txt")), nullptr);
    EXPECT_EQ(made.count(gone), 0U);
    EXPECT_EQ(listings.Listings(), 2);

    // Once cleared, the next look lists the archive as it then is.
    listings.Clear();
    EXPECT_NE(listings.FindEntry(good, QStringLiteral("d/dup")), nullptr);
    EXPECT_EQ(runs[good], 2);
}

} // namespace
