// The video facts and frame hashes of an item against its cache row, on
// clips made by ffmpeg: hashes stored earlier are loaded without decoding or
// holding the row; a decoding stores its facts, its frames in TVSH and the
// frame count; a stop, a file that cannot be decoded and a video without a
// usable frame each leave the row as they should; the facts alone come from
// the decoder, never from nowhere, and a side too wide for its column is held
// at 65535.

#include <atomic>
#include <future>
#include <shared_mutex>
#include <thread>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ScanItemFixture.h"
#include "common/FfmpegMedia.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "decode/AVcodec.h"
#include "platform/ExceptionEx.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanFileVideo.h"

namespace scantest {
namespace {

class VideoHashingTest : public ScanItemTest
{
protected:
    static void SetUpTestSuite()
    {
        clips_ = new QTemporaryDir();
        const QString d = clips_->path();
        // A 20-second clip with mono sound, a black one, noise named .mp4.
        QString error = testutil::RunFfmpeg(
            {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100", "-t", "20", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
             "aac", "-ac", "1", d + "/clip.mp4"});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        error = testutil::RunFfmpeg({"-f", "lavfi", "-i", "color=black:size=160x120:rate=25", "-t", "20", "-c:v",
                                     "libx264", "-preset", "ultrafast", d + "/black.mp4"});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Wider than the row's 16-bit column holds.
        error = testutil::RunFfmpeg(
            {"-f", "lavfi", "-i", "color=c=red:size=70000x16:rate=1", "-t", "3", "-c:v", "ffv1", d + "/wide.mkv"});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QFile noise(d + "/noise.mp4");
        ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
        QByteArray bytes(200000, '\0');
        std::uint32_t x = 7;
        for (char& c : bytes) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        noise.write(bytes);
    }
    static void TearDownTestSuite()
    {
        delete clips_;
        clips_ = nullptr;
    }
    void SetUp() override
    {
        ScanItemTest::SetUp();
        ASSERT_TRUE(testutil::LoadSystemFfmpeg());
        InstallThumbnailWriters();
        Remake();
    }
    void Remake(bool recopy = false)
    {
        device.reset();
        pool.reset();
        sScanServices services = Services();
        services.log = &log;
        services.thumbnailFolder = root.path() + QStringLiteral("/THUMB");
        services.settings.Crc2Recopy = recopy;
        scan = std::make_unique<TScanRecord>(testutil::SimilarVideosCriteria(3), sScanParams(), services);
        pool = std::make_unique<TScanFileVideo>(scan.get());
        device = std::make_unique<TGroopPoolDevice>(pool.get());
    }
    TScanFileVideo& Videos() { return static_cast<TScanFileVideo&>(*pool); }
    // An item of a clip (copied into the test's folder under name).
    std::unique_ptr<TScanItem> Clip(const QString& clip, const QString& name = QString())
    {
        QString path = clips_->path() + u'/' + clip;
        if (!name.isEmpty()) {
            const QString copy = root.path() + u'/' + name;
            EXPECT_TRUE(QFile::copy(path, copy));
            path = copy;
        }
        return FileItem(path);
    }
    // The item of a file as found, the file's write time set to the one the
    // item is given.
    std::unique_ptr<TScanItem> FileItem(const QString& path)
    {
        FILETIME time;
        time.dwLowDateTime = std::uint32_t(kTime);
        time.dwHighDateTime = std::uint32_t(kTime >> 32);
        EXPECT_TRUE(SetFileTime(path, nullptr, nullptr, &time));
        const QFileInfo info(path);
        auto item = Item(info.absolutePath(), info.fileName(), std::uint64_t(info.size()));
        item->CreateSubHash();
        return item;
    }
    auto Worker() { return TThread::Create<TScanFileVideoTh>(&Videos(), 0); }
    sTFRow Stored(const TScanItem& item)
    {
        sTFRow image;
        std::shared_lock<TSrwLock> reader(db->TF->RowLock());
        db->TF->CopyRowData(db->TF->Map().RowAddress(item.rowOffset), &image, sizeof image);
        return image;
    }
    // The TVSH rows of the file id as (series, time, flags).
    std::vector<std::tuple<int, std::uint32_t, int>> Frames(std::int32_t fileId)
    {
        std::vector<std::tuple<int, std::uint32_t, int>> rows;
        std::shared_lock<TSrwLock> reader(db->TVSH->RowLock());
        for (std::uint8_t* r = db->TVSH->FindNextRowScan(0, std::uint64_t(std::uint32_t(fileId)), nullptr);
             r != nullptr; r = db->TVSH->FindNextRowScan(0, std::uint64_t(std::uint32_t(fileId)), r)) {
            std::int32_t data[4] = {};
            db->TVSH->CopyRowData(r, data, sizeof data);
            const auto* bytes = reinterpret_cast<const std::int8_t*>(&data[1]);
            rows.emplace_back(bytes[2], std::uint32_t(data[2]), bytes[3]);
        }
        return rows;
    }
    // Runs RetrieveData; the exception's message and details, or empty.
    std::pair<QString, QString> Retrieve(TScanFileVideoTh& worker, TScanItem* item)
    {
        try {
            Videos().RetrieveData(worker, item);
        } catch (const ExceptionEx& e) {
            return {e.Message, e.Details};
        }
        return {};
    }

    static QTemporaryDir* clips_;
    RecordingSink log;
};

QTemporaryDir* VideoHashingTest::clips_ = nullptr;

TEST_F(VideoHashingTest, ADecodingStoresFactsAndFramesThatTheNextSearchLoads)
{
    auto item = Clip(QStringLiteral("clip.mp4"));
    auto worker = Worker();
    EXPECT_EQ(Retrieve(*worker, item.get()).first, QString());
    EXPECT_EQ(Videos().decoded.load(), 1);
    const auto* video = HolderOf<TVideoSubHashes>(item->SubHashes());
    ASSERT_NE(video, nullptr);
    const std::size_t frames = video->FrameCount();
    EXPECT_GT(frames, 10u);
    const sTFRow row = Stored(*item);
    EXPECT_EQ(row.state, 0);
    EXPECT_EQ(row.hasFacts, 1);
    EXPECT_EQ(row.subHashCount, frames);
    EXPECT_NEAR(row.duration, 20000, 100);
    EXPECT_EQ(row.rate, 25000u);
    EXPECT_EQ(row.width, 160);
    EXPECT_EQ(row.height, 120);
    EXPECT_GT(row.bitrate, 0u);
    EXPECT_NE(row.codec, 0);
    EXPECT_EQ(row.depth, 1); // audio channels
    EXPECT_EQ(row.orientation, 1);
    // One TVSH row per frame, series 0 then 1, each in ascending time, bit 0
    // of the flags the key-frame flag.
    const auto rows = Frames(item->row.fileId);
    ASSERT_EQ(rows.size(), frames);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(std::make_pair(std::get<0>(rows[i - 1]), std::get<1>(rows[i - 1])),
                  std::make_pair(std::get<0>(rows[i]), std::get<1>(rows[i])));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const sVideoFrame* frame = video->FindFrame(std::get<0>(rows[i]), std::get<1>(rows[i]));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(std::get<2>(rows[i]), frame->flagA | frame->flagB << 1);
    }

    // The next search: the row counts frames, so they are loaded while
    // another thread holds the row, and nothing is decoded. (A worker that
    // never ran unregisters the thread that drops it.)
    worker.reset();
    db->RegisterThread(0);
    Remake();
    auto again = Clip(QStringLiteral("clip.mp4"));
    ASSERT_EQ(again->Facts().subHashCount, frames);
    ASSERT_TRUE(db->TF->LockRow(again->rowOffset, -1));
    auto second = Worker();
    std::promise<QString> done;
    std::thread thread([&] {
        TRegistered registered(*db);
        done.set_value(Retrieve(*second, again.get()).first);
    });
    std::future<QString> result = done.get_future();
    const bool finished = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ASSERT_TRUE(db->TF->UnlockRow(again->rowOffset, false));
    thread.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(result.get(), QString());
    EXPECT_EQ(Videos().decoded.load(), 0);
    EXPECT_EQ(Videos().cached.load(), 1);
    const auto& loaded = HolderOf<TVideoSubHashes>(again->SubHashes())->frames[0];
    ASSERT_EQ(loaded.size(), video->frames[0].size());
    for (std::size_t i = 0; i < loaded.size(); ++i)
        EXPECT_TRUE(loaded[i].key == video->frames[0][i].key && loaded[i].hash == video->frames[0][i].hash) << i;
}

TEST_F(VideoHashingTest, StopsFailuresAndVideosWithoutFramesLeaveTheRowAsTheyShould)
{
    // The workers live to the test's end: one that never ran unregisters
    // the thread that drops it from the database.
    auto stopped = Worker();
    stopped->Terminate();
    auto worker = Worker();
    // A stop: the maps freed, the state kept.
    {
        auto item = Clip(QStringLiteral("clip.mp4"));
        const auto [message, details] = Retrieve(*stopped, item.get());
        EXPECT_EQ(message, QStringLiteral("Scan aborted by user"));
        EXPECT_TRUE(details.endsWith(QStringLiteral(" iReturn=1"))) << details.toStdString();
        EXPECT_EQ(item->SubHashes(), nullptr);
        EXPECT_EQ(Stored(*item).state, 0);
        EXPECT_EQ(Stored(*item).hasFacts, 0);
    }
    // Noise: state 1, nothing stored but the state.
    {
        auto item = Clip(QStringLiteral("noise.mp4"));
        const auto [message, details] = Retrieve(*worker, item.get());
        EXPECT_EQ(message, QStringLiteral("Cannot process this file")) << message.toStdString() << details.toStdString();
        EXPECT_TRUE(details.contains(QStringLiteral(" iReturn="))) << details.toStdString();
        EXPECT_FALSE(details.endsWith(QStringLiteral(" iReturn=1"))) << details.toStdString();
        EXPECT_EQ(Stored(*item).state, 1);
        EXPECT_EQ(Videos().failed.load(), 1);
    }
    // Black: no frame hash, so state 1 and a count of 0, its facts stored.
    {
        auto item = Clip(QStringLiteral("black.mp4"));
        EXPECT_EQ(Retrieve(*worker, item.get()).first, QString());
        const sTFRow row = Stored(*item);
        EXPECT_EQ(row.state, 1);
        EXPECT_EQ(row.subHashCount, 0);
        EXPECT_EQ(row.hasFacts, 1);
        EXPECT_EQ(row.width, 160);
        EXPECT_NEAR(row.duration, 20000, 100);
        EXPECT_EQ(Frames(item->row.fileId).size(), 0u);
    }
}

TEST_F(VideoHashingTest, WithRecopyASmallCopyTakesTheRowOfItsBytesAndALargeOneIsDecoded)
{
    Remake(true);
    auto first = Clip(QStringLiteral("clip.mp4"));
    auto worker = Worker();
    EXPECT_EQ(Retrieve(*worker, first.get()).first, QString());
    auto copy = Clip(QStringLiteral("clip.mp4"), QStringLiteral("copy.mp4"));
    EXPECT_EQ(Retrieve(*worker, copy.get()).first, QString());
    EXPECT_EQ(Videos().decoded.load(), 1);
    EXPECT_EQ(Videos().sameContentCopies.load(), 1);
    EXPECT_EQ(Stored(*copy).subHashCount, Stored(*first).subHashCount);
    EXPECT_EQ(Frames(copy->row.fileId).size(), Stored(*first).subHashCount);

    // Beyond 8191999 bytes the whole-file hash is not computed for this:
    // without a stored one no row matches and the video is decoded.
    QFile clip(clips_->path() + QStringLiteral("/clip.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    const QString large = root.path() + QStringLiteral("/large.mp4");
    {
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Trailing padding past the file's last box, which readers pass over.
        out.write(QByteArray(8192000, '\0'));
    }
    auto big = FileItem(large);
    Retrieve(*worker, big.get());
    EXPECT_EQ(Stored(*big).hasHash2, 0);
    EXPECT_EQ(Videos().sameContentCopies.load(), 1);
    EXPECT_EQ(Videos().decoded.load(), 2);
}

TEST_F(VideoHashingTest, FactsComeFromTheDecoderOrStayUnknown)
{
    TAVcodec decoder(true, nullptr, nullptr);
    // Read and stored: duration, rate, codec, orientation, sides and the
    // flag; the bit rate and channels belong to the hashing.
    auto item = Clip(QStringLiteral("clip.mp4"));
    TScanFileVideo::RetrieveInfo(item.get(), &decoder);
    sTFRow row = Stored(*item);
    EXPECT_EQ(row.hasFacts, 1);
    EXPECT_NEAR(row.duration, 20000, 100);
    EXPECT_EQ(row.rate, 25000u);
    EXPECT_EQ(row.width, 160);
    EXPECT_EQ(row.height, 120);
    EXPECT_NE(row.codec, 0);
    EXPECT_EQ(row.orientation, 1);
    EXPECT_EQ(row.bitrate, 0u);
    EXPECT_EQ(row.depth, 0);

    // Known facts return at once: the item's own stay as they are.
    item->EditFacts().duration = 5;
    TScanFileVideo::RetrieveInfo(item.get(), &decoder);
    EXPECT_EQ(item->Facts().duration, 5);
    EXPECT_NEAR(Stored(*item).duration, 20000, 100);

    // Without a decoder nothing is stored as known.
    auto other = Clip(QStringLiteral("clip.mp4"), QStringLiteral("other.mp4"));
    TScanFileVideo::RetrieveInfo(other.get(), nullptr);
    EXPECT_EQ(other->Facts().hasFacts, 0);
    EXPECT_EQ(Stored(*other).hasFacts, 0);
    EXPECT_EQ(Stored(*other).state, 0);

    // A side beyond 65535 is held at 65535, not wrapped.
    auto wide = Clip(QStringLiteral("wide.mkv"));
    TScanFileVideo::RetrieveInfo(wide.get(), &decoder);
    EXPECT_EQ(Stored(*wide).width, 65535);
    EXPECT_EQ(Stored(*wide).height, 16);

    // A file the decoder cannot read: state 2.
    auto noise = Clip(QStringLiteral("noise.mp4"));
    try {
        TScanFileVideo::RetrieveInfo(noise.get(), &decoder);
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Cannot process this file"));
        EXPECT_TRUE(e.Details.startsWith(QStringLiteral("iReturn="))) << e.Details.toStdString();
    }
    EXPECT_EQ(Stored(*noise).state, 2);
    EXPECT_EQ(Stored(*noise).hasFacts, 0);
}

} // namespace
} // namespace scantest
