#include "media/FormatQuality.h"

#include "media/IdCards.h"
#include "mediabase/CodecIds.h"

namespace {

struct sFactor
{
    float Weight;
    std::int32_t Class;
};

constexpr sFactor kDefault{0.6f, ecLossy};

float Answer(const sFactor& factor, std::int32_t* compression)
{
    if (compression)
        *compression = factor.Class;
    return factor.Weight;
}

sFactor ImageFactor(std::uint16_t formatCode)
{
    switch (formatCode) {
    case ffPNG:
    case ffQOI:
        return {10.0f, ecLossless};
    case ffBMP:
    case ffICO:
    case ffPSD:
    case ffRAW:
        return {1.0f, ecUncompressed};
    case ffWebP:
    case ffHEIC:
    case ffAVIF:
        return {0.9f, ecLossy};
    case ffJPEG2000:
    case ffJPEGXL:
        return {0.7f, ecLossy};
    case ffJPEG:
    case ffTIFF:
        return {0.6f, ecLossy};
    case ffGIF:
    case ffIFF:
    case ffPPM:
    case ffPCX:
    case ffTGA:
    case ffPBM:
    case ffSGI:
        return {0.1f, ecLossy};
    default:
        return kDefault;
    }
}

sFactor VideoFactor(std::int32_t codecId)
{
    using namespace CodecId;
    switch (codecId) {
    case HUFFYUV:
    case FFV1:
    case MSRLE:
    case FFVHUFF:
    case LAGARITH:
    case MAGICYUV:
    case SHEERVIDEO:
    case YLC:
        return {10.0f, ecLossless};
    case RAWVIDEO:
        return {1.0f, ecUncompressed};
    case VP9:
    case HEVC:
    case VVC:
    case AV1:
        return {0.9f, ecLossy};
    case H264:
    case WMV3:
    case VP8:
    case VP7:
        return {0.8f, ecLossy};
    case MPEG4:
    case MSMPEG4V1:
    case MSMPEG4V2:
    case MSMPEG4V3:
    case WMV2:
        return {0.7f, ecLossy};
    case H261:
    case H263:
    case WMV1:
    case H263P:
    case H263I:
    case FLV1:
    case THEORA:
    case ASV1:
    case ASV2:
    case VP6:
    case VP6F:
    case VP6A:
        return {0.5f, ecLossy};
    case MPEG2VIDEO:
        return {0.3f, ecLossy};
    case MPEG1VIDEO:
    case RV10:
    case RV20:
    case MJPEG:
    case MJPEGB:
    case LJPEG:
    case DVVIDEO:
    case VP3:
    case MSVIDEO1:
    case RV30:
    case RV40:
    case VC1:
    case VP5:
    case VP4:
        return {0.1f, ecLossy};
    default:
        return kDefault;
    }
}

sFactor AudioFactor(std::int32_t codecId)
{
    using namespace CodecId;
    // The ADPCM and DPCM families are ranges; ROQ_DPCM sits just before the
    // DPCM range and keeps the default.
    if ((codecId >= ADPCM_FIRST && codecId <= ADPCM_LAST) || (codecId >= DPCM_FIRST && codecId <= DPCM_LAST))
        return {0.3f, ecLossy};
    switch (codecId) {
    case FLAC:
    case ALAC:
    case APE:
    case WMALOSSLESS:
        return {8.0f, ecLossless};
    case PCM_F64BE:
    case PCM_F64LE:
    case PCM_S64LE:
    case PCM_S64BE:
        return {1.3f, ecUncompressed};
    case PCM_S32LE:
    case PCM_S32BE:
    case PCM_U32LE:
    case PCM_U32BE:
    case PCM_F32BE:
    case PCM_F32LE:
    case PCM_S32LE_PLANAR:
        return {1.2f, ecUncompressed};
    case PCM_S24LE:
    case PCM_S24BE:
    case PCM_U24LE:
    case PCM_U24BE:
    case PCM_S24DAUD:
    case PCM_S24LE_PLANAR:
    case PCM_F24LE:
        return {1.1f, ecUncompressed};
    case PCM_S16LE:
    case PCM_S16BE:
    case PCM_U16LE:
    case PCM_U16BE:
    case PCM_MULAW:
    case PCM_ALAW:
    case PCM_ZORK:
    case PCM_S16LE_PLANAR:
    case PCM_DVD:
    case PCM_BLURAY:
    case PCM_LXF:
    case S302M:
    case PCM_S16BE_PLANAR:
    case PCM_F16LE:
    case PCM_VIDC:
    case PCM_SGA:
        return {1.0f, ecUncompressed};
    case AAC:
    case VORBIS:
    case WMAV2:
    case WAVPACK:
    case MUSEPACK7:
    case MUSEPACK8:
        return {0.9f, ecLossy};
    case MP3:
    case AC3:
    case DTS:
    case MP3ADU:
    case MP3ON4:
    case EAC3:
    case OPUS:
        return {0.7f, ecLossy};
    case MP2:
    case DVAUDIO:
    case WMAV1:
    case ATRAC9:
        return {0.5f, ecLossy};
    case PCM_S8:
    case PCM_U8:
    case PCM_S8_PLANAR:
    case AMR_NB:
    case AMR_WB:
    case RA_144:
    case RA_288:
    case MACE3:
    case MACE6:
    case ATRAC3:
    case ATRAC3P:
    case ATRAC1:
    case ATRAC3AL:
    case ATRAC3PAL:
        return {0.1f, ecLossy};
    default:
        return kDefault;
    }
}

} // namespace

float ImageFormatCompressionFactor(std::uint16_t formatCode, std::int32_t* compression)
{
    return Answer(ImageFactor(formatCode), compression);
}

float VideoCodecCompressionFactor(std::int32_t codecId, std::int32_t* compression)
{
    return Answer(VideoFactor(codecId), compression);
}

float AudioCodecCompressionFactor(std::int32_t codecId, std::int32_t* compression)
{
    return Answer(AudioFactor(codecId), compression);
}

std::int32_t ImageFormatToCodecId(std::uint16_t formatCode)
{
    switch (formatCode) {
    case ffJPEG: return CodecId::MJPEG;
    case ffPNG: return CodecId::PNG;
    case ffBMP: return CodecId::BMP;
    case ffTIFF: return CodecId::TIFF;
    case ffGIF: return CodecId::GIF;
    case ffICO: return CodecId::ICO;
    case ffJPEG2000: return CodecId::JPEG2000;
    case ffJPEGXL: return CodecId::JPEGXL;
    case ffIFF: return CodecId::IFF_ILBM;
    case ffPPM: return CodecId::PPM;
    case ffPCX: return CodecId::PCX;
    case ffTGA: return CodecId::TARGA;
    case ffPBM: return CodecId::PBM;
    case ffSGI: return CodecId::SGI;
    case ffQOI: return CodecId::QOI;
    case ffWebP: return CodecId::WEBP;
    case ffHEIC: return CodecId::HEIF;
    case ffAVIF: return CodecId::AV1;
    case ffPSD: return CodecId::PSD;
    case ffRAW: return CodecId::RAW;
    default: return CodecId::NONE;
    }
}
