// The results grid's thumbnails, icons and extraction threads: the keys and
// lookups of the icon cache; the threads' queues, messages and shut-down;
// the thumbnail of each method (audio covers, camera previews, the
// program's decoders, the desktop's cache) over files made by the test; the
// desktop's cache seen from the thread (attempts, missing files, failure
// markers, smaller thumbnails); painting (sizes, rows that grow, trimming,
// damaged cache files, attempts used up, the prefetch below the view); the
// metadata thread.

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "common/EventWait.h"
#include "common/FfmpegMedia.h"
#include "common/FixedPerceivedTypes.h"
#include "common/ImageFixtures.h"
#include "common/LogCapture.h"
#include "common/MsgRecorder.h"
#include "common/TestUtil.h"
#include "common/TiffBuilder.h"
#include "decode/AVcodec.h"
#include "media/IdCards.h"
#include "mediabase/FileFormatCode.h"
#include "platform/DesktopThumbnails.h"
#include "platform/FileSystem.h"
#include "platform/PropertyItem.h"
#include "results/ScanGrid2.h"
#include "results/ScanGridFixture.h"
#include "scan/ScanContext.h"
#include "startup/Settings.h"

namespace scantest {
namespace {

using namespace testutil;

QImage Solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class ScanGridThumbnailTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        ScanGridFixture::SetUp();
        cards = std::make_unique<TIdCardsExt>(sDarkExtLists(), TFixedPerceivedTypes());
        savedCards = IdCardsExt;
        IdCardsExt = cards.get();
    }
    void TearDown() override
    {
        IdCardsExt = savedCards;
        ScanGridFixture::TearDown();
    }
    // A new search with count groups of the image pool, each of items files.
    std::vector<TGroupItems*> Groups(int count, int items)
    {
        Make(sCriteria());
        std::vector<TGroupItems*> groups;
        for (int g = 0; g < count; ++g)
            groups.push_back(Group(1, items));
        Hand(1, groups);
        return groups;
    }
    // An item of the image pool for the file at path (its own size), with
    // its extension's card and a display state.
    TScanItem* FileItem(const QString& path)
    {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString name = path.mid(slash + 1);
        TScanItem* item = Item(1, std::uint64_t(std::max<qint64>(QFileInfo(path).size(), 1)), false, name,
                               path.left(slash));
        item->SetCard(&cards->GetCard(name.mid(name.lastIndexOf(u'.')).toLower()));
        item->CreateDisplay(false);
        return item;
    }
    // A thread of the test's own, never started until Start().
    static TThread::Ptr<TStackExtractThumbnailTh> Idle() { return TThread::Ptr<TStackExtractThumbnailTh>(new TStackExtractThumbnailTh(nullptr)); }
    // Runs one request through a started thread; true when its
    // WM_GridThumbnailReady came.
    bool Extract(TScanItem* item, std::int32_t size = -1)
    {
        auto thread = TThread::Create<TStackExtractThumbnailTh>(nullptr);
        const std::size_t before = recorder.Count(WM_GridThumbnailReady);
        if (thread->QueueItem(item, CacheOf(item), size, recorder.Handle(), true))
            return false;
        return ProcessEventsUntil([&] { return recorder.Count(WM_GridThumbnailReady) > before; }, 20000);
    }
    QString Write(const QString& name, const QByteArray& bytes) { return WriteFile(files, name, bytes); }

    QTemporaryDir files;
    TMsgRecorder recorder;
    std::unique_ptr<TIdCardsExt> cards;
    TIdCardsExt* savedCards = nullptr;
};

// --- Icons -----------------------------------------------------------------------------

TEST_F(ScanGridThumbnailTest, IconsOneLookupPerKey)
{
    ExtIdCard folderCard{};
    folderCard.FF = ffFolder;
    struct sCase
    {
        const char* name;
        std::uint64_t key;
    };
    const sCase cases[] = {
        {"a.jpg", 0x6A7067},         {"b.jpg", 0x6A7067},         {"c.JPG", 0x4A5047},
        {"noext", 0},                {"other", 0},                {"x.abcdefgh", 0x61626364656667},
        {"y.abcdefgz", 0x61626364656667}, {"dot.", 0},
    };
    std::vector<QString> asked;
    TFileIconCache icons(2, [&](const QString& name, bool folder, int side) {
        asked.push_back(folder ? QStringLiteral("<folder>") : name);
        EXPECT_EQ(side, 48);
        return QPixmap::fromImage(Solid(48, 48, qRgb(1, 2, 3)));
    });
    std::map<std::uint64_t, const QPixmap*> handles;
    for (const sCase& c : cases) {
        TScanItem* item = Item(0, 10, false, QString::fromLatin1(c.name));
        EXPECT_EQ(TFileIconCache::KeyOf(item), c.key) << c.name;
        const QPixmap* icon = icons.GetIcon(item);
        ASSERT_NE(icon, nullptr);
        const auto [at, added] = handles.emplace(c.key, icon);
        EXPECT_EQ(at->second, icon) << c.name << ": one icon per key";
    }
    for (const char* folder : {"photos", "music.d"}) {
        TScanItem* item = Item(0, 10, false, QString::fromLatin1(folder));
        item->SetCard(&folderCard);
        EXPECT_EQ(TFileIconCache::KeyOf(item), 0xFFFFFFFFu);
        icons.GetIcon(item);
    }
    // A folder as the duplicate-folder search makes it: the card of no
    // type, the folder's attributes.
    for (const char* folder : {"albums", "notes.txt"}) {
        TScanItem* item = Item(0, 10, false, QString::fromLatin1(folder));
        item->SetCard(&cards->GetCard(QString()));
        item->attributes |= FILE_ATTRIBUTE_DIRECTORY;
        EXPECT_EQ(TFileIconCache::KeyOf(item), 0xFFFFFFFFu) << folder;
        icons.GetIcon(item);
    }
    // One lookup per key, by the name alone: no path, nothing read; every
    // folder shares the folder's icon.
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("a.jpg"), QStringLiteral("c.JPG"), QStringLiteral("noext"),
                                           QStringLiteral("x.abcdefgh"), QStringLiteral("<folder>")}));
    EXPECT_EQ(icons.Icons.size(), 5u);
}

TEST_F(ScanGridThumbnailTest, AFailedIconIsLoggedAndAskedAgain)
{
    TLogCapture log(3);
    int asked = 0;
    TFileIconCache icons(2, [&](const QString&, bool, int) {
        ++asked;
        return asked == 1 ? QPixmap() : QPixmap::fromImage(Solid(48, 48, 0));
    });
    TScanItem* item = Item(0, 10, false, QStringLiteral("a.xyz"));
    EXPECT_EQ(icons.GetIcon(item), nullptr);
    EXPECT_TRUE(icons.Icons.empty());
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("ScanGrid2")), std::vector<QString>{QStringLiteral("ICON ERROR")});
    EXPECT_NE(icons.GetIcon(item), nullptr);
    EXPECT_NE(icons.GetIcon(item), nullptr);
    EXPECT_EQ(asked, 2);
}

// --- Queues and messages ---------------------------------------------------------------

// A thread that counts the requests it frees unprocessed.
class TCountingThumbnailTh : public TStackExtractThumbnailTh
{
public:
    explicit TCountingThumbnailTh(std::atomic<int>& disposed) : TStackExtractThumbnailTh(nullptr), disposed_(disposed) {}
    void DisposeItem(void* item) override
    {
        ++disposed_;
        TStackExtractThumbnailTh::DisposeItem(item);
    }

private:
    std::atomic<int>& disposed_;
};

TEST_F(ScanGridThumbnailTest, CapacitiesRefusalsAndTheFront)
{
    const QString gone = files.filePath(QStringLiteral("gone.jpg"));
    std::vector<TScanItem*> items;
    for (int i = 0; i < 42; ++i)
        items.push_back(FileItem(files.filePath(QStringLiteral("gone%1.jpg").arg(i))));

    auto thumbnails = Idle();
    for (int i = 0; i < 40; ++i) {
        EXPECT_FALSE(thumbnails->QueueItem(items[std::size_t(i)], CacheOf(items[std::size_t(i)]), 128, recorder.Handle(), false));
        EXPECT_EQ(CacheOf(items[std::size_t(i)]).thumbState, 1);
    }
    // The 41st: refused, the caller told, the item as it was.
    EXPECT_TRUE(thumbnails->QueueItem(items[40], CacheOf(items[40]), 128, recorder.Handle(), true));
    EXPECT_EQ(CacheOf(items[40]).thumbState, 0);

    TThread::Ptr<TStackExtractInfoTh> info(new TStackExtractInfoTh(nullptr));
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(info->QueueItem(items[std::size_t(i)], CacheOf(items[std::size_t(i)]), recorder.Handle()));
    EXPECT_TRUE(info->QueueItem(items[40], CacheOf(items[40]), recorder.Handle()));
    EXPECT_EQ(CacheOf(items[39]).gridFlags & 1, 1);
    EXPECT_EQ(CacheOf(items[40]).gridFlags & 1, 0);

    TThread::Ptr<TStackExtractSGExifTh> exif(new TStackExtractSGExifTh());
    EXPECT_FALSE(exif->QueueItem(items[0], CacheOf(items[0]), recorder.Handle()));
    EXPECT_TRUE(exif->QueueItem(items[1], CacheOf(items[1]), recorder.Handle()));

    // Destroyed with their queues full: every request is freed, none processed.
    std::atomic<int> disposed{0};
    {
        TThread::Ptr<TCountingThumbnailTh> counting(new TCountingThumbnailTh(disposed));
        for (int i = 0; i < 40; ++i)
            counting->QueueItem(items[std::size_t(i)], CacheOf(items[std::size_t(i)]), 128, recorder.Handle(), false);
    }
    EXPECT_EQ(disposed.load(), 40);
    EXPECT_EQ(recorder.Count(WM_GridThumbnailReady), 0u);
}

TEST_F(ScanGridThumbnailTest, MessagesAfterEachRequestAndWhenTheQueuesRunEmpty)
{
    TScanItem* a = FileItem(files.filePath(QStringLiteral("a.jpg")));
    TScanItem* b = FileItem(files.filePath(QStringLiteral("b.jpg")));
    TScanItem* c = FileItem(files.filePath(QStringLiteral("c.jpg")));
    auto thumbnails = Idle();
    thumbnails->QueueItem(a, CacheOf(a), 128, recorder.Handle(), false);
    thumbnails->QueueItem(b, CacheOf(b), 128, recorder.Handle(), false);
    thumbnails->QueueItem(c, CacheOf(c), 128, recorder.Handle(), true);
    thumbnails->Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.Count(WM_GridThumbnailsDone) > 0; }, 20000));
    ProcessEventsFor(50);
    std::vector<WPARAM> ready;
    for (const sGotMessage& got : recorder.got)
        if (got.msg == WM_GridThumbnailReady)
            ready.push_back(got.wParam);
    // The one at the front first; each announced; one "done" at the end.
    EXPECT_EQ(ready, (std::vector<WPARAM>{WPARAM(c), WPARAM(a), WPARAM(b)}));
    EXPECT_EQ(recorder.Count(WM_GridThumbnailsDone), 1u);
    EXPECT_EQ(recorder.got.back().msg, WM_GridThumbnailsDone);

    TThread::Ptr<TStackExtractInfoTh> info(new TStackExtractInfoTh(nullptr));
    info->QueueItem(a, CacheOf(a), recorder.Handle());
    info->QueueItem(b, CacheOf(b), recorder.Handle());
    info->Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.Count(WM_GridInfoReady) > 0; }, 20000));
    ProcessEventsFor(50);
    EXPECT_EQ(recorder.Count(WM_GridInfoReady), 1u);

    auto exif = TThread::Create<TStackExtractSGExifTh>();
    exif->QueueItem(b, CacheOf(b), recorder.Handle());
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.Count(WM_GridExifReady) > 0; }, 20000));
    EXPECT_EQ(recorder.got.back().wParam, WPARAM(b));
}

TEST_F(ScanGridThumbnailTest, AGridStopsItsThreadsInOrder)
{
    TLogCapture log;
    grid.reset();
    std::vector<QString> deleted;
    for (const QString& text : log.DescriptionsOf(QStringLiteral("ScanGrid2")))
        if (text.startsWith(QStringLiteral("Delete ")))
            deleted.push_back(text);
    EXPECT_EQ(deleted, (std::vector<QString>{QStringLiteral("Delete Thumbnail extraction thread"),
                                             QStringLiteral("Delete Exif extraction thread"),
                                             QStringLiteral("Delete Info extraction thread")}));
}

// --- Thumbnail methods -----------------------------------------------------------------

// A camera file (TIFF, as several RAW formats are) of a 3:2 picture whose
// 640 x 360 preview holds it between black bands.
QByteArray CameraFile(const char* make, const char* model)
{
    QImage preview = Solid(640, 360, qRgb(0, 0, 0));
    QPainter(&preview).fillRect(QRect(50, 0, 540, 360), QColor(230, 120, 20));
    const QByteArray jpeg = EncodedImage(preview, "JPEG");
    TTiffBuilder b;
    const int ifd0 = b.AddIfd();
    const int exif = b.AddIfd();
    const int ifd1 = b.AddIfd();
    b.AddAscii(ifd0, 271, make);
    b.AddAscii(ifd0, 272, model);
    b.AddShorts(ifd0, 274, {1});
    b.AddPointer(ifd0, 0x8769, {exif});
    b.AddLongs(exif, 0xA002, {3000});
    b.AddLongs(exif, 0xA003, {2000});
    const int data = b.AddData(jpeg);
    b.AddShorts(ifd1, 259, {6});
    b.AddDataOffset(ifd1, 513, kTiffLong, 1, data);
    b.AddLongs(ifd1, 514, {std::uint32_t(jpeg.size())});
    b.Chain({ifd0, ifd1});
    return b.Build();
}

// A PNG of the desktop's cache standing for the file, in the x-large bucket.
void SeedDesktopThumbnail(const QString& file, const QImage& picture)
{
    std::int64_t mtime = 0;
    ASSERT_TRUE(TDesktopThumbnailCache::FileMTime(file, mtime));
    ASSERT_EQ(TDesktopThumbnailCache().Store(file, mtime, picture, 512), 0);
}

TEST_F(ScanGridThumbnailTest, EachMethodOverFilesMadeNow)
{
    ASSERT_TRUE(LoadSystemFfmpeg());
    const QString songPath = files.filePath(QStringLiteral("song.mp3"));
    ASSERT_TRUE(MakeTaggedMp3(songPath).isEmpty());
    const QString bare = files.filePath(QStringLiteral("bare.mp3"));
    ASSERT_TRUE(RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=d=1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), bare})
                    .isEmpty());
    const QString video = files.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=s=640x360:r=25:d=1"), QStringLiteral("-c:v"),
                           QStringLiteral("mpeg4"), video})
                    .isEmpty());
    const QString webp = files.filePath(QStringLiteral("p.webp"));
    RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=s=320x240"),
               QStringLiteral("-frames:v"), QStringLiteral("1"), webp});
    const QString camera = Write(QStringLiteral("shot.nef"), CameraFile("Cam", "X1"));
    const QString listed = Write(QStringLiteral("listed.nef"), CameraFile("Panasonic", "DMC-FX12"));
    SeedDesktopThumbnail(listed, Solid(300, 200, qRgb(20, 200, 20)));
    const QString photo = Write(QStringLiteral("photo.jpg"), EncodedImage(Solid(800, 600, qRgb(10, 10, 240)), "JPEG"));
    const QByteArray savedList = gSettings.ETDMM.Get();
    gSettings.ETDMM = QByteArrayLiteral("Panasonic:DMC-FX12|");

    struct sCase
    {
        const char* what;
        QString path;
        std::vector<std::uint8_t> states; // any of them
        QSize thumbnail;                  // of Thumbnail.jpg; empty: none written
    };
    const sCase cases[] = {
        {"12: an MP3 with its cover", songPath, {3}, {64, 64}},
        {"12: an MP3 without one", bare, {4}, {}},
        {"12: tags that cannot be opened", files.filePath(QStringLiteral("missing.mp3")), {4}, {}},
        {"6: the 3:2 part of a 16:9 preview", camera, {3}, {512, 341}},
        {"6: a camera of the list takes the shell path", listed, {3}, {300, 200}},
        {"13: a video", video, {3}, {512, 288}},
        {"13: a WebP", webp, {3, 4}, {}},
        {"14: the desktop's cache", photo, {2}, {}},
    };
    for (const sCase& c : cases) {
        TScanItem* item = FileItem(c.path);
        ASSERT_TRUE(Extract(item)) << c.what;
        const std::uint8_t state = CacheOf(item).thumbState;
        EXPECT_NE(std::find(c.states.begin(), c.states.end(), state), c.states.end())
            << c.what << ": state " << int(state);
        if (c.thumbnail.isEmpty())
            continue;
        const QImage written(item->GetThumbnailPath(), "JPEG");
        EXPECT_EQ(written.size(), c.thumbnail) << c.what;
        if (c.path == camera) {
            // No black band is left at either side.
            EXPECT_GT(qRed(written.pixel(2, 170)), 150) << c.what;
            EXPECT_GT(qRed(written.pixel(509, 170)), 150) << c.what;
        }
        if (c.path == listed) {
            EXPECT_GT(qGreen(written.pixel(150, 100)), 150) << c.what << ": the desktop's picture";
        }
    }
    gSettings.ETDMM = savedList;
}

// --- The desktop's cache from the thread ------------------------------------------------

TEST_F(ScanGridThumbnailTest, TheShellPathCountsAttemptsAndHonoursWhatTheCacheSays)
{
    TLogCapture log(3);
    // A missing file: state 0 again, a retry 200 ms later.
    TScanItem* gone = FileItem(files.filePath(QStringLiteral("gone.jpg")));
    const std::uint64_t before = TickCount64();
    ASSERT_TRUE(Extract(gone, 128));
    EXPECT_EQ(CacheOf(gone).thumbState, 0);
    EXPECT_EQ(CacheOf(gone).thumbAttempts, 1);
    EXPECT_GE(CacheOf(gone).retryTick, before + 200);
    EXPECT_LE(CacheOf(gone).retryTick, TickCount64() + 200);
    ASSERT_TRUE(Extract(gone, 128));
    EXPECT_EQ(CacheOf(gone).thumbAttempts, 2);

    // A failure marker: no thumbnail, and the row remembers it.
    const QString marked = Write(QStringLiteral("marked.jpg"), EncodedImage(Solid(64, 64, 0), "JPEG"));
    std::int64_t mtime = 0;
    ASSERT_TRUE(TDesktopThumbnailCache::FileMTime(marked, mtime));
    ASSERT_EQ(TDesktopThumbnailCache().StoreFailure(marked, mtime), 0);
    TScanItem* failed = FileItem(marked);
    ASSERT_TRUE(Extract(failed, 128));
    EXPECT_EQ(CacheOf(failed).thumbState, 4);
    EXPECT_EQ(failed->Facts().winThumbFailed, 1);

    // Only a smaller thumbnail: low quality, then extracted at the size.
    const QString small = Write(QStringLiteral("small.jpg"), EncodedImage(Solid(1000, 800, qRgb(200, 0, 0)), "JPEG"));
    ASSERT_TRUE(TDesktopThumbnailCache::FileMTime(small, mtime));
    ASSERT_EQ(TDesktopThumbnailCache().Store(small, mtime, Solid(100, 80, 0), 128), 0);
    TScanItem* low = FileItem(small);
    ASSERT_TRUE(Extract(low, 256));
    EXPECT_EQ(CacheOf(low).thumbState, 2);
    EXPECT_EQ(TDesktopThumbnailCache().Lookup(small, 256, nullptr), eDesktopThumb::Cached);

    const std::vector<QString> logged = log.DescriptionsOf(QStringLiteral("ScanGrid2"));
    EXPECT_EQ(std::count(logged.begin(), logged.end(), QStringLiteral("Thumbnail extraction LowQuality")), 1);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), QStringLiteral("Thumbnail extraction failed!")), 3);
}

// --- Painting --------------------------------------------------------------------------

TEST_F(ScanGridThumbnailTest, SizesDrawnAndZeroSizeFiles)
{
    TLogCapture log(3);
    main.Set(&sResultsOptions::CellsSize, 2);
    Make(sCriteria());
    TGroupItems* group = Group(1, 3);
    Hand(1, {group});
    QImage canvasImage(600, 600, QImage::Format_RGB32);
    QPainter canvas(&canvasImage);
    const QRect area(0, 0, 300, 300);
    struct sCase
    {
        QSize held;
        QSize drawn;
    };
    const sCase cases[] = {{{512, 384}, {128, 96}}, {{384, 512}, {96, 128}}, {{100, 50}, {100, 50}},
                           {{128, 128}, {128, 128}}};
    for (const sCase& c : cases) {
        TScanItem* item = group->items[1];
        CacheOf(item).thumbnail = std::make_unique<TCellThumbnail>(Solid(c.held.width(), c.held.height(), 0));
        CacheOf(item).thumbState = 3;
        QRect drawn;
        EXPECT_EQ(grid->DrawThumbnailImage(canvas, item, 2, 1, area, true, &drawn), 0);
        EXPECT_EQ(drawn.size(), c.drawn);
        EXPECT_EQ(drawn.center(), area.center()) << "centred";
        // Too low by so many pixels.
        EXPECT_EQ(grid->DrawThumbnailImage(canvas, item, 2, 1, QRect(0, 0, 300, c.drawn.height() - 7), true), -7);
    }
    // A file of no bytes has no thumbnail, and nothing is logged.
    TScanItem* empty = group->items[2];
    empty->size = 0;
    EXPECT_EQ(grid->DrawThumbnailImage(canvas, empty, 3, 1, area, true), 3);
    EXPECT_EQ(CacheOf(empty).thumbState, 4);
    EXPECT_TRUE(log.DescriptionsOf(QStringLiteral("ScanGrid")).empty());
    // Before the retry time nothing is asked.
    TScanItem* waiting = group->items[0];
    CacheOf(waiting).retryTick = TickCount64() + 60000;
    EXPECT_EQ(grid->DrawThumbnailImage(canvas, waiting, 1, 1, area, true), 7);
    EXPECT_EQ(CacheOf(waiting).thumbState, 0);
}

TEST_F(ScanGridThumbnailTest, ARowTooLowGrowsByTheMissingPixels)
{
    main.Set(&sResultsOptions::CellsSize, 4);
    Make(sCriteria());
    TGroupItems* group = Group(1, 2);
    Hand(1, {group});
    TScanItem* item = group->items[0];
    CacheOf(item).thumbnail = std::make_unique<TCellThumbnail>(Solid(512, 384, qRgb(0, 0, 255)));
    CacheOf(item).thumbState = 3;
    TScanDrawGridTestAccess::ThumbnailCount(*grid) = 1;
    Show(1200, 900);
    grid->SetColWidth(1, 560);
    const int height = 300;
    grid->SetRowHeight(1, height);
    Shot();
    const sCellLayout& l = grid->CellLayout()[4];
    const int area = height - 2 * l.Margin - grid->TextAreaHeight(4, CellLines[4][1].Count) - 2 * l.InnerPad;
    EXPECT_EQ(grid->RowHeight(1), height + (384 - area));
    // The next painting draws it whole.
    const QImage shot = Shot();
    EXPECT_EQ(ColourBounds(shot, grid->CellRect(1, 1), Rgb(0, 0, 255)).size(), QSize(512, 384));
}

TEST_F(ScanGridThumbnailTest, TheTrimFreesTenFromTheFarEndAndNeverAWidePicture)
{
    const std::vector<TGroupItems*> groups = Groups(17, 3);
    // 51 held: three per row; the last row's first one is very wide.
    for (TGroupItems* group : groups)
        for (TScanItem* item : group->items) {
            CacheOf(item).thumbnail = std::make_unique<TCellThumbnail>(Solid(64, 48, 0));
            ++TScanDrawGridTestAccess::ThumbnailCount(*grid);
        }
    CacheOf(groups.back()->items[0]).thumbnail = std::make_unique<TCellThumbnail>(Solid(2160, 10, 0));
    ASSERT_EQ(TScanDrawGridTestAccess::ThumbnailCount(*grid), 51);
    const auto held = [&](int row) {
        int count = 0;
        for (TScanItem* item : groups[std::size_t(row - 1)]->items)
            count += CacheOf(item).thumbnail != nullptr;
        return count;
    };
    // From a row in the upper half: the last rows first.
    grid->TrimThumbnails(groups[0]->items[0]);
    EXPECT_EQ(TScanDrawGridTestAccess::ThumbnailCount(*grid), 41);
    EXPECT_EQ(held(17), 1) << "the wide picture stays";
    EXPECT_EQ(held(16), 0);
    EXPECT_EQ(held(15), 0);
    EXPECT_EQ(held(14), 1);
    EXPECT_EQ(held(13), 3);
    EXPECT_EQ(held(1), 3);
    // From the lower half: the first rows.
    grid->TrimThumbnails(groups[16]->items[1]);
    EXPECT_EQ(TScanDrawGridTestAccess::ThumbnailCount(*grid), 31);
    EXPECT_EQ(held(1), 0);
    EXPECT_EQ(held(4), 2);
}

TEST_F(ScanGridThumbnailTest, AnUndecodableCachedThumbnailIsLoggedOnceAndShowsTheIcon)
{
    TLogCapture log;
    Make(sCriteria());
    TGroupItems* group = Group(1, 2);
    Hand(1, {group});
    TScanItem* item = group->items[0];
    QDir().mkpath(QFileInfo(item->GetThumbnailPath()).path());
    QFile damaged(item->GetThumbnailPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a JPEG at all");
    damaged.close();
    CacheOf(item).thumbState = 3;
    Show(800, 400);
    Shot();
    Shot();
    EXPECT_EQ(CacheOf(item).thumbState, 4);
    const auto entries = log.EntriesOf(QStringLiteral("ScanGrid"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.function, QStringLiteral("ExtractThumbnailVrxCache"));
    EXPECT_EQ(entries[0].first.level, QStringLiteral("Warning"));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("PathFilenameCacheThumbnail=")));
}

TEST_F(ScanGridThumbnailTest, AttemptsUsedUpEndInTheIconWithOneEntry)
{
    TLogCapture log(3);
    Make(sCriteria());
    TGroupItems* group = Group(1, 2);
    Hand(1, {group});
    TScanItem* item = group->items[1];
    CacheOf(item).thumbAttempts = 4;
    QImage canvasImage(300, 300, QImage::Format_RGB32);
    QPainter canvas(&canvasImage);
    EXPECT_EQ(grid->DrawThumbnailImage(canvas, item, 2, 1, QRect(0, 0, 200, 200), true), 3);
    EXPECT_EQ(grid->DrawThumbnailImage(canvas, item, 2, 1, QRect(0, 0, 200, 200), true), 3);
    EXPECT_EQ(CacheOf(item).thumbState, 4);
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("ScanGrid")),
              std::vector<QString>{QStringLiteral("Thumbnail extraction failed! Too many attempts.")});
}

// A grid's thumbnail thread that notes the order it takes its requests in.
class TOrderThumbnailTh : public TStackExtractThumbnailTh
{
public:
    using TStackExtractThumbnailTh::TStackExtractThumbnailTh;
    std::vector<TScanItem*> Taken()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return taken_;
    }

protected:
    void ProcessItem(void* item) override
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            taken_.push_back(static_cast<sThumbRequest*>(item)->Item);
        }
        TStackExtractThumbnailTh::ProcessItem(item);
    }

private:
    std::mutex lock_;
    std::vector<TScanItem*> taken_;
};

TEST_F(ScanGridThumbnailTest, ThePrefetchQueuesTenRowsBelowTheViewAtTheBack)
{
    const std::vector<TGroupItems*> groups = Groups(30, 2);
    // A thread not started yet: the grid's requests wait in its queue.
    auto* thread = new TOrderThumbnailTh(grid.get());
    TScanDrawGridTestAccess::ThumbnailThread(*grid).reset(thread);
    Show(600, 400);
    Shot();
    const int visible = grid->VisibleRowCount();
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible + 10, 29);
    for (int row = grid->TopRow(); row < grid->TopRow() + visible; ++row)
        EXPECT_EQ(grid->VisibleCellRect(1, row), grid->CellRect(1, row));
    // The view's cells asked first, at the front.
    for (int g = 0; g < visible; ++g)
        EXPECT_EQ(CacheOf(groups[std::size_t(g)]->items[0]).thumbState, 1) << g;
    const int queued = thread->QueueCount();
    grid->PrefetchThumbnails();
    // Groups r to r + 9, r the row below the fully visible ones.
    const int r = grid->TopRow() + visible;
    for (int g = r; g < 30; ++g)
        for (TScanItem* item : groups[std::size_t(g)]->items)
            EXPECT_EQ(CacheOf(item).thumbState, g >= r && g < r + 10 ? 1 : 0) << "group " << g;
    EXPECT_EQ(thread->QueueCount(), queued + 20);
    // They come after every request of the view.
    thread->Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread->Taken().size() == std::size_t(queued + 20); }, 20000));
    const std::vector<TScanItem*> taken = thread->Taken();
    EXPECT_EQ(taken[std::size_t(queued)], groups[std::size_t(r)]->items[0]);
    EXPECT_EQ(taken.back(), groups[std::size_t(r + 9)]->items[1]);
}

// --- The metadata thread ---------------------------------------------------------------

// The keys the desktop's property items were asked, by file name.
std::map<QString, std::vector<ePropertyKey>> gAsked;

// A property item that answers every key and records what it is asked.
class TAnsweringItem : public TPropertyItem
{
public:
    explicit TAnsweringItem(QString name) : name_(std::move(name)) {}
    bool GetProperty(ePropertyKey key, sPropertyValue& value) override
    {
        gAsked[name_].push_back(key);
        value.Number = 1;
        value.Real = 1.0;
        value.Reals = {1.0, 2.0, 3.0};
        value.Text = QStringLiteral("N");
        value.List = {QStringLiteral("item")};
        return true;
    }

private:
    QString name_;
};

std::unique_ptr<TPropertyItem> AnsweringMaker(const QString& path, const TIdCardsExt*)
{
    return std::make_unique<TAnsweringItem>(QFileInfo(path).fileName());
}

TEST_F(ScanGridThumbnailTest, TheMetadataThreadReadsByTheCardsKind)
{
    const QString song = files.filePath(QStringLiteral("song.mp3"));
    ASSERT_TRUE(MakeTaggedMp3(song).isEmpty());
    Write(QStringLiteral("shot.nef"), CameraFile("Cam", "X1"));
    Write(QStringLiteral("photo.jpg"), EncodedImage(Solid(80, 60, qRgb(10, 10, 240)), "JPEG"));
    Write(QStringLiteral("clip.mp4"), QByteArray(64, 'v'));
    Write(QStringLiteral("notes.txt"), QByteArray("words\n"));
    gAsked.clear();
    const TPropertyItemMaker savedMaker = SetPropertyItemMaker(&AnsweringMaker);
    const std::int32_t savedAlgo = GetMetadataAlgo();
    SetMetadataAlgo(1);

    const auto has = [](const std::vector<ePropertyKey>& keys, ePropertyKey key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    struct sCase
    {
        const char* name;
        std::uint32_t mask;
        bool ownReaders; // read by the program's own readers, no property item
        ePropertyKey wanted;
        ePropertyKey other; // a key of another kind, never asked
    };
    const sCase cases[] = {
        // A camera format: the metadata reader.
        {"shot.nef", TStackExtractSGExifTh::kImageMask, true, ePropertyKey::PhotoCameraModel, ePropertyKey::Title},
        // Other pictures always go to the property item.
        {"photo.jpg", TStackExtractSGExifTh::kImageMask, false, ePropertyKey::PhotoCameraModel,
         ePropertyKey::VideoFrameRate},
        {"clip.mp4", TStackExtractSGExifTh::kVideoMask, false, ePropertyKey::VideoFrameRate,
         ePropertyKey::PhotoCameraModel},
        // The tag readers read the song.
        {"song.mp3", TStackExtractSGExifTh::kAudioMask, true, ePropertyKey::Title, ePropertyKey::PhotoCameraModel},
        {"notes.txt", 0, true, ePropertyKey::Title, ePropertyKey::Title},
    };
    auto thread = TThread::Create<TStackExtractSGExifTh>();
    std::map<std::string, const TMediaInfo*> records;
    for (const sCase& c : cases) {
        TScanItem* item = FileItem(files.filePath(QString::fromLatin1(c.name)));
        const std::size_t before = recorder.Count(WM_GridExifReady);
        ASSERT_FALSE(thread->QueueItem(item, CacheOf(item), recorder.Handle())) << c.name;
        ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.Count(WM_GridExifReady) > before; }, 20000)) << c.name;
        EXPECT_EQ(recorder.got.back().wParam, WPARAM(item)) << c.name;
        const auto* record = dynamic_cast<const TCellMediaInfo*>(CacheOf(item).mediaInfo.get());
        ASSERT_NE(record, nullptr) << c.name;
        records[c.name] = &record->Info;
        const std::uint32_t found = record->Info.FoundMask;
        EXPECT_EQ(found & ~c.mask, 0u) << c.name;
        const std::vector<ePropertyKey>& asked = gAsked[QString::fromLatin1(c.name)];
        if (c.mask == 0) {
            EXPECT_EQ(found, 0u) << c.name;
            EXPECT_TRUE(asked.empty()) << c.name;
            continue;
        }
        EXPECT_NE(found, 0u) << c.name;
        EXPECT_EQ(asked.empty(), c.ownReaders) << c.name;
        if (!c.ownReaders) {
            EXPECT_TRUE(has(asked, c.wanted)) << c.name;
            EXPECT_FALSE(has(asked, c.other)) << c.name;
        }
    }
    // What the own readers found.
    EXPECT_EQ(records.at("shot.nef")->CameraModel, QStringLiteral("X1"));
    EXPECT_EQ(records.at("song.mp3")->Title, QStringLiteral("Song"));
    EXPECT_EQ(records.at("song.mp3")->Artist, QStringLiteral("Singer"));
    SetMetadataAlgo(savedAlgo);
    SetPropertyItemMaker(savedMaker);
}

} // namespace
} // namespace scantest
