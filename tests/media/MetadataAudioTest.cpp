// The tag reader frame: opening, routing by format code, window sizes, the
// mask, and read windows that hold every byte a reader uses.

#include <cstdint>
#include <functional>
#include <limits>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "common/AudioTagBytes.h"
#include "common/TagFileFixture.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataAudio.h"
#include "platform/ExceptionEx.h"
#include "platform/WinError.h"

namespace {

using namespace testutil;

class FrameTest : public TagFileTest
{
};

TEST_F(FrameTest, FormatsWithoutAReaderAreOpenedButNotRead)
{
    const QByteArray bytes = Id3Tag(3, Id3TextFrame(3, "TIT2", QStringLiteral("t"))) + FakeAudio(400);
    for (const char* name : {"a.wav", "a.m4a", "a.wma", "a.mka", "a.xyz", "noextension", "a.jpg"}) {
        SCOPED_TRACE(name);
        TMetadataAudio reader;
        ASSERT_EQ(reader.OpenFile(Write(QString::fromLatin1(name), bytes), Cards()), 0);
        TMediaInfo info;
        EXPECT_EQ(reader.GetMetadata(kAllTags, info), 1);
        EXPECT_EQ(info.FoundMask, 0u);
    }
}

TEST_F(FrameTest, FilesThatCannotBeOpened)
{
    struct sCase
    {
        const char* what;
        QString path;
        const char* message;
        int code;
    };
    const sCase cases[] = {
        {"empty file", Write(QStringLiteral("empty.mp3"), QByteArray()), "CreateFileMapping error", -2},
        {"missing file", dir.filePath(QStringLiteral("missing.mp3")), "CreateFile failed!", 2},
        {"a folder", dir.path(), "CreateFile failed!", 5},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartLog();
        TMetadataAudio reader;
        EXPECT_EQ(reader.OpenFile(c.path, Cards()), 1);
        TMediaInfo info;
        EXPECT_EQ(reader.GetMetadata(kAllTags, info), 1);
        const auto texts = LogTexts();
        ASSERT_EQ(texts.size(), 1u);
        const logread::sLogEntry entry = logread::ParseEntry(texts[0]);
        EXPECT_EQ(entry.description, QString::fromLatin1(c.message));
        EXPECT_EQ(entry.level, QStringLiteral("Error"));
        EXPECT_TRUE(texts[0].contains(c.path));
        if (c.code > 0) {
            EXPECT_TRUE(texts[0].contains(QStringLiteral("GetLastError()=0x%1").arg(c.code, 0, 16)))
                << texts[0].toStdString();
        }
        TearDown();
    }

    // A name that no path can hold: the run-time library's error, logged.
    {
        StartLog();
        TMetadataAudio reader;
        EXPECT_EQ(reader.OpenFile(dir.filePath(QStringLiteral("a\0b.mp3")), Cards()), 1);
        const auto entries = LogEntries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].file, QStringLiteral("MetadataAudio"));
        EXPECT_EQ(entries[0].function, QStringLiteral("OpenFile"));
        EXPECT_EQ(entries[0].level, QStringLiteral("Error"));
        EXPECT_EQ(entries[0].description, QStringLiteral("Invalid characters in path"));
        TearDown();
    }

    // Never opened.
    TMetadataAudio reader;
    TMediaInfo info;
    EXPECT_EQ(reader.GetMetadata(kAllTags, info), 1);
    EXPECT_EQ(reader.TagKind, 0);
}

TEST_F(FrameTest, RoutingByExtensionAndWindowSizes)
{
    const QByteArray mp3 = Id3Tag(3, Id3TextFrame(3, "TIT2", QStringLiteral("mp3"))) + FakeAudio(400);
    const QByteArray flac = FlacFile({FlacBlock(4, VorbisComments("v", {"TITLE=flac"}), true)});
    const QByteArray ogg = OggPages({VorbisCommentPacket(VorbisComments("v", {"TITLE=ogg"})), QByteArray(50, 'a')});
    struct sCase
    {
        const char* name;
        QByteArray bytes;
        std::uint64_t window;
        int result;
        const char* title;
    };
    const sCase cases[] = {
        {"a.mp3", mp3, 1048576, 0, "mp3"},
        {"Upper.MP3", mp3, 1048576, 0, "mp3"},
        {"a.flac", flac, 1048576, 0, "flac"},
        {"a.ogg", ogg, 1376256, 0, "ogg"},
        {"a.oga", ogg, 1376256, 0, "ogg"},
        {"a.opus", ogg, 1376256, 0, "ogg"},
        {"a.ape", mp3, 1048576, 1, ""},
        {"ogg.flac", ogg, 1048576, 1, ""}, // chosen by extension only
        {"flac.ogg", flac, 1376256, 3, ""},
        {"flac.mp3", flac, 1048576, 0, ""}, // no ID3 tag
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMetadataAudio reader;
        ASSERT_EQ(reader.OpenFile(Write(QString::fromLatin1(c.name), c.bytes), Cards()), 0);
        EXPECT_EQ(reader.WindowSize(), c.window);
        TMediaInfo info;
        EXPECT_EQ(reader.GetMetadata(kAllTags, info), c.result);
        EXPECT_EQ(info.Title, QString::fromLatin1(c.title));
    }
}

TEST_F(FrameTest, WithoutExtensionCardsNothingIsRead)
{
    const QString path = Write(QStringLiteral("a.mp3"), Id3Tag(3, Id3TextFrame(3, "TIT2", QStringLiteral("t"))) +
                                                            FakeAudio(400));
    TMetadataAudio reader;
    const int opened = reader.OpenFile(path, nullptr);
    TMediaInfo info;
    const int result = reader.GetMetadata(kAllTags, info);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(result, 1);
}

TEST_F(FrameTest, AMaskWidenedWithItsSignReadsTheSame)
{
    const QByteArray file =
        Id3Tag(3, Id3TextFrame(3, "TIT2", QStringLiteral("t")) +
                      Id3Frame(3, "APIC", Id3ApicData(0, "image/png", 3, QString(), TinyPicture("PNG", 0xFF)))) +
        FakeAudio(400);
    const QString path = Write(QStringLiteral("a.mp3"), file);
    const std::int32_t narrow = std::numeric_limits<std::int32_t>::min(); // 0x80000000
    for (std::int64_t mask : {std::int64_t(narrow), kPictureOnly}) {
        SCOPED_TRACE(mask);
        TMediaInfo info;
        EXPECT_EQ(ReadPath(path, mask, info), 0);
        EXPECT_EQ(info.FoundMask, 0x80000000u);
        EXPECT_TRUE(info.Picture);
        EXPECT_TRUE(info.Title.isEmpty());
    }
    // Every bit set, as a 32-bit mask of -1 widens: the tag fields and nothing else.
    TMediaInfo all;
    EXPECT_EQ(ReadPath(path, -1, all), 0);
    EXPECT_EQ(all.FoundMask, miTitle | miPicture);
}

// A file cut by another program after it was opened: the readers get an
// error where its bytes are missing, never bytes that are not the file's.
TEST_F(FrameTest, AFileCutAfterOpeningGivesAnError)
{
    const QString path = Write(QStringLiteral("cut.mp3"),
                               Id3Tag(3, Id3TextFrame(3, "TIT2", QStringLiteral("t"))) + FakeAudio(100000));
    TMetadataAudio reader;
    ASSERT_EQ(reader.OpenFile(path, Cards()), 0);
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 30000), 0);
    TMediaInfo info;
    try {
        reader.GetMetadata(kAllTags, info);
        ADD_FAILURE() << "reading the cut file did not throw";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, "File truncated while mapped!");
        EXPECT_EQ(e.Code, ERROR_FILE_INVALID);
    }
    EXPECT_EQ(info.FoundMask, 0u);
}

// A file's read window is filled only as far as its reader asks (64 KiB at
// first). Wherever that first read ends inside a tag, the file read gives
// what the same bytes give held whole in memory; the read buffer is poisoned
// before each read, so a byte used without being asked for shows.
TEST_F(FrameTest, ReadWindowsHoldEveryByteAReaderUses)
{
    constexpr qsizetype kFirstRead = 65536;
    const std::int64_t kMasks[] = {kAllTags, kTextTags};
    // Two covers of different colours: a FLAC file has one in its comments
    // and one in a block after them, and the block's must be read too.
    const QByteArray png = TinyPicture("PNG", 0x3366CC);
    const QByteArray otherPng = TinyPicture("PNG", 0xCC6633);
    const QByteArray comments = VorbisComments(
        "v", {"TITLE=t", "ALBUM=a", "DATE=2001", "TRACKNUMBER=7",
              "METADATA_BLOCK_PICTURE=" + FlacPictureData(3, "image/png", "d", png).toBase64()});
    const QByteArray id3Frames = Join({
        Id3TextFrame(3, "TIT2", QStringLiteral("t")),
        Id3TextFrame(3, "TALB", QStringLiteral("a")),
        Id3Frame(3, "COMM", Id3CommentData(3, "eng", QStringLiteral("d"), QStringLiteral("c"))),
        Id3Frame(3, "APIC", Id3ApicData(0, "image/png", 3, QString(), png)),
        Id3TextFrame(3, "TRCK", QStringLiteral("7")),
        Id3TextFrame(3, "TYER", QStringLiteral("2001")),
    });
    const QByteArray oggIdentification = QByteArray("\x01vorbis", 7) + QByteArray(23, '\x02');

    // Each builder puts lead bytes that no reader uses before the tag's
    // content and tells where that content begins and ends.
    struct sLayout
    {
        QByteArray bytes;
        qsizetype start;
        qsizetype end;
    };
    struct sCase
    {
        const char* name;
        std::uint16_t format;
        std::function<sLayout(qsizetype)> build;
    };
    const sCase cases[] = {
        {"lead.mp3", ffMP3,
         [&](qsizetype lead) {
             const QByteArray tag = Id3Tag(3, Id3Frame(3, "PRIV", QByteArray(lead, 'p')) + id3Frames, 0, 16);
             return sLayout{tag + FakeAudio(400), 20 + lead, tag.size()};
         }},
        {"lead.flac", ffFLAC,
         [&](qsizetype lead) {
             const QByteArray file = FlacFile({FlacBlock(1, QByteArray(lead, '\0'), false), FlacBlock(4, comments, false),
                                               FlacBlock(6, FlacPictureData(4, "image/png", "d", otherPng), true)},
                                              400);
             return sLayout{file, 8 + lead, file.size() - 400};
         }},
        {"lead.ogg", ffOgg,
         [&](qsizetype lead) {
             // The comment packet spans pages of one lacing value each.
             const QByteArray head = OggPages({oggIdentification, QByteArray(lead, 'f')});
             const QByteArray file = head + OggPages({VorbisCommentPacket(comments), QByteArray(400, 'a')}, 1);
             return sLayout{file, head.size(), file.size() - 400};
         }},
        {"lead.opus", ffOpus,
         [&](qsizetype lead) {
             // The comment packet on one page.
             const QByteArray head = OggPages({QByteArray("OpusHead", 8), QByteArray(lead, 'f')});
             const QByteArray file = head + OggPages({OpusTagsPacket(comments), QByteArray(400, 'a')});
             return sLayout{file, head.size(), file.size() - 400};
         }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lead bytes change nothing that is read: the bytes held whole
        // in memory give the expected fields once.
        const sLayout probe = c.build(1000);
        QString expected[2];
        for (int m = 0; m < 2; ++m) {
            TMediaInfo inMemory;
            ASSERT_EQ(ReadGuarded(c.format, probe.bytes, kMasks[m], inMemory), 0);
            ASSERT_EQ(inMemory.Title, QStringLiteral("t"));
            expected[m] = TagFieldsText(inMemory);
        }
        // From a lead that puts the content just past the end of the first
        // read, one byte less each round until the content lies before it.
        int inside = 0;
        for (qsizetype lead = kFirstRead - probe.start + 1000 + 64;; --lead) {
            const sLayout layout = c.build(lead);
            if (layout.start > kFirstRead)
                continue;
            if (layout.end < kFirstRead - 1)
                break;
            ++inside;
            const QString path = Write(QString::fromLatin1(c.name), layout.bytes);
            for (int m = 0; m < 2; ++m) {
                PoisonReadBuffer();
                TMediaInfo fromFile;
                EXPECT_EQ(ReadPath(path, kMasks[m], fromFile), 0) << lead << " " << kMasks[m];
                EXPECT_EQ(TagFieldsText(fromFile), expected[m]) << lead << " " << kMasks[m];
            }
        }
        EXPECT_GT(inside, 200);
    }
}

} // namespace
