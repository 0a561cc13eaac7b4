#include "media/IdCards.h"

#include <cassert>
#include <stdexcept>

#include <QStringList>

#include "media/CodecIds.h"

TIdCardsExt* IdCardsExt = nullptr;
TIdCardsCodec* IdCardsCodec = nullptr;

namespace {

constexpr ExtIdCard MakeCard(MediaKind ft, FileFormatCode ff, std::int8_t transparent, CodecChoice viewer,
                             CodecChoice info, CodecChoice hash, CodecChoice thumb)
{
    return ExtIdCard{ft, ff, 0, 0, transparent, viewer, info, hash, thumb};
}

struct sKindCard
{
    const char* Key;
    ExtIdCard Card;
};

const sKindCard KindCards[] = {
    {"IMAGE", MakeCard(MediaKind::Image, ffImage, 0, ccNone, ccNone, ccNone, ccNone)},
    {"VIDEO", MakeCard(MediaKind::Video, ffVideo, 0, ccNone, ccNone, ccNone, ccFFmpeg)},
    {"AUDIO", MakeCard(MediaKind::Audio, ffAudio, 0, ccNone, ccNone, ccNone, ccNone)},
    {"TEXT", MakeCard(MediaKind::Text, ffNone, 0, ccNone, ccNone, ccNone, ccNone)},
    {"DOC", MakeCard(MediaKind::Document, ffNone, 0, ccNone, ccNone, ccNone, ccNone)},
    {"NONE", MakeCard(MediaKind::None, ffNone, 0, ccNone, ccNone, ccNone, ccNone)},
    {"FOLDER", MakeCard(MediaKind::None, ffFolder, 0, ccNone, ccNone, ccNone, ccNone)},
};

// One row of built-in cards: the extensions (blank-separated) that share it.
struct sBuiltInCards
{
    const char* Extensions;
    ExtIdCard Card;
};

constexpr MediaKind kImage = MediaKind::Image;
constexpr MediaKind kVideo = MediaKind::Video;
constexpr MediaKind kAudio = MediaKind::Audio;

const sBuiltInCards BuiltInCards[] = {
    // Images read by the platform's image classes and the metadata reader
    {".jpg .jpeg .jfif .jif", MakeCard(kImage, ffJPEG, 0, ccImagingComponent, ccMetadata, ccMetadata, ccThumbnailCache)},
    {".tif .tiff", MakeCard(kImage, ffTIFF, 0, ccImagingComponent, ccMetadata, ccMetadata, ccThumbnailCache)},
    {".png", MakeCard(kImage, ffPNG, 1, ccImagingComponent, ccPngImage, ccPngImage, ccThumbnailCache)},
    {".bmp", MakeCard(kImage, ffBMP, 0, ccImagingComponent, ccBitmap, ccBitmap, ccThumbnailCache)},
    {".gif", MakeCard(kImage, ffGIF, 1, ccImagingComponent, ccImagingComponent, ccGifImage, ccThumbnailCache)},
    {".ico", MakeCard(kImage, ffICO, 0, ccImagingComponent, ccImagingComponent, ccImagingComponent, ccThumbnailCache)},
    {".heic .heif",
     MakeCard(kImage, ffHEIC, 0, ccImagingComponent, ccImagingComponent, ccImagingComponent, ccThumbnailCache)},
    // Images decoded by FFmpeg
    {".psd .pdd", MakeCard(kImage, ffPSD, 0, ccFFmpeg, ccPsdReader, ccFFmpeg, ccFFmpeg)},
    {".jpf .jpx .jp2 .j2c .j2k .jpc", MakeCard(kImage, ffJPEG2000, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".jxl", MakeCard(kImage, ffJPEGXL, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".iff", MakeCard(kImage, ffIFF, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".ppm", MakeCard(kImage, ffPPM, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".pcx", MakeCard(kImage, ffPCX, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".tga", MakeCard(kImage, ffTGA, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".pbm", MakeCard(kImage, ffPBM, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".sgi", MakeCard(kImage, ffSGI, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".qoi", MakeCard(kImage, ffQOI, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".webp", MakeCard(kImage, ffWebP, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    {".avif", MakeCard(kImage, ffAVIF, 0, ccFFmpeg, ccFFmpeg, ccFFmpeg, ccFFmpeg)},
    // Camera RAW: the embedded preview; the older containers take the thumbnail cache
    {".raw .arw .dng .cr2 .cr3 .erf .srw .orf .rw2 .pef .sr2 .srf .nef .x3f .kdc .raf .3fr .fff .nrw .mef",
     MakeCard(kImage, ffRAW, 0, ccRawPreview, ccRawPreview, ccMetadata, ccRawPreview)},
    {".crw .dcr .mrw .ptx .rwl", MakeCard(kImage, ffRAW, 0, ccRawPreview, ccRawPreview, ccMetadata, ccThumbnailCache)},
    // Video containers
    {".avi", MakeCard(kVideo, ffAVI, 0, ccNone, ccNone, ccNone, ccFFmpeg)},
    {".mkv", MakeCard(kVideo, ffMKV, 0, ccNone, ccNone, ccNone, ccFFmpeg)},
    {".wmv", MakeCard(kVideo, ffWMV, 0, ccNone, ccNone, ccNone, ccFFmpeg)},
    {".mp4", MakeCard(kVideo, ffMP4, 0, ccNone, ccNone, ccNone, ccFFmpeg)},
    {".mov", MakeCard(kVideo, ffMOV, 0, ccNone, ccNone, ccNone, ccFFmpeg)},
    {".asf", MakeCard(kVideo, ffASF, 0, ccNone, ccNone, ccNone, ccFFmpeg)},
    // Audio: formats with tags and cover pictures take their thumbnail from the tag readers
    {".mp3", MakeCard(kAudio, ffMP3, 0, ccNone, ccNone, ccFFmpeg, ccMetadata)},
    {".flac", MakeCard(kAudio, ffFLAC, 0, ccNone, ccNone, ccFFmpeg, ccMetadata)},
    {".mp2", MakeCard(kAudio, ffMP2, 0, ccNone, ccNone, ccFFmpeg, ccThumbnailCache)},
    {".wma", MakeCard(kAudio, ffWMA, 0, ccNone, ccNone, ccWindowsMediaFormat, ccThumbnailCache)},
    {".ac3", MakeCard(kAudio, ffAC3, 0, ccNone, ccNone, ccFFmpeg, ccThumbnailCache)},
    {".m4a", MakeCard(kAudio, ffM4A, 0, ccNone, ccNone, ccFFmpeg, ccThumbnailCache)},
    {".amr", MakeCard(kAudio, ffAMR, 0, ccNone, ccNone, ccFFmpeg, ccThumbnailCache)},
    {".ogg .oga", MakeCard(kAudio, ffOgg, 0, ccNone, ccNone, ccFFmpeg, ccMetadata)},
    {".opus", MakeCard(kAudio, ffOpus, 0, ccNone, ccNone, ccFFmpeg, ccMetadata)},
    {".mka", MakeCard(kAudio, ffMKA, 0, ccNone, ccNone, ccFFmpeg, ccMetadata)},
    {".ape", MakeCard(kAudio, ffAPE, 0, ccNone, ccNone, ccFFmpeg, ccMetadata)},
    {".mpc", MakeCard(kAudio, ffMPC, 0, ccNone, ccNone, ccFFmpeg, ccMetadata)},
    {".wv", MakeCard(kAudio, ffWavPack, 0, ccNone, ccNone, ccFFmpeg, ccMetadata)},
    {".wav", MakeCard(kAudio, ffWAV, 0, ccNone, ccNone, ccFFmpeg, ccThumbnailCache)},
};

struct sCodecCard
{
    std::int32_t Id;
    CodecIdCard Card;
};

const sCodecCard BuiltInCodecCards[] = {
    {TIdCardsCodec::DefaultCardId, {0, 0}},
    // RealVideo decoders ask for more input before they give a frame.
    {CodecId::RV10, {0, 1}},
    {CodecId::RV20, {0, 1}},
    {CodecId::RV30, {0, 1}},
    {CodecId::RV40, {0, 1}},
    {CodecId::AVS2, {1, 0}},
};

// The lookup key of a name (see the class comment). The view points into name.
QStringView ExtensionKey(const QString& name)
{
    if (name.startsWith(u'.'))
        return name;
    // POSIX paths hold any character but NUL; a name with one is no path.
    if (name.contains(QChar(u'\0')))
        throw std::invalid_argument("Invalid characters in path");
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || name.indexOf(u'/', dot) >= 0)
        return {};
    return QStringView(name).mid(dot);
}

void AppendField(QString& text, const char* label, int value)
{
    text += QLatin1String(label);
    text += QString::number(value);
    text += u'\t';
}

} // namespace

TIdCardsExt::TIdCardsExt()
{
    LoadDefaultIdCardsExt();
    LoadFromIdCardsExtRegistry();
}

void TIdCardsExt::LoadDefaultIdCardsExt()
{
    for (const auto& kind : KindCards)
        SetCard(QString::fromLatin1(kind.Key), kind.Card);
    // Nothing removes a card, so this address holds for the catalogue's life.
    NoneCard = &Cards.find(QStringLiteral("NONE"))->second;

    LoadFromPerceivedTypes();

    for (const auto& row : BuiltInCards) {
        const QStringList extensions = QString::fromLatin1(row.Extensions).split(u' ', Qt::SkipEmptyParts);
        for (const QString& extension : extensions)
            SetCard(extension, row.Card);
    }
}

void TIdCardsExt::LoadFromPerceivedTypes()
{
}

void TIdCardsExt::LoadFromIdCardsExtRegistry()
{
}

void TIdCardsExt::SetCard(const QString& key, const ExtIdCard& card)
{
    Cards.insert_or_assign(key, card);
}

const ExtIdCard& TIdCardsExt::GetCard(const QString& name, bool* found) const
{
    const QStringView key = ExtensionKey(name);
    if (!key.isEmpty()) {
        const auto it = Cards.find(key);
        if (it != Cards.end()) {
            if (found)
                *found = true;
            return it->second;
        }
    }
    if (found)
        *found = false;
    return *NoneCard;
}

std::uint16_t TIdCardsExt::GetFileFormat(const QString& name) const
{
    const QStringView key = ExtensionKey(name);
    if (key.size() < 2)
        return ffNone;
    const auto it = Cards.find(key);
    return it != Cards.end() ? it->second.FF : ffNone;
}

MediaKind TIdCardsExt::GetFileType(const QString& name) const
{
    const QStringView key = ExtensionKey(name);
    if (key.isEmpty())
        return MediaKind::None;
    const auto it = Cards.find(key);
    return it != Cards.end() ? it->second.FT : MediaKind::None;
}

void ExtIdCardToText(QString& text, const ExtIdCard& card)
{
    AppendField(text, "FT=", static_cast<std::int8_t>(card.FT));
    AppendField(text, "FF=", static_cast<std::uint16_t>(card.FF));
    AppendField(text, "SFF=", card.SFF);
    AppendField(text, "Excluded=", card.Excluded);
    AppendField(text, "Transparent=", card.Transparent);
    AppendField(text, "CodecViewer=", static_cast<std::int8_t>(card.CodecViewer));
    AppendField(text, "CodecInfo=", static_cast<std::int8_t>(card.CodecInfo));
    AppendField(text, "CodecHash=", static_cast<std::int8_t>(card.CodecHash));
    AppendField(text, "CodecThumb=", static_cast<std::int8_t>(card.CodecThumb));
}

TIdCardsCodec::TIdCardsCodec()
{
    LoadDefaultIdCardsCodec();
    LoadFromIdCardsCodecRegistry();
}

void TIdCardsCodec::LoadDefaultIdCardsCodec()
{
    for (const auto& codec : BuiltInCodecCards)
        SetCard(codec.Id, codec.Card);
    // The default card exists from here on and nothing removes it, so a
    // lookup of an unknown codec never has to insert one.
    DefaultCard = &Cards.find(DefaultCardId)->second;
}

void TIdCardsCodec::LoadFromIdCardsCodecRegistry()
{
}

void TIdCardsCodec::SetCard(std::int32_t codecId, const CodecIdCard& card)
{
    Cards.insert_or_assign(codecId, card);
}

const CodecIdCard& TIdCardsCodec::GetCard(std::int32_t codecId, bool* found) const
{
    assert(DefaultCard);
    const auto it = Cards.find(codecId);
    if (found)
        *found = it != Cards.end();
    return it != Cards.end() ? it->second : *DefaultCard;
}

void CodecIdCardToText(QString& text, const CodecIdCard& card)
{
    AppendField(text, "Excluded=", card.Excluded);
    AppendField(text, "RealVideoMode=", card.RealVideoMode);
}
