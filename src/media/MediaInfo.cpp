#include "media/MediaInfo.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "lib/LibGenDateTexts.h"
#include "media/IdCards.h"
#include "media/MediaPropertyItem.h"
#include "media/MetadataAudio.h"
#include "media/MetadataImage.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlExceptions.h"

namespace {

const QString kUnit = QStringLiteral("MediaInfo");

std::atomic<std::int32_t> gMetadataAlgo{1};
std::atomic<TPropertyItemMaker> gPropertyItemMaker{&MakeMediaPropertyItem};

std::int32_t OrientationAngle(std::uint64_t orientation)
{
    return OrientationToAngle(static_cast<std::uint8_t>(orientation), false);
}

// Stars of a rating of 1 to 99.
std::uint8_t RatingStars(std::uint32_t rating)
{
    if (rating == 0)
        return 0;
    if (rating <= 12)
        return 1;
    if (rating <= 37)
        return 2;
    if (rating <= 62)
        return 3;
    if (rating <= 87)
        return 4;
    return 5;
}

double RationalValue(const SRational& value)
{
    return value.Denominator == 0 ? 0.0 : double(value.Numerator) / double(value.Denominator);
}

// The extension of the path's last component, dot included, lower-cased;
// empty when that component has no dot. Any text is accepted.
QString LowerExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return QString();
    return path.mid(dot).toLower();
}

} // namespace

// The initial values are the members' own.
TMediaInfo::TMediaInfo() = default;

TMediaInfo::TMediaInfo(sInitFromFile, const QString& path, std::uint32_t mask, bool ownReaders,
                       const TIdCardsExt* cards)
{
    RetreiveInfo(path, mask, ownReaders, cards);
}

TMediaInfo::~TMediaInfo() = default;

void SetMetadataAlgo(std::int32_t value)
{
    gMetadataAlgo.store(value, std::memory_order_relaxed);
}

std::int32_t GetMetadataAlgo()
{
    return gMetadataAlgo.load(std::memory_order_relaxed);
}

TPropertyItemMaker SetPropertyItemMaker(TPropertyItemMaker maker)
{
    return gPropertyItemMaker.exchange(maker);
}

std::unique_ptr<TPropertyItem> MakePropertyItem(const QString& path, const TIdCardsExt* cards)
{
    const TPropertyItemMaker maker = gPropertyItemMaker.load();
    return maker != nullptr ? maker(path, cards) : nullptr;
}

bool ExifDateTaken(const TExifData& data, FILETIME& date)
{
    bool found = false;
    QString text = data.GetTagText(kTagDateTimeOriginal, &found);
    if (text.isEmpty())
        text = data.GetTagText(kTagModifyDate, &found);
    if (!found)
        return false;
    SYSTEMTIME fields;
    try {
        fields = ParseIsoDateTime(text);
    } catch (const EConvertError&) {
        return false; // a date left blank, as EXIF allows for an unknown one
    }
    if (fields.wYear == 0)
        return false;
    return SystemTimeToFileTime(fields, date);
}

void TMediaInfo::RetreiveInfo(const QString& path, std::uint32_t mask, bool ownReaders, const TIdCardsExt* cards)
{
    if (mask == 0)
        return;
    const QString extension = LowerExtension(path);
    // The catalogue refuses a name with a NUL character; no file has one.
    if (GetMetadataAlgo() == 1 && ownReaders && cards != nullptr && !path.contains(QChar(0))) {
        const MediaKind kind = cards->GetFileType(path.toLower());
        if (kind == MediaKind::Image) {
            const std::uint16_t format = extension.isEmpty() ? 0 : cards->GetFileFormat(extension);
            if (GetExifSupportLevel(format, extension) != 0) {
                TExif holder;
                if (holder.Open(path) != 0 || holder.Analyse() != 0) {
                    LogAdd(kUnit, __LINE__, QStringLiteral("RetreiveInfo"),
                           QStringLiteral("TExif Metadata extraction failed!!"), eLogLevel::Verbose,
                           FileNameForLog(path), -1, false);
                } else if (holder.ExifData != nullptr) {
                    ReadExifData(*holder.ExifData, mask);
                    return;
                }
            }
        } else if (kind == MediaKind::Audio) {
            TMetadataAudio reader;
            reader.OpenFile(path, cards);
            if (reader.GetMetadata(std::int64_t(mask), *this) == 0)
                return;
        }
    }
    if (const std::unique_ptr<TPropertyItem> item = MakePropertyItem(path, cards))
        ReadShellProperties(*item, mask);
}

void TMediaInfo::ReadExifData(const TExifData& data, std::uint32_t mask)
{
    bool found = false;
    if (mask & miDateTaken) {
        FILETIME date;
        if (ExifDateTaken(data, date)) {
            Date = date;
            FoundMask |= miDateTaken;
        }
    }
    if (mask & miCameraModel) {
        CameraModel = data.GetTagText(kTagModel, &found);
        if (found)
            FoundMask |= miCameraModel;
    }
    if (mask & miCameraSerial) {
        CameraSerial = data.GetTagText(kTagCameraSerialNumber, &found);
        if (found)
            FoundMask |= miCameraSerial;
    }
    if (mask & miPhotoOrientation) {
        RotationAngle = OrientationAngle(std::uint64_t(data.GetTagInteger(kTagOrientation, &found)));
        if (found)
            FoundMask |= miPhotoOrientation;
    }
    if (mask & miExposureTime) {
        const SRational exposure = data.GetTagRational(kTagExposureTime, &found);
        if (found) {
            ExposureNum = static_cast<std::uint32_t>(exposure.Numerator);
            ExposureDen = static_cast<std::uint32_t>(exposure.Denominator);
            FoundMask |= miExposureTime;
        }
    }
    if (mask & miISO) {
        ISO = static_cast<std::uint16_t>(data.GetTagInteger(kTagIsoSpeed, &found));
        if (found)
            FoundMask |= miISO;
    }
    if (mask & miRating) {
        Rating = static_cast<std::uint8_t>(data.GetTagInteger(kTagRating, &found));
        if (found)
            FoundMask |= miRating;
    }
    if (mask & miFNumber) {
        const SRational number = data.GetTagRational(kTagFNumber, &found);
        if (found) {
            FNumber = RationalValue(number);
            FoundMask |= miFNumber;
        }
    }
    if (mask & miFocalLength) {
        const SRational length = data.GetTagRational(kTagFocalLength, &found);
        if (found) {
            FocalLength = RationalValue(length);
            FoundMask |= miFocalLength;
        }
    }
    if (mask & miGpsPosition) {
        bool all = false;
        Longitude = data.GetTagReal(kTagGpsLongitude, &found);
        if (found) {
            Latitude = data.GetTagReal(kTagGpsLatitude, &found);
            if (found) {
                const std::int64_t metres = data.GetTagInteger(kTagGpsAltitude, &found);
                // Beyond 16 bits the altitude is unknown, as the item's path has it.
                Altitude = metres >= -32768 && metres <= 32767 ? static_cast<std::int16_t>(metres) : kNoAltitude;
                all = found;
            }
        }
        if (all) {
            FoundMask |= miGpsPosition;
        } else {
            Latitude = kNoCoordinate;
            Longitude = kNoCoordinate;
            Altitude = kNoAltitude;
        }
    }
}

// ---- The property item reader ------------------------------------------------

namespace {

// One group of the reader, run under a guard that drops what it raises: the
// rest of the group is skipped and the next group runs.
template <typename Group>
void RunGroup(Group&& group)
{
    try {
        group();
    } catch (...) {
    }
}

} // namespace

void TMediaInfo::ReadShellProperties(TPropertyItem& item, std::uint32_t mask)
{
    // A numeric key: its value, or 0 after a failed read; bit ORed on success.
    const auto number = [&](ePropertyKey key, std::uint32_t bit) -> std::uint64_t {
        sPropertyValue value;
        if (item.GetProperty(key, value)) {
            FoundMask |= bit;
            return value.Number;
        }
        return 0;
    };
    const auto real = [&](ePropertyKey key, std::uint32_t bit) -> double {
        sPropertyValue value;
        if (item.GetProperty(key, value)) {
            FoundMask |= bit;
            return value.Real;
        }
        return 0.0;
    };
    const auto text = [&](ePropertyKey key, std::uint32_t bit, QString& field) {
        sPropertyValue value;
        if (item.GetProperty(key, value) && value.Text) {
            FoundMask |= bit;
            field = *value.Text;
        }
    };
    const auto firstOfList = [&](ePropertyKey key, std::uint32_t bit, QString& field) {
        sPropertyValue value;
        if (item.GetProperty(key, value) && !value.List.isEmpty()) {
            FoundMask |= bit;
            field = value.List.first();
        }
    };
    const auto u32 = [](std::uint64_t value) { return static_cast<std::uint32_t>(value); };
    const auto u16 = [](std::uint64_t value) { return static_cast<std::uint16_t>(value); };

    if (mask & miImageSize)
        RunGroup([&] {
            Width = u32(number(ePropertyKey::ImageHorizontalSize, miImageSize));
            Height = u32(number(ePropertyKey::ImageVerticalSize, miImageSize));
        });
    if (mask & miVideoSize)
        RunGroup([&] {
            Width = u32(number(ePropertyKey::VideoFrameWidth, miVideoSize));
            Height = u32(number(ePropertyKey::VideoFrameHeight, miVideoSize));
        });
    if (mask & miBitDepth)
        RunGroup([&] { BitDepth = u32(number(ePropertyKey::ImageBitDepth, miBitDepth)); });
    if (mask & miPhotoOrientation)
        RunGroup([&] {
            RotationAngle = OrientationAngle(number(ePropertyKey::PhotoOrientation, miPhotoOrientation));
        });
    if (mask & miVideoOrientation)
        RunGroup([&] {
            RotationAngle = static_cast<std::int32_t>(u32(number(ePropertyKey::VideoOrientation, miVideoOrientation)));
        });
    if (mask & miChannels)
        RunGroup([&] { Channels = u32(number(ePropertyKey::AudioChannelCount, miChannels)); });
    if (mask & miSampleRate)
        RunGroup([&] { SampleRate = u32(number(ePropertyKey::AudioSampleRate, miSampleRate)); });
    if (mask & miDuration)
        RunGroup([&] { Duration = u32(number(ePropertyKey::MediaDuration, miDuration) / 10000); });
    if (mask & miGpsPosition)
        RunGroup([&] {
            // Degrees, minutes and seconds with the reference letter; S and W
            // (and only they: the code ORed with 4 is that of W) are negative.
            const auto coordinate = [&](ePropertyKey key, ePropertyKey refKey, float& field) {
                sPropertyValue value;
                if (!item.GetProperty(key, value))
                    return;
                double dms[3] = {0.0, 0.0, 0.0};
                for (std::size_t i = 0; i < 3 && i < value.Reals.size(); ++i)
                    dms[i] = value.Reals[i];
                sPropertyValue ref;
                if (!item.GetProperty(refKey, ref))
                    return;
                FoundMask |= miGpsPosition;
                double degrees = dms[0] + dms[1] / double(60.0f) + dms[2] / double(3600.0f);
                const QString letters = ref.Text.value_or(QString());
                if (!letters.isEmpty() && (letters.at(0).unicode() | 4) == u'W')
                    degrees = -degrees;
                field = static_cast<float>(degrees);
            };
            coordinate(ePropertyKey::GpsLongitude, ePropertyKey::GpsLongitudeRef, Longitude);
            coordinate(ePropertyKey::GpsLatitude, ePropertyKey::GpsLatitudeRef, Latitude);
            sPropertyValue altitude;
            if (item.GetProperty(ePropertyKey::GpsAltitude, altitude)) {
                const double metres = std::trunc(altitude.Real);
                Altitude = metres >= -32768.0 && metres <= 32767.0 ? static_cast<std::int16_t>(metres) : kNoAltitude;
            }
        });
    if (mask & miCameraModel)
        RunGroup([&] { text(ePropertyKey::PhotoCameraModel, miCameraModel, CameraModel); });
    if (mask & miCameraSerial)
        RunGroup([&] { text(ePropertyKey::PhotoCameraSerialNumber, miCameraSerial, CameraSerial); });
    if (mask & miExposureTime)
        RunGroup([&] {
            ExposureNum = u32(number(ePropertyKey::PhotoExposureTimeNumerator, miExposureTime));
            ExposureDen = u32(number(ePropertyKey::PhotoExposureTimeDenominator, miExposureTime));
        });
    if (mask & miISO)
        RunGroup([&] { ISO = u16(number(ePropertyKey::PhotoISOSpeed, miISO)); });
    if (mask & miFNumber)
        RunGroup([&] { FNumber = real(ePropertyKey::PhotoFNumber, miFNumber); });
    if (mask & miFocalLength)
        RunGroup([&] { FocalLength = real(ePropertyKey::PhotoFocalLength, miFocalLength); });
    if (mask & miAlbum)
        RunGroup([&] { text(ePropertyKey::MusicAlbumTitle, miAlbum, Album); });
    if (mask & miArtist)
        RunGroup([&] { firstOfList(ePropertyKey::MusicArtist, miArtist, Artist); });
    if (mask & miGenre)
        RunGroup([&] { firstOfList(ePropertyKey::MusicGenre, miGenre, Genre); });
    if (mask & miTrack)
        RunGroup([&] { Track = u16(number(ePropertyKey::MusicTrackNumber, miTrack)); });
    if (mask & miYear)
        RunGroup([&] { Year = u16(number(ePropertyKey::MediaYear, miYear)); });
    if (mask & miTitle)
        RunGroup([&] { text(ePropertyKey::Title, miTitle, Title); });
    if (mask & miVideoBitrate)
        RunGroup([&] { Bitrate = u32(number(ePropertyKey::VideoEncodingBitrate, miVideoBitrate)); });
    if (mask & miAudioBitrate)
        RunGroup([&] { Bitrate = u32(number(ePropertyKey::AudioEncodingBitrate, miAudioBitrate)); });
    if (mask & miFrameRate)
        RunGroup([&] { FrameRate = u16(number(ePropertyKey::VideoFrameRate, miFrameRate)); });
    if (mask & miDateTaken)
        RunGroup([&] { Date = UInt64ToFileTime(number(ePropertyKey::PhotoDateTaken, miDateTaken)); });
    if (mask & miDocumentDate)
        RunGroup([&] { Date = UInt64ToFileTime(number(ePropertyKey::DocumentDateCreated, miDocumentDate)); });
    if (mask & miKeywords)
        RunGroup([&] { firstOfList(ePropertyKey::Keywords, miKeywords, Keywords); });
    if (mask & miRating)
        RunGroup([&] {
            // The rating is read only when the file holds one.
            sPropertyValue gate;
            if (!item.GetProperty(ePropertyKey::RatingText, gate) || !gate.Text)
                return;
            Rating = RatingStars(u32(number(ePropertyKey::Rating, miRating)));
        });
}
