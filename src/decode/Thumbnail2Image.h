#pragma once

// Thumbnails made by the program's own decoders. Elsewhere the desktop's
// shell extracts a file's thumbnail into its thumbnail cache; here the
// program does it itself and keeps the picture where the desktop keeps its
// own (platform/DesktopThumbnails.h), so both find each other's.
//
// Decoders, by what the file holds: JPEG, PNG, BMP and GIF through
// LoadImageFromMemory (a JPEG decoded at the DCT scale near the size asked
// and turned upright by its EXIF orientation); other images through
// QImageReader's scaled reading over the file opened through the file-name
// codec, then through FFmpeg when Qt has no reader for them; audio covers
// through TMetadataAudio; the first video frame that passes the blank test
// through TAVcodec.
//
// Extract, by contrast, only reads the desktop's cache, as the shell hands
// out what its cache holds: it asks no decoder and writes nothing.
//
// Thread-safety: one object per thread. It keeps its file buffer and its
// FFmpeg decoder from one file to the next.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>

#include "media/IdCards.h"
#include "mediabase/DecoderSettings.h"
#include "platform/DesktopThumbnails.h"

class TAVcodec;
class TBitmapEx;
class TMediaInfo;
class TScanItem;

// What an extraction through the desktop's cache came to.
enum class eShellThumb : std::int32_t {
    Cached = 0,    // the cache held the thumbnail
    Extracted = 1, // made by the decoders and stored in the cache
    NotStored = 2, // made, but the cache could not be written
    Failed = 3,    // a failure marker, or nothing decodes it (marker written)
    NoFile = 4,    // the file is missing
    Unnamed = 5,   // the path names no file
    Cancelled = 6, // the owner's stop flag was set
};

struct sShellThumb
{
    eShellThumb Result = eShellThumb::Failed;
    bool LowQuality = false; // the cache held only a smaller thumbnail
    std::int32_t Error = 0;  // the Windows error of a failed write
};

class TThumbnail2Image
{
public:
    // The largest side of the pictures of the program's thumbnail cache.
    static constexpr std::int32_t kPictureSide = 512;

    // cancel: the owner's stop flag (decoding in progress gives up), or null;
    // settings and codecCards (null: no codec has a card): what the FFmpeg
    // decoder is handed; cards: the extension cards the audio tag reader
    // takes a file's format from (null: no audio file has a cover).
    TThumbnail2Image(const std::atomic<bool>* cancel, const sDecoderSettings& settings,
                     const TIdCardsCodec* codecCards, const TIdCardsExt* cards);
    ~TThumbnail2Image();
    TThumbnail2Image(const TThumbnail2Image&) = delete;
    TThumbnail2Image& operator=(const TThumbnail2Image&) = delete;

    // The file's picture within size x size (never enlarged; upright), by
    // its media kind (None: whatever image or video decoder reads it). 0
    // made; 1 no decoder gives one.
    int MakePicture(const QString& path, MediaKind kind, std::int32_t size, TBitmapEx& picture);
    // An image file's picture, as MakePicture.
    int ImagePicture(const QString& path, std::int32_t size, TBitmapEx& picture);
    // The first frame of the file's video stream that is not blank, within
    // size x size as decoded (rotation receives the stream's clockwise
    // rotation); with anyFrame, the first frame whatever it shows (a still
    // image read by FFmpeg). 0 made; 1 none.
    int FirstVideoFrame(const QString& path, std::int32_t size, bool anyFrame, TBitmapEx& picture,
                        std::int32_t& rotation);
    // The cover picture of an audio file's tags. 0 loaded; 1 none.
    int AudioCover(const QString& path, TBitmapEx& picture);

    // The desktop's thumbnail of the file at size: the cache's when it holds
    // one of at least that size, else made by MakePicture and stored in the
    // cache's bucket of size (a failure marker when nothing decodes it). The
    // picture, when asked, receives it (within size x size).
    sShellThumb ExtractFile(const TDesktopThumbnailCache& cache, const QString& path, MediaKind kind,
                            std::int32_t size, QImage* picture);

    // The thumbnail the desktop keeps of the file, as the shell hands it,
    // read from the desktop's cache and never made: "x-large" first, then
    // "xx-large" brought to kPictureSide on its longer side, then "large",
    // then "normal"; only one whose texts name the file and its time counts.
    // bitmap, when given, is set to null, then receives the thumbnail as a
    // 32-bit premultiplied bitmap with alpha format afDefined (none: one
    // Verbose entry). info, when given, receives the image size, bit depth
    // and orientation from the file's property item, made for the extension
    // cards handed in (null: no kind). A path that names no file gives one
    // Warning entry and changes nothing. Never throws; no state between
    // calls, any thread.
    static void Extract(const QString& path, std::unique_ptr<TBitmapEx>* bitmap, TMediaInfo* info,
                        const TIdCardsExt* cards);
    // Extract over the item's local path (a copy for a file on a portable
    // device or in an archive).
    static void ExtractItem(TScanItem* item, std::unique_ptr<TBitmapEx>* bitmap, TMediaInfo* info,
                            const TIdCardsExt* cards);

private:
    bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }
    // The whole file into the reused buffer; false when it cannot be read or
    // is larger than the limit.
    bool ReadWhole(const QString& path, std::uint64_t limit);
    // The FFmpeg decoder, made at first use; null when FFmpeg is not loaded.
    TAVcodec* Decoder();

    const std::atomic<bool>* cancel_;
    sDecoderSettings settings_;
    const TIdCardsCodec* codecCards_;
    const TIdCardsExt* cards_;
    std::vector<std::uint8_t> bytes_;
    std::size_t length_ = 0;
    std::unique_ptr<TAVcodec> decoder_;
    bool decoderTried_ = false;
};

// Shrinks the bitmap to fit size x size, keeping its aspect (smooth
// scaling); nothing when it fits.
void FitBitmap(TBitmapEx& bitmap, std::int32_t size);
