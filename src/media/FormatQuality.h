#pragma once

// How much an image format or a video or audio codec loses: a weight that
// multiplies an item's quality measure when a group is ordered by quality, and
// a compression class. Pure functions over constant tables; any thread.

#include <cstdint>

enum eCompressionClass : std::int32_t
{
    ecLossy = 0,
    ecUncompressed = 1,
    ecLossless = 2,
};

// Weight of an image FileFormatCode (0.6 for codes without a row). A value
// from IdentifyFileFormat must be cut to its low 16 bits first. compression
// (optional) receives the eCompressionClass.
float ImageFormatCompressionFactor(std::uint16_t formatCode, std::int32_t* compression = nullptr);
// The same for an FFmpeg video codec identifier.
float VideoCodecCompressionFactor(std::int32_t codecId, std::int32_t* compression = nullptr);
// The same for an FFmpeg audio codec identifier.
float AudioCodecCompressionFactor(std::int32_t codecId, std::int32_t* compression = nullptr);

// The codec identifier that a decoded image of this format carries; 0 for a
// code without one.
std::int32_t ImageFormatToCodecId(std::uint16_t formatCode);
