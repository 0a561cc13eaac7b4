#pragma once

// The full-screen viewer of a search's files: the picture of a file, made
// screen-sized and upright by the program's own decoders, and the cache of
// the pictures made while the viewer is open.
//
// Where a picture comes from, by the file's card: an audio file's cover in
// its tags, else the desktop's thumbnail; a video's thumbnail in the
// program's cache (made first when missing); an image through Qt's readers
// with the file's orientation, through FFmpeg, or a camera RAW file's
// embedded preview (else the desktop's thumbnail). Whatever gives nothing
// leaves the caller to show the placeholder of the file's kind.
//
// Thread-safety: the main thread only; decoding blocks it while it runs.

#include <cstdint>
#include <map>
#include <memory>

#include <QByteArray>
#include <QDialog>
#include <QSize>
#include <QString>

class TAVcodec;
class TBitmapEx;
class TScanItem;

class TfViewer : public QDialog
{
public:
    // Reads the primary screen's size (in device pixels) once, and makes the
    // viewer's own FFmpeg decoder; without FFmpeg's libraries it has none.
    explicit TfViewer(QWidget* owner = nullptr);
    // Frees every cached picture and the decoder.
    ~TfViewer() override;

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

    // Owned; null when FFmpeg is not loaded.
    std::unique_ptr<TAVcodec> Decoder;
    // One picture per item, in the order of the items' addresses.
    std::map<TScanItem*, std::unique_ptr<TBitmapEx>> Cache;
    // Width x height summed over the entries.
    std::int64_t CachePixels = 0;
    // The screen the pictures are fitted to.
    std::int32_t ScreenWidth = 0;
    std::int32_t ScreenHeight = 0;

private:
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
