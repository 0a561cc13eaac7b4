#pragma once

// The full-screen viewer of a search's files: a borderless window that stays
// on top of the others, opened modally by the results grid on one of its
// cells, that shows the picture of one file at a time with a line of facts
// below it (position in the grid, dimensions, size, date, path). The
// keyboard walks through the grid (along a group, to the neighbouring groups,
// to the first and the last group); the wheel and the keypad zoom. A bar on
// the edge of the picture area tells, while the key is held, that there is
// no file further that way.
//
// Where a picture comes from, by the file's card: an audio file's cover in
// its tags, else the desktop's thumbnail; a video's thumbnail in the
// program's cache (made first when missing); an image through Qt's readers
// with the file's orientation, through FFmpeg, or a camera RAW file's
// embedded preview (else the desktop's thumbnail). Whatever gives nothing
// shows the placeholder of the file's kind. Pictures made are kept in a
// cache while the viewer is open, so moving back, resizing or zooming
// decodes nothing again.
//
// A file that must first be copied to be read (an archive member, a file on
// a portable device) is copied on a thread of its own: meanwhile a message
// says that the file is being made ready, Esc cancels (the placeholder then
// shows), and moving to another file leaves it.
//
// Thread-safety: the main thread only; decoding blocks it while it runs.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class TAVcodec;
class TBitmapEx;
class TCopyFetch;
class IScanGridViewPort;
class TScanGridController;
class TScanItem;

// The picture of the viewer: the image it holds drawn stretched over the
// whole widget (the viewer gives it the picture's proportions). A bitmap is
// copied into memory the widget keeps, which grows only for a picture
// larger than any before: moving between pictures (fitted to the screen)
// allocates nothing after the first.
class TViewerPicture : public QWidget
{
public:
    explicit TViewerPicture(QWidget* parent);

    // Shows a copy of the bitmap.
    void SetPicture(const TBitmapEx& bitmap);
    // Shows the image itself (shared, not copied).
    void SetImage(const QImage& image);
    // Shows nothing; the size stays.
    void Clear();
    // What is shown; a null image when nothing is. A copied bitmap's image
    // stands on the widget's memory: valid until the next SetPicture.
    const QImage& Image() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The pixels of copied bitmaps, and the image over them.
    std::vector<QRgb> store_;
    QImage buffer_;
    QImage shared_;
    // 0 nothing, 1 the buffer, 2 the shared image.
    int shown_ = 0;
};

class TfViewer : public QDialog
{
public:
    // The window on the grid's cell (col, row); nothing is shown yet: the
    // resize that showing the window causes shows the cell. Reads the primary
    // screen's size (in device pixels) once, and makes the viewer's own
    // FFmpeg decoder; without FFmpeg's libraries it has none. Without a grid
    // it shows nothing (the pictures and the cache work all the same).
    TfViewer(QWidget* owner, int col, int row, TScanGridController* grid);
    explicit TfViewer(QWidget* owner = nullptr) : TfViewer(owner, 0, 0, nullptr) {}
    // Frees every cached picture and the decoder.
    ~TfViewer() override;

    // Shows the window maximised and runs it modally until Esc or Space
    // closes it.
    int ShowModal();

    // Shows the file of the grid's cell: its picture (from the cache, else
    // decoded, else the placeholder of its kind) or, for a file deleted or
    // moved or whose copy is being made, the message, with its facts; an
    // empty cell clears the picture and the facts. A row past the grid's
    // groups changes nothing.
    void ShowCell(int col, int row);
    // Sizes and places the picture for the zoom level: fitted into the
    // picture area at level 1, a quarter of that larger at each further
    // level, with scroll bars once it no longer fits; centre: the scroll
    // positions go to the middle.
    void PlacePicture(bool centre);
    // The bar on an edge of the picture area (1 top, 2 bottom, 3 left, 4
    // right), shown until the key is released.
    void ShowNoMoreImage(int side);
    // The handlers of the keys (program key codes; only Ctrl is read, and
    // only with the arrows) and of the wheel over the picture area.
    void FormKeyDown(int key, bool ctrl);
    void FormKeyUp();
    void sbPictureMouseWheelDown();
    void sbPictureMouseWheelUp();

    TfViewer(const TfViewer&) = delete;
    TfViewer& operator=(const TfViewer&) = delete;

    // The item's picture, fitted to the screen (setting Resize) and upright,
    // already in the cache, which keeps it; null when no source gives one
    // (nothing is cached then). Failures are logged; nothing is thrown.
    TBitmapEx* LoadImageW(TScanItem* item);
    // TrimCache, then the picture is kept for the item (one not cached yet).
    void AddToCache(TScanItem* item, std::unique_ptr<TBitmapEx> picture);
    // Makes room before an insertion: the entry of the lowest item address
    // goes while the cache holds CacheNumFilesMax entries or more, then while
    // its pixels reach CacheBytesMax / 3.
    void TrimCache();

    // The results grid that opened the viewer, its view and its controller
    // (which deletes); not owned.
    IScanGridViewPort* Grid = nullptr;
    TScanGridController* Controller = nullptr;
    // Owned; null when FFmpeg is not loaded.
    std::unique_ptr<TAVcodec> Decoder;
    // Makes the copy of the file shown when it needs one; a child.
    TCopyFetch* Fetch = nullptr;
    // The file whose copy was cancelled or failed to start: shown without
    // a picture, not fetched again until another file is shown.
    TScanItem* FetchGivenUp = nullptr;
    // The cell shown: the file's 1-based place among the visible files of
    // its group, and the group's row; the file, or null for an empty cell.
    std::int32_t Col = 0;
    std::int32_t Row = 0;
    TScanItem* Item = nullptr;
    // 1 to 20.
    std::int32_t ZoomLevel = 1;
    // One picture per item, in the order of the items' addresses.
    std::map<TScanItem*, std::unique_ptr<TBitmapEx>> Cache;
    // Width x height summed over the entries.
    std::int64_t CachePixels = 0;
    // The screen the pictures are fitted to.
    std::int32_t ScreenWidth = 0;
    std::int32_t ScreenHeight = 0;

    // The components, by their object names.
    QWidget* pData = nullptr;
    QLabel* lCell = nullptr;
    QLabel* lDimensions = nullptr;
    QLabel* lSize = nullptr;
    QLabel* lDate = nullptr;
    QLabel* lPathFilename = nullptr;
    QScrollArea* sbPicture = nullptr;
    TViewerPicture* imPicture = nullptr;
    QWidget* sNoMoreImage = nullptr;
    QLabel* lMessage = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The file shown goes to the Trash through the grid, after the grid's
    // questions.
    void DeleteShown();
    // The picture where the scroll positions put it.
    void MovePicture();
    void PlaceMessage();
    // One level up or down, centred; nothing beyond levels 1 and 20.
    void Zoom(int step);
    // Wheel rotation not yet a whole notch (high-resolution wheels).
    int wheelRest_ = 0;

    // The picture of the source the item's card names; orientation receives
    // the EXIF orientation still to apply (1: none).
    std::unique_ptr<TBitmapEx> LoadSource(TScanItem* item, std::uint8_t& orientation);
    std::unique_ptr<TBitmapEx> AudioPicture(TScanItem* item);
    std::unique_ptr<TBitmapEx> VideoPicture(TScanItem* item);
    std::unique_ptr<TBitmapEx> FFmpegPicture(TScanItem* item);
    std::unique_ptr<TBitmapEx> PlatformPicture(TScanItem* item, std::uint8_t& orientation);
    std::unique_ptr<TBitmapEx> CameraPicture(TScanItem* item);
    // Shrinks the picture to the screen when the setting asks it, then turns
    // it by the orientation.
    std::unique_ptr<TBitmapEx> FitAndTurn(std::unique_ptr<TBitmapEx> picture, std::uint8_t orientation) const;
    void RemoveFirst();
};

// The size of a width x height picture shrunk into the screen, keeping its
// proportions; unchanged when it fits (or the screen has no size). The
// ratios are single-precision, as the viewer has always computed them: a
// 4000 x 1000 panorama on 1920 x 1080 gets 480 rows, where doubles give 479.
QSize FitToScreen(std::int32_t width, std::int32_t height, std::int32_t screenWidth, std::int32_t screenHeight);

// The placeholder of a file without a picture, 256 x 256 on a transparent
// ground: 0 a landscape (images and any other kind), 1 a film strip with a
// play mark (videos), 2 a sound wave (audio).
const QImage& ViewerPlaceholder(int index);
