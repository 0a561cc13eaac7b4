#include "scan/ScanCriteria.h"

#include <algorithm>
#include <initializer_list>
#include <set>

#include "scan/ScanLogText.h"

namespace {

const char* const kDeviceNameExts[] = {".jpg|", ".jpeg|", ".j2k|", ".jp2|", ".jxl|", ".jfif|", ".tif|", ".tiff|",
                                       ".heic|", ".heif|", ".avif|", ".psd|", ".cr2|", ".crw|", ".erf|", ".arw|",
                                       ".dng|", ".srw|", ".pef|", ".rw2|", ".orf|", ".nrw|", ".nef|", ".mrw|"};
const char* const kDateExts[] = {".jpg|", ".jpeg|", ".j2k|", ".jp2|", ".jxl|", ".jfif|", ".tif|", ".tiff|",
                                 ".heic|", ".heif|", ".avif|", ".cr2|", ".crw|", ".erf|", ".mrw|", ".nrw|",
                                 ".nef|", ".orf|", ".rw2|", ".pef|", ".dng|", ".srw|"};
const char* const kGpsExts[] = {".jpg|", ".jpeg|", ".j2k|", ".jp2|", ".jxl|", ".jfif|", ".tif|", ".tiff|", ".cr2|",
                                ".crw|", ".erf|", ".mrw|", ".nrw|", ".nef|", ".orf|", ".rw2|", ".pef|", ".srw|"};
const char* const kAudioExts[] = {".mp3|", ".flac|", ".asf|", ".wma|", ".wav|", ".m4a|",
                                  ".ogg|", ".oga|", ".opus|", ".ape|", ".mpc|", ".wv|"};

// QString's operator< compares UTF-16 code units: the ordinal order.
using ExtSet = std::set<QString>;

template <std::size_t N>
void AddList(ExtSet& set, const char* const (&list)[N])
{
    for (const char* ext : list)
        set.insert(QString::fromLatin1(ext));
}

std::unique_ptr<QString> Joined(const ExtSet& set)
{
    QString text;
    for (const QString& ext : set)
        text += ext;
    return std::make_unique<QString>(text);
}

std::unique_ptr<QString> CopyOf(const std::unique_ptr<QString>& text)
{
    return text ? std::make_unique<QString>(*text) : nullptr;
}

bool On(std::int32_t criterion) { return criterion != -1; }
bool Tolerance(std::int64_t criterion) { return criterion != -1 && criterion != 0; }

bool AnyOn(std::initializer_list<std::int32_t> criteria)
{
    return std::any_of(criteria.begin(), criteria.end(), [](std::int32_t c) { return On(c); });
}

bool AnyTolerance(std::initializer_list<std::int64_t> criteria)
{
    return std::any_of(criteria.begin(), criteria.end(), [](std::int64_t c) { return Tolerance(c); });
}

QString Number(std::int32_t criterion)
{
    return On(criterion) ? QStringLiteral("true ") + QString::number(criterion) : QStringLiteral("false");
}

QString Number(const sCriterionValue& criterion)
{
    return criterion.IsOn() ? QStringLiteral("true ") + QString::number(criterion.BaseValue) : QStringLiteral("false");
}

QString Number(const sCriterionValue64& criterion)
{
    return criterion.IsOn() ? QStringLiteral("true ") + QString::number(static_cast<std::int32_t>(criterion.BaseValue))
                            : QStringLiteral("false");
}

} // namespace

QString UnitSymbol(std::int32_t unit)
{
    switch (unit) {
    case uPercent: return QStringLiteral("%");
    case uPixel: return QStringLiteral("px");
    case uAngle: return QString(QChar(0x03B1));
    case uMillimetre: return QStringLiteral("mm");
    case uMetre: return QStringLiteral("m");
    case uKilometre: return QStringLiteral("km");
    case uMillisecond: return QStringLiteral("ms");
    case uSecond: return QStringLiteral("s");
    case uMinute: return QStringLiteral("min");
    case uHour: return QStringLiteral("h");
    case uBit: return QStringLiteral("b");
    case uByte: return QStringLiteral("B");
    case uKiloByte: return QStringLiteral("kB");
    case uMegaByte: return QStringLiteral("MB");
    default: return QString();
    }
}

namespace {

QString UnitTextOf(std::int32_t unit, bool withBlank)
{
    const QString symbol = UnitSymbol(unit);
    return withBlank && !symbol.isEmpty() ? QLatin1Char(' ') + symbol : symbol;
}

} // namespace

QString sCriterionValue::UnitText(bool withBlank, bool asEntered) const
{
    return UnitTextOf(asEntered ? Unit : BaseUnit, withBlank);
}

QString sCriterionValue64::UnitText(bool withBlank, bool asEntered) const
{
    return UnitTextOf(asEntered ? Unit : BaseUnit, withBlank);
}

void sCriteria::Clear()
{
    *this = sCriteria();
}

void sCriteria::DeepCopy(const sCriteria& s)
{
    if (this == &s)
        return;
    Mode = s.Mode;
    bCompareContent = s.bCompareContent;
    bCompareContentWithSameCRC2 = s.bCompareContentWithSameCRC2;
    bRetrieveInfo = s.bRetrieveInfo;
    bRetrieveMetadata = s.bRetrieveMetadata;
    bModeMediaInModeFileX = s.bModeMediaInModeFileX;
    bModeFileX = s.bModeFileX;
    bModeAny = s.bModeAny;
    bModeMediaSimilar = s.bModeMediaSimilar;
    ContentMode = s.ContentMode;
    ColumnMode = s.ColumnMode;
    bPropertiesCriteria = s.bPropertiesCriteria;
    bCompareTexts = s.bCompareTexts;
    Sensibility = s.Sensibility;
    FileName = s.FileName;
    FileExt = s.FileExt;
    FilePath = s.FilePath;
    FileDay = s.FileDay;
    FileDateTime = s.FileDateTime;
    FileSize = s.FileSize;
    bSameContent = s.bSameContent;
    bImages = s.bImages;
    ImageProportion = s.ImageProportion;
    ImageDimension = s.ImageDimension;
    bImageRotSym = s.bImageRotSym;
    bImageNegative = s.bImageNegative;
    ImageOrientation = s.ImageOrientation;
    ImageMetadataDeviceName = s.ImageMetadataDeviceName;
    ImageMetadataDay = s.ImageMetadataDay;
    ImageMetadataDateTime = s.ImageMetadataDateTime;
    ImageMetadataGPS = s.ImageMetadataGPS;
    ImageMetadataExt = CopyOf(s.ImageMetadataExt);
    bVideos = s.bVideos;
    VideoProportion = s.VideoProportion;
    VideoDimension = s.VideoDimension;
    VideoFPS = s.VideoFPS;
    VideoBitrate = s.VideoBitrate;
    bVideoCodec = s.bVideoCodec;
    VideoDuration = s.VideoDuration;
    VideoOrientation = s.VideoOrientation;
    VideoMetadataExt = CopyOf(s.VideoMetadataExt);
    bAudios = s.bAudios;
    AudioSampleRate = s.AudioSampleRate;
    AudioBitrate = s.AudioBitrate;
    AudioDuration = s.AudioDuration;
    bAudioCodec = s.bAudioCodec;
    AudioMetadataYear = s.AudioMetadataYear;
    AudioMetadataTitle = s.AudioMetadataTitle;
    AudioMetadataAlbum = s.AudioMetadataAlbum;
    AudioMetadataArtist = s.AudioMetadataArtist;
    AudioMetadataGenre = s.AudioMetadataGenre;
    AudioMetadataComment = s.AudioMetadataComment;
    AudioMetadataExt = CopyOf(s.AudioMetadataExt);
}

std::int32_t sCriteria::CalculateConstants()
{
    if (AnyOn({FileName, FileExt, FilePath})) {
        bPropertiesCriteria = true;
        bCompareTexts = true;
    } else {
        bPropertiesCriteria = On(FileDay) || FileDateTime.IsOn() || FileSize.IsOn();
        bCompareTexts = AnyOn({ImageMetadataDeviceName, AudioMetadataTitle, AudioMetadataAlbum, AudioMetadataArtist,
                               AudioMetadataGenre, AudioMetadataComment});
    }

    if (Mode != 0) {
        ContentMode = 0;
        ColumnMode = 2;
    } else if (bSameContent) {
        ContentMode = 1;
        ColumnMode = 0;
    } else {
        ContentMode = 0;
        ColumnMode = FileExt == 0 ? 1 : 2;
    }

    BuildMetadataExtensions();

    if (Mode == 0) {
        bCompareContent = bSameContent;
        bCompareContentWithSameCRC2 = bSameContent;
        bRetrieveInfo = false;
        bRetrieveMetadata = false;
    } else {
        bCompareContent = Mode == 1;
        bCompareContentWithSameCRC2 = Mode == 1 && Sensibility == 6;
        bRetrieveInfo = (bImages && (ImageProportion.IsOn() || ImageDimension.IsOn() || On(ImageOrientation)))
                        || (bVideos
                            && (AnyOn({VideoFPS, VideoBitrate, VideoOrientation}) || VideoProportion.IsOn()
                                || VideoDimension.IsOn() || VideoDuration.IsOn() || bVideoCodec))
                        || (bAudios
                            && (bAudioCodec || AnyOn({AudioSampleRate, AudioBitrate}) || AudioDuration.IsOn()));
        bRetrieveMetadata = (bImages
                             && (AnyOn({ImageMetadataDeviceName, ImageMetadataDay}) || ImageMetadataDateTime.IsOn()
                                 || ImageMetadataGPS.IsOn()))
                            || (bAudios
                                && AnyOn({AudioMetadataYear, AudioMetadataTitle, AudioMetadataAlbum,
                                          AudioMetadataArtist, AudioMetadataGenre, AudioMetadataComment}));
    }

    bModeFileX = Mode == 0;
    bModeAny = true;
    bModeMediaSimilar = Mode == 1;
    bModeMediaInModeFileX = (Mode == 1 && Sensibility == 6) || Mode == 2;
    return Mode;
}

void sCriteria::BuildMetadataExtensions()
{
    if (Mode == 0)
        return;
    ExtSet image;
    ExtSet audio;
    if (On(ImageMetadataDeviceName))
        AddList(image, kDeviceNameExts);
    if (On(ImageMetadataDay) || ImageMetadataDateTime.IsOn())
        AddList(image, kDateExts);
    if (ImageMetadataGPS.IsOn())
        AddList(image, kGpsExts);
    if (bAudios
        && AnyOn({AudioMetadataYear, AudioMetadataTitle, AudioMetadataAlbum, AudioMetadataArtist, AudioMetadataGenre,
                  AudioMetadataComment}))
        AddList(audio, kAudioExts);
    if (!image.empty())
        ImageMetadataExt = Joined(image);
    if (!audio.empty())
        AudioMetadataExt = Joined(audio);
}

const QString* sCriteria::GetMetadataExtensions(std::int32_t kind) const
{
    switch (kind) {
    case eMediaKind::Image: return ImageMetadataExt.get();
    case eMediaKind::Video: return VideoMetadataExt.get();
    case eMediaKind::Audio: return AudioMetadataExt.get();
    default: return nullptr;
    }
}

std::int32_t sCriteria::GetSortKey(std::int32_t kind) const
{
    if (bCompareContentWithSameCRC2 || FileSize.Value == 0)
        return 1;
    if (FileDay == 0)
        return 2;
    if (FileDateTime.Value == 0)
        return 3;
    if (FileName == 0)
        return FileExt == 0 ? 5 : 4;
    if (FilePath == 0)
        return 7;
    if (FileExt == 0)
        return 6;
    switch (kind) {
    case eMediaKind::Image:
        if (!bImages)
            return 0;
        if (ImageProportion.Value == 0)
            return 8;
        if (ImageMetadataDay == 0)
            return 13;
        if (ImageMetadataDeviceName == 0)
            return 12;
        if (ImageOrientation >= 3 && ImageOrientation <= 7)
            return 16;
        return 0;
    case eMediaKind::Video:
        if (!bVideos)
            return 0;
        if (VideoProportion.Value == 0)
            return 8;
        if (VideoFPS == 0)
            return 9;
        if (VideoBitrate == 0)
            return 10;
        if (VideoDuration.Value == 0)
            return 11;
        if (VideoOrientation >= 3 && VideoOrientation <= 7)
            return 16;
        return 0;
    case eMediaKind::Audio:
        if (!bAudios)
            return 0;
        if (AudioSampleRate == 0)
            return 9;
        if (AudioBitrate == 0)
            return 10;
        if (AudioDuration.Value == 0)
            return 11;
        if (AudioMetadataTitle == 0)
            return 17;
        if (AudioMetadataAlbum == 0)
            return 18;
        if (AudioMetadataYear == 0)
            return 22;
        if (AudioMetadataArtist == 0)
            return 19;
        if (AudioMetadataGenre == 0)
            return 20;
        if (AudioMetadataComment == 0)
            return 21;
        return 0;
    default:
        return 0;
    }
}

bool sCriteria::HasToleranceCriteria(std::int32_t kind) const
{
    if (kind < 0 || kind > 3)
        return false;
    if (AnyTolerance({FileName, FileExt, FilePath, FileDay, FileDateTime.Value, FileSize.Value}))
        return true;
    switch (kind) {
    case eMediaKind::Image:
        return bImages
               && AnyTolerance({ImageMetadataDeviceName, ImageProportion.Value, ImageDimension.Value, ImageMetadataDay,
                                ImageMetadataDateTime.Value, ImageMetadataGPS.Value});
    case eMediaKind::Video:
        return AnyTolerance(
            {VideoProportion.Value, VideoDimension.Value, VideoFPS, VideoBitrate, VideoDuration.Value});
    case eMediaKind::Audio:
        return AnyTolerance({AudioSampleRate, AudioBitrate, AudioMetadataYear, AudioMetadataTitle, AudioMetadataAlbum,
                             AudioMetadataArtist, AudioMetadataGenre, AudioMetadataComment, AudioDuration.Value});
    default:
        return false;
    }
}

bool sCriteria::IsPoolEnabled(std::int32_t kind) const
{
    if (Mode == 0)
        return kind == eMediaKind::FileX;
    switch (kind) {
    case eMediaKind::Image: return bImages;
    case eMediaKind::Video: return bVideos;
    case eMediaKind::Audio: return bAudios;
    default: return false;
    }
}

QString sCriteria::ToText(bool shortForm) const
{
    QString t;
    if (Mode == 0)
        LogLine(t, QStringLiteral("Mode: Identical\tSame content:") + LogBool(bSameContent));
    else if (Mode == 1)
        LogLine(t, QStringLiteral("Mode: Media Similar Content\tSensibility:") + QString::number(Sensibility));
    else
        LogLine(t, QStringLiteral("Mode: Media Not Similar Content"));

    if (bPropertiesCriteria) {
        LogLine(t, QStringLiteral("Properties criteria"));
        LogLine(t, QStringLiteral("\tSame filename:") + Number(FileName));
        LogLine(t, QStringLiteral("\tSame extension:") + Number(FileExt));
        LogLine(t, QStringLiteral("\tSame path:") + Number(FilePath));
        LogLine(t, QStringLiteral("\tSame size:") + Number(FileSize));
        LogLine(t, QStringLiteral("\tSame day:") + Number(FileDay));
        LogLine(t, QStringLiteral("\tSame datetime:") + Number(FileDateTime));
        LogLine(t, QString());
    }

    if (Mode == 1 || Mode == 2) {
        LogLine(t, QStringLiteral("Image criteria:"));
        LogLine(t, QStringLiteral("\tImages:") + LogBool(bImages));
        LogLine(t, QStringLiteral("\tSame proportion:") + Number(ImageProportion));
        LogLine(t, QStringLiteral("\tSame Dimension:") + Number(ImageDimension));
        LogLine(t, QStringLiteral("\tInclude RotSym:") + LogBool(bImageRotSym));
        LogLine(t, QStringLiteral("\tInclude Negative:") + LogBool(bImageNegative));
        LogLine(t, QStringLiteral("\tSame device name:") + Number(ImageMetadataDeviceName));
        LogLine(t, QStringLiteral("\tSame day:") + Number(ImageMetadataDay));
        LogLine(t, QStringLiteral("\tSame period:") + Number(ImageMetadataDateTime));
        LogLine(t, QStringLiteral("\tSame position GPS:") + Number(ImageMetadataGPS));
        LogLine(t, QStringLiteral("\tSame orientation:") + QString::number(ImageOrientation));
        LogLine(t, QStringLiteral("Video criteria:"));
        LogLine(t, QStringLiteral("\tVideos:") + LogBool(bVideos));
        LogLine(t, QStringLiteral("\tSame proportion:") + Number(VideoProportion));
        LogLine(t, QStringLiteral("\tSame dimension:") + Number(VideoDimension));
        LogLine(t, QStringLiteral("\tSame orientation:") + QString::number(VideoOrientation));
        LogLine(t, QStringLiteral("\tSame fps:") + Number(VideoFPS));
        LogLine(t, QStringLiteral("\tSame Bitrate:") + Number(VideoBitrate));
        LogLine(t, QStringLiteral("\tSame duration:") + Number(VideoDuration));
        LogLine(t, QStringLiteral("\tSame codec:") + LogBool(bVideoCodec));
        LogLine(t, QStringLiteral("Audio criteria:"));
        LogLine(t, QStringLiteral("\tAudios:") + LogBool(bAudios));
        LogLine(t, QStringLiteral("\tSame title:") + Number(AudioMetadataTitle));
        LogLine(t, QStringLiteral("\tSame album:") + Number(AudioMetadataAlbum));
        LogLine(t, QStringLiteral("\tSame artist:") + Number(AudioMetadataArtist));
        LogLine(t, QStringLiteral("\tSame genre:") + Number(AudioMetadataGenre));
        LogLine(t, QStringLiteral("\tSame comment:") + Number(AudioMetadataComment));
        LogLine(t, QStringLiteral("\tSame year:") + Number(AudioMetadataYear));
        LogLine(t, QStringLiteral("\tSame sampling rate:") + Number(AudioSampleRate));
        LogLine(t, QStringLiteral("\tSame Bitrate:") + Number(AudioBitrate));
        LogLine(t, QStringLiteral("\tSame duration:") + Number(AudioDuration));
        LogLine(t, QStringLiteral("\tSame codec:") + LogBool(bAudioCodec));
    }

    if (!shortForm) {
        LogLine(t, QStringLiteral("\r\nConstantes calculated"));
        LogLine(t, QStringLiteral("\tbCompareContent:") + LogBool(bCompareContent));
        LogLine(t, QStringLiteral("\tbCompareContentWithSameCRC2:") + LogBool(bCompareContentWithSameCRC2));
        LogLine(t, QStringLiteral("\tbRetrieveInfo:") + LogBool(bRetrieveInfo));
        LogLine(t, QStringLiteral("\tbModeMediaInModeFileX:") + LogBool(bModeMediaInModeFileX));
        LogLine(t, QStringLiteral("\tbRetrieveMetadata:") + LogBool(bRetrieveMetadata));
    }
    return t;
}
