// The media data of an item: sub-hash rows saved and loaded through the
// real tables, the video holder's indexes, metadata rows read from a photo
// and taken from TM by a later search, and what a copy of an analysed
// file takes over.

#include <cstring>
#include <shared_mutex>

#include <QDateTime>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "ScanItemFixture.h"
#include "common/Exiftool.h"
#include "lib/LibGenTextNormalize.h"
#include "scan/ItemSubHashes.h"

namespace scantest {
namespace {

class ScanItemMediaTest : public ScanItemTest
{
protected:
    // A media search of the kind whose image criteria name device, date and
    // GPS, so the pool has a metadata extension set.
    void MediaScan(std::int32_t kind, bool compareTexts = false)
    {
        sCriteria criteria = NoTextCriteria();
        criteria.Mode = 1;
        criteria.bImages = criteria.bVideos = criteria.bAudios = true;
        criteria.ImageMetadataDay = 0;
        criteria.ImageMetadataGPS = sCriterionValue{100, uMetre, 100, uMetre};
        if (compareTexts)
            criteria.ImageMetadataDeviceName = 0;
        criteria.CalculateConstants();
        device.reset();
        pool.reset();
        sScanServices services = Services();
        services.log = &log;
        services.cacheFolder = root.filePath(QStringLiteral("Cache"));
        scan = std::make_unique<TScanRecord>(criteria, sScanParams(), services);
        pool = std::make_unique<TGroupPool>(scan.get(), kind);
        device = std::make_unique<TGroopPoolDevice>(pool.get());
    }
    std::unique_ptr<TScanItem> RowItem(const QString& name, std::uint64_t size = 10)
    {
        auto item = Item(root.path(), name, size);
        if (item->rowOffset == 0) {
            EXPECT_TRUE(item->InsertRow(false, true));
        }
        return item;
    }
    static TImageSubHashes& Image(TScanItem& item) { return dynamic_cast<TImageSubHashes&>(*item.SubHashes()); }
    static TAudioSubHashes& Audio(TScanItem& item) { return dynamic_cast<TAudioSubHashes&>(*item.SubHashes()); }
    static TVideoSubHashes& Video(TScanItem& item) { return dynamic_cast<TVideoSubHashes&>(*item.SubHashes()); }
    std::int64_t TFField(const TScanItem& item, int field) const
    {
        std::shared_lock<TSrwLock> reader(db->TF->RowLock());
        return std::int64_t(db->TF->GetFieldInt(db->TF->Map().RowAddress(item.rowOffset), field));
    }

    TErrorLog log;
};

TEST_F(ScanItemMediaTest, ImageAndAudioRowsRoundTripAndShortagesLeaveTheSlotEmpty)
{
    struct sKind
    {
        std::int32_t kind;
        const char* name;
        TDBLiteTable* TDBLiteDesc::*table;
        int rows;
        const char* shortage;
    };
    const sKind kinds[] = {{1, "a.jpg", &TDBLiteDesc::TISH, 10, "Too few image SubHash in database"},
                           {3, "a.mp3", &TDBLiteDesc::TASH, 24, "Too few audio SubHash in database"}};
    for (const sKind& k : kinds) {
        MediaScan(k.kind);
        TDBLiteTable* table = db.get()->*k.table;
        auto item = RowItem(QString::fromLatin1(k.name));
        item->CreateSubHash();
        item->AllocSubHashArray(10);
        if (k.kind == 1) {
            for (int i = 0; i < 10; ++i)
                Image(*item).values[std::size_t(i)] = 0x1111111111111111ull * std::uint64_t(i) + 0x8000000000000000ull;
        } else {
            for (int i = 0; i < 24; ++i)
                Audio(*item).words[std::size_t(i)] = 0x01010101u * std::uint32_t(i + 1);
        }
        item->SaveSubHashes();
        const std::int32_t fileId = item->row.fileId;
        EXPECT_EQ(RowsOf(table, fileId), k.rows) << k.name;

        // The item of the same file in the next search loads them.
        auto again = Item(root.path(), QString::fromLatin1(k.name), 10);
        ASSERT_EQ(again->row.fileId, fileId);
        EXPECT_EQ(again->LoadSubHashes(10), k.rows) << k.name;
        if (k.kind == 1) {
            EXPECT_EQ(std::memcmp(Image(*again).values.get(), Image(*item).values.get(), 80), 0);
        } else {
            EXPECT_EQ(std::memcmp(Audio(*again).words.get(), Audio(*item).words.get(), 96), 0);
        }
        // A holder that has data reads nothing.
        EXPECT_EQ(again->LoadSubHashes(10), 0);

        // Too few rows: logged, the slot stays empty. Seven rows of a file
        // id of their own.
        const std::int32_t shortId = fileId + 1000;
        {
            TDBLiteWriteGuard writer(*table);
            for (int i = 0; i < 7; ++i) {
                const std::int64_t data[2] = {std::int64_t(std::uint32_t(shortId)), i};
                ASSERT_NE(table->InsertRow(data, 0, false), nullptr);
            }
        }
        log.entries.clear();
        auto short7 = Item(root.path(), QStringLiteral("short") + QString::fromLatin1(k.name), 10);
        short7->row.fileId = shortId;
        EXPECT_EQ(short7->LoadSubHashes(10), -1);
        ASSERT_NE(short7->SubHashes(), nullptr);
        if (k.kind == 1)
            EXPECT_EQ(Image(*short7).values, nullptr);
        else
            EXPECT_EQ(Audio(*short7).words, nullptr);
        EXPECT_EQ(log.entries, std::vector<QString>{QStringLiteral("LoadSubHash|") + QString::fromLatin1(k.shortage)
                                                    + QStringLiteral("|uiFK=") + QString::number(shortId)
                                                    + QStringLiteral(" Found=7 Expected=")
                                                    + QString::number(k.rows)});

        // A stale row loses its sub-hash rows: nothing left to load.
        item->SetSubHashes(nullptr);
        auto changed = Item(root.path(), QString::fromLatin1(k.name), 11);
        EXPECT_EQ(changed->row.fileId, fileId);
        EXPECT_EQ(RowsOf(table, fileId), 0);
        EXPECT_EQ(changed->LoadSubHashes(10), -1);
    }
}

TEST_F(ScanItemMediaTest, OnlyAFullImageArrayIsSaved)
{
    MediaScan(1);
    auto item = RowItem(QStringLiteral("s.jpg"));
    item->CreateSubHash();
    item->AllocSubHashArray(10);
    for (int i = 0; i < 10; ++i)
        Image(*item).values[std::size_t(i)] = std::uint64_t(i + 1);
    TScanItem::ShrinkImageSubHash(item->SubHashes());
    ASSERT_EQ(Image(*item).count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Image(*item).values[std::size_t(i)], std::uint64_t(i + 1));
    // Entries 5 to 9 are gone: the save writes nothing and says so.
    item->SaveSubHashes();
    EXPECT_EQ(RowsOf(db->TISH, item->row.fileId), 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_TRUE(log.entries[0].startsWith(QStringLiteral("SaveSubHash|"))) << log.entries[0].toStdString();

    // A load of 5 is no array to save either.
    auto other = RowItem(QStringLiteral("t.jpg"));
    other->CreateSubHash();
    other->AllocSubHashArray(5);
    other->SaveSubHashes();
    EXPECT_EQ(RowsOf(db->TISH, other->row.fileId), 0);
}

TEST_F(ScanItemMediaTest, VideoRowsCarryTheirMapAndFlagsInKeyOrder)
{
    MediaScan(2);
    auto item = RowItem(QStringLiteral("v.mp4"));
    item->CreateSubHash();
    TVideoSubHashes& video = Video(*item);
    // Out of order, as gap completion inserts them.
    EXPECT_TRUE(video.InsertFrame(0, 3000, 0x30, 1, 0));
    EXPECT_TRUE(video.InsertFrame(0, 1000, 0x10, 0, 1));
    EXPECT_TRUE(video.InsertFrame(1, 500, 0x05, 1, 1));
    EXPECT_FALSE(video.InsertFrame(0, 1000, 0x99, 1, 1)) << "the first frame of a time stays";
    item->SaveSubHashes();
    item->EditFacts().subHashCount = 3;
    item->WriteRow();

    struct sRow
    {
        std::int32_t fileId;
        std::int16_t spare;
        std::int8_t map;
        std::int8_t flags;
        std::int32_t key;
        std::int32_t hash;
    };
    std::vector<std::tuple<int, int, int, int>> rows;
    {
        std::shared_lock<TSrwLock> reader(db->TVSH->RowLock());
        const std::uint32_t id = std::uint32_t(item->row.fileId);
        for (std::uint8_t* r = db->TVSH->FindNextRowT2(0, id, nullptr); r != nullptr;
             r = db->TVSH->FindNextRowT2(0, id, r)) {
            sRow data{};
            db->TVSH->CopyRowData(r, &data, sizeof data);
            rows.emplace_back(data.map, data.flags, data.key, data.hash);
        }
    }
    const std::vector<std::tuple<int, int, int, int>> expected = {
        {0, 2, 1000, 0x10}, {0, 1, 3000, 0x30}, {1, 3, 500, 0x05}};
    EXPECT_EQ(rows, expected);

    auto again = Item(root.path(), QStringLiteral("v.mp4"), 10);
    EXPECT_EQ(again->LoadSubHashes(0), 3);
    const TVideoSubHashes& loaded = Video(*again);
    ASSERT_EQ(loaded.frames[0].size(), 2u);
    const sVideoFrame* f = loaded.FindFrame(0, 1000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->hash, 0x10u);
    EXPECT_EQ(f->flagA, 0);
    EXPECT_EQ(f->flagB, 1);
    EXPECT_EQ(TScanItem::CountVideoFrameFlags(again->SubHashes(), 0), 1);
    EXPECT_EQ(TScanItem::CountVideoFrameFlags(again->SubHashes(), 1), 1);
    EXPECT_EQ(again->LoadSubHashes(0), 0) << "frames held: nothing read";
}

TEST_F(ScanItemMediaTest, TheDecodersReachTheItemsHolders)
{
    InstallThumbnailWriters();
    const sThumbnailWriters ops = GetThumbnailWriters();
    MediaScan(2);
    auto video = Item(root.path(), QStringLiteral("v.mp4"), 10);
    // Without a holder the frames are dropped.
    ops.InsertVideoFrame(video.get(), 0, 40, sVideoFrameEntry{7, 1, 0});
    EXPECT_EQ(video->SubHashes(), nullptr);
    video->CreateSubHash();
    ops.InsertVideoFrame(video.get(), 0, 2000, sVideoFrameEntry{0x20, 1, 0});
    ops.InsertVideoFrame(video.get(), 0, 1000, sVideoFrameEntry{0x10, 1, 1});
    ops.InsertVideoFrame(video.get(), 0, 1000, sVideoFrameEntry{0x99, 0, 0});
    ops.InsertVideoFrame(video.get(), 1, 500, sVideoFrameEntry{0x05, 0, 1});
    TVideoFrameList list;
    ops.VideoFrames(video.get(), 0, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, 1000u);
    EXPECT_EQ(list[0].second.Hash, 0x10u);
    EXPECT_EQ(list[0].second.Added, 1);
    EXPECT_EQ(list[1].first, 2000u);
    EXPECT_EQ(ops.CountVideoFrameFlags(video.get(), 0), 2);
    EXPECT_EQ(ops.CountVideoFrameFlags(video.get(), 1), 0);
    EXPECT_EQ(ops.StripePath(video.get()), video->GetStripePath());

    MediaScan(3);
    auto song = Item(root.path(), QStringLiteral("s.mp3"), 10);
    song->CreateSubHash();
    EXPECT_EQ(ops.AudioSubHashes(song.get()), nullptr) << "no array yet";
    song->AllocSubHashArray(0);
    EXPECT_EQ(ops.AudioSubHashes(song.get()), Audio(*song).words.get());
    EXPECT_EQ(ops.AudioSubHashes(video.get()), nullptr);

    // Files compared as files have neither holder nor facts to read.
    MediaScan(0);
    auto file = Item(root.path(), QStringLiteral("f.bin"), 10);
    file->CreateSubHash();
    EXPECT_EQ(file->SubHashes(), nullptr);
    file->RetrieveInfo(nullptr, nullptr, 0);
    EXPECT_EQ(file->Facts().hasFacts, 0);
}

TEST_F(ScanItemMediaTest, VideoIndexesKeepHashesMetOnceInTheirMap)
{
    MediaScan(2);
    auto item = Item(root.path(), QStringLiteral("v.mp4"), 10);
    item->CreateSubHash();
    TVideoSubHashes& video = Video(*item);
    // 0xABC0 twice in map 0 under the index mask; once in map 1.
    video.SetFrame(0, 100, 0xABC1, 0, 0);
    video.SetFrame(0, 200, 0xABC2, 0, 0);
    video.SetFrame(0, 300, 0x1230, 0, 0);
    video.SetFrame(1, 400, 0xABC3, 0, 0);
    TScanItem::IndexVideoSubHashes(item->SubHashes(), 0xFFF0, 0xFF00, 60000, sDecoderSettings());
    std::uint32_t key = 0;
    EXPECT_FALSE(video.FindIndexed(0, 0xABC0, key));
    ASSERT_TRUE(video.FindIndexed(0, 0x1230, key));
    EXPECT_EQ(key, 300u);
    ASSERT_TRUE(video.FindIndexed(1, 0xABC0, key));
    EXPECT_EQ(key, 400u);
    EXPECT_EQ(video.index[0]->size(), 1u);
    // The set: both maps under the set mask, each once.
    EXPECT_EQ(*video.keySet, (std::vector<std::uint32_t>{0x1200, 0xAB00}));
    ASSERT_NE(video.plan, nullptr);
    sVideoSegmentPlan plan;
    PlanVideoSegments(plan, 60000, sDecoderSettings());
    EXPECT_EQ(video.plan->Segments[0].LengthMs, plan.Segments[0].LengthMs);
    EXPECT_EQ(video.plan->Segments[1].StartMs, plan.Segments[1].StartMs);
}

TEST_F(ScanItemMediaTest, MetadataOutsideThePoolsSetTakesTheDefaults)
{
    MediaScan(1, true);
    auto item = RowItem(QStringLiteral("a.bmp"));
    ASSERT_NE(item->CompareTexts(), nullptr);
    item->CompareTexts()->texts[sItemCompareTexts::Device] = QStringLiteral("kept");
    item->LoadMetadata();
    const sItemMetadata* m = item->Metadata();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->fileId, 0);
    EXPECT_EQ(m->date, 0);
    EXPECT_EQ(m->latitude, -32768.0f);
    EXPECT_EQ(m->longitude, -32768.0f);
    EXPECT_EQ(m->altitude, -32768);
    EXPECT_EQ(item->CompareTexts()->texts[sItemCompareTexts::Device], QStringLiteral("kept"));
    EXPECT_EQ(RowsOf(db->TM, item->row.fileId), 0);
    EXPECT_EQ(TFField(*item, eTFField::HasMetadata), 0);
}

TEST_F(ScanItemMediaTest, PhotoMetadataIsReadOnceThenTakenFromTM)
{
    struct sCase
    {
        const char* name;
        const char* date;
        std::int64_t unix; // -1: just after the date in local time
    };
    const sCase cases[] = {{"new.jpg", "2021:05:06 07:08:09", -1}, {"old.jpg", "1965:01:02 03:04:05", 0}};
    // The media information reads photos through the search's catalogue;
    // the program has none.
    ASSERT_EQ(IdCardsExt, nullptr);
    for (const sCase& c : cases) {
        MediaScan(1, true);
        const QString path = root.filePath(QString::fromLatin1(c.name));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(qRgb(10, 120, 200));
        ASSERT_TRUE(picture.save(path, "JPEG"));
        ASSERT_EQ(testutil::RunExiftool({QStringLiteral("-DateTimeOriginal=") + QString::fromLatin1(c.date),
                                         QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N"),
                                         QStringLiteral("-GPSLongitude=2.25"), QStringLiteral("-GPSLongitudeRef=W"), QStringLiteral("-GPSAltitude=812"),
                                         QStringLiteral("-Model=Cam X1"), QStringLiteral("-CameraSerialNumber=SN 42")},
                                        path),
                  QString());
        const std::uint64_t size = std::uint64_t(QFile(path).size());
        auto item = RowItem(QString::fromLatin1(c.name), size);
        item->LoadMetadata();
        const sItemMetadata* m = item->Metadata();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->fileId, item->row.fileId);
        if (c.unix == 0) {
            EXPECT_EQ(m->date, 0) << "before 1970";
        } else {
            const QDateTime taken = QDateTime::fromString(QString::fromLatin1(c.date), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
            // Taken as written, in whichever zone the reader chooses.
            EXPECT_LE(std::llabs(std::int64_t(m->date) - taken.toSecsSinceEpoch()), 14 * 3600) << m->date;
        }
        EXPECT_NEAR(m->latitude, 48.5, 1e-4);
        EXPECT_NEAR(m->longitude, -2.25, 1e-4);
        EXPECT_EQ(m->altitude, 812);
        EXPECT_EQ(m->model, QStringLiteral("Cam X1"));
        EXPECT_EQ(m->serial, QStringLiteral("SN 42"));
        EXPECT_EQ(item->CompareTexts()->texts[sItemCompareTexts::Device], QStringLiteral("camx1sn42"));
        EXPECT_EQ(RowsOf(db->TM, item->row.fileId), 1);
        EXPECT_EQ(TFField(*item, eTFField::HasMetadata), 1);
        EXPECT_EQ(item->Facts().hasMetadata, 1);

        // Another write of the file id adds no row.
        item->WriteMetadataRow(m);
        EXPECT_EQ(RowsOf(db->TM, item->row.fileId), 1);

        // The next search reads TM: the file is no longer there to open.
        const sItemMetadata first = *m;
        QFile::rename(path, path + QStringLiteral(".gone"));
        MediaScan(1, true);
        auto again = Item(root.path(), QString::fromLatin1(c.name), size);
        ASSERT_EQ(again->row.fileId, item->row.fileId);
        again->LoadMetadata();
        ASSERT_NE(again->Metadata(), nullptr);
        EXPECT_EQ(again->Metadata()->date, first.date);
        EXPECT_EQ(again->Metadata()->latitude, first.latitude);
        EXPECT_EQ(again->Metadata()->model, first.model);
        EXPECT_EQ(again->Metadata()->serial, first.serial);
        EXPECT_EQ(again->CompareTexts()->texts[sItemCompareTexts::Device], QStringLiteral("camx1sn42"));
    }
}

TEST_F(ScanItemMediaTest, MetadataRowsHoldTheirTextsWholeUpToTheCapacity)
{
    MediaScan(3);
    auto item = RowItem(QStringLiteral("a.mp3"));
    sItemMetadata record;
    record.fileId = item->row.fileId;
    record.date = 1600000000;
    record.latitude = 1.5f;
    record.longitude = -3.25f;
    record.altitude = 812;
    record.year = 1999;
    record.track = 7;
    record.model = QString(49, u'm'); // a text's capacity
    record.serial = QString();
    record.title = QStringLiteral("Tïtle");
    record.album = QString(150, u'a'); // cut to 49
    record.artist = QStringLiteral("Artist");
    record.genre = QString(48, u'g');
    record.comment = QStringLiteral("c");
    item->WriteMetadataRow(&record);
    sItemMetadata read;
    ASSERT_TRUE(item->ReadMetadataRow(item->row.fileId, read));
    EXPECT_EQ(read.fileId, record.fileId);
    EXPECT_EQ(read.date, record.date);
    EXPECT_EQ(read.latitude, record.latitude);
    EXPECT_EQ(read.longitude, record.longitude);
    EXPECT_EQ(read.altitude, record.altitude);
    EXPECT_EQ(read.year, record.year);
    EXPECT_EQ(read.track, record.track);
    EXPECT_EQ(read.model, record.model);
    EXPECT_EQ(read.serial, QString());
    EXPECT_EQ(read.title, record.title);
    EXPECT_EQ(read.album, QString(49, u'a'));
    EXPECT_EQ(read.artist, record.artist);
    EXPECT_EQ(read.genre, record.genre);
    EXPECT_EQ(read.comment, record.comment);
    sItemMetadata none;
    EXPECT_FALSE(item->ReadMetadataRow(item->row.fileId + 1, none));
}

TEST_F(ScanItemMediaTest, ACopyOfAnAnalysedFileTakesItsMediaData)
{
    MediaScan(1);
    auto source = RowItem(QStringLiteral("src.jpg"), 20);
    source->CreateSubHash();
    source->AllocSubHashArray(10);
    for (int i = 0; i < 10; ++i)
        Image(*source).values[std::size_t(i)] = std::uint64_t(0xA0 + i);
    source->SaveSubHashes();
    source->EditFacts().subHashCount = 10;
    source->EditFacts().width = 640;
    source->WriteRow();
    sItemMetadata record;
    record.fileId = source->row.fileId;
    record.model = QStringLiteral("Model S");
    source->WriteMetadataRow(&record);
    // Its thumbnail folder, with a stripe.
    const QString from = source->GetThumbnailFolder(source->GetKeyHex());
    ASSERT_EQ(CreateFolderPath(from + QStringLiteral("/Stripe"), kFolderModeUser), 0);
    for (const QString& name : {QStringLiteral("/Thumbnail.jpg"), QStringLiteral("/Stripe/S00000001.jpg")}) {
        QFile file(from + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }

    auto copy = RowItem(QStringLiteral("copy.jpg"), 20);
    const QString own = copy->GetThumbnailFolder(copy->GetKeyHex());
    ASSERT_EQ(CreateFolderPath(own, kFolderModeUser), 0);
    QFile stale(own + QStringLiteral("/old.jpg"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    copy->CreateSubHash();
    const std::int32_t ownId = copy->row.fileId;
    copy->CopyCacheFromRow(source->rowOffset);

    EXPECT_EQ(copy->row.fileId, ownId);
    EXPECT_EQ(copy->Facts().width, 640);
    EXPECT_EQ(RowsOf(db->TISH, ownId), 10);
    EXPECT_EQ(Image(*copy).values[9], 0xA9u);
    EXPECT_FALSE(QFile::exists(own + QStringLiteral("/old.jpg")));
    QFile stripe(own + QStringLiteral("/Stripe/S00000001.jpg"));
    ASSERT_TRUE(stripe.open(QIODevice::ReadOnly));
    EXPECT_EQ(stripe.readAll(), QByteArray("/Stripe/S00000001.jpg"));
    EXPECT_TRUE(QFile::exists(own + QStringLiteral("/Thumbnail.jpg")));
    ASSERT_NE(copy->Metadata(), nullptr);
    EXPECT_EQ(copy->Metadata()->fileId, ownId);
    EXPECT_EQ(copy->Metadata()->model, QStringLiteral("Model S"));
    EXPECT_EQ(RowsOf(db->TM, ownId), 1);

    // A file that had its own metadata keeps it.
    auto third = RowItem(QStringLiteral("third.jpg"), 20);
    sItemMetadata mine;
    mine.fileId = third->row.fileId;
    mine.model = QStringLiteral("Mine");
    third->WriteMetadataRow(&mine);
    third->CopyCacheFromRow(source->rowOffset);
    EXPECT_EQ(third->Metadata(), nullptr);
    sItemMetadata read;
    ASSERT_TRUE(third->ReadMetadataRow(third->row.fileId, read));
    EXPECT_EQ(read.model, QStringLiteral("Mine"));
}

} // namespace
} // namespace scantest
