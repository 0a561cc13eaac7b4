// The audio fingerprinting of an item against its cache row, on sounds made
// by ffmpeg: the fingerprint and facts written once and read back by the
// next search, a sound too short refused, a copy of an analysed file taking
// its rows, a row without its fingerprint rows, a stopped worker, and
// damaged files.

#include <sys/stat.h>

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "ScanItemFixture.h"
#include "common/FfmpegMedia.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "common/TestSounds.h"
#include "decode/AVcodec.h"
#include "platform/ExceptionEx.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanFileAudio.h"

namespace scantest {
namespace {

using testutil::TSounds;

class AudioHashingTest : public ScanItemTest
{
protected:
    void SetUp() override
    {
        ScanItemTest::SetUp();
        ASSERT_TRUE(testutil::LoadSystemFfmpeg());
        InstallThumbnailWriters();
        InstallLogSink(&log);
        Remake();
    }
    void TearDown() override
    {
        RemoveLogSink(&log);
        worker.reset();
        SetThumbnailWriters(sThumbnailWriters());
        ScanItemTest::TearDown();
    }
    // A new search over the same cache (the next search), with its pool and
    // a worker that is not started.
    void Remake()
    {
        // A worker that goes unregisters the calling thread.
        if (worker) {
            worker.reset();
            db->RegisterThread(0);
        }
        device.reset();
        pool.reset();
        sScanServices services = Services();
        services.log = &log;
        scan = std::make_unique<TScanRecord>(testutil::SimilarAudioCriteria(3), sScanParams(), services);
        pool = std::make_unique<TScanFileAudio>(scan.get());
        device = std::make_unique<TGroopPoolDevice>(pool.get());
        worker = TThread::Create<TScanFileAudioTh>(&Audio(), 0);
    }
    TScanFileAudio& Audio() { return static_cast<TScanFileAudio&>(*pool); }
    // The item of a file of the test's folder: a copy of a made sound, or
    // the bytes given.
    std::unique_ptr<TScanItem> FileItem(const QString& name, const char* sound, const QByteArray& bytes = {})
    {
        const QString path = root.filePath(name);
        QFile::remove(path);
        if (sound != nullptr) {
            EXPECT_TRUE(QFile::copy(TSounds::Get().Path(QString::fromLatin1(sound)), path));
        } else {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // Its own write time: the content hash checks it.
        struct stat status = {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        const FILETIME written = UnixTimeToFileTime(status.st_mtim.tv_sec, std::uint32_t(status.st_mtim.tv_nsec));
        return Item(root.path(), name, std::uint64_t(QFile(path).size()),
                    std::uint64_t(written.dwLowDateTime) | std::uint64_t(written.dwHighDateTime) << 32);
    }
    // The worker's item step as far as the pool is concerned: true when an
    // exception left it (which the worker logs and marks).
    bool Step(TScanItem* item)
    {
        item->CreateSubHash();
        try {
            Audio().RetrieveData(*worker, item);
            return false;
        } catch (const ExceptionEx& e) {
            item->SetState(3);
            thrown = e.Message + u'|' + e.Details;
            return true;
        } catch (...) {
            item->SetState(3);
            thrown = QStringLiteral("?");
            return true;
        }
    }
    static const std::uint32_t* WordsOf(const TScanItem* item)
    {
        const auto* audio = HolderOf<TAudioSubHashes>(item->SubHashes());
        return audio != nullptr ? audio->words.get() : nullptr;
    }
    // The item's row as the next search reads it.
    sTFRow StoredRow(const TScanItem* item)
    {
        sTFRow stored;
        db->TF->CopyRowData(db->TF->Map().RowAddress(item->rowOffset), &stored, sizeof stored);
        return stored;
    }

    RecordingSink log;
    // What the last step threw.
    QString thrown;
    TThread::Ptr<TScanFileAudioTh> worker;
};

TEST_F(AudioHashingTest, AFingerprintAndItsFactsAreStoredOnceAndReadByTheNextSearch)
{
    auto item = FileItem(QStringLiteral("song.wav"), "tone20.wav");
    EXPECT_FALSE(Step(item.get()));
    ASSERT_NE(WordsOf(item.get()), nullptr);
    EXPECT_EQ(Audio().decoded.load(), 1);
    const sTFRow stored = StoredRow(item.get());
    EXPECT_EQ(stored.state, 0);
    EXPECT_EQ(stored.subHashCount, 24);
    EXPECT_EQ(stored.hasFacts, 1);
    EXPECT_EQ(stored.rate, 44100u);
    EXPECT_EQ(stored.depth, 2);
    EXPECT_NEAR(stored.duration, 20000, 50);
    EXPECT_GT(stored.audibleDuration, 15000);
    EXPECT_GT(stored.bitrate, 0u);
    EXPECT_EQ(RowsOf(db->TASH, item->row.fileId), 24);
    std::vector<std::uint32_t> words(WordsOf(item.get()), WordsOf(item.get()) + 24);

    Remake();
    auto again = Item(root.path(), QStringLiteral("song.wav"), item->size, item->writeTime);
    EXPECT_FALSE(Step(again.get()));
    EXPECT_EQ(Audio().decoded.load(), 0);
    EXPECT_EQ(Audio().cached.load(), 1);
    ASSERT_NE(WordsOf(again.get()), nullptr);
    EXPECT_EQ(std::vector<std::uint32_t>(WordsOf(again.get()), WordsOf(again.get()) + 24), words);
    EXPECT_NEAR(again->Facts().duration, 20000, 50);
}

TEST_F(AudioHashingTest, ASoundTooShortIsRefusedAndNeverACandidate)
{
    auto item = FileItem(QStringLiteral("short.wav"), "tone10.wav");
    EXPECT_FALSE(Step(item.get()));
    EXPECT_EQ(Audio().refused.load(), 1);
    EXPECT_EQ(WordsOf(item.get()), nullptr);
    EXPECT_EQ(item->row.state, 1);
    const sTFRow stored = StoredRow(item.get());
    EXPECT_EQ(stored.state, 1);
    EXPECT_EQ(stored.subHashCount, 0);
    EXPECT_EQ(stored.hasFacts, 1);
    EXPECT_NEAR(stored.duration, 10000, 50);
    EXPECT_EQ(RowsOf(db->TASH, item->row.fileId), 0);
    // Never filed, never met.
    std::vector<std::unique_ptr<TScanItem>> items;
    items.push_back(std::move(item));
    sItemRange range{0, 0, &items, device.get()};
    EXPECT_EQ(Audio().ManageItems(range), nullptr);
    EXPECT_EQ(Audio().subHashIndex->Count(), 0);
}

TEST_F(AudioHashingTest, ACopyOfAnAnalysedSmallFileTakesItsRowsWithoutDecoding)
{
    auto first = FileItem(QStringLiteral("a.mp3"), "tone20.mp3");
    ASSERT_LT(first->size, 1024000u);
    EXPECT_FALSE(Step(first.get())) << thrown.toStdString();
    auto copy = FileItem(QStringLiteral("b.mp3"), "tone20.mp3");
    EXPECT_FALSE(Step(copy.get()));
    EXPECT_EQ(Audio().decoded.load(), 1);
    EXPECT_EQ(Audio().sameContentCopies.load(), 1);
    ASSERT_NE(WordsOf(copy.get()), nullptr);
    EXPECT_TRUE(std::equal(WordsOf(first.get()), WordsOf(first.get()) + 24, WordsOf(copy.get())));
    EXPECT_EQ(StoredRow(copy.get()).subHashCount, 24);
    EXPECT_EQ(copy->Facts().duration, first->Facts().duration);
    EXPECT_EQ(RowsOf(db->TASH, copy->row.fileId), 24);
}

TEST_F(AudioHashingTest, ARowWithoutItsFingerprintRowsTakesTheItemOutWithOneWarning)
{
    auto first = FileItem(QStringLiteral("lost.wav"), "tone20.wav");
    EXPECT_FALSE(Step(first.get()));
    {
        TDBLiteWriteGuard writer(*db->TASH);
        db->TASH->DeleteRowsByKey(0, std::uint64_t(std::uint32_t(first->row.fileId)));
    }
    Remake();
    auto item = Item(root.path(), QStringLiteral("lost.wav"), first->size, first->writeTime);
    ASSERT_EQ(item->Facts().subHashCount, 24);
    log.entries.clear();
    EXPECT_FALSE(Step(item.get()));
    EXPECT_EQ(item->row.state, 3);
    EXPECT_FALSE(item->IsWorkable());
    std::vector<QString> warnings;
    for (const QString& entry : log.Of(QStringLiteral("RetrieveData")))
        if (entry.contains(QStringLiteral("|Wrong number of SubHash|")))
            warnings.push_back(entry);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].endsWith(QStringLiteral("\r\nNumSubHash=-1 Expected=24"))) << warnings[0].toStdString();
    EXPECT_EQ(Audio().decoded.load(), 0);
}

TEST_F(AudioHashingTest, AStoppedWorkerWritesNothingAndLeavesNoRecordInProcess)
{
    auto item = FileItem(QStringLiteral("stopped.wav"), "tone20.wav");
    ASSERT_TRUE(item->InsertRow(false, true));
    worker->Terminate();
    item->CreateSubHash();
    item->AllocSubHashArray(24);
    EXPECT_NO_THROW(Audio().CalculateHash(*worker, item.get()));
    EXPECT_EQ(item->row.state, 0);
    EXPECT_EQ(WordsOf(item.get()), nullptr);
    const sTFRow stored = StoredRow(item.get());
    EXPECT_EQ(stored.state, 0);
    EXPECT_EQ(stored.hasFacts, 0);
    EXPECT_EQ(stored.subHashCount, 0);
    EXPECT_EQ(Audio().refused.load() + Audio().failed.load() + Audio().decoded.load(), 0);
}

TEST_F(AudioHashingTest, DamagedFilesFailAloneWithOneLogEntryEach)
{
    QFile mp3(TSounds::Get().Path(QStringLiteral("tone20.mp3")));
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
    QFile ogg(TSounds::Get().Path(QStringLiteral("tone20.ogg")));
    ASSERT_TRUE(ogg.open(QIODevice::ReadOnly));
    QByteArray lyingOgg = ogg.readAll();
    // The first page's first segment claims 255 bytes.
    ASSERT_GT(lyingOgg.size(), 28);
    lyingOgg[27] = char(0xFF);
    QByteArray noise(200000, '\0');
    QRandomGenerator random(5);
    for (char& c : noise)
        c = char(random.bounded(256));
    // A WAV of 1 s of sound whose header claims 4 GiB.
    QByteArray wav("RIFF\xF0\xFF\xFF\xFFWAVEfmt ", 16);
    const std::uint8_t format[20] = {16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    wav.append(reinterpret_cast<const char*>(format), sizeof format);
    wav.append("data\xF0\xFF\xFF\xFF", 8);
    for (int i = 0; i < 44100; ++i) {
        const char sample[4] = {char(i & 0xFF), char((i >> 3) & 0x3F), char(i & 0x7F), char((i >> 4) & 0x1F)};
        wav.append(sample, 4);
    }
    struct sCase
    {
        const char* name;
        QByteArray bytes;
    };
    const sCase cases[] = {
        {"empty.mp3", QByteArray()},
        {"cut.mp3", mp3.read(3000)},
        {"noise.flac", noise},
        {"lying.ogg", lyingOgg},
        {"huge.wav", wav},
    };
    for (const sCase& c : cases) {
        auto item = FileItem(QString::fromLatin1(c.name), nullptr, c.bytes);
        log.entries.clear();
        const bool threw = Step(item.get());
        std::size_t entries = threw ? 1 : 0;
        // FFmpeg's own complaints about the file come on top, from its log
        // callback: the program itself writes one entry.
        for (const QString& entry : log.entries)
            entries += entry.contains(QStringLiteral("|64|")) || entry.startsWith(QStringLiteral("av_log|")) ? 0 : 1;
        EXPECT_TRUE(item->row.state == 1 || item->row.state == 3) << c.name << " " << int(item->row.state);
        EXPECT_EQ(WordsOf(item.get()), nullptr) << c.name;
        EXPECT_EQ(entries, 1u) << c.name << " " << thrown.toStdString() << "\n"
                               << QStringList(log.entries.begin(), log.entries.end()).join(u'\n').toStdString();
    }
}

} // namespace
} // namespace scantest
