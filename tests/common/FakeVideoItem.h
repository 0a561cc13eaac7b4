#pragma once

// A stand-in for a scan item as the decoders reach it through the item
// operations of mediabase/MediaItemServices.h: a path, a stripe folder, the
// two frame maps of a video fingerprint, and what the thumbnail and stripe
// writers were given. The table's entries cast the item pointer back to the
// fake, so only fakes may be handed to a decoder while the table is installed.

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include <QString>

#include "mediabase/MediaItemServices.h"

class TScanItem;

namespace testutil {

struct sFakeVideoItem
{
    QString Path;
    QString StripeFolder;
    std::uint16_t FormatCode = 0; // of the extension card
    std::map<std::uint32_t, sVideoFrameEntry> Frames[2];
    // Entries are stored without their KeyFrame flag.
    bool DropKeyFlags = false;
    // Set to true once this many entries were stored (0: never).
    std::atomic<bool>* StopFlag = nullptr;
    int StopAfter = 0;
    int Inserts = 0;
    int Thumbnails = 0;
    // Mean of the thumbnail's bytes (B, G, R), its size and its rotation.
    double ThumbnailMean = 0;
    int ThumbnailWidth = 0;
    int ThumbnailHeight = 0;
    std::vector<std::int32_t> StripeStamps;
    std::vector<int> StripeHeights;
    // The audio fingerprint's words; none when HasAudioWords is false.
    bool HasAudioWords = true;
    std::uint32_t AudioWords[24] = {};

    TScanItem* Item() { return reinterpret_cast<TScanItem*>(this); }
};

// The table whose entries act on sFakeVideoItem.
sThumbnailWriters FakeVideoItemServices();

} // namespace testutil
