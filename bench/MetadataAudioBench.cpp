// Reading the tags of one file, from opening to the filled record: the text
// fields of each tag kind, and a 300 x 300 JPEG cover decoded into a bitmap.
// The files sit in the page cache; the figure is what a scan pays per file.
// Beside them, the floor of any reader of the same files: open, read the
// first 64 KiB, close.

#include <cstdint>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "common/AudioTagBytes.h"
#include "common/TestUtil.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataAudio.h"
#include "platform/FileAccess.h"

namespace {

using namespace testutil;

constexpr std::int64_t kTextTags = 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x8000000;
constexpr std::int64_t kPictureOnly = 0x80000000LL;

struct sBenchFiles
{
    QTemporaryDir dir;
    QString paths[5];
    TIdCardsExt cards{sDarkExtLists{}}; // the extension cards the reader routes by
};

const sBenchFiles& Files()
{
    static sBenchFiles* files = [] {
        auto* f = new sBenchFiles();
        const QByteArray audio(200000, '\x55');
        QByteArray frames;
        for (const char* id : {"TIT2", "TALB", "TPE1", "TCON", "TRCK", "TYER", "TPE2", "TCOM"})
            frames += Id3TextFrame(3, id, QStringLiteral("A value of some length"));
        const ByteList comments = {"TITLE=A title", "ALBUM=An album", "ARTIST=An artist", "GENRE=Jazz",
                                   "TRACKNUMBER=3", "DATE=2019",      "ENCODER=something"};
        f->paths[0] = WriteFile(f->dir, QStringLiteral("a.mp3"), Id3Tag(3, frames, 0, 1024) + audio);
        f->paths[1] = WriteFile(f->dir, QStringLiteral("a.flac"),
                                FlacFile({FlacBlock(0, QByteArray(34, '\x11'), false),
                                          FlacBlock(4, VorbisComments("vendor", comments), true)},
                                         200000));
        f->paths[2] = WriteFile(f->dir, QStringLiteral("a.ogg"),
                                OggPages({QByteArray("\x01vorbis", 7) + QByteArray(23, '\x02'),
                                          VorbisCommentPacket(VorbisComments("vendor", comments)), audio}));
        f->paths[3] = WriteFile(
            f->dir, QStringLiteral("a.ape"),
            QByteArray("MAC ") + audio +
                ApeTag({ApeItem("Title", "A title"), ApeItem("Album", "An album"), ApeItem("Artist", "An artist"),
                        ApeItem("Genre", "Jazz"), ApeItem("Track", "3"), ApeItem("Year", "2019")}));
        const QByteArray cover = TinyPicture("JPEG", 0x336699, 300, 300);
        f->paths[4] = WriteFile(
            f->dir, QStringLiteral("cover.mp3"),
            Id3Tag(3, frames + Id3Frame(3, "APIC", Id3ApicData(0, "image/jpeg", 3, QString(), cover))) + audio);
        return f;
    }();
    return *files;
}

void BM_ReadTextTags(benchmark::State& state)
{
    const QString& path = Files().paths[state.range(0)];
    for (auto _ : state) {
        TMetadataAudio reader;
        TMediaInfo info;
        reader.OpenFile(path, &Files().cards);
        benchmark::DoNotOptimize(reader.GetMetadata(kTextTags, info));
    }
}
// 0 mp3 (ID3v2.3), 1 FLAC, 2 Ogg Vorbis, 3 Monkey's Audio (APEv2)
BENCHMARK(BM_ReadTextTags)->DenseRange(0, 3);

void BM_OpenRead64KClose(benchmark::State& state)
{
    const QString& path = Files().paths[state.range(0)];
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        const int handle = OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (handle < 0) {
            state.SkipWithError("the file does not open");
            break;
        }
        benchmark::DoNotOptimize(pread(handle, buffer.data(), buffer.size(), 0));
        close(handle);
    }
}
// The same files as BM_ReadTextTags.
BENCHMARK(BM_OpenRead64KClose)->DenseRange(0, 3);

void BM_ReadJpegCover(benchmark::State& state)
{
    const QString& path = Files().paths[4];
    for (auto _ : state) {
        TMetadataAudio reader;
        TMediaInfo info;
        reader.OpenFile(path, &Files().cards);
        benchmark::DoNotOptimize(reader.GetMetadata(kPictureOnly, info));
    }
}
BENCHMARK(BM_ReadJpegCover);

} // namespace
