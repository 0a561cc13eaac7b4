#include "media/MediaPropertyItem.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixelFormat>

#include "media/MediaInfo.h"
#include "media/MetadataImage.h"
#include "platform/FileAccess.h"
#include "platform/FileSystem.h"

namespace {

std::atomic<TStreamFactsReader> gStreamFactsReader{nullptr};

// A rating of stars as the percent the property store gives it.
std::uint32_t StarsToPercent(std::int64_t stars)
{
    static constexpr std::uint32_t kPercents[6] = {0, 1, 25, 50, 75, 99};
    if (stars <= 0)
        return 0;
    return stars >= 5 ? 99 : kPercents[stars];
}

// The decimal number at text[at]: its value and its digits before the point.
bool ReadDecimal(const QString& text, qsizetype& at, double& value, int& integerDigits)
{
    const qsizetype start = at;
    integerDigits = 0;
    while (at < text.size() && text.at(at).isDigit()) {
        ++at;
        ++integerDigits;
    }
    if (at < text.size() && text.at(at) == QLatin1Char('.')) {
        ++at;
        while (at < text.size() && text.at(at).isDigit())
            ++at;
    }
    if (integerDigits == 0)
        return false;
    bool ok = false;
    value = text.mid(start, at - start).toDouble(&ok);
    return ok;
}

// One signed coordinate of degreeDigits digits of degrees, in any of the
// three forms: degrees, degrees and minutes, degrees, minutes and seconds.
bool ReadCoordinate(const QString& text, qsizetype& at, int degreeDigits, double& degrees)
{
    if (at >= text.size() || (text.at(at) != QLatin1Char('+') && text.at(at) != QLatin1Char('-')))
        return false;
    const bool negative = text.at(at) == QLatin1Char('-');
    ++at;
    double value = 0.0;
    int digits = 0;
    if (!ReadDecimal(text, at, value, digits))
        return false;
    if (digits == degreeDigits + 2) { // DDMM.M
        const double wholeDegrees = std::floor(value / 100.0);
        value = wholeDegrees + (value - wholeDegrees * 100.0) / 60.0;
    } else if (digits == degreeDigits + 4) { // DDMMSS.S
        const double wholeDegrees = std::floor(value / 10000.0);
        const double rest = value - wholeDegrees * 10000.0;
        const double minutes = std::floor(rest / 100.0);
        value = wholeDegrees + minutes / 60.0 + (rest - minutes * 100.0) / 3600.0;
    } else if (digits > degreeDigits) {
        return false;
    }
    degrees = negative ? -value : value;
    return true;
}

// A metadata number's leading digits ("5/12" gives 5); nothing without one.
std::optional<std::uint64_t> LeadingNumber(const QString& text, int maxDigits)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    std::uint64_t number = 0;
    int digits = 0;
    while (at < text.size() && digits < maxDigits && text.at(at).isDigit()) {
        number = number * 10 + std::uint64_t(text.at(at).digitValue());
        ++at;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return number;
}

} // namespace

bool ParseIso6709(const QString& text, double& latitude, double& longitude, std::optional<double>& altitude)
{
    qsizetype at = 0;
    double lat = 0.0, lon = 0.0;
    if (!ReadCoordinate(text, at, 2, lat) || !ReadCoordinate(text, at, 3, lon))
        return false;
    if (std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0)
        return false;
    latitude = lat;
    longitude = lon;
    altitude.reset();
    if (at < text.size() && (text.at(at) == QLatin1Char('+') || text.at(at) == QLatin1Char('-'))) {
        const bool negative = text.at(at) == QLatin1Char('-');
        ++at;
        double metres = 0.0;
        int digits = 0;
        if (ReadDecimal(text, at, metres, digits))
            altitude = negative ? -metres : metres;
    }
    return true;
}

TStreamFactsReader SetStreamFactsReader(TStreamFactsReader reader)
{
    return gStreamFactsReader.exchange(reader);
}

TMediaPropertyItem::TMediaPropertyItem(const QString& path, MediaKind kind) : path_(path), kind_(kind) {}

TMediaPropertyItem::~TMediaPropertyItem() = default;

bool TMediaPropertyItem::GetProperty(ePropertyKey key, sPropertyValue& value)
{
    switch (kind_) {
    case MediaKind::Image:
        return ImageProperty(key, value);
    case MediaKind::Video:
    case MediaKind::Audio:
        return StreamProperty(key, value);
    default:
        return false;
    }
}

TExif* TMediaPropertyItem::Holder()
{
    if (!holderTried_) {
        holderTried_ = true;
        auto holder = std::make_unique<TExif>();
        if (holder->Open(path_) == 0 && holder->Analyse() == 0)
            holder_ = std::move(holder);
    }
    return holder_.get();
}

const TMediaPropertyItem::sHeader& TMediaPropertyItem::Header()
{
    if (!header_) {
        header_ = sHeader{};
        // The file is opened by its encoded name; the reader gets the device.
        const int handle = OpenFileEx(path_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (handle >= 0) {
            QFile file;
            if (file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                QImageReader reader(&file);
                // The quick test of the data comes before the header is read:
                // some handlers (ICO) answer no to it once they have read it.
                const bool readable = reader.canRead();
                const QSize size = reader.size();
                if (size.isValid()) {
                    header_->Width = std::uint32_t(size.width());
                    header_->Height = std::uint32_t(size.height());
                }
                // A handler that failed on the header (a JPEG cut or damaged
                // in its segments) gives no size, and as its format whatever
                // its field held: the format is asked only after a header
                // was read, and taken only when it is one of QImage's.
                if (readable && size.isValid()) {
                    const QImage::Format format = reader.imageFormat();
                    if (format > QImage::Format_Invalid && format < QImage::NImageFormats)
                        header_->Depth = QImage::toPixelFormat(format).bitsPerPixel();
                }
            } else {
                TFileHandle owner(handle);
            }
        }
    }
    return *header_;
}

bool TMediaPropertyItem::ImageProperty(ePropertyKey key, sPropertyValue& value)
{
    switch (key) {
    case ePropertyKey::ImageHorizontalSize:
    case ePropertyKey::ImageVerticalSize: {
        std::int32_t width = 0, height = 0;
        if (TExif* holder = Holder())
            holder->GetDimensions(width, height);
        if (width > 0 && height > 0) {
            value.Number = std::uint64_t(key == ePropertyKey::ImageHorizontalSize ? width : height);
            return true;
        }
        const sHeader& header = Header();
        if (header.Width == 0 || header.Height == 0)
            return false;
        value.Number = key == ePropertyKey::ImageHorizontalSize ? header.Width : header.Height;
        return true;
    }
    case ePropertyKey::ImageBitDepth: {
        // The holder's when the file gave one (a JPEG's frame, a record's
        // samples); else the header's.
        if (TExif* holder = Holder()) {
            if (holder->BitsPerPixel != 0 ||
                (holder->ExifData != nullptr && holder->ExifData->BitsPerSample * holder->ExifData->SamplesPerPixel != 0)) {
                value.Number = std::uint64_t(holder->GetBitsPerPixel());
                return true;
            }
        }
        const sHeader& header = Header();
        if (header.Depth == 0)
            return false;
        value.Number = header.Depth;
        return true;
    }
    default:
        break;
    }

    // The record, opened with the holder when a key of it is first asked.
    const auto record = [this]() -> const TExifData* {
        TExif* holder = Holder();
        return holder != nullptr ? holder->ExifData.get() : nullptr;
    };
    bool found = false;
    const auto integer = [&](std::uint16_t tag) {
        const TExifData* data = record();
        if (data == nullptr)
            return false;
        const std::int64_t number = data->GetTagInteger(tag, &found);
        value.Number = std::uint64_t(number);
        return found;
    };
    const auto text = [&](std::uint16_t tag) {
        const TExifData* data = record();
        if (data == nullptr)
            return false;
        QString content = data->GetTagText(tag, &found);
        if (found)
            value.Text = std::move(content);
        return found;
    };
    const auto rational = [&](std::uint16_t tag) {
        const TExifData* data = record();
        if (data == nullptr)
            return false;
        const SRational number = data->GetTagRational(tag, &found);
        value.Real = number.Denominator == 0 ? 0.0 : double(number.Numerator) / double(number.Denominator);
        return found;
    };
    // The longitude's or the latitude's degrees, minutes and seconds, or its
    // reference letter.
    const auto coordinate = [&](bool longitude, bool letter) {
        const TExifData* data = record();
        if (data == nullptr || (longitude ? data->bLongitude : data->bLatitude) == 0)
            return false;
        if (letter) {
            const char ref = longitude ? data->LongitudeRef : data->LatitudeRef;
            value.Text = ref != 0 ? QString(QLatin1Char(ref)) : QString();
        } else if (longitude) {
            value.Reals = {data->LongitudeDeg, data->LongitudeMin, data->LongitudeSec};
        } else {
            value.Reals = {data->LatitudeDeg, data->LatitudeMin, data->LatitudeSec};
        }
        return true;
    };
    switch (key) {
    case ePropertyKey::PhotoOrientation:
        return integer(kTagOrientation);
    case ePropertyKey::PhotoCameraModel:
        return text(kTagModel);
    case ePropertyKey::PhotoCameraSerialNumber:
        return text(kTagCameraSerialNumber);
    case ePropertyKey::PhotoExposureTimeNumerator:
    case ePropertyKey::PhotoExposureTimeDenominator: {
        const TExifData* data = record();
        if (data == nullptr)
            return false;
        const SRational exposure = data->GetTagRational(kTagExposureTime, &found);
        value.Number = std::uint32_t(key == ePropertyKey::PhotoExposureTimeNumerator ? exposure.Numerator
                                                                                      : exposure.Denominator);
        return found;
    }
    case ePropertyKey::PhotoISOSpeed:
        return integer(kTagIsoSpeed);
    case ePropertyKey::PhotoFNumber:
        return rational(kTagFNumber);
    case ePropertyKey::PhotoFocalLength:
        return rational(kTagFocalLength);
    case ePropertyKey::GpsLongitude:
        return coordinate(true, false);
    case ePropertyKey::GpsLongitudeRef:
        return coordinate(true, true);
    case ePropertyKey::GpsLatitude:
        return coordinate(false, false);
    case ePropertyKey::GpsLatitudeRef:
        return coordinate(false, true);
    case ePropertyKey::GpsAltitude: {
        const TExifData* data = record();
        if (data == nullptr || data->bAltitude == 0)
            return false;
        value.Real = data->AltitudeRef != 0 ? -double(data->Altitude) : double(data->Altitude);
        return true;
    }
    case ePropertyKey::Keywords: {
        const TExif* holder = Holder();
        if (holder == nullptr)
            return false;
        value.List = GetImageKeywords(*holder);
        return !value.List.isEmpty();
    }
    case ePropertyKey::PhotoDateTaken: {
        const TExifData* data = record();
        FILETIME date;
        if (data == nullptr || !ExifDateTaken(*data, date))
            return false;
        value.Number = FileTimeToUInt64(date);
        return true;
    }
    case ePropertyKey::RatingText:
    case ePropertyKey::Rating: {
        const TExifData* data = record();
        if (data == nullptr)
            return false;
        std::uint32_t percent = 0;
        bool percentFound = false;
        const std::int64_t stored = data->GetTagInteger(kTagRatingPercent, &percentFound);
        if (percentFound) {
            percent = stored <= 0 ? 0 : stored >= 99 ? 99 : std::uint32_t(stored);
        } else {
            const std::int64_t stars = data->GetTagInteger(kTagRating, &found);
            if (!found)
                return false;
            percent = StarsToPercent(stars);
        }
        if (key == ePropertyKey::RatingText)
            value.Text = QString::number(percent);
        else
            value.Number = percent;
        return true;
    }
    default:
        return false; // no source of an image serves it
    }
}

const sStreamFacts* TMediaPropertyItem::Facts()
{
    if (!factsTried_) {
        factsTried_ = true;
        if (const TStreamFactsReader reader = gStreamFactsReader.load()) {
            sStreamFacts facts;
            if (reader(path_, facts))
                facts_ = std::move(facts);
        }
    }
    return facts_ ? &*facts_ : nullptr;
}

std::optional<QString> TMediaPropertyItem::Metadata(const QString& key)
{
    const sStreamFacts* facts = Facts();
    if (facts == nullptr)
        return std::nullopt;
    for (const auto* map : {&facts->ContainerMetadata, &facts->AudioMetadata})
        for (const auto& [name, text] : *map)
            if (name.compare(key, Qt::CaseInsensitive) == 0 && !text.isEmpty())
                return text;
    return std::nullopt;
}

bool TMediaPropertyItem::StreamProperty(ePropertyKey key, sPropertyValue& value)
{
    switch (key) {
    case ePropertyKey::ImageHorizontalSize:
    case ePropertyKey::ImageVerticalSize:
    case ePropertyKey::ImageBitDepth:
    case ePropertyKey::PhotoOrientation:
    case ePropertyKey::PhotoCameraSerialNumber:
    case ePropertyKey::PhotoExposureTimeNumerator:
    case ePropertyKey::PhotoExposureTimeDenominator:
    case ePropertyKey::PhotoISOSpeed:
    case ePropertyKey::PhotoFNumber:
    case ePropertyKey::PhotoFocalLength:
    case ePropertyKey::PhotoDateTaken:
    case ePropertyKey::DocumentDateCreated:
    case ePropertyKey::Keywords:
    case ePropertyKey::RatingText:
    case ePropertyKey::Rating:
        return false; // no stream fact serves it
    default:
        break;
    }
    const sStreamFacts* facts = Facts();
    if (facts == nullptr)
        return false;
    const auto number = [&](std::uint64_t n) {
        value.Number = n;
        return n != 0;
    };
    const auto textKey = [&](const char* name) {
        std::optional<QString> text = Metadata(QLatin1String(name));
        if (text)
            value.Text = std::move(*text);
        return text.has_value();
    };
    const auto listKey = [&](const char* name) {
        std::optional<QString> text = Metadata(QLatin1String(name));
        if (text)
            value.List = QStringList{*text};
        return text.has_value();
    };
    // A video's position, as its "location" gives it.
    const auto position = [&](double& latitude, double& longitude, std::optional<double>& altitude) {
        if (kind_ != MediaKind::Video)
            return false;
        for (const char* name : {"location", "com.apple.quicktime.location.ISO6709"})
            if (std::optional<QString> text = Metadata(QLatin1String(name)))
                if (ParseIso6709(*text, latitude, longitude, altitude))
                    return true;
        return false;
    };
    double latitude = 0.0, longitude = 0.0;
    std::optional<double> altitude;
    switch (key) {
    case ePropertyKey::VideoFrameWidth:
        return facts->Video && number(facts->Video->Width);
    case ePropertyKey::VideoFrameHeight:
        return facts->Video && number(facts->Video->Height);
    case ePropertyKey::VideoOrientation:
        if (!facts->Video)
            return false;
        value.Number = std::uint32_t(facts->Video->Rotation);
        return true;
    case ePropertyKey::VideoEncodingBitrate:
        return facts->Video && number(facts->Video->Bitrate);
    case ePropertyKey::VideoFrameRate:
        return facts->Video && number(facts->Video->FrameRate);
    case ePropertyKey::AudioChannelCount:
        return facts->Audio && number(facts->Audio->Channels);
    case ePropertyKey::AudioSampleRate:
        return facts->Audio && number(facts->Audio->SampleRate);
    case ePropertyKey::AudioEncodingBitrate:
        if (!facts->Audio)
            return false;
        if (facts->Audio->Bitrate == 0 && !facts->Video)
            return number(facts->ContainerBitrate);
        return number(facts->Audio->Bitrate);
    case ePropertyKey::MediaDuration:
        return number(facts->Duration);
    case ePropertyKey::Title:
        return textKey("title");
    case ePropertyKey::MusicAlbumTitle:
        return textKey("album");
    case ePropertyKey::MusicArtist:
        return listKey("artist");
    case ePropertyKey::MusicGenre:
        return listKey("genre");
    case ePropertyKey::MusicTrackNumber: {
        const std::optional<QString> text = Metadata(QStringLiteral("track"));
        const std::optional<std::uint64_t> track = text ? LeadingNumber(*text, 9) : std::nullopt;
        return track && number(*track);
    }
    case ePropertyKey::MediaYear: {
        const std::optional<QString> text = Metadata(QStringLiteral("date"));
        if (!text)
            return false;
        // The first four digits of the date.
        QString digits;
        for (const QChar c : *text) {
            if (c.isDigit())
                digits += c;
            if (digits.size() == 4)
                break;
        }
        return digits.size() == 4 && number(digits.toULongLong());
    }
    case ePropertyKey::PhotoCameraModel:
        return kind_ == MediaKind::Video && textKey("com.apple.quicktime.model");
    case ePropertyKey::GpsLatitude:
    case ePropertyKey::GpsLongitude:
        if (!position(latitude, longitude, altitude))
            return false;
        value.Reals = {std::fabs(key == ePropertyKey::GpsLatitude ? latitude : longitude), 0.0, 0.0};
        return true;
    case ePropertyKey::GpsLatitudeRef:
        if (!position(latitude, longitude, altitude))
            return false;
        value.Text = latitude < 0 ? QStringLiteral("S") : QStringLiteral("N");
        return true;
    case ePropertyKey::GpsLongitudeRef:
        if (!position(latitude, longitude, altitude))
            return false;
        value.Text = longitude < 0 ? QStringLiteral("W") : QStringLiteral("E");
        return true;
    case ePropertyKey::GpsAltitude:
        if (!position(latitude, longitude, altitude) || !altitude)
            return false;
        value.Real = *altitude;
        return true;
    default:
        return false;
    }
}

std::unique_ptr<TPropertyItem> MakeMediaPropertyItem(const QString& path, const TIdCardsExt* cards)
{
    if (path.isEmpty() || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    MediaKind kind = MediaKind::None;
    if (cards != nullptr) {
        try {
            kind = cards->GetFileType(path.toLower());
        } catch (const std::invalid_argument&) {
            return nullptr; // a name no file can have
        }
    }
    return std::make_unique<TMediaPropertyItem>(path, kind);
}
