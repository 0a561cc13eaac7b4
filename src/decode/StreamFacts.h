#pragma once

// The facts of a video or sound file that the media layer's property items
// ask for: the container's duration, bit rate and tags, the best video
// stream (no attached picture: an MP3's cover is no video) and the best
// audio stream, read through the FFmpeg function table with bounded probing.
// Any thread; each call opens and closes its own format context.

#include <QString>

#include "media/MediaPropertyItem.h"

// False when FFmpeg is not usable or the file does not open as a media file.
bool ReadStreamFacts(const QString& path, sStreamFacts& facts);

// What the container probes before it gives up on finding the streams'
// facts: bytes read, and the media time analysed (microseconds).
constexpr std::int64_t kStreamFactsProbeSize = 2 * 1024 * 1024;
constexpr std::int64_t kStreamFactsAnalyzeDuration = 2 * 1000 * 1000;
