#include "media/IdCards.h"

#include <cassert>
#include <limits>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QStringList>

#include "lib/LibSpec.h"
#include "mediabase/CodecIds.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/PerceivedTypes.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"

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

// Extensions given a kind whatever the system says, one list per kind (none
// for text), '|'-separated. Most also have a built-in card, entered after them.
const char kImageExtList[] = ".jpg|.jpeg|.jxl|.jfif|.jif|.png|.gif|.bmp|.tif|.webp|.tiff|.psd|.pcx|.pbm|.tga|.sgi|"
                             ".iff|.jpf|.jpx|.jp2|.j2c|.j2k|.jpc|.heic|.heif|.avif|.qoi|.ppm|.raw|.arw|.dng|.cr2|"
                             ".cr3|.crw|.dcr|.erf|.srw|.mrw|.orf|.rw2|.pef|.ptx|.sr2|.srf|.nef|.x3f|.kdc|.raf|"
                             ".3fr|.fff|.rwl|.nrw|.mef";
const char kVideoExtList[] = ".mp4|.mov|.avi|.mkv|.divx|.mpeg|.mpg|.wmv|.webm|.ts|.vob|.flv|.rm|.rmvb|.3g2|.3gp|"
                             ".wtv|.asf|.ogv";
const char kAudioExtList[] = ".ape|.mpc|.wav|.mp2|.mp3|.wma|.ac3|.m4a|.flac|.ogg|.oga|.opus|.amr|.wv";
const char kTextExtList[] = "";
const char kDocExtList[] = ".pdf|.odt|.odp|.rtf|.doc|.dot|.docx|.dotx|.ppt|.pptx|.pot|.potx|.ods|.xls|.xlsx|.xlsb|"
                           ".xlt|.xltx";

// Kinds 1 to 5, in this order: the perceived-type words, the kind cards, the
// built-in lists.
struct sPerceivedKind
{
    MediaKind Kind;
    const char* Word;
    const char* KindCard;
    const char* BuiltInList;
};

const sPerceivedKind kPerceivedKinds[] = {
    {MediaKind::Image, "image", "IMAGE", kImageExtList},
    {MediaKind::Video, "video", "VIDEO", kVideoExtList},
    {MediaKind::Audio, "audio", "AUDIO", kAudioExtList},
    {MediaKind::Text, "text", "TEXT", kTextExtList},
    {MediaKind::Document, "document", "DOC", kDocExtList},
};
constexpr int kPerceivedKindCount = 5;

// The dark lists of the five kinds, as the settings hold them: 8-bit texts of
// extensions, each followed by '|'.
using TDarkLists = QByteArray[kPerceivedKindCount];

// Extension -> kind, for one run of the perceived-type step.
using TPerceivedTypeMap = std::map<QString, MediaKind>;

// Adds one built-in list. An extension found anywhere in the dark list, even
// inside a longer one, is left out.
void AddBuiltInExtList(TPerceivedTypeMap& map, const char* list, const QByteArray& darkList, MediaKind kind)
{
    const QStringList extensions = QString::fromLatin1(list).split(u'|', Qt::SkipEmptyParts);
    for (const QString& extension : extensions) {
        if (darkList.contains(extension.toLocal8Bit()))
            continue;
        map[extension] = kind;
    }
}

// The system's perceived types, then the built-in lists, each kept out of
// the kinds whose dark lists name them.
void CollectPerceivedTypes(TPerceivedTypeMap& map, const TPerceivedTypeSource& source, const TDarkLists& darkLists)
{
    map.clear();
    const std::vector<sPerceivedType> known = source.PerceivedTypes();
    // Extensions come first in a class list; what follows them ends the pass.
    auto it = known.begin();
    while (it != known.end() && !it->Extension.startsWith(u'.'))
        ++it;
    for (; it != known.end(); ++it) {
        const QString extension = it->Extension.toLower();
        if (!extension.startsWith(u'.'))
            break;
        if (it->Type.isEmpty())
            continue;
        for (int k = 0; k < kPerceivedKindCount; ++k) {
            if (it->Type.compare(QLatin1String(kPerceivedKinds[k].Word), Qt::CaseInsensitive) != 0)
                continue;
            if (!darkLists[k].contains((extension + u'|').toLocal8Bit()))
                map[extension] = kPerceivedKinds[k].Kind;
            break;
        }
    }

    for (int k = 0; k < kPerceivedKindCount; ++k)
        AddBuiltInExtList(map, kPerceivedKinds[k].BuiltInList, darkLists[k], kPerceivedKinds[k].Kind);
}

const QString kUnit = QStringLiteral("IdCards");

// A subkey name in a log line: what the store may hold but a log cannot show.
QString Printable(const QString& name)
{
    QString text = name;
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = u'?';
    }
    return text;
}

// Reads the optional integer value of the open key that sets one card field.
// A missing value is no error (false). A value that is not a 32-bit integer,
// or lies outside [min, max] so that the field would not hold it as written,
// is not applied either (false) and gets a line in skipped.
bool ReadOverride(TRegistry& reg, const QString& keyName, const char* valueName, std::int32_t min, std::int32_t max,
                  std::int32_t& value, QString& skipped)
{
    const QString name = QLatin1String(valueName);
    if (!reg.ValueExists(name))
        return false;
    try {
        value = reg.ReadInteger(name);
    } catch (const ERegistryException&) {
        skipped += Printable(keyName) + QStringLiteral(":\t") + name + QStringLiteral("\t(not a 32-bit integer)\r\n");
        return false;
    }
    if (value < min || value > max) {
        skipped += Printable(keyName) + QStringLiteral(":\t") + name + u'=' + QString::number(value)
                   + QStringLiteral("\t(out of range)\r\n");
        return false;
    }
    return true;
}

// One byte as written: unsigned (0 to 255, as a key editor shows it) or signed.
constexpr std::int32_t kByteMin = -128;
constexpr std::int32_t kByteMax = 255;
constexpr std::int32_t kWordMin = -32768;
constexpr std::int32_t kWordMax = 65535;

std::int8_t SignedByte(std::int32_t value)
{
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
}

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

TIdCardsExt::TIdCardsExt(const sDarkExtLists& darkLists) : TIdCardsExt(darkLists, TMimePerceivedTypes())
{
}

TIdCardsExt::TIdCardsExt(const sDarkExtLists& darkLists, const TPerceivedTypeSource& perceivedTypes)
{
    LoadDefaultIdCardsExt(darkLists, perceivedTypes);
    LoadFromIdCardsExtRegistry();
}

void TIdCardsExt::LoadDefaultIdCardsExt(const sDarkExtLists& darkLists, const TPerceivedTypeSource& perceivedTypes)
{
    for (const auto& kind : KindCards)
        SetCard(QString::fromLatin1(kind.Key), kind.Card);
    // Nothing removes a card, so this address holds for the catalogue's life.
    NoneCard = &Cards.find(QStringLiteral("NONE"))->second;

    LoadFromPerceivedTypes(darkLists, perceivedTypes);

    for (const auto& row : BuiltInCards) {
        const QStringList extensions = QString::fromLatin1(row.Extensions).split(u' ', Qt::SkipEmptyParts);
        for (const QString& extension : extensions)
            SetCard(extension, row.Card);
    }
}

void TIdCardsExt::LoadFromPerceivedTypes(const sDarkExtLists& lists, const TPerceivedTypeSource& perceivedTypes)
{
    const TDarkLists darkLists = {lists.Image, lists.Video, lists.Audio, lists.Text, lists.Doc};
    TPerceivedTypeMap map;
    CollectPerceivedTypes(map, perceivedTypes, darkLists);
    for (const auto& [extension, kind] : map) {
        const auto kindCard = Cards.find(QString::fromLatin1(kPerceivedKinds[int(kind) - 1].KindCard));
        assert(kindCard != Cards.end());
        // A copy: the kind card itself stays as it is.
        SetCard(extension, ExtIdCard(kindCard->second));
    }
}

void TIdCardsExt::LoadFromIdCardsExtRegistry()
{
    const QString root = GetRegistryKeyPath() + QStringLiteral("\\IdCards\\Ext");
    TRegistry reg(KEY_READ);
    QStringList names;
    if (reg.OpenKey(root, true))
        names = reg.GetKeyNames();
    reg.CloseKey();

    QString applied;
    QString skipped;
    for (const QString& name : names) {
        // Taken as a file name, a subkey name that holds a NUL is no path at
        // all: GetCard would refuse it.
        if (name.contains(QChar(u'\0'))) {
            skipped += Printable(name) + QStringLiteral(":\t(not an extension)\r\n");
            continue;
        }
        bool found = false;
        ExtIdCard card = GetCard(name, &found);
        // A key that cannot be opened reads as holding no value.
        reg.OpenKeyReadOnly(root + u'\\' + name);
        std::int32_t v = 0;
        if (ReadOverride(reg, name, "FT", int(MediaKind::Image), int(MediaKind::None), v, skipped))
            card.FT = static_cast<MediaKind>(v);
        if (ReadOverride(reg, name, "FF", kWordMin, kWordMax, v, skipped))
            card.FF = static_cast<FileFormatCode>(static_cast<std::uint16_t>(v));
        if (ReadOverride(reg, name, "SFF", kByteMin, kByteMax, v, skipped))
            card.SFF = static_cast<std::uint8_t>(v);
        if (ReadOverride(reg, name, "Excluded", kByteMin, kByteMax, v, skipped))
            card.Excluded = SignedByte(v);
        if (ReadOverride(reg, name, "Transparent", kByteMin, kByteMax, v, skipped))
            card.Transparent = SignedByte(v);
        if (ReadOverride(reg, name, "eCodecViewer", kByteMin, kByteMax, v, skipped))
            card.CodecViewer = static_cast<CodecChoice>(SignedByte(v));
        if (ReadOverride(reg, name, "eCodecInfo", kByteMin, kByteMax, v, skipped))
            card.CodecInfo = static_cast<CodecChoice>(SignedByte(v));
        if (ReadOverride(reg, name, "eCodecHash", kByteMin, kByteMax, v, skipped))
            card.CodecHash = static_cast<CodecChoice>(SignedByte(v));
        if (ReadOverride(reg, name, "eCodecThumb", kByteMin, kByteMax, v, skipped))
            card.CodecThumb = static_cast<CodecChoice>(SignedByte(v));
        reg.CloseKey();

        SetCard(name, card);
        applied += Printable(name) + QStringLiteral(":\t");
        ExtIdCardToText(applied, card);
        applied += found ? QStringLiteral("\t(IdCard updated)\r\n") : QStringLiteral("\t(New IdCard)\r\n");
    }

    const QString function = QStringLiteral("LoadFromIdCardsExtRegistry");
    if (!applied.isEmpty())
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Some ExtIdCard have been overloaded"), eLogLevel::Info,
               applied);
    if (!skipped.isEmpty())
        LogAdd(kUnit, __LINE__, function,
               QStringLiteral("Some ExtIdCard overload values are malformed and were skipped"), eLogLevel::Warning,
               skipped);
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
    const QString root = GetRegistryKeyPath() + QStringLiteral("\\IdCards\\Codec");
    TRegistry reg(KEY_READ);
    QStringList names;
    if (reg.OpenKey(root, true))
        names = reg.GetKeyNames();
    reg.CloseKey();

    QString applied;
    QString skipped;
    for (const QString& name : names) {
        std::int32_t codecId = DefaultCardId;
        try {
            codecId = StrToInt(name);
        } catch (const EConvertError&) {
            continue; // not a codec identifier
        }
        // The default card stays as built.
        if (codecId == DefaultCardId)
            continue;

        reg.OpenKeyReadOnly(root + u'\\' + name);
        bool found = false;
        CodecIdCard card = GetCard(codecId, &found);
        std::int32_t v = 0;
        if (ReadOverride(reg, name, "Excluded", std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max(), v, skipped))
            card.Excluded = v;
        if (ReadOverride(reg, name, "RealVideoMode", kByteMin, kByteMax, v, skipped))
            card.RealVideoMode = SignedByte(v);
        reg.CloseKey();

        SetCard(codecId, card);
        QString codecName;
        applied += Printable(name) + QStringLiteral(" (") + GetCodecIdName(codecName, codecId) + QStringLiteral("):\t");
        CodecIdCardToText(applied, card);
        applied += found ? QStringLiteral("\t(CodecIdCard updated)\r\n") : QStringLiteral("\t(New CodecIdCard)\r\n");
    }

    const QString function = QStringLiteral("LoadFromIdCardsCodecRegistry");
    if (!applied.isEmpty())
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Some CodecIdCard have been overloaded"), eLogLevel::Info,
               applied);
    if (!skipped.isEmpty())
        LogAdd(kUnit, __LINE__, function,
               QStringLiteral("Some CodecIdCard overload values are malformed and were skipped"), eLogLevel::Warning,
               skipped);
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
