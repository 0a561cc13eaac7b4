// The viewer's window over a results grid: its design, the facts line of
// each kind of cell, the picture's size and place at each zoom level, the
// keys that walk through the grid, the edge bars, the cache at a resize, the
// delete of the file shown and the grid's entry that opens it modally.
// Pictures come from the cache, put there by the test, unless a test needs
// a file on disk. Components are found by their object names.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "app/MsgDlg.h"
#include "common/FakeMediaPlayer.h"
#include "common/FixedPerceivedTypes.h"
#include "common/ImageFixtures.h"
#include "common/ProcessState.h"
#include "common/TestUtil.h"
#include "widgets/LibClassMediaPlayer.h"
#include "lib/LibClassPackedDate.h"
#include "media/IdCards.h"
#include "mediabase/BitmapEx.h"
#include "platform/FileActions.h"
#include "platform/Font.h"
#include "platform/WinError.h"
#include "results/ScanGridFixture.h"
#include "devices/Zip.h"
#include "lib/LibSpec.h"
#include "results/ScanGridMenu.h"
#include "results/Viewer.h"
#include "startup/Settings.h"
#include "themes/Themes.h"
#include "ui/MsgDlgForm.h"

namespace scantest {
namespace {

using namespace testutil;

constexpr TColor kBack = Rgb(20, 30, 40);
constexpr TColor kInk = Rgb(250, 200, 40);
// A client area whose picture area is 640 x 400.
const QSize kClient(640, 423);

// A picture of width x height: the left half red, the right half blue.
std::unique_ptr<TBitmapEx> Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixel(x, y, qRgb(0, 0, 200));
    auto bitmap = std::make_unique<TBitmapEx>();
    bitmap->Assign(image);
    return bitmap;
}

class ViewerWindowTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        sCriteria criteria;
        criteria.Mode = 1;
        criteria.bImages = true;
        criteria.bVideos = true;
        criteria.bAudios = true;
        Make(criteria);
        UseTexts();
        cards = std::make_unique<TIdCardsExt>(sDarkExtLists(), TFixedPerceivedTypes());
        savedCards = IdCardsExt;
        IdCardsExt = cards.get();
        savedFiles = gSettings.CacheNumFilesMax;
        savedBytes = gSettings.CacheBytesMax;
        savedResize = gSettings.Resize;
        savedResolution = gSettings.ImageResolutionMax;
        gSettings.ImageResolutionMax = 50000000;
        gSettings.CacheNumFilesMax = 25;
        gSettings.CacheBytesMax = 50000000;
        gSettings.Resize = 1;
        savedColours = {gTheme.ColorFullScreenBack, gTheme.ColorFullScreenFont};
        gTheme.ColorFullScreenBack = kBack;
        gTheme.ColorFullScreenFont = kInk;
    }
    void TearDown() override
    {
        gTheme.ColorFullScreenBack = savedColours.first;
        gTheme.ColorFullScreenFont = savedColours.second;
        gSettings.CacheNumFilesMax = savedFiles;
        gSettings.CacheBytesMax = savedBytes;
        gSettings.Resize = savedResize;
        gSettings.ImageResolutionMax = savedResolution;
        IdCardsExt = savedCards;
        ScanGridFixture::TearDown();
    }

    // A file of the kind's pool whose card is its extension's, dated
    // 2024-03-07, 1920 x 1080 for the pictures' kinds.
    TScanItem* Media(int kind, const QString& name, const QString& folder = QStringLiteral("/d"),
                     std::uint64_t size = 1536, std::int16_t archiveLength = 0)
    {
        TScanItem* item = Item(kind, size, false, name, folder, archiveLength);
        item->SetCard(&cards->GetCard(name.mid(name.lastIndexOf(u'.')).toLower()));
        item->day = std::uint16_t(TPackedDate::Pack(2024, 3, 7));
        item->EditFacts().width = 1920;
        item->EditFacts().height = 1080;
        return item;
    }
    // A file of the folder with the content, as a search records it.
    TScanItem* File(int kind, const QString& folder, const QString& name)
    {
        const QString path = folder + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(300, 'q')) == 300);
        file.close();
        sExpectedFacts facts;
        EXPECT_EQ(ReadFileFacts(path, facts), ERROR_SUCCESS);
        TScanItem* item = Media(kind, name, folder, 300);
        item->SetIdentity({facts.inode, facts.device, true});
        item->writeTime = facts.writeTime;
        return item;
    }
    // A group row of image files named <prefix><n>.jpg.
    std::vector<TScanItem*> Images(int count, const QString& prefix)
    {
        std::vector<TScanItem*> items;
        for (int i = 1; i <= count; ++i)
            items.push_back(Media(1, prefix + QString::number(i) + QStringLiteral(".jpg")));
        return items;
    }
    // The rows as groups of their pools, handed to the grid.
    void Rows(int kind, const std::vector<std::vector<TScanItem*>>& rows)
    {
        std::vector<TGroupItems*> groups;
        for (const auto& items : rows) {
            TGroupItems* group = Pool(kind)->NewGroup(items[0], items[1]);
            for (std::size_t i = 2; i < items.size(); ++i)
                group->AddItem(items[i]);
            groups.push_back(group);
        }
        Hand(kind, groups);
    }
    TScanItem* At(int col, int row) const { return grid->GetItemAt(col, row); }

    // The viewer on the cell, shown (not modally) at the client size;
    // prepare runs before it shows, to fill the cache.
    std::unique_ptr<TfViewer> Open(int col, int row, const std::function<void(TfViewer&)>& prepare = {})
    {
        auto viewer = std::make_unique<TfViewer>(nullptr, col, row, &grid->Controller());
        viewer->ScreenWidth = 1920;
        viewer->ScreenHeight = 1080;
        if (prepare)
            prepare(*viewer);
        viewer->resize(kClient);
        viewer->show();
        Pump();
        return viewer;
    }
    // The viewer's component of that object name (a failure when it has none).
    template <class T>
    static T* Child(const QWidget& window, const char* name)
    {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            throw std::runtime_error(std::string("no component ") + name);
        return found;
    }
    static QLabel* Label(const QWidget& window, const char* name) { return Child<QLabel>(window, name); }
    static QScrollArea* Area(const QWidget& window) { return Child<QScrollArea>(window, "sbPicture"); }
    static QWidget* EdgeBar(const QWidget& window) { return Child<QWidget>(window, "sNoMoreImage"); }
    static TViewerPicture* Shown(const QWidget& window)
    {
        return static_cast<TViewerPicture*>(Child<QWidget>(window, "imPicture"));
    }
    static void Key(TfViewer& viewer, int key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(&viewer, Qt::Key(key), mods);
    }
    // Sends the key's press and release to the viewer; false when either
    // was accepted.
    static bool LeftUnconsumed(TfViewer& viewer, int key, Qt::KeyboardModifiers mods = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(&viewer, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QCoreApplication::sendEvent(&viewer, &release);
        return !press.isAccepted() && !release.isAccepted();
    }
    // One notch of the wheel over the picture area (up or down); whether
    // the event was left unaccepted.
    static bool Wheel(TfViewer& viewer, bool up)
    {
        QWidget* area = Area(viewer)->viewport();
        const QPointF at(area->width() / 2.0, area->height() / 2.0);
        QWheelEvent wheel(at, area->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area, &wheel);
        return !wheel.isAccepted();
    }
    static QString Cell(const TfViewer& viewer) { return Label(viewer, "lCell")->text(); }
    static int ScrollExtent(const TfViewer& viewer)
    {
        QScrollArea* area = Area(viewer);
        return area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    }
    static bool Across(const TfViewer& viewer)
    {
        return Area(viewer)->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    }
    static bool Down(const TfViewer& viewer)
    {
        return Area(viewer)->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    }

    std::unique_ptr<TIdCardsExt> cards;
    TIdCardsExt* savedCards = nullptr;
    std::uint32_t savedFiles = 0;
    std::int32_t savedBytes = 0;
    std::int32_t savedResize = 0;
    std::int32_t savedResolution = 0;
    std::pair<TColor, TColor> savedColours;
};

// --- The window and the facts line -------------------------------------------------------

TEST_F(ViewerWindowTest, TheDesignAndTheFactsOfAFile)
{
    main.Set(&sResultsOptions::DateFormat, 1);
    // A name that is not UTF-8 shows U+FFFD for its byte.
    TScanItem* named = Media(1, QStringLiteral("caf\xDCE9.jpg"), QStringLiteral("/photos/2024"), 1536);
    Rows(1, {{Media(1, QStringLiteral("a.jpg")), named, Media(1, QStringLiteral("c.jpg"))},
             {Media(3, QStringLiteral("a.mp3")), Media(3, QStringLiteral("b.mp3"))}});
    auto viewer = Open(2, 1);

    EXPECT_EQ(viewer->objectName(), QStringLiteral("fViewer"));
    EXPECT_TRUE(viewer->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(viewer->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(viewer->palette().color(QPalette::Window), ColorToQColor(kBack));
    EXPECT_EQ(Label(*viewer, "lCell")->palette().color(QPalette::WindowText), ColorToQColor(kInk));
    EXPECT_EQ(Label(*viewer, "lMessage")->palette().color(QPalette::WindowText), ColorToQColor(kInk));
    EXPECT_EQ(Child<QWidget>(*viewer, "pData")->geometry(), QRect(0, kClient.height() - 23, kClient.width(), 23));
    EXPECT_EQ(Area(*viewer)->geometry(), QRect(QPoint(0, 0), QSize(640, 400)));
    // The labels stay at their places, whatever their texts.
    const std::pair<const char*, QPoint> places[] = {
        {"lCell", {24, 2}}, {"lDimensions", {176, 2}}, {"lSize", {301, 2}},
        {"lDate", {418, 2}}, {"lPathFilename", {546, 2}},
    };
    for (const auto& [name, at] : places)
        EXPECT_EQ(Label(*viewer, name)->pos(), at) << name;

    EXPECT_EQ(Cell(*viewer), QStringLiteral("(2/3, 1/2)"));
    EXPECT_EQ(Label(*viewer, "lDimensions")->text(), QStringLiteral("1920x1080"));
    EXPECT_TRUE(Label(*viewer, "lDimensions")->isVisibleTo(viewer.get()));
    EXPECT_EQ(Label(*viewer, "lSize")->text(), QStringLiteral("1.50 KB"));
    EXPECT_EQ(Label(*viewer, "lDate")->text(), QStringLiteral("2024/03/07"));
    EXPECT_EQ(Label(*viewer, "lPathFilename")->text(), QStringLiteral("/photos/2024/caf\uFFFD.jpg"));
    EXPECT_EQ(viewer->Item, named);

    // A sound has no dimensions to show.
    Key(*viewer, Qt::Key_Down);
    EXPECT_EQ(Cell(*viewer), QStringLiteral("(2/2, 2/2)"));
    EXPECT_FALSE(Label(*viewer, "lDimensions")->isVisibleTo(viewer.get()));
    main.Set(&sResultsOptions::DateFormat, 0);
    Key(*viewer, Qt::Key_Left);
    EXPECT_EQ(Label(*viewer, "lDate")->text(), QStringLiteral("07/03/2024"));
}

TEST_F(ViewerWindowTest, EachStateOfACellShowsWhatItMust)
{
    Rows(1, {Images(4, QStringLiteral("s"))});
    // Column 5 of the grid is empty in row 1 once another row is longer.
    Rows(1, {Images(5, QStringLiteral("t"))});
    auto viewer = Open(1, 1, [&](TfViewer& v) {
        for (int col = 1; col <= 4; ++col)
            v.AddToCache(At(col, 1), Picture(320, 200));
    });
    const QPoint messageAt((640 - 497) / 2, 200);
    struct sCase
    {
        std::uint8_t state;
        QString message;
        bool picture;
    };
    const sCase cases[] = {
        {0, QString(), true},
        {2, QString(), false},
        {3, QStringLiteral("Duplicate deleted "), false},
        {4, QStringLiteral("Duplicate moved"), false},
    };
    for (int i = 0; i < 4; ++i) {
        const sCase& c = cases[i];
        StateOf(At(i + 1, 1)).fileState = c.state;
        viewer->ShowCell(i + 1, 1);
        EXPECT_EQ(Label(*viewer, "lMessage")->text(), c.message) << int(c.state);
        EXPECT_EQ(Label(*viewer, "lMessage")->pos(), messageAt) << int(c.state);
        EXPECT_EQ(!Shown(*viewer)->Image().isNull(), c.picture) << int(c.state);
        // The facts stay.
        EXPECT_EQ(Label(*viewer, "lSize")->text(), QStringLiteral("1.50 KB")) << int(c.state);
        EXPECT_EQ(Label(*viewer, "lDimensions")->text(), QStringLiteral("1920x1080")) << int(c.state);
        EXPECT_EQ(Cell(*viewer), QStringLiteral("(%1/4, 1/2)").arg(i + 1));
    }

    // An empty cell: no picture, four facts empty, a count of 0; the message stays.
    viewer->ShowCell(5, 1);
    EXPECT_TRUE(Shown(*viewer)->Image().isNull());
    for (const char* name : {"lDimensions", "lSize", "lDate", "lPathFilename"})
        EXPECT_TRUE(Label(*viewer, name)->text().isEmpty()) << name;
    EXPECT_EQ(Cell(*viewer), QStringLiteral("(5/0, 1/2)"));
    EXPECT_EQ(Label(*viewer, "lMessage")->text(), QStringLiteral("Duplicate moved"));
    EXPECT_EQ(viewer->Item, nullptr);

    // A row past the groups changes nothing.
    viewer->ShowCell(1, 3);
    EXPECT_EQ(Cell(*viewer), QStringLiteral("(5/0, 1/2)"));
    EXPECT_EQ(viewer->Col, 5);
    EXPECT_EQ(viewer->Row, 1);
}

TEST_F(ViewerWindowTest, AFileWithoutAPictureShowsThePlaceholderOfItsKind)
{
    // None of these files exists: every source gives nothing.
    Rows(1, {{Media(1, QStringLiteral("a.jpg")), Media(1, QStringLiteral("b.png"))}});
    Rows(2, {{Media(2, QStringLiteral("a.mp4")), Media(2, QStringLiteral("b.mkv"))}});
    Rows(3, {{Media(3, QStringLiteral("a.mp3")), Media(3, QStringLiteral("b.flac"))}});
    auto viewer = Open(1, 1);
    for (int row = 1; row <= 3; ++row) {
        viewer->ShowCell(1, row);
        const QImage& shown = Shown(*viewer)->Image();
        EXPECT_EQ(shown.cacheKey(), ViewerPlaceholder(row - 1).cacheKey()) << row;
        EXPECT_EQ(shown.size(), QSize(256, 256));
        // Its own size at level 1, centred.
        EXPECT_EQ(Shown(*viewer)->geometry(), QRect((640 - 256) / 2, (400 - 256) / 2, 256, 256)) << row;
    }
    EXPECT_TRUE(viewer->Cache.empty()) << "a placeholder is not cached";
    EXPECT_TRUE(viewer->isVisible());
}

// --- Size and place of the picture ---------------------------------------------------------

TEST_F(ViewerWindowTest, ThePictureIsFittedThenEnlargedByAQuarterALevel)
{
    Rows(1, {Images(2, QStringLiteral("p"))});
    struct sCase
    {
        QSize picture;
        int level;
        QSize shown;
        bool across, down;
    };
    const sCase cases[] = {
        {{200, 100}, 1, {200, 100}, false, false}, // smaller: its own size
        {{800, 600}, 1, {533, 400}, false, false}, // larger: fitted
        {{640, 400}, 1, {640, 400}, false, false}, // exactly the area: no bar
        {{800, 600}, 5, {1066, 800}, true, true},  // scale 2 of the fitted size
        {{200, 100}, 9, {600, 300}, false, false}, // scale 3
        {{200, 100}, 13, {800, 400}, true, false}, // scale 4: as high as the area, no vertical bar
        {{200, 100}, 20, {1150, 575}, true, true}, // scale 5.75
    };
    for (const sCase& c : cases) {
        auto viewer = Open(1, 1, [&](TfViewer& v) {
            v.AddToCache(At(1, 1), Picture(c.picture.width(), c.picture.height()));
        });
        viewer->ZoomLevel = c.level;
        viewer->PlacePicture(true);
        const QString what = QStringLiteral("%1x%2 at %3").arg(c.picture.width()).arg(c.picture.height()).arg(c.level);
        EXPECT_EQ(Shown(*viewer)->size(), c.shown) << what.toStdString();
        EXPECT_EQ(Across(*viewer), c.across) << what.toStdString();
        EXPECT_EQ(Down(*viewer), c.down) << what.toStdString();
        // Centred: by the scroll position with a bar, by the halves without.
        const QScrollBar* h = Area(*viewer)->horizontalScrollBar();
        const QScrollBar* v = Area(*viewer)->verticalScrollBar();
        const int left = c.across ? -h->value() : (640 - c.shown.width()) / 2;
        const int top = c.down ? -v->value() : (400 - c.shown.height()) / 2;
        EXPECT_EQ(Shown(*viewer)->pos(), QPoint(left, top)) << what.toStdString();
        if (c.across) {
            EXPECT_EQ(h->value(), (c.shown.width() - 640) / 2) << what.toStdString();
            // The position reaches the picture's far edge, not beyond.
            EXPECT_EQ(h->maximum(), c.shown.width() - (640 - (c.down ? ScrollExtent(*viewer) : 0)));
        }
        if (c.down) {
            EXPECT_EQ(v->value(), (c.shown.height() - 400) / 2) << what.toStdString();
        }
    }
}

TEST_F(ViewerWindowTest, TheWheelAndTheKeypadZoomAndCentre)
{
    Rows(1, {Images(3, QStringLiteral("z"))});
    auto viewer = Open(1, 1, [&](TfViewer& v) {
        for (int col = 1; col <= 3; ++col)
            v.AddToCache(At(col, 1), Picture(800, 500));
    });
    ASSERT_EQ(Shown(*viewer)->size(), QSize(640, 400));

    // Eight notches up: level 9, three times the fitted size, centred; the
    // wheel is left to others and scrolls nothing.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Wheel(*viewer, true));
    EXPECT_EQ(viewer->ZoomLevel, 9);
    EXPECT_EQ(Shown(*viewer)->size(), QSize(1920, 1200));
    EXPECT_EQ(Area(*viewer)->horizontalScrollBar()->value(), (1920 - 640) / 2);
    EXPECT_EQ(Area(*viewer)->verticalScrollBar()->value(), (1200 - 400) / 2);
    // Up to 20, never 21; down to 1, never 0.
    for (int i = 0; i < 13; ++i)
        Wheel(*viewer, true);
    EXPECT_EQ(viewer->ZoomLevel, 20);
    for (int i = 0; i < 25; ++i)
        Wheel(*viewer, false);
    EXPECT_EQ(viewer->ZoomLevel, 1);

    // The keypad's + and -; the main keyboard's + (or =) back to level 1, centred.
    Key(*viewer, Qt::Key_Plus, Qt::KeypadModifier);
    Key(*viewer, Qt::Key_Plus, Qt::KeypadModifier);
    Key(*viewer, Qt::Key_Plus, Qt::KeypadModifier);
    Key(*viewer, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(viewer->ZoomLevel, 3);
    Key(*viewer, Qt::Key_Minus);
    EXPECT_EQ(viewer->ZoomLevel, 3) << "the main keyboard's minus does nothing";
    // Moving keeps the level and the scroll positions.
    Key(*viewer, Qt::Key_Right, Qt::ControlModifier);
    Key(*viewer, Qt::Key_Down, Qt::ControlModifier);
    const int across = Area(*viewer)->horizontalScrollBar()->value();
    const int down = Area(*viewer)->verticalScrollBar()->value();
    EXPECT_EQ(across, (960 - 640) / 2 + 20);
    EXPECT_EQ(down, (600 - 400) / 2 + 20);
    Key(*viewer, Qt::Key_Right);
    EXPECT_EQ(Cell(*viewer), QStringLiteral("(2/3, 1/1)"));
    EXPECT_EQ(viewer->ZoomLevel, 3);
    EXPECT_EQ(Area(*viewer)->horizontalScrollBar()->value(), across);
    EXPECT_EQ(Area(*viewer)->verticalScrollBar()->value(), down);
    // Ctrl with an arrow stops at the ends of the range.
    for (int i = 0; i < 20; ++i)
        Key(*viewer, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Area(*viewer)->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(Shown(*viewer)->x(), 0);
    for (const int key : {Qt::Key_Equal, Qt::Key_Plus}) {
        Key(*viewer, Qt::Key_Plus, Qt::KeypadModifier);
        Key(*viewer, key);
        EXPECT_EQ(viewer->ZoomLevel, 1);
        EXPECT_EQ(Shown(*viewer)->geometry(), QRect(0, 0, 640, 400));
        EXPECT_FALSE(Across(*viewer));
    }
}

// --- Walking through the grid ----------------------------------------------------------------

TEST_F(ViewerWindowTest, TheKeysWalkAlongAGroupAndBetweenGroups)
{
    Rows(1, {Images(3, QStringLiteral("a")), Images(2, QStringLiteral("b")), Images(4, QStringLiteral("c"))});
    auto viewer = Open(2, 1);
    ASSERT_EQ(Cell(*viewer), QStringLiteral("(2/3, 1/3)"));
    struct sStep
    {
        int key;
        Qt::KeyboardModifiers mods;
        QString cell;
        int bar; // the edge bar shown while the key is held, 0 none
    };
    const sStep steps[] = {
        {Qt::Key_Left, {}, QStringLiteral("(1/3, 1/3)"), 0},
        {Qt::Key_Left, {}, QStringLiteral("(1/3, 1/3)"), 3},
        {Qt::Key_Up, {}, QStringLiteral("(1/3, 1/3)"), 1},
        {Qt::Key_End, {}, QStringLiteral("(3/3, 1/3)"), 0},
        {Qt::Key_Right, {}, QStringLiteral("(3/3, 1/3)"), 4},
        // Row 2 has no third file: its first.
        {Qt::Key_Down, {}, QStringLiteral("(1/2, 2/3)"), 0},
        {Qt::Key_Right, {}, QStringLiteral("(2/2, 2/3)"), 0},
        {Qt::Key_Down, {}, QStringLiteral("(2/4, 3/3)"), 0},
        {Qt::Key_Down, {}, QStringLiteral("(2/4, 3/3)"), 2},
        {Qt::Key_Home, {}, QStringLiteral("(1/4, 3/3)"), 0},
        {Qt::Key_PageUp, {}, QStringLiteral("(1/3, 1/3)"), 0},
        {Qt::Key_PageDown, {}, QStringLiteral("(1/4, 3/3)"), 0},
        {Qt::Key_End, {}, QStringLiteral("(4/4, 3/3)"), 0},
        {Qt::Key_Up, {}, QStringLiteral("(1/2, 2/3)"), 0},
        {Qt::Key_Up, {}, QStringLiteral("(1/3, 1/3)"), 0},
        // Other keys, and modifiers other than Ctrl, change nothing.
        {Qt::Key_A, {}, QStringLiteral("(1/3, 1/3)"), 0},
        {Qt::Key_Return, {}, QStringLiteral("(1/3, 1/3)"), 0},
        {Qt::Key_Right, Qt::ShiftModifier, QStringLiteral("(2/3, 1/3)"), 0},
        {Qt::Key_Right, Qt::AltModifier, QStringLiteral("(3/3, 1/3)"), 0},
    };
    for (const sStep& s : steps) {
        QTest::keyPress(viewer.get(), Qt::Key(s.key), s.mods);
        EXPECT_EQ(Cell(*viewer), s.cell) << "key " << s.key;
        EXPECT_EQ(EdgeBar(*viewer)->isVisible(), s.bar != 0) << "key " << s.key;
        QTest::keyRelease(viewer.get(), Qt::Key(s.key), s.mods);
        EXPECT_FALSE(EdgeBar(*viewer)->isVisible()) << "key " << s.key;
    }
    EXPECT_TRUE(viewer->isVisible());
    // No key is consumed.
    for (const int key : {Qt::Key_Left, Qt::Key_Down, Qt::Key_P, Qt::Key_F1, Qt::Key_Plus})
        EXPECT_TRUE(LeftUnconsumed(*viewer, key)) << key;

    // A held key repeats: the bar stays until the key comes up.
    Key(*viewer, Qt::Key_Home);
    QTest::keyPress(viewer.get(), Qt::Key_Left);
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(viewer.get(), &repeatUp);
    EXPECT_TRUE(EdgeBar(*viewer)->isVisible());
    QTest::keyRelease(viewer.get(), Qt::Key_Left);
    EXPECT_FALSE(EdgeBar(*viewer)->isVisible());
}

TEST_F(ViewerWindowTest, EndOnARowWithoutAGroupDoesNothing)
{
    Rows(1, {Images(2, QStringLiteral("a"))});
    // Opened on the column headers' row: an empty cell.
    auto viewer = Open(1, 0);
    EXPECT_EQ(Cell(*viewer), QStringLiteral("(1/0, 0/1)"));
    Key(*viewer, Qt::Key_End);
    EXPECT_EQ(Cell(*viewer), QStringLiteral("(1/0, 0/1)"));
    Key(*viewer, Qt::Key_Down);
    EXPECT_EQ(Cell(*viewer), QStringLiteral("(1/2, 1/1)"));
}

TEST_F(ViewerWindowTest, TheEdgeBarsLieInsideTheScrollBars)
{
    Rows(1, {Images(2, QStringLiteral("e"))});
    auto viewer = Open(1, 1, [&](TfViewer& v) { v.AddToCache(At(1, 1), Picture(800, 500)); });
    const int extent = ScrollExtent(*viewer);
    struct sCase
    {
        int level;
        int side;
        QRect bar;
    };
    const sCase cases[] = {
        {1, 1, {0, 0, 640, 4}},
        {1, 2, {0, 398, 640, 2}},
        {1, 3, {0, 0, 4, 400}},
        {1, 4, {636, 0, 4, 400}},
        {5, 2, {0, 400 - 2 - extent, 640, 2}},
        {5, 4, {640 - 4 - extent, 0, 4, 400}},
    };
    for (const sCase& c : cases) {
        viewer->ZoomLevel = c.level;
        viewer->PlacePicture(true);
        viewer->ShowNoMoreImage(c.side);
        EXPECT_TRUE(EdgeBar(*viewer)->isVisible());
        EXPECT_EQ(EdgeBar(*viewer)->geometry(), c.bar) << c.level << " " << c.side;
        EXPECT_EQ(EdgeBar(*viewer)->palette().color(QPalette::Window), ColorToQColor(kInk));
        viewer->FormKeyUp();
        EXPECT_FALSE(EdgeBar(*viewer)->isVisible());
    }
}

// --- Sounds, closing ------------------------------------------------------------------------

TEST_F(ViewerWindowTest, PPlaysASoundAndEscStopsItBeforeClosing)
{
    auto fake = std::make_unique<TFakeMediaPlayer>();
    TFakeMediaPlayer* player = fake.get();
    TMediaPlayerEx holder(std::move(fake));
    grid->SetMediaPlayer(&holder);
    QTemporaryDir folder;
    const QString song = WriteFile(folder, QStringLiteral("song.mp3"), QByteArray(64, 'x'));
    Rows(3, {{Media(3, QStringLiteral("song.mp3"), folder.path()), Media(3, QStringLiteral("other.mp3"))}});
    Rows(1, {Images(2, QStringLiteral("i"))});
    auto viewer = Open(1, 2);

    Key(*viewer, Qt::Key_P);
    EXPECT_TRUE(player->played.isEmpty()) << "not on a picture";
    Key(*viewer, Qt::Key_Up);
    Key(*viewer, Qt::Key_P);
    EXPECT_EQ(player->played, QStringList{song});
    // Esc stops the sound and stays; the next Esc closes.
    Key(*viewer, Qt::Key_Escape);
    EXPECT_EQ(player->stops, 1);
    EXPECT_TRUE(viewer->isVisible());
    Key(*viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());

    auto again = Open(1, 1);
    Key(*again, Qt::Key_Space);
    EXPECT_FALSE(again->isVisible());
}

// --- A file that must first be copied ---------------------------------------------------------

// Members of an archive that have no copy yet. The archive tool in front of
// the real one notes each extraction's process and holds it at a gate until
// the test opens it (or twenty seconds pass, longer than a test waits for a
// process to end).
class ViewerArchiveTest : public ViewerWindowTest
{
protected:
    void SetUp() override
    {
        const QString real = Get7zExePath();
        if (real.isEmpty())
            GTEST_SKIP() << "the archive tool is not installed";
        ASSERT_TRUE(root.isValid());
        QTemporaryDir source;
        picture = EncodedImage(PlasmaImage(800, 500, 3), "JPEG", 90);
        WriteFile(source, QStringLiteral("pic.jpg"), picture);
        WriteFile(source, QStringLiteral("song.mp3"), QByteArray(64, 'x'));
        QProcess tool;
        tool.setWorkingDirectory(source.path());
        tool.start(real, {QStringLiteral("a"), Archive(), QStringLiteral("pic.jpg"), QStringLiteral("song.mp3")});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0);
        ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("bin"))));
        ASSERT_TRUE(WriteBytes(P(QStringLiteral("bin/7zz")).toUtf8(),
                               "#!/bin/sh\nif [ \"$1\" = x ]; then\n  echo $$ >> '" + P(QStringLiteral("pids")).toUtf8()
                                   + "'\n  i=0\n  while [ ! -e '" + P(QStringLiteral("go")).toUtf8()
                                   + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\nfi\nexec '"
                                   + real.toUtf8() + "' \"$@\"\n",
                               0755));
        path = std::make_unique<TScopedEnv>("PATH", P(QStringLiteral("bin")).toUtf8() + ':' + qgetenv("PATH"));
        sZipSetup setup;
        setup.workingFolder = root.path();
        setup.tempFolder = P(QStringLiteral("Temp"));
        setup.cacheFolder = P(QStringLiteral("Cache"));
        zipFactory = ZipToolFactory(setup);
        cacheFolder = setup.cacheFolder;
        ViewerWindowTest::SetUp();
    }

    QString P(const QString& relative) const { return root.path() + u'/' + relative; }
    QString Archive() const { return P(QStringLiteral("pack.zip")); }
    TScanItem* Member(int kind, const QString& name, std::uint64_t size)
    {
        return Media(kind, name, Archive(), size, std::int16_t(Archive().size()));
    }
    // The extractions' processes so far.
    std::vector<pid_t> Tools() const
    {
        std::vector<pid_t> pids;
        if (!QFileInfo::exists(P(QStringLiteral("pids"))))
            return pids;
        for (const QByteArray& line : ReadBytes(P(QStringLiteral("pids")).toUtf8()).split('\n'))
            if (!line.trimmed().isEmpty())
                pids.push_back(pid_t(line.trimmed().toInt()));
        return pids;
    }
    // Runs the window's events until the condition holds (at most 30 s):
    // the fetch's end comes as an event.
    static bool PumpUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 6000 && !condition(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
        }
        return condition();
    }
    // The window over the others that says the copy is being made; null when none.
    static QDialog* WaitWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("fCopyWait") && widget->isVisible())
                return static_cast<QDialog*>(widget);
        return nullptr;
    }

    QTemporaryDir root;
    QByteArray picture; // pic.jpg, beside song.mp3 in the archive
    std::unique_ptr<TScopedEnv> path;
};

// The viewer opens on a member without its copy: the copy is made on a
// thread, the waiting message shows meanwhile, and the window answers its
// keys; leaving the file ends its tool; the picture
// shows once the copy is there.
TEST_F(ViewerArchiveTest, AMemberIsCopiedOnAThreadWhileTheWindowAnswers)
{
    TScanItem* member = Member(1, QStringLiteral("pic.jpg"), std::uint64_t(picture.size()));
    Rows(1, {{member, Media(1, QStringLiteral("x.jpg"))}});
    auto viewer = Open(1, 1);
    ASSERT_TRUE(PumpUntil([&] { return Tools().size() == 1; }));
    EXPECT_EQ(Label(*viewer, "lMessage")->text(), GetLangText(18200));
    EXPECT_TRUE(Shown(*viewer)->Image().isNull());
    EXPECT_TRUE(ProcessRuns(Tools()[0]));

    // The keys walk on, which leaves the copy and ends its tool.
    Key(*viewer, Qt::Key_Right);
    EXPECT_EQ(Cell(*viewer), QStringLiteral("(2/2, 1/1)"));
    EXPECT_TRUE(Label(*viewer, "lMessage")->text().isEmpty());
    EXPECT_TRUE(ProcessEnds(Tools()[0]));
    EXPECT_EQ(member->Archive()->extractionState, 0);

    // Back on it, with the gate open: the picture comes.
    Key(*viewer, Qt::Key_Left);
    ASSERT_TRUE(WriteBytes(P(QStringLiteral("go")).toUtf8(), QByteArray()));
    ASSERT_TRUE(PumpUntil([&] { return Shown(*viewer)->Image().size() == QSize(800, 500); }));
    EXPECT_TRUE(Label(*viewer, "lMessage")->text().isEmpty());
    EXPECT_EQ(Tools().size(), 2u);
    EXPECT_EQ(member->Archive()->extractionState, 1);
    EXPECT_TRUE(QFileInfo::exists(CacheFile4Analysis(member, false, nullptr)));
}

// Esc while the copy is being made ends its tool and leaves the viewer open
// on the placeholder, the member as it was; the next Esc closes.
TEST_F(ViewerArchiveTest, EscStopsTheCopyBeforeClosing)
{
    TScanItem* member = Member(1, QStringLiteral("pic.jpg"), std::uint64_t(picture.size()));
    Rows(1, {{member, Media(1, QStringLiteral("x.jpg"))}});
    auto viewer = Open(1, 1);
    ASSERT_TRUE(PumpUntil([&] { return Tools().size() == 1; }));
    Key(*viewer, Qt::Key_Escape);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(ProcessEnds(Tools()[0]));
    EXPECT_TRUE(Label(*viewer, "lMessage")->text().isEmpty());
    EXPECT_EQ(Shown(*viewer)->Image(), ViewerPlaceholder(0));
    EXPECT_EQ(member->Archive()->extractionState, 0);
    EXPECT_FALSE(QFileInfo::exists(CacheFile4Analysis(member, false, nullptr)));
    Key(*viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(Tools().size(), 1u) << "not fetched again";
}

// The player on a member without its copy: a window says the copy is being
// made, its Cancel ends the tool and plays nothing; let through, the copy
// plays.
TEST_F(ViewerArchiveTest, ThePlayerWaitsInAWindowThatCancels)
{
    auto fake = std::make_unique<TFakeMediaPlayer>();
    TFakeMediaPlayer* player = fake.get();
    TMediaPlayerEx holder(std::move(fake));
    TScanItem* song = Member(3, QStringLiteral("song.mp3"), 64);
    Rows(3, {{song, Media(3, QStringLiteral("other.mp3"))}});

    TScanGridController::InternalPlayer(song, &holder);
    QDialog* wait = WaitWindow();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(Label(*wait, "lCopyWait")->text(), GetLangText(18200));
    ASSERT_TRUE(PumpUntil([&] { return Tools().size() == 1; }));
    QTest::mouseClick(Child<QPushButton>(*wait, "bCopyWaitCancel"), Qt::LeftButton);
    EXPECT_TRUE(ProcessEnds(Tools()[0]));
    ASSERT_TRUE(PumpUntil([&] { return WaitWindow() == nullptr; }));
    EXPECT_TRUE(player->played.isEmpty());

    ASSERT_TRUE(WriteBytes(P(QStringLiteral("go")).toUtf8(), QByteArray()));
    TScanGridController::InternalPlayer(song, &holder);
    ASSERT_TRUE(PumpUntil([&] { return !player->played.isEmpty(); }));
    EXPECT_EQ(player->played, QStringList{CacheFile4Analysis(song, false, nullptr)});
    EXPECT_TRUE(PumpUntil([&] { return WaitWindow() == nullptr; }));
}

// --- The cache ------------------------------------------------------------------------------

TEST_F(ViewerWindowTest, ACachedPictureShowsAgainWithoutItsFile)
{
    QTemporaryDir folder;
    for (const char* name : {"one.jpg", "two.jpg"})
        WriteFile(folder, QString::fromLatin1(name), EncodedImage(PlasmaImage(800, 500, 3), "JPEG", 90));
    Rows(1, {{Media(1, QStringLiteral("one.jpg"), folder.path()), Media(1, QStringLiteral("two.jpg"), folder.path())}});
    auto viewer = Open(1, 1);
    ASSERT_EQ(viewer->Cache.size(), 1u);
    const QImage first = Shown(*viewer)->Image().copy();
    ASSERT_EQ(first.size(), QSize(800, 500));
    Key(*viewer, Qt::Key_Right);
    ASSERT_EQ(viewer->Cache.size(), 2u);

    // Both files gone: the pictures come from the cache, at a move and at a resize.
    ASSERT_TRUE(QDir(folder.path()).removeRecursively());
    Key(*viewer, Qt::Key_Left);
    EXPECT_EQ(Shown(*viewer)->Image(), first);
    viewer->resize(kClient + QSize(100, 60));
    Pump();
    EXPECT_EQ(Shown(*viewer)->Image(), first);
    EXPECT_EQ(Shown(*viewer)->size(), QSize(736, 460)) << "fitted into the larger area";
    EXPECT_EQ(viewer->Cache.size(), 2u);
}

TEST_F(ViewerWindowTest, ShowingACachedPictureReusesTheMemoryOfTheShownOne)
{
    Rows(1, {Images(3, QStringLiteral("b"))});
    // A width that is no multiple of 4: the rows' last pixels are copied one
    // by one. The third picture is smaller, of other proportions.
    auto viewer = Open(1, 1, [&](TfViewer& v) {
        v.AddToCache(At(1, 1), Picture(301, 200));
        v.AddToCache(At(2, 1), Picture(301, 200));
        v.AddToCache(At(3, 1), Picture(150, 299));
    });
    const uchar* pixels = Shown(*viewer)->Image().constBits();
    for (const QSize size : {QSize(301, 200), QSize(150, 299)}) {
        Key(*viewer, Qt::Key_Right);
        const QImage& shown = Shown(*viewer)->Image();
        ASSERT_EQ(shown.size(), size);
        EXPECT_EQ(shown.constBits(), pixels);
        // The left half red, the right half blue, every pixel in its place.
        const int half = size.width() / 2;
        for (const int y : {0, size.height() - 1}) {
            for (const int x : {0, 1, 2, 3, half - 1})
                EXPECT_EQ(shown.pixel(x, y), qRgb(200, 0, 0)) << x << "," << y;
            for (const int x : {half, half + 1, half + 2, half + 3, size.width() - 2, size.width() - 1})
                EXPECT_EQ(shown.pixel(x, y), qRgb(0, 0, 200)) << x << "," << y;
        }
    }
    // The cache keeps its own pictures.
    EXPECT_EQ(viewer->Cache.at(At(2, 1))->Width(), 301);
    EXPECT_EQ(viewer->Cache.at(At(3, 1))->Width(), 150);
}

// --- Deleting the file shown ------------------------------------------------------------------

class ViewerDeleteTest : public ViewerWindowTest
{
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        dataHome = std::make_unique<TScopedEnv>("XDG_DATA_HOME", (scratch.path() + QStringLiteral("/data")).toUtf8());
        folder = scratch.path() + QStringLiteral("/files");
        QDir().mkpath(folder);
        SetMsgDlgHandler([this](const QString& text, int, int, int, QObject*) {
            asked.push_back(text);
            return answer;
        });
    }
    void TearDown() override
    {
        SetMsgDlgHandler({});
        dataHome.reset();
        ViewerWindowTest::TearDown();
    }
    // The job that a deletion started has ended (its completion is the
    // event its thread posts).
    void WaitForTheJob()
    {
        while (grid->Results().AttachedJob() != nullptr)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    bool Exists(const QString& name) const { return QFileInfo::exists(folder + u'/' + name); }
    QStringList Trashed() const
    {
        return QDir(scratch.path() + QStringLiteral("/data/Trash/files")).entryList(QDir::Files);
    }

    QTemporaryDir scratch;
    std::unique_ptr<TScopedEnv> dataHome;
    QString folder;
    std::vector<QString> asked;
    int answer = mrYes;
};

TEST_F(ViewerDeleteTest, DeleteRemovesTheFileShownNotTheSelection)
{
    Rows(1, {{File(1, folder, QStringLiteral("a1.jpg")), File(1, folder, QStringLiteral("a2.jpg")),
              File(1, folder, QStringLiteral("a3.jpg"))}});
    grid->Results().SelectItem(At(3, 1));
    auto viewer = Open(2, 1);
    const qint64 shown = Shown(*viewer)->Image().cacheKey();

    Key(*viewer, Qt::Key_Delete);
    // The question names the Trash, where the file goes.
    EXPECT_EQ(asked, std::vector<QString>{GetLangText(18121)});
    WaitForTheJob();
    EXPECT_FALSE(Exists(QStringLiteral("a2.jpg")));
    EXPECT_EQ(Trashed(), QStringList{QStringLiteral("a2.jpg")});
    EXPECT_TRUE(Exists(QStringLiteral("a3.jpg"))) << "the selected file stays";
    EXPECT_EQ(grid->Results().SelectedItems().size(), 1u);
    EXPECT_EQ(StateOf(At(2, 1)).fileState, 3);
    // Nothing new until the next move, which shows the message.
    EXPECT_EQ(Shown(*viewer)->Image().cacheKey(), shown);
    EXPECT_TRUE(Label(*viewer, "lMessage")->text().isEmpty());
    Key(*viewer, Qt::Key_Right);
    Key(*viewer, Qt::Key_Left);
    EXPECT_EQ(Label(*viewer, "lMessage")->text(), QStringLiteral("Duplicate deleted "));
    EXPECT_TRUE(Shown(*viewer)->Image().isNull());

    // A deleted file is not asked about again.
    Key(*viewer, Qt::Key_Delete);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);
}

TEST_F(ViewerDeleteTest, TheLastPresentFileOfItsGroupAsksTheWholeGroupQuestion)
{
    Rows(1, {{File(1, folder, QStringLiteral("b1.jpg")), File(1, folder, QStringLiteral("b2.jpg"))}});
    StateOf(At(1, 1)).fileState = 4;
    auto viewer = Open(2, 1);
    answer = mrNo;
    Key(*viewer, Qt::Key_Delete);
    EXPECT_EQ(asked, std::vector<QString>{GetLangText(11297) + QStringLiteral("\r\n") + GetLangText(12214)});
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);
    EXPECT_TRUE(Exists(QStringLiteral("b2.jpg")));

    // A moved file is left alone, without a question.
    asked.clear();
    answer = mrYes;
    viewer->ShowCell(1, 1);
    Key(*viewer, Qt::Key_Delete);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);
}

// --- Opened by the grid -------------------------------------------------------------------------

class ViewerModalTest : public ViewerWindowTest
{
protected:
    // Runs script on the modal window once the loop that shows it runs.
    static void WhenModal(std::function<void(QWidget*)> script)
    {
        QTimer::singleShot(0, [script = std::move(script)] { script(QApplication::activeModalWidget()); });
    }
    static bool AnyViewerLeft()
    {
        for (const QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("fViewer"))
                return true;
        return false;
    }
};

TEST_F(ViewerModalTest, TheEntryOpensItModallyOnTheClickedCellAndItsQuestionsComeOverIt)
{
    Rows(1, {Images(2, QStringLiteral("m")), Images(3, QStringLiteral("n"))});
    Show(800, 600);
    InstallMsgDlgWindow();
    grid->Controller().Menu().UpdateStates(2, 2);
    QString opened;
    bool modal = false;
    bool maximised = false;
    bool frameless = false;
    QWidget* questionOwner = nullptr;
    QWidget* viewerWindow = nullptr;
    WhenModal([&](QWidget* window) {
        auto* viewer = dynamic_cast<TfViewer*>(window);
        ASSERT_NE(viewer, nullptr);
        viewerWindow = viewer;
        opened = Label(*viewer, "lCell")->text();
        modal = viewer->isModal();
        maximised = viewer->windowState().testFlag(Qt::WindowMaximized);
        frameless = viewer->windowFlags().testFlag(Qt::FramelessWindowHint);
        // The question of Delete is a window over the viewer's: answered No.
        WhenModal([&](QWidget* question) {
            ASSERT_NE(question, nullptr);
            questionOwner = question->parentWidget();
            question->findChild<QPushButton*>(QStringLiteral("bNo"))->click();
        });
        QTest::keyClick(viewer, Qt::Key_Delete);
        QTest::keyClick(viewer, Qt::Key_Escape);
    });
    grid->Controller().Menu().Find("miViewer")->trigger();
    SetMsgDlgWindow({});

    EXPECT_EQ(opened, QStringLiteral("(2/3, 2/2)"));
    EXPECT_TRUE(modal);
    EXPECT_TRUE(maximised);
    EXPECT_TRUE(frameless);
    EXPECT_EQ(questionOwner, viewerWindow);
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);
    EXPECT_FALSE(AnyViewerLeft()) << "freed once it closed";

    // F10 with one file selected opens it on the clicked cell too; Space closes it.
    grid->Results().SelectItem(At(1, 1));
    TScanDrawGridTestAccess::ClickCol(*grid) = 1;
    TScanDrawGridTestAccess::ClickRow(*grid) = 1;
    WhenModal([&](QWidget* window) {
        auto* viewer = dynamic_cast<TfViewer*>(window);
        ASSERT_NE(viewer, nullptr);
        opened = Label(*viewer, "lCell")->text();
        QTest::keyClick(viewer, Qt::Key_Space);
    });
    QTest::keyClick(grid.get(), Qt::Key_F10);
    EXPECT_EQ(opened, QStringLiteral("(1/2, 1/2)"));
    EXPECT_FALSE(AnyViewerLeft());
}

TEST_F(ViewerModalTest, ASearchOfIdenticalFilesHasNoViewer)
{
    Make(sCriteria());
    Hand(0, {Group(0, 2)});
    TScanDrawGridTestAccess::ClickCol(*grid) = 1;
    TScanDrawGridTestAccess::ClickRow(*grid) = 1;
    bool opened = false;
    // Should a window open, the script closes it.
    WhenModal([&](QWidget* window) {
        opened = window != nullptr;
        if (window != nullptr)
            window->close();
    });
    grid->Controller().miViewerClick();
    Pump();
    EXPECT_FALSE(opened);
}

// --- As painted ------------------------------------------------------------------------------

TEST_F(ViewerWindowTest, ScreenshotOfAPictureAndOfTheBottomBar)
{
    Rows(1, {Images(2, QStringLiteral("g"))});
    auto viewer = Open(1, 1, [&](TfViewer& v) { v.AddToCache(At(1, 1), Picture(480, 300)); });
    const QColor back = ColorToQColor(kBack);
    const QColor red(200, 0, 0);
    const QColor blue(0, 0, 200);
    QImage shot = viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), kClient);
    // Level 1: the picture at its own size, centred in the 640 x 400 area.
    EXPECT_EQ(ColourBounds(shot, QRect(0, 0, 640, 400), Rgb(200, 0, 0)), QRect(80, 50, 240, 300));
    EXPECT_EQ(ColourBounds(shot, QRect(0, 0, 640, 400), Rgb(0, 0, 200)), QRect(320, 50, 240, 300));
    for (const QPoint at : {QPoint(40, 200), QPoint(600, 200), QPoint(320, 20), QPoint(320, 380), QPoint(5, 415)})
        EXPECT_EQ(shot.pixelColor(at), back) << at.x() << "," << at.y();
    const QRect cellText = Label(*viewer, "lCell")->geometry().translated(Child<QWidget>(*viewer, "pData")->pos());
    EXPECT_GT(CountInk(shot, cellText, kInk, kBack), 10);

    // Level 5 (twice the size, both bars), Down on the last row: the bottom
    // bar, 2 pixels of the text colour right above the horizontal bar.
    for (int i = 0; i < 4; ++i)
        Key(*viewer, Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_EQ(viewer->ZoomLevel, 5);
    ASSERT_TRUE(Across(*viewer));
    ASSERT_TRUE(Down(*viewer));
    QTest::keyPress(viewer.get(), Qt::Key_Down);
    shot = viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTest::keyRelease(viewer.get(), Qt::Key_Down);
    const int extent = ScrollExtent(*viewer);
    const int barTop = 400 - 2 - extent;
    EXPECT_EQ(ColourBounds(shot, QRect(0, 0, 640, 400), kInk), QRect(0, barTop, 640, 2));
    for (const int x : {0, 300, 639 - extent}) {
        EXPECT_NE(shot.pixelColor(x, barTop - 1), ColorToQColor(kInk)) << x;
        EXPECT_NE(shot.pixelColor(x, barTop + 2), ColorToQColor(kInk)) << x;
    }
    // The picture's middle is where the two colours meet, centred.
    EXPECT_EQ(shot.pixelColor(300, 200), red);
    EXPECT_EQ(shot.pixelColor(340 - extent, 200), blue);
}

} // namespace
} // namespace scantest
