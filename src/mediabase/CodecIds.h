#pragma once

// FFmpeg codec identifiers (AVCodecID) that the file-type cards and the quality
// tables name, as libavcodec 59 (FFmpeg 5.1) numbers them, plus the program's
// own identifiers for images that its own decoders read, and their display
// names. Kept here as numbers so that nothing outside the FFmpeg layer needs
// FFmpeg's headers; the values are part of FFmpeg's stable ABI within a major
// version.

#include <cstdint>

#include <QString>

namespace CodecId {

constexpr std::int32_t NONE = 0;

// Video and still-image codecs
constexpr std::int32_t MPEG1VIDEO = 1;
constexpr std::int32_t MPEG2VIDEO = 2;
constexpr std::int32_t H261 = 3;
constexpr std::int32_t H263 = 4;
constexpr std::int32_t RV10 = 5;
constexpr std::int32_t RV20 = 6;
constexpr std::int32_t MJPEG = 7;
constexpr std::int32_t MJPEGB = 8;
constexpr std::int32_t LJPEG = 9;
constexpr std::int32_t MPEG4 = 12;
constexpr std::int32_t RAWVIDEO = 13;
constexpr std::int32_t MSMPEG4V1 = 14;
constexpr std::int32_t MSMPEG4V2 = 15;
constexpr std::int32_t MSMPEG4V3 = 16;
constexpr std::int32_t WMV1 = 17;
constexpr std::int32_t WMV2 = 18;
constexpr std::int32_t H263P = 19;
constexpr std::int32_t H263I = 20;
constexpr std::int32_t FLV1 = 21;
constexpr std::int32_t DVVIDEO = 24;
constexpr std::int32_t HUFFYUV = 25;
constexpr std::int32_t H264 = 27;
constexpr std::int32_t VP3 = 29;
constexpr std::int32_t THEORA = 30;
constexpr std::int32_t ASV1 = 31;
constexpr std::int32_t ASV2 = 32;
constexpr std::int32_t FFV1 = 33;
constexpr std::int32_t MSRLE = 45;
constexpr std::int32_t MSVIDEO1 = 46;
constexpr std::int32_t PNG = 61;
constexpr std::int32_t PPM = 62;
constexpr std::int32_t PBM = 63;
constexpr std::int32_t FFVHUFF = 67;
constexpr std::int32_t RV30 = 68;
constexpr std::int32_t RV40 = 69;
constexpr std::int32_t VC1 = 70;
constexpr std::int32_t WMV3 = 71;
constexpr std::int32_t BMP = 78;
constexpr std::int32_t JPEG2000 = 88;
constexpr std::int32_t VP5 = 90;
constexpr std::int32_t VP6 = 91;
constexpr std::int32_t VP6F = 92;
constexpr std::int32_t TARGA = 93;
constexpr std::int32_t TIFF = 96;
constexpr std::int32_t GIF = 97;
constexpr std::int32_t SGI = 101;
constexpr std::int32_t VP6A = 106;
constexpr std::int32_t PCX = 109;
constexpr std::int32_t IFF_ILBM = 136;
constexpr std::int32_t VP8 = 139;
constexpr std::int32_t LAGARITH = 146;
constexpr std::int32_t VP9 = 167;
constexpr std::int32_t WEBP = 171;
constexpr std::int32_t HEVC = 173;
constexpr std::int32_t VP7 = 179;
constexpr std::int32_t AVS2 = 192;
constexpr std::int32_t VVC = 196;
constexpr std::int32_t MAGICYUV = 216;
constexpr std::int32_t SHEERVIDEO = 217;
constexpr std::int32_t YLC = 218;
constexpr std::int32_t PSD = 219;
constexpr std::int32_t AV1 = 226;
constexpr std::int32_t VP4 = 242;
constexpr std::int32_t JPEGXL = 259;
constexpr std::int32_t QOI = 260;

// PCM
constexpr std::int32_t PCM_S16LE = 0x10000;
constexpr std::int32_t PCM_S16BE = 0x10001;
constexpr std::int32_t PCM_U16LE = 0x10002;
constexpr std::int32_t PCM_U16BE = 0x10003;
constexpr std::int32_t PCM_S8 = 0x10004;
constexpr std::int32_t PCM_U8 = 0x10005;
constexpr std::int32_t PCM_MULAW = 0x10006;
constexpr std::int32_t PCM_ALAW = 0x10007;
constexpr std::int32_t PCM_S32LE = 0x10008;
constexpr std::int32_t PCM_S32BE = 0x10009;
constexpr std::int32_t PCM_U32LE = 0x1000A;
constexpr std::int32_t PCM_U32BE = 0x1000B;
constexpr std::int32_t PCM_S24LE = 0x1000C;
constexpr std::int32_t PCM_S24BE = 0x1000D;
constexpr std::int32_t PCM_U24LE = 0x1000E;
constexpr std::int32_t PCM_U24BE = 0x1000F;
constexpr std::int32_t PCM_S24DAUD = 0x10010;
constexpr std::int32_t PCM_ZORK = 0x10011;
constexpr std::int32_t PCM_S16LE_PLANAR = 0x10012;
constexpr std::int32_t PCM_DVD = 0x10013;
constexpr std::int32_t PCM_F32BE = 0x10014;
constexpr std::int32_t PCM_F32LE = 0x10015;
constexpr std::int32_t PCM_F64BE = 0x10016;
constexpr std::int32_t PCM_F64LE = 0x10017;
constexpr std::int32_t PCM_BLURAY = 0x10018;
constexpr std::int32_t PCM_LXF = 0x10019;
constexpr std::int32_t S302M = 0x1001A;
constexpr std::int32_t PCM_S8_PLANAR = 0x1001B;
constexpr std::int32_t PCM_S24LE_PLANAR = 0x1001C;
constexpr std::int32_t PCM_S32LE_PLANAR = 0x1001D;
constexpr std::int32_t PCM_S16BE_PLANAR = 0x1001E;
constexpr std::int32_t PCM_S64LE = 0x1001F;
constexpr std::int32_t PCM_S64BE = 0x10020;
constexpr std::int32_t PCM_F16LE = 0x10021;
constexpr std::int32_t PCM_F24LE = 0x10022;
constexpr std::int32_t PCM_VIDC = 0x10023;
constexpr std::int32_t PCM_SGA = 0x10024;

// ADPCM and DPCM families: the quality table takes them as ranges. The ends
// reach past what FFmpeg 5.1 assigns (its last ADPCM is 0x11032, its last DPCM
// 0x14006), so the codecs that later releases append there are covered too.
constexpr std::int32_t ADPCM_FIRST = 0x11000;
constexpr std::int32_t ADPCM_LAST = 0x11033;
constexpr std::int32_t ROQ_DPCM = 0x14000;
constexpr std::int32_t DPCM_FIRST = 0x14001;
constexpr std::int32_t DPCM_LAST = 0x14008;

// Speech codecs
constexpr std::int32_t AMR_NB = 0x12000;
constexpr std::int32_t AMR_WB = 0x12001;
constexpr std::int32_t RA_144 = 0x13000;
constexpr std::int32_t RA_288 = 0x13001;

// Other audio codecs
constexpr std::int32_t MP2 = 0x15000;
constexpr std::int32_t MP3 = 0x15001;
constexpr std::int32_t AAC = 0x15002;
constexpr std::int32_t AC3 = 0x15003;
constexpr std::int32_t DTS = 0x15004;
constexpr std::int32_t VORBIS = 0x15005;
constexpr std::int32_t DVAUDIO = 0x15006;
constexpr std::int32_t WMAV1 = 0x15007;
constexpr std::int32_t WMAV2 = 0x15008;
constexpr std::int32_t MACE3 = 0x15009;
constexpr std::int32_t MACE6 = 0x1500A;
constexpr std::int32_t FLAC = 0x1500C;
constexpr std::int32_t MP3ADU = 0x1500D;
constexpr std::int32_t MP3ON4 = 0x1500E;
constexpr std::int32_t ALAC = 0x15010;
constexpr std::int32_t WAVPACK = 0x15019;
constexpr std::int32_t MUSEPACK7 = 0x1501C;
constexpr std::int32_t ATRAC3 = 0x1501F;
constexpr std::int32_t APE = 0x15020;
constexpr std::int32_t MUSEPACK8 = 0x15022;
constexpr std::int32_t WMALOSSLESS = 0x15026;
constexpr std::int32_t ATRAC3P = 0x15027;
constexpr std::int32_t EAC3 = 0x15028;
constexpr std::int32_t ATRAC1 = 0x1502E;
constexpr std::int32_t OPUS = 0x1503C;
constexpr std::int32_t ATRAC3AL = 0x15052;
constexpr std::int32_t ATRAC3PAL = 0x15053;
constexpr std::int32_t ATRAC9 = 0x15058;

// The program's own identifiers, above FFmpeg's range, for images that its own
// decoders read.
constexpr std::int32_t ICO = 0x30001;
constexpr std::int32_t RAW = 0x30002;
constexpr std::int32_t HEIF = 0x30003;

} // namespace CodecId

// Sets name to the display name of an FFmpeg codec identifier (AVCodecID) or
// of the program's own identifiers ("ICO", "RAW", "HEIF"), and returns it:
// FFmpeg's name without its prefix, with blanks for underscores ("H264",
// "MPEG1", "PCM S16LE", "ADPCM IMA QT"). 0 gives "NONE"; an identifier without
// a name gives the empty text. found (optional) is true when a codec was
// named, so false for 0 too. No failure, no log.
const QString& GetCodecIdName(QString& name, std::int32_t codecId, bool* found = nullptr);
