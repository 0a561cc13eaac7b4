#include "mediabase/CodecIds.h"

#include <iterator>

#include <QString>

namespace {

// A run of consecutive identifiers and their names, in identifier order.
struct sCodecRun
{
    std::int32_t First;
    std::size_t Count;
    const char* const* Names;
};

// The display names: FFmpeg's identifier names without their prefix, blanks
// for underscores, and the program's own spellings where they differ (the
// PCM run's "PCM PCM S64LE", the repeated ADPCM names, "MS" for MS video 1).
// Identifier 201 and every identifier between the runs has no name.
constexpr const char* kRun0[] = {
    "NONE", "MPEG1", "MPEG2", "H261", "H263", "RV10", "RV20", "MJPEG", "MJPEGB", "LJPEG", "SP5X", "JPEGLS", "MPEG4",
    "RAW", "MPEG4V1", "MPEG4V2", "MPEG4V3", "WMV1", "WMV2", "H263P", "H263I", "FLV1", "SVQ1", "SVQ3", "DV", "HUFFYUV",
    "CYUV", "H264", "INDEO3", "VP3", "THEORA", "ASV1", "ASV2", "FFV1", "4XM", "VCR1", "CLJR", "MDEC", "ROQ",
    "INTERPLAY", "XAN WC3", "XAN WC4", "RPZA", "CINEPAK", "WS VQA", "MSRLE", "MS", "IDCIN", "8BPS", "SMC", "FLIC",
    "TRUEMOTION", "VMD", "MSZH", "ZLIB", "QTRLE", "TSCC", "ULTI", "QDRAW", "VIXL", "QPEG", "PNG", "PPM", "PBM", "PGM",
    "PGMYUV", "PAM", "FFVHUFF", "RV30", "RV40", "VC1", "WMV3", "LOCO", "WNV1", "AASC", "INDEO2", "FRAPS",
    "TRUEMOTION2", "BMP", "CSCD", "MM", "ZMBV", "AVS", "SMACK", "NUV", "KMVC", "FLASHSV", "CAVS", "JPEG2000", "VMNC",
    "VP5", "VP6", "VP6F", "TARGA", "DSICIN", "TIERTEXSEQ", "TIFF", "GIF", "DXA", "DNXHD", "THP", "SGI", "C93",
    "BETHSOFTVID", "PTX", "TXD", "VP6A", "AMV", "VB", "PCX", "SUNRAST", "INDEO4", "INDEO5", "MIMIC", "RL2",
    "ESCAPE124", "DIRAC", "BFI", "CMV", "MOTIONPIXELS", "TGV", "TGQ", "TQI", "AURA", "AURA2", "V210X", "TMV", "V210",
    "DPX", "MAD", "FRWU", "FLASHSV2", "CDGRAPHICS", "R210", "ANM", "BINKVIDEO", "IFF ILBM", "KGV1", "YOP", "VP8",
    "PICTOR", "ANSI", "A64 MULTI", "A64 MULTI5", "R10K", "MXPEG", "LAGARITH", "PRORES", "JV", "DFA", "WMV3IMAGE",
    "VC1IMAGE", "UTVIDEO", "BMV", "VBLE", "DXTORY", "V410", "XWD", "CDXL", "XBM", "ZEROCODEC", "MSS1", "MSA1",
    "TSCC2", "MTS2", "CLLC", "MSS2", "VP9", "AIC", "ESCAPE130", "G2M", "WEBP", "HNM4", "HEVC", "FIC", "ALIAS PIX",
    "BRENDER PIX", "PAF VIDEO", "EXR", "VP7", "SANM", "SGIRLE", "MVC1", "MVC2", "HQX", "TDSC", "HQ HQA", "HAP", "DDS",
    "DXV", "SCREENPRESSO", "RSCC", "AVS2", "PGX", "AVS3", "MSP2", "VVC", "Y41P", "AVRP", "012V", "AVUI",
};
constexpr const char* kRunCA[] = {
    "TARGA Y216", "V308", "V408", "YUV4", "AVRN", "CPIA", "XFACE", "SNOW", "SMVJPEG", "APNG", "DAALA", "CFHD",
    "TRUEMOTION2RT", "M101", "MAGICYUV", "SHEERVIDEO", "YLC", "PSD", "PIXLET", "SPEEDHQ", "FMVC", "SCPR",
    "CLEARVIDEO", "XPM", "AV1", "BITPACKED", "MSCC", "SRGC", "SVG", "GDV", "FITS", "IMM4", "PROSUMER", "MWSC", "WCMV",
    "RASC", "HYMT", "ARBC", "AGM", "LSCR", "VP4", "IMM5", "MVDV", "MVHA", "CDTOONS", "MV30", "NOTCHLC", "PFM",
    "MOBICLIP", "PHOTOCD", "IPU", "ARGO", "CRI", "SIMBIOSIS", "SGA VIDEO", "GEM", "VBN", "JPEGXL", "QOI", "PHM",
    "RADIANCE", "WBMP", "MEDIA100", "VQC",
};
constexpr const char* kRun10000[] = {
    "PCM S16LE", "PCM S16BE", "PCM U16LE", "PCM U16BE", "PCM S8", "PCM U8", "PCM MULAW", "PCM ALAW", "PCM S32LE",
    "PCM S32BE", "PCM U32LE", "PCM U32BE", "PCM S24LE", "PCM S24BE", "PCM U24LE", "PCM U24BE", "PCM S24DAUD",
    "PCM ZORK", "PCM S16LE PLANAR", "PCM DVD", "PCM F32BE", "PCM F32LE", "PCM F64BE", "PCM F64LE", "PCM BLURAY",
    "PCM LXF", "S302M", "PCM S8 PLANAR", "PCM S24LE PLANAR", "PCM S32LE PLANAR", "PCM S16BE PLANAR", "PCM PCM S64LE",
    "PCM PCM S64BE", "PCM PCM F16LE", "PCM F24LE", "PCM VIDC", "PCM SGA",
};
constexpr const char* kRun11000[] = {
    "ADPCM IMA QT", "ADPCM IMA WAV", "ADPCM IMA DK3", "ADPCM IMA DK4", "ADPCM IMA WS", "ADPCM IMA SMJPEG", "ADPCM MS",
    "ADPCM 4XM", "ADPCM XA", "ADPCM ADX", "ADPCM EA", "ADPCM G726", "ADPCM CT", "ADPCM SWF", "ADPCM YAMAHA",
    "ADPCM SBPRO 4", "ADPCM SBPRO 3", "ADPCM SBPRO 2", "ADPCM THP", "ADPCM IMA AMV", "ADPCM EA R1", "ADPCM EA R3",
    "ADPCM EA R2", "ADPCM IMA EA SEAD", "ADPCM IMA EA EACS", "ADPCM EA XAS", "ADPCM EA MAXIS XA", "ADPCM IMA ISS",
    "ADPCM G722", "ADPCM IMA APC", "ADPCM VIMA", "ADPCM AFC", "ADPCM IMA OKI", "ADPCM DTK", "ADPCM IMA RAD",
    "ADPCM G726LE", "ADPCM THP LE", "ADPCM PSX", "ADPCM AICA", "ADPCM AICA", "ADPCM AICA", "ADPCM AICA", "ADPCM AICA",
    "ADPCM AICA", "ADPCM AICA", "ADPCM IMA", "ADPCM IMA", "ADPCM IMA", "ADPCM IMA", "ADPCM IMA", "ADPCM IMA",
    "ADPCM XMD",
};
constexpr const char* kRun12000[] = {
    "AMR NB", "AMR WB",
};
constexpr const char* kRun13000[] = {
    "RA 144", "RA 288",
};
constexpr const char* kRun14000[] = {
    "ROQ DPCM", "INTERPLAY DPCM", "XAN DPCM", "SOL DPCM", "SDX2 DPCM", "GREMLIN DPCM", "DERF DPCM", "WADY DPCM",
    "CBD2 DPCM",
};
constexpr const char* kRun15000[] = {
    "MP2", "MP3", "AAC", "AC3", "DTS", "VORBIS", "DVAUDIO", "WMAV1", "WMAV2", "MACE3", "MACE6", "VMDAUDIO", "FLAC",
    "MP3ADU", "MP3ON4", "SHORTEN", "ALAC", "WESTWOOD SND1", "GSM", "QDM2", "COOK", "TRUESPEECH", "TTA", "SMACKAUDIO",
    "QCELP", "WAVPACK", "DSICINAUDIO", "IMC", "MUSEPACK7", "MLP", "GSM MS", "ATRAC3", "APE", "NELLYMOSER",
    "MUSEPACK8", "SPEEX", "WMAVOICE", "WMAPRO", "WMALOSSLESS", "ATRAC3P", "EAC3", "SIPR", "MP1", "TWINVQ", "TRUEHD",
    "MP4ALS", "ATRAC1", "BINKAUDIO RDFT", "BINKAUDIO DCT", "AAC LATM", "QDMC", "CELT", "G723 1", "G729", "8SVX EXP",
    "8SVX FIB", "BMV AUDIO", "RALF", "IAC", "ILBC", "OPUS", "COMFORT NOISE", "TAK", "METASOUND", "PAF AUDIO",
    "ON2AVC", "DSS SP", "CODEC2", "FFWAVESYNTH", "SONIC", "SONIC LS", "EVRC", "SMV", "DSD LSBF", "DSD MSBF",
    "DSD LSBF PLANAR", "DSD MSBF PLANAR", "4GV", "INTERPLAY ACM", "XMA1", "XMA2", "DST", "ATRAC3AL", "ATRAC3PAL",
    "DOLBY E", "APTX", "APTX HD", "SBC", "ATRAC9", "HCOM", "ACELP", "MPEGH 3D", "SIREN", "HCA", "FASTAUDIO",
    "MSNSIREN", "DFPWM", "BONK", "MISC4", "APAC", "FTR", "WAVARC", "RKA",
};
constexpr const char* kRun17000[] = {
    "FIRST SUBTITLE", "DVB SUBTITLE", "TEXT", "XSUB", "SSA", "MOV TEXT", "HDMV PGS SUBTITLE", "DVB TELETEXT", "SRT",
    "MICRODVD", "EIA 608", "JACOSUB", "SAMI", "REALTEXT", "STL", "SUBVIEWER1", "SUBVIEWER", "SUBRIP", "WEBVTT",
    "MPL2", "VPLAYER", "PJS", "ASS", "HDMV TEXT SUBTITLE", "TTML", "ARIB",
};
constexpr const char* kRun18000[] = {
    "FIRST UNKNOWN", "SCTE 35", "EPG", "BINTEXT", "XBIN", "IDF", "OTF", "SMPTE KLV", "DVD NAV", "TIMED ID3",
    "BIN DATA",
};
constexpr const char* kRun19000[] = {
    "PROBE",
};
constexpr const char* kRun20000[] = {
    "MPEG2TS", "MPEG4SYSTEMS",
};
constexpr const char* kRun21000[] = {
    "FFMETADATA", "WRAPPED AVFRAME",
};
constexpr const char* kRun30001[] = {
    "ICO", "RAW", "HEIF",
};

constexpr sCodecRun kRuns[] = {
    {0x0, std::size(kRun0), kRun0},
    {0xCA, std::size(kRunCA), kRunCA},
    {0x10000, std::size(kRun10000), kRun10000},
    {0x11000, std::size(kRun11000), kRun11000},
    {0x12000, std::size(kRun12000), kRun12000},
    {0x13000, std::size(kRun13000), kRun13000},
    {0x14000, std::size(kRun14000), kRun14000},
    {0x15000, std::size(kRun15000), kRun15000},
    {0x17000, std::size(kRun17000), kRun17000},
    {0x18000, std::size(kRun18000), kRun18000},
    {0x19000, std::size(kRun19000), kRun19000},
    {0x20000, std::size(kRun20000), kRun20000},
    {0x21000, std::size(kRun21000), kRun21000},
    {0x30001, std::size(kRun30001), kRun30001},
};

constexpr std::size_t CountNames()
{
    std::size_t count = 0;
    for (const sCodecRun& run : kRuns)
        count += run.Count;
    return count;
}

static_assert(CountNames() == 515);

constexpr bool RunsAscend()
{
    for (std::size_t i = 1; i < std::size(kRuns); ++i)
        if (kRuns[i].First <= kRuns[i - 1].First + std::int32_t(kRuns[i - 1].Count))
            return false;
    return true;
}

static_assert(RunsAscend());

} // namespace

const QString& GetCodecIdName(QString& name, std::int32_t codecId, bool* found)
{
    name.clear();
    bool named = false;
    for (const sCodecRun& run : kRuns) {
        if (codecId < run.First)
            break;
        const std::int64_t offset = std::int64_t(codecId) - run.First;
        if (offset < std::int64_t(run.Count)) {
            name = QString::fromLatin1(run.Names[offset]);
            named = codecId != CodecId::NONE;
            break;
        }
    }
    if (found)
        *found = named;
    return name;
}
