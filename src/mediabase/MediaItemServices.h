#pragma once

// What the decoders and fingerprints below the scan engine do to a scan item,
// as one table of operations: the item's log text, its local analysis path,
// its stripe folder, the thumbnail and stripe writers of the thumbnail cache,
// and its video fingerprint's frame maps. The scan item stands above these
// layers; the layer that owns it installs the table once at start-up, before
// any decoder works. Until then an entry is null: a thumbnail or a stripe is
// converted and dropped, no frame is stored, and the log shows the decoder's
// own details.
//
// Thread-safety: SetThumbnailWriters and GetThumbnailWriters may be called
// from any thread; the operations themselves are called by the decoder's own
// thread, one item at a time, and must be safe for different items at once.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <QString>

class TBitmapEx;
class TScanItem;

// A stored frame of a video's fingerprint, keyed by its time in ms.
struct sVideoFrameEntry
{
    std::uint32_t Hash = 0;
    std::uint8_t KeyFrame = 0; // 1: the decoded picture was an I picture
    std::uint8_t Added = 0;    // 1: stored by gap completion
};

// A window's frame map in key order.
using TVideoFrameList = std::vector<std::pair<std::uint32_t, sVideoFrameEntry>>;

struct sThumbnailWriters
{
    // Writes the item's thumbnail from the bitmap within maxWidth x maxHeight,
    // turned by rotation; not 0 on failure.
    int (*MakeThumbnail)(TScanItem* item, TBitmapEx* bitmap, std::int32_t rotation, std::int32_t maxWidth,
                         std::int32_t maxHeight) = nullptr;
    // Writes one stripe picture of the item, named by the time stamp.
    int (*MakeStripe)(TScanItem* item, TBitmapEx* bitmap, std::int32_t timeStamp, std::int32_t rotation) = nullptr;
    // The item's log form (file name, key, size).
    QString (*ItemLogText)(TScanItem* item) = nullptr;

    // The local path under which the item's content can be read: its own
    // path, or a copy made first in the cache folders (the stop flag, may be
    // null, cancels the copy); empty when there is none. May throw
    // ExceptionEx, which passes through the decoders to their callers.
    QString (*AnalysisPath)(TScanItem* item, const std::atomic<bool>* stop) = nullptr;
    // The folder of the item's stripe pictures in the thumbnail cache.
    QString (*StripePath)(TScanItem* item) = nullptr;
    // The format code of the item's extension card (FileFormatCode.h), 0
    // when it has none.
    std::uint16_t (*FormatCode)(TScanItem* item) = nullptr;

    // The video fingerprint's two frame maps (window 0 and 1), keyed by the
    // frame time in ms. Inserting a key already present is dropped.
    void (*InsertVideoFrame)(TScanItem* item, std::int32_t window, std::uint32_t ms,
                             const sVideoFrameEntry& entry) = nullptr;
    // Replaces list with the window's entries in key order.
    void (*VideoFrames)(TScanItem* item, std::int32_t window, TVideoFrameList& list) = nullptr;
    // The sum of the KeyFrame bytes of the window's entries.
    std::int32_t (*CountVideoFrameFlags)(TScanItem* item, std::int32_t window) = nullptr;

    // The item's 24 audio fingerprint words, or null when the scan engine
    // gave the item none.
    std::uint32_t* (*AudioSubHashes)(TScanItem* item) = nullptr;
};

void SetThumbnailWriters(const sThumbnailWriters& writers);
// A copy of the installed table.
sThumbnailWriters GetThumbnailWriters();
