// The scan item: key, names and paths, card, display state, link and
// archive records, and the archive and portable-device predicates.

#include <QFile>

#include <xxhash.h>

#include "ScanItemFixture.h"
#include "common/FolderPhones.h"
#include "common/TestUtil.h"
#include "lib/LibGenFileSystem.h"
#include "platform/ExceptionEx.h"

namespace scantest {
namespace {

QString KeyHexOf(const QString& text)
{
    const XXH128_hash_t h = XXH3_128bits(text.utf16(), std::size_t(text.size()) * 2);
    return QStringLiteral("%1%2").arg(qulonglong(h.high64), 16, 16, QChar(u'0')).arg(qulonglong(h.low64), 16, 16, QChar(u'0')).toUpper();
}

TEST_F(ScanItemTest, KeyNamesAndLogText)
{
    auto item = Item(QStringLiteral("/data/Photos"), QStringLiteral("Été 1.JPG"), 123);
    const QString path = QStringLiteral("/data/Photos/Été 1.JPG");
    EXPECT_EQ(item->GetItemPathFilename(), path);
    const XXH128_hash_t h = XXH3_128bits(path.utf16(), std::size_t(path.size()) * 2);
    EXPECT_EQ(item->row.keyLo, h.low64);
    EXPECT_EQ(item->row.keyHi, h.high64);
    EXPECT_EQ(item->GetKey64(), h.low64);
    EXPECT_EQ(item->GetKeyHex(), KeyHexOf(path));
    EXPECT_EQ(item->ToText(0), path);
    EXPECT_EQ(item->ToText(1), path + QStringLiteral("\tSize=123"));
    EXPECT_EQ(item->ToText(2), QStringLiteral("[Filename=\"") + path + QStringLiteral("\"\tHash=0x") + KeyHexOf(path)
                                   + QStringLiteral("\tSize=123]"));
    EXPECT_EQ(item->size, 123u);
    EXPECT_EQ(item->writeTime, kTime);
    EXPECT_EQ(item->CriteriaDate(), std::int64_t(kTime));
    EXPECT_EQ(item->day >> 9, 2024 - 1970);
    EXPECT_EQ((item->day >> 5) & 0x0F, 3);
    EXPECT_EQ(item->CompareTexts(), nullptr) << "no text criterion";

    // Names and folders are shared through the bank.
    auto other = Item(QStringLiteral("/data/Photos"), QStringLiteral("b.jpg"), 1);
    EXPECT_EQ(other->folder, item->folder);

    // A folder item: the full path is the folder alone.
    auto folderItem = Item(QStringLiteral("/data/Photos"), QString(), 0);
    EXPECT_TRUE(folderItem->ToText(2).startsWith(QStringLiteral("[Filename=\"/data/Photos\"\tHash=0x")));
}

TEST_F(ScanItemTest, KeyFoldsCaseOnlyOnCaseFoldingVolumes)
{
    auto upper = Item(QStringLiteral("/mnt/Disk"), QStringLiteral("A.jpg"), 1);
    auto lower = Item(QStringLiteral("/mnt/disk"), QStringLiteral("a.jpg"), 1);
    EXPECT_NE(upper->GetKeyHex(), lower->GetKeyHex()) << "two files that differ in case";
    caseFolding = true;
    auto upperFolded = Item(QStringLiteral("/mnt/Disk"), QStringLiteral("A.jpg"), 1);
    auto lowerFolded = Item(QStringLiteral("/mnt/disk"), QStringLiteral("a.jpg"), 1);
    EXPECT_EQ(upperFolded->GetKeyHex(), lowerFolded->GetKeyHex());
    EXPECT_EQ(upperFolded->GetKeyHex(), KeyHexOf(QStringLiteral("/mnt/disk/a.jpg")));
    EXPECT_EQ(upperFolded->GetItemPathFilename(), QStringLiteral("/mnt/Disk/A.jpg")) << "names keep their case";
}

TEST_F(ScanItemTest, CardsCompareTextsAndRename)
{
    sCriteria criteria;
    criteria.FileName = 1;
    criteria.CalculateConstants();
    MakeScan(criteria);

    auto item = Item(QStringLiteral("/data/My Folder"), QStringLiteral("My Song.MP3"), 10);
    EXPECT_EQ(item->Card(), &cards->GetCard(QStringLiteral(".mp3")));
    ASSERT_NE(item->CompareTexts(), nullptr);
    EXPECT_EQ(item->CompareTexts()->texts[sItemCompareTexts::Name], QStringLiteral("mysong.mp3"));
    EXPECT_EQ(item->CompareTexts()->texts[sItemCompareTexts::NameNoExt], QStringLiteral("mysong"));
    EXPECT_EQ(item->CompareTexts()->texts[sItemCompareTexts::Ext], QStringLiteral(".mp3"));
    EXPECT_EQ(item->CompareTexts()->texts[sItemCompareTexts::Folder], QStringLiteral("/data/myfolder"));

    ASSERT_TRUE(item->InsertRow(false, false));
    const QString key = item->GetKeyHex();
    const RowId position = item->rowOffset;
    item->SetItemFilename(QStringLiteral("Other.flac"));
    EXPECT_EQ(item->GetItemPathFilename(), QStringLiteral("/data/My Folder/Other.flac"));
    EXPECT_EQ(item->CompareTexts()->texts[sItemCompareTexts::Ext], QStringLiteral(".flac"));
    EXPECT_EQ(item->GetKeyHex(), key);
    EXPECT_EQ(item->rowOffset, position);
    EXPECT_EQ(item->Card(), &cards->GetCard(QStringLiteral(".mp3"))) << "a renamed file keeps its card";

    sFoundFile found = Found(QStringLiteral("/data"), QStringLiteral("x.jpg"), 1);
    found.noCardFlag = 1;
    TScanItem noCard(found, device.get(), pool.get(), true);
    EXPECT_EQ(noCard.Card(), &cards->GetCard(QString()));
    auto unknown = Item(QStringLiteral("/data"), QStringLiteral("x.qqqzz"), 1);
    EXPECT_EQ(unknown->Card(), &cards->GetCard(QString()));
}

// An item keeps its criteria date, card, pool and level 3 apart only when
// they differ from what its other fields give; each reads back as set.
TEST_F(ScanItemTest, ValuesKeptApartOnlyWhenTheyDiffer)
{
    constexpr std::uint64_t kCreated = kTime - 864000000000ull; // a day before
    constexpr std::uint64_t kAccessed = kTime + 36000000000ull; // an hour after
    struct sCase
    {
        std::int32_t dateType;
        std::uint64_t expected;
    };
    for (const sCase& c : {sCase{2, kTime}, sCase{0, kCreated}, sCase{1, kAccessed}}) {
        SCOPED_TRACE(c.dateType);
        sScanParams params;
        params.ItemDateType = c.dateType;
        MakeScan(NoTextCriteria(), 4, 0, params);
        sFoundFile found = Found(QStringLiteral("/data"), QStringLiteral("d.txt"), 5);
        auto* data = const_cast<WIN32_FIND_DATAW*>(found.findData);
        data->ftCreationTime = {std::uint32_t(kCreated), std::uint32_t(kCreated >> 32)};
        data->ftLastAccessTime = {std::uint32_t(kAccessed), std::uint32_t(kAccessed >> 32)};
        TScanItem item(found, device.get(), pool.get(), false);
        EXPECT_EQ(item.writeTime, kTime);
        EXPECT_EQ(item.CriteriaDate(), std::int64_t(c.expected));
        item.SetCriteriaDate(std::int64_t(kTime));
        EXPECT_EQ(item.CriteriaDate(), std::int64_t(kTime)) << "a date set equal to the write time";
        item.SetCriteriaDate(7);
        EXPECT_EQ(item.CriteriaDate(), 7);
    }

    // The pool: the device pool's, or the one the item was made with.
    auto other = std::make_unique<TGroupPool>(scan.get(), 0);
    sFoundFile found = Found(QStringLiteral("/data"), QStringLiteral("p.png"), 5);
    TScanItem own(found, device.get(), pool.get(), true);
    TScanItem apart(found, device.get(), other.get(), true);
    TScanItem none(found, device.get(), nullptr, true);
    TScanItem loose(found, nullptr, other.get(), true);
    EXPECT_EQ(own.Pool(), pool.get());
    EXPECT_EQ(apart.Pool(), other.get());
    EXPECT_EQ(none.Pool(), nullptr);
    EXPECT_EQ(none.Card(), nullptr) << "no search, no catalogue";
    EXPECT_EQ(loose.Pool(), other.get());
    EXPECT_EQ(loose.Card(), &cards->GetCard(QStringLiteral(".png")));
    own.SetCard(nullptr);
    EXPECT_EQ(own.Card(), nullptr) << "a card set by hand, even none";

    // Level 3 goes with the row image both ways, 0 included.
    for (const std::int64_t hash : {0ll, -5ll, 0x123456789ll, 0ll}) {
        sTFRow image = own.RowImage();
        image.hash3 = hash;
        image.hasHash3 = hash != 0;
        own.SetRowImage(image);
        EXPECT_EQ(own.Hash3(), hash);
        EXPECT_EQ(own.RowImage().hash3, hash);
    }

    // Creation numbers wrap around: the order holds across the wrap.
    struct sOrder
    {
        std::uint32_t a, b;
        bool before;
    };
    for (const sOrder& o : {sOrder{1, 2, true}, sOrder{2, 1, false}, sOrder{5, 5, false},
                            sOrder{0xFFFFFFFFu, 0, true}, sOrder{0, 0xFFFFFFFFu, false},
                            sOrder{0xFFFFFF00u, 0x100, true}}) {
        own.sequence = o.a;
        apart.sequence = o.b;
        EXPECT_EQ(TScanItem::MadeBefore(&own, &apart), o.before) << o.a << " " << o.b;
    }
}

TEST_F(ScanItemTest, DisplayComparePercent)
{
    pool->fileSizeThreshold1 = 1000;
    pool->coverage1 = 50;
    pool->fileSizeThreshold2 = 5000;
    pool->coverage2 = 10;
    struct sCase
    {
        std::uint64_t size;
        const char* list;
        int percent;
    };
    const sCase cases[] = {
        {999, "-.mp3|", 100},   {1000, "-.mp3|", 50},  {4999, "-.mp3|", 50},  {5000, "-.mp3|", 10},
        {1000, "-.jpg|", 100},  {1000, "+.jpg|", 50},  {1000, "+.mp3|", 100}, {1000, ".jpg|", 100},
        {1000, "", 100},        {5000, "+.jpeg|.jpg|", 10},
    };
    for (const sCase& c : cases) {
        pool->coverageExtensions = QString::fromLatin1(c.list);
        auto item = Item(QStringLiteral("/d"), QStringLiteral("p.JPG"), c.size);
        sItemDisplay* d = item->CreateDisplay(true);
        EXPECT_EQ(d->comparePercent, c.percent) << c.size << " " << c.list;
        EXPECT_EQ(d->identicalSubgroup, 0x7FFF);
        EXPECT_EQ(item->CreateDisplay(false)->comparePercent, 100);
    }
}

TEST_F(ScanItemTest, LinkTargetKeepsItsSize)
{
    const QString target = root.filePath(QStringLiteral("target.bin"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    auto item = Item(root.path(), QStringLiteral("copy.bin"), 5);
    EXPECT_FALSE(item->IsLink());
    item->SetLinkTarget(target);
    EXPECT_TRUE(item->IsLink());
    EXPECT_EQ(item->size, 0u);
    EXPECT_EQ(item->Link()->targetSize, 5u);
    EXPECT_EQ(item->Link()->targetPath, target);
    EXPECT_NE(item->attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(item->ContentSize(), 5);
}

class TFakeZip : public TZip
{
public:
    explicit TFakeZip(std::vector<TZipEntry> entries) : entries_(std::move(entries)) {}
    int List(int) override
    {
        listed_ = true;
        return 0;
    }
    int GetNumEntries() const override { return listed_ ? int(entries_.size()) : 0; }
    const TZipEntry& GetEntry(int index) const override { return entries_.at(std::size_t(index)); }

private:
    std::vector<TZipEntry> entries_;
    bool listed_ = false;
};

TEST_F(ScanItemTest, ArchiveMembers)
{
    // The archive's file is there; the stand-in lists its members.
    const QString archive = root.filePath(QStringLiteral("pack.zip"));
    ASSERT_TRUE(testutil::WriteBytes(archive.toUtf8(), "PK"));
    std::vector<TZipEntry> entries = {{0, 3, QStringLiteral("inner/dir"), QStringLiteral("a.txt")},
                                      {kTime, 4, QString(), QStringLiteral("root.txt")}};
    QString opened;
    zipFactory = [&](const QString& path) -> std::unique_ptr<TZip> {
        opened = path;
        return std::make_unique<TFakeZip>(entries);
    };
    MakeScan(NoTextCriteria());

    sFoundFile deep = Found(archive + QStringLiteral("/inner/dir"), QStringLiteral("a.txt"), 3);
    deep.archiveLength = std::int16_t(archive.size());
    deep.archiveByte = 1;
    TScanItem member(deep, device.get(), pool.get(), true);
    ASSERT_NE(member.Archive(), nullptr);
    EXPECT_EQ(member.Archive()->archiveKind, 1);
    EXPECT_EQ(member.GetArchivePath(), archive);
    EXPECT_EQ(member.GetPathInArchive(), QStringLiteral("inner/dir/a.txt"));
    EXPECT_EQ(member.GetItemPathFilename(), archive + QStringLiteral("/inner/dir/a.txt"));
    EXPECT_FALSE(member.Identity().known);
    EXPECT_TRUE(member.FileExists());
    EXPECT_EQ(opened, archive);
    EXPECT_TRUE(member.IsUnmodified()) << "an entry without a time";

    sFoundFile top = Found(archive, QStringLiteral("root.txt"), 4);
    top.archiveLength = std::int16_t(archive.size());
    TScanItem rootMember(top, device.get(), pool.get(), true);
    EXPECT_EQ(rootMember.GetPathInArchive(), QStringLiteral("root.txt"));
    EXPECT_TRUE(rootMember.FileExists());
    EXPECT_TRUE(rootMember.IsUnmodified()) << "no row: the time the search found";
    sFoundFile older = Found(archive, QStringLiteral("root.txt"), 4, kTime - 10000000);
    older.archiveLength = std::int16_t(archive.size());
    EXPECT_FALSE(TScanItem(older, device.get(), pool.get(), true).IsUnmodified()) << "listed with a later time";
    ASSERT_TRUE(rootMember.InsertRow(false, false));
    EXPECT_TRUE(rootMember.IsUnmodified());

    sFoundFile gone = Found(archive, QStringLiteral("gone.txt"), 4);
    gone.archiveLength = std::int16_t(archive.size());
    TScanItem goneMember(gone, device.get(), pool.get(), true);
    EXPECT_FALSE(goneMember.FileExists());
    EXPECT_FALSE(goneMember.IsUnmodified());

    // The archive gone, its members are: no archive object is made for it.
    ASSERT_TRUE(QFile::remove(archive));
    opened.clear();
    EXPECT_FALSE(member.FileExists());
    EXPECT_FALSE(member.IsUnmodified());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ScanItemTest, PortableDeviceObjects)
{
    testutil::TFolderPhones phone;
    phone.Write(QStringLiteral("DCIM/p.jpg"), "1234567");
    FILETIME time = UInt64ToFileTime(kTime);
    ASSERT_TRUE(SetFileTime(phone.Folder() + QStringLiteral("/DCIM/p.jpg"), nullptr, nullptr, &time));
    wpd = phone.Maker();
    MakeScan(NoTextCriteria());
    auto make = [&](const char* deviceName) {
        sFoundFile found = Found(QStringLiteral("#Phone/DCIM"), QStringLiteral("p.jpg"), 7);
        found.wpdSource = new WpdObjectRef{QString::fromLatin1(deviceName), QStringLiteral("DCIM/p.jpg"),
                                           QStringLiteral("#Phone/DCIM"), 0};
        return std::make_unique<TScanItem>(found, device.get(), pool.get(), true);
    };
    auto item = make("Phone");
    ASSERT_NE(item->WpdSource(), nullptr);
    // The file manager shows the folder that stands for the device.
    EXPECT_EQ(item->GetDisplayPath(), phone.Folder() + QStringLiteral("/DCIM/p.jpg"));
    EXPECT_TRUE(item->FileExists());
    EXPECT_TRUE(item->IsUnmodified()) << "no row: the time the search found";
    ASSERT_TRUE(item->InsertRow(false, false));
    EXPECT_TRUE(item->IsUnmodified());
    time = UInt64ToFileTime(kTime + 20000000);
    ASSERT_TRUE(SetFileTime(phone.Folder() + QStringLiteral("/DCIM/p.jpg"), nullptr, nullptr, &time));
    EXPECT_FALSE(item->IsUnmodified());

    // An object without a size is gone; one that cannot be read raises.
    phone.hooks->failingValues = eWpdValueBit::Size;
    EXPECT_FALSE(item->FileExists());
    phone.hooks->failingValues = 0;
    phone.hooks->lossAfterCalls = 0;
    try {
        item->FileExists();
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, QStringLiteral("WPD open error"));
        EXPECT_EQ(e.Code, eWpdResult::Gone);
    }
    EXPECT_FALSE(item->IsUnmodified());

    auto absent = make("Camera");
    EXPECT_FALSE(absent->FileExists()) << "a device that is not connected";
    EXPECT_EQ(absent->GetDisplayPath(), QString());
}

TEST_F(ScanItemTest, PlainFileFromAFolderWalk)
{
    const QString path = root.filePath(QStringLiteral("plain.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abc");
    }
    TFindFile finder;
    WIN32_FIND_DATAW data;
    ASSERT_TRUE(finder.First(root.path() + QStringLiteral("/plain.txt"), data));
    sFoundFile found;
    found.folder = root.path();
    found.findData = &data;
    TScanItem item(found, device.get(), pool.get(), true);
    EXPECT_EQ(item.size, 3u);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByPath(path, info));
    EXPECT_TRUE(item.Identity().known);
    EXPECT_EQ(item.Identity().device, info.dwVolumeSerialNumber);
    EXPECT_EQ(item.Identity().inode, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);

    EXPECT_TRUE(item.FileExists());
    EXPECT_TRUE(item.IsUnmodified()) << "no row yet: the time the search found";
    ASSERT_TRUE(item.InsertRow(false, false));
    EXPECT_TRUE(item.IsUnmodified());
    FILETIME later;
    const std::uint64_t moved = item.writeTime + 20000000;
    later.dwLowDateTime = std::uint32_t(moved);
    later.dwHighDateTime = std::uint32_t(moved >> 32);
    ASSERT_EQ(SetFileTimes(path, nullptr, nullptr, &later), 0);
    EXPECT_FALSE(item.IsUnmodified());
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(item.FileExists());
}

TEST_F(ScanItemTest, ItemOfAFolderEntry)
{
    sFolderEntryFile file;
    file.size = 42;
    file.lastWriteTime.dwLowDateTime = std::uint32_t(kTime);
    file.lastWriteTime.dwHighDateTime = std::uint32_t(kTime >> 32);
    file.creationTime = file.lastWriteTime;
    file.lastAccessTime = file.lastWriteTime;
    file.attributes = FILE_ATTRIBUTE_NORMAL;
    file.name = QStringLiteral("e.png");
    sFolderEntry entry{QStringLiteral("/data/dup"), &file, nullptr};
    TScanItem item(device.get(), pool.get(), entry);
    EXPECT_EQ(item.GetItemPathFilename(), QStringLiteral("/data/dup/e.png"));
    EXPECT_EQ(item.size, 42u);
    EXPECT_EQ(item.writeTime, kTime);
    EXPECT_FALSE(item.IsLink());
    EXPECT_EQ(item.Archive(), nullptr);
    EXPECT_EQ(item.Card(), &cards->GetCard(QStringLiteral(".png")));
}

TEST_F(ScanItemTest, MetadataPoolOfFileModeMakesTheRow)
{
    sCriteria criteria = NoTextCriteria();
    criteria.Mode = 2;
    criteria.ImageMetadataDay = 0;
    criteria.CalculateConstants();
    ASSERT_TRUE(criteria.bModeMediaInModeFileX);
    MakeScan(criteria, 4, 1);
    ASSERT_TRUE(pool->HasMetadataExtensionSet());
    EXPECT_TRUE(pool->HasMetadataExtension(QStringLiteral(".jpg")));
    EXPECT_FALSE(pool->HasMetadataExtension(QStringLiteral(".pg")));
    auto item = Item(QStringLiteral("/data"), QStringLiteral("m.jpg"), 5);
    EXPECT_NE(item->rowOffset, 0u);
    EXPECT_EQ(TFRows(), 1u);
    auto same = Item(QStringLiteral("/data"), QStringLiteral("m.jpg"), 5);
    EXPECT_EQ(same->rowOffset, item->rowOffset) << "the refused insert loads the row";
    EXPECT_EQ(TFRows(), 1u);

    MakeScan(NoTextCriteria(), 4, 1);
    auto plain = Item(QStringLiteral("/data"), QStringLiteral("n.jpg"), 5);
    EXPECT_EQ(plain->rowOffset, 0u) << "construction alone makes no row";
}

TEST_F(ScanItemTest, WithoutCacheDatabaseAnItemKeepsNoRow)
{
    device.reset();
    pool.reset();
    sScanServices services = Services();
    services.database = nullptr;
    scan = std::make_unique<TScanRecord>(NoTextCriteria(), sScanParams(), services);
    pool = std::make_unique<TGroupPool>(scan.get(), 0);
    device = std::make_unique<TGroopPoolDevice>(pool.get());
    auto item = Item(QStringLiteral("/data"), QStringLiteral("a.jpg"), 5);
    EXPECT_EQ(item->rowOffset, 0u);
    EXPECT_FALSE(item->InsertRow(false, true));
    item->SetState(1);
    EXPECT_EQ(item->row.state, 1);
    EXPECT_EQ(item->FindSameContentRow(), 0u);
    EXPECT_TRUE(item->IsWorkable());
    gDBLiteDesc = db.get();
}

} // namespace
} // namespace scantest
