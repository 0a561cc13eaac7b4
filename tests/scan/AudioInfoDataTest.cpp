// The audio driver on real scan items and their cache rows: the facts read
// once through the decoder the card names and kept in the row, the row given
// back and marked on failure, and decoders that could not be made.

#include "scan/AudioInfoData.h"

#include <atomic>
#include <functional>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include <QFile>

#include "ScanItemFixture.h"
#include "common/FfmpegMedia.h"
#include "common/TestSounds.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "platform/ExceptionEx.h"

namespace {

using scantest::TRegistered;
using testutil::TSounds;

sAVFunctions gReal;
std::atomic<int> gOpens{0};
// Run at each opening before the file is opened (set only while no reader runs).
std::function<void()> gOnOpen;
int CountingOpen(AVFormatContext** context, const char* url, const AVInputFormat* format, AVDictionary** options)
{
    ++gOpens;
    if (gOnOpen)
        gOnOpen();
    return gReal.avformat_open_input(context, url, format, options);
}

class AudioInfoDataTest : public scantest::ScanItemTest
{
protected:
    void SetUp() override
    {
        ScanItemTest::SetUp();
        ASSERT_TRUE(testutil::LoadSystemFfmpeg());
        InstallThumbnailWriters();
        MFStartup();
        gReal = AV();
        gOpens = 0;
        AV().avformat_open_input = &CountingOpen;
    }
    void TearDown() override
    {
        AV() = gReal;
        MFShutdownOnce();
        SetThumbnailWriters(sThumbnailWriters());
        ScanItemTest::TearDown();
    }

    // An item of a copy of a made sound in the test's folder, with a card of
    // the given back end.
    std::unique_ptr<TScanItem> SoundItem(const char* sound, const QString& name, CodecChoice backend)
    {
        const QString path = root.filePath(name);
        QFile::remove(path);
        if (!QFile::copy(TSounds::Get().Path(QString::fromLatin1(sound)), path))
            return nullptr;
        std::unique_ptr<TScanItem> item = Item(root.path(), name, std::uint64_t(QFile(path).size()));
        card_ = item->Card() != nullptr ? *item->Card() : ExtIdCard{};
        card_.CodecHash = backend;
        card_.FF = FileFormatCode(0x1234);
        item->SetCard(&card_);
        return item;
    }

    std::atomic<bool> stop_{false};
    ExtIdCard card_{};
};

TEST_F(AudioInfoDataTest, FactsAreReadOnceAndKeptInTheRow)
{
    TAudioInfoData audio(&stop_);
    for (const CodecChoice backend : {ccFFmpeg, ccMediaFoundation, ccWindowsMediaFormat}) {
        std::unique_ptr<TScanItem> item = SoundItem("tone20.wma", QStringLiteral("a%1.wma").arg(int(backend)), backend);
        ASSERT_NE(item, nullptr);
        gOpens = 0;
        audio.RetrieveInfo(item.get());
        EXPECT_EQ(gOpens, 1) << int(backend);
        ASSERT_NE(item->rowOffset, 0u);
        EXPECT_EQ(item->Facts().hasFacts, 1);
        EXPECT_NEAR(double(item->Facts().duration), 20000.0, 200.0);
        EXPECT_EQ(item->Facts().rate, 44100u);
        EXPECT_EQ(item->Facts().depth, 2);
        EXPECT_EQ(item->Facts().audibleDuration, 0); // facts only never find the sound's start
        EXPECT_EQ(item->Facts().codec, backend == ccMediaFoundation ? 0x1234 : std::int32_t(AV_CODEC_ID_WMAV2));

        // The row as another reader finds it.
        std::unique_ptr<TScanItem> again = Item(root.path(), item->name.ToString(), item->size);
        again->SetCard(&card_);
        again->LoadRow(false);
        EXPECT_EQ(again->Facts().hasFacts, 1);
        EXPECT_EQ(again->Facts().duration, item->Facts().duration);
        EXPECT_EQ(again->Facts().codec, item->Facts().codec);
        // Known facts: no lock, no opening.
        gOpens = 0;
        audio.RetrieveInfo(again.get());
        audio.RetrieveInfo(item.get());
        EXPECT_EQ(gOpens, 0);
        EXPECT_FALSE(db->TF->UnlockRow(item->rowOffset, true)); // not left locked

        // The fingerprint fills the audible duration.
        TAudioStreamInfo info;
        audio.CalculateHash(&info, item.get(), false);
        EXPECT_GT(info.AudibleDurationMs, 0) << int(backend);
    }
}

TEST_F(AudioInfoDataTest, SecondThreadWaitsForTheRowAndReloadsTheFacts)
{
    std::unique_ptr<TScanItem> first = SoundItem("tone20.wma", QStringLiteral("both.wma"), ccFFmpeg);
    ASSERT_NE(first, nullptr);
    std::unique_ptr<TScanItem> second = Item(root.path(), first->name.ToString(), first->size);
    second->SetCard(&card_);
    ASSERT_EQ(first->rowOffset, 0u);
    ASSERT_EQ(second->rowOffset, 0u);

    // The first thread opens the file while it holds the row it inserted;
    // the second starts only then, and the first reads on once it has.
    std::latch reading(1);
    std::latch waiterStarted(1);
    std::atomic<bool> opened{false};
    gOnOpen = [&] {
        if (opened.exchange(true))
            return; // a second opening: the fault the counts below show
        reading.count_down();
        waiterStarted.wait();
    };
    std::atomic<bool> firstFailed{false};
    std::atomic<bool> secondFailed{false};
    std::thread reader([&] {
        TRegistered registered(*db);
        TAudioInfoData audio(&stop_);
        try {
            audio.RetrieveInfo(first.get());
        } catch (const ExceptionEx&) {
            firstFailed = true;
        }
        if (!opened)
            reading.count_down(); // the waiter must not wait for an opening that never came
    });
    std::thread waiter([&] {
        TRegistered registered(*db);
        TAudioInfoData audio(&stop_);
        reading.wait();
        waiterStarted.count_down();
        try {
            audio.RetrieveInfo(second.get());
        } catch (const ExceptionEx&) {
            secondFailed = true;
        }
    });
    reader.join();
    waiter.join();
    gOnOpen = nullptr;

    EXPECT_FALSE(firstFailed);
    EXPECT_FALSE(secondFailed);
    EXPECT_EQ(gOpens, 1) << "only the thread that inserted the row reads the file";
    EXPECT_EQ(TFRows(), 1u);
    ASSERT_NE(first->rowOffset, 0u);
    EXPECT_EQ(second->rowOffset, first->rowOffset);
    EXPECT_EQ(second->Facts().hasFacts, 1);
    EXPECT_NEAR(double(second->Facts().duration), 20000.0, 200.0);
    EXPECT_EQ(second->Facts().duration, first->Facts().duration);
    EXPECT_EQ(second->Facts().rate, 44100u);
    EXPECT_EQ(second->Facts().codec, first->Facts().codec);
    EXPECT_EQ(second->row.state, 0);
    EXPECT_FALSE(db->TF->UnlockRow(first->rowOffset, true)) << "the row is given back";
}

TEST_F(AudioInfoDataTest, FailureGivesTheRowBackAndMarksIt)
{
    TAudioInfoData audio(&stop_);
    struct sCase
    {
        CodecChoice backend;
        const char* message;
    } cases[] = {
        {ccMediaFoundation, "MMF: Cannot process this file."},
        {ccWindowsMediaFormat, "WMF: Cannot retrive info."},
    };
    for (const sCase& c : cases) {
        std::unique_ptr<TScanItem> item =
            SoundItem("video.mp4", QStringLiteral("v%1.mp4").arg(int(c.backend)), c.backend);
        ASSERT_NE(item, nullptr);
        try {
            audio.RetrieveInfo(item.get());
            ADD_FAILURE() << "a file without sound was read";
        } catch (const ExceptionEx& e) {
            EXPECT_EQ(e.Message, QString::fromLatin1(c.message));
            EXPECT_EQ(e.Level, 64);
        }
        ASSERT_NE(item->rowOffset, 0u);
        EXPECT_EQ(item->row.state, 2);
        EXPECT_EQ(item->Facts().hasFacts, 0);
        EXPECT_FALSE(db->TF->UnlockRow(item->rowOffset, true));
    }
}

TEST_F(AudioInfoDataTest, DecodersThatCouldNotBeMadeRaiseTheirMessage)
{
    AV() = gReal;
    FreeRessources();
    {
        TAudioInfoData audio(&stop_);
        EXPECT_EQ(audio.AVcodec(), nullptr);
        EXPECT_EQ(audio.Mmf(), nullptr);
        struct sCase
        {
            CodecChoice backend;
            const char* message;
        } cases[] = {
            {ccFFmpeg, "AVcodec: Error with Dlls!"},
            {ccMediaFoundation, "MMF: Mfplat.dll missing."},
            {ccWindowsMediaFormat, "WMF: Cannot retrive info."}, // after "WMF: Could not create reader"
        };
        for (const sCase& c : cases) {
            std::unique_ptr<TScanItem> item = Item(root.path(), QStringLiteral("x.mp3"), 10);
            card_.CodecHash = c.backend;
            item->SetCard(&card_);
            TAudioStreamInfo info;
            try {
                audio.CalculateHash(&info, item.get(), true);
                ADD_FAILURE() << c.message;
            } catch (const ExceptionEx& e) {
                EXPECT_EQ(e.Message, QString::fromLatin1(c.message));
                EXPECT_EQ(e.Level, 64);
            }
        }
    }
    ASSERT_TRUE(testutil::LoadSystemFfmpeg());
    gReal = AV();
}

} // namespace
