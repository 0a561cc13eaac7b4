#include "mediabase/CodecIds.h"

#include <algorithm>
#include <array>

#include <QString>

namespace {

struct sCodecName
{
    std::int32_t Id;
    const char* Name;
};

#define CODEC(name) sCodecName{CodecId::name, #name}

// Sorted by identifier. The codecs the program names; the FFmpeg layer fills
// in the rest when it is loaded.
constexpr std::array kCodecNames = {
    CODEC(MPEG1VIDEO), CODEC(MPEG2VIDEO), CODEC(H261), CODEC(H263), CODEC(RV10), CODEC(RV20), CODEC(MJPEG),
    CODEC(MJPEGB), CODEC(LJPEG), CODEC(MPEG4), CODEC(RAWVIDEO), CODEC(MSMPEG4V1), CODEC(MSMPEG4V2),
    CODEC(MSMPEG4V3), CODEC(WMV1), CODEC(WMV2), CODEC(H263P), CODEC(H263I), CODEC(FLV1), CODEC(DVVIDEO),
    CODEC(HUFFYUV), CODEC(H264), CODEC(VP3), CODEC(THEORA), CODEC(ASV1), CODEC(ASV2), CODEC(FFV1), CODEC(MSRLE),
    CODEC(MSVIDEO1), CODEC(PNG), CODEC(PPM), CODEC(PBM), CODEC(FFVHUFF), CODEC(RV30), CODEC(RV40), CODEC(VC1),
    CODEC(WMV3), CODEC(BMP), CODEC(JPEG2000), CODEC(VP5), CODEC(VP6), CODEC(VP6F), CODEC(TARGA), CODEC(TIFF),
    CODEC(GIF), CODEC(SGI), CODEC(VP6A), CODEC(PCX), CODEC(IFF_ILBM), CODEC(VP8), CODEC(LAGARITH), CODEC(VP9),
    CODEC(WEBP), CODEC(HEVC), CODEC(VP7), CODEC(AVS2), CODEC(VVC), CODEC(MAGICYUV), CODEC(SHEERVIDEO), CODEC(YLC),
    CODEC(PSD), CODEC(AV1), CODEC(VP4), CODEC(JPEGXL), CODEC(QOI),

    CODEC(PCM_S16LE), CODEC(PCM_S16BE), CODEC(PCM_U16LE), CODEC(PCM_U16BE), CODEC(PCM_S8), CODEC(PCM_U8),
    CODEC(PCM_MULAW), CODEC(PCM_ALAW), CODEC(PCM_S32LE), CODEC(PCM_S32BE), CODEC(PCM_U32LE), CODEC(PCM_U32BE),
    CODEC(PCM_S24LE), CODEC(PCM_S24BE), CODEC(PCM_U24LE), CODEC(PCM_U24BE), CODEC(PCM_S24DAUD), CODEC(PCM_ZORK),
    CODEC(PCM_S16LE_PLANAR), CODEC(PCM_DVD), CODEC(PCM_F32BE), CODEC(PCM_F32LE), CODEC(PCM_F64BE),
    CODEC(PCM_F64LE), CODEC(PCM_BLURAY), CODEC(PCM_LXF), CODEC(S302M), CODEC(PCM_S8_PLANAR),
    CODEC(PCM_S24LE_PLANAR), CODEC(PCM_S32LE_PLANAR), CODEC(PCM_S16BE_PLANAR), CODEC(PCM_S64LE),
    CODEC(PCM_S64BE), CODEC(PCM_F16LE), CODEC(PCM_F24LE), CODEC(PCM_VIDC), CODEC(PCM_SGA),

    CODEC(AMR_NB), CODEC(AMR_WB), CODEC(RA_144), CODEC(RA_288), CODEC(ROQ_DPCM),

    CODEC(MP2), CODEC(MP3), CODEC(AAC), CODEC(AC3), CODEC(DTS), CODEC(VORBIS), CODEC(DVAUDIO), CODEC(WMAV1),
    CODEC(WMAV2), CODEC(MACE3), CODEC(MACE6), CODEC(FLAC), CODEC(MP3ADU), CODEC(MP3ON4), CODEC(ALAC),
    CODEC(WAVPACK), CODEC(MUSEPACK7), CODEC(ATRAC3), CODEC(APE), CODEC(MUSEPACK8), CODEC(WMALOSSLESS),
    CODEC(ATRAC3P), CODEC(EAC3), CODEC(ATRAC1), CODEC(OPUS), CODEC(ATRAC3AL), CODEC(ATRAC3PAL), CODEC(ATRAC9),

    CODEC(ICO), CODEC(RAW), CODEC(HEIF),
};

#undef CODEC

constexpr bool ById(const sCodecName& a, const sCodecName& b)
{
    return a.Id < b.Id;
}

static_assert(std::is_sorted(kCodecNames.begin(), kCodecNames.end(), ById));
static_assert(std::adjacent_find(kCodecNames.begin(), kCodecNames.end(),
                                 [](const sCodecName& a, const sCodecName& b) { return a.Id == b.Id; })
              == kCodecNames.end());

} // namespace

const QString& GetCodecIdName(QString& name, std::int32_t codecId, bool* found)
{
    bool named = false;
    if (codecId == CodecId::NONE) {
        name = QStringLiteral("NONE");
    } else {
        const auto it = std::lower_bound(kCodecNames.begin(), kCodecNames.end(), sCodecName{codecId, nullptr}, ById);
        named = it != kCodecNames.end() && it->Id == codecId;
        name = named ? QString::fromLatin1(it->Name) : QString();
    }
    if (found)
        *found = named;
    return name;
}
