// The properties of the one selected file: its rows of labels and values for
// the page's properties grid, from its media-information record (read on the
// metadata thread) and its cache row.

#include <charconv>
#include <cstdint>

#include <QStringList>

#include "app/Lang.h"
#include "lib/LibGenDateTexts.h"
#include "lib/LibGenEnclosed.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataImage.h"
#include "mediabase/CodecIds.h"
#include "platform/FormatSettings.h"
#include "platform/RtlText.h"
#include "platform/WinTime.h"
#include "results/ScanGrid.h"
#include "results/ScanGrid2.h"
#include "results/ScanGridPage.h"
#include "scan/ScanItem.h"

namespace {

// A coordinate in its shortest exact text, with the user's decimal separator.
QString CoordinateText(float value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    QString text = QString::fromLatin1(digits, int(end - digits));
    text.replace(QLatin1Char('.'), GetFormatSettings().DecimalSeparator);
    return text;
}

QString Fixed(double value, int digits)
{
    return FloatToStrFixed(value, 7, digits, GetFormatSettings().DecimalSeparator);
}

class TRows
{
public:
    void Add(int labelId, const QString& value)
    {
        labels.append(GetLangText(labelId));
        values.append(value);
    }
    QStringList labels;
    QStringList values;
};

} // namespace

void TScanDrawGrid::ShowItemProperties(TScanItem* item)
{
    if (!results_.Options().ShowExif)
        return;
    IScanGridPage* page = GridPage();
    if (item == nullptr) {
        if (results_.SelectedItems().size() != 1) {
            if (page != nullptr)
                page->HideExif();
            return;
        }
        item = results_.SelectedItems().front();
    }
    if (item->display == nullptr || results_.States().Read(item).fileState > 1) {
        if (page != nullptr)
            page->HideExif();
        return;
    }
    // The thread hands the record over whole: once seen here it is filled.
    sItemCache& state = CacheOf(item);
    const auto* record = static_cast<const TCellMediaInfo*>(state.mediaInfo.get());
    if (record == nullptr) {
        if (ExifThread != nullptr)
            ExifThread->QueueItem(item, state, Handle());
        return;
    }
    if (page == nullptr)
        return;
    const TMediaInfo& info = record->Info;
    const std::uint32_t mask = info.FoundMask;
    const int pool = item->PoolKind();
    const int card = item->Card() != nullptr ? int(item->Card()->FT) : 0;
    const sTFRow row = item->RowImage();
    const bool identical = pool == 0;
    const bool videoOrAudio = card == 2 || card == 3;
    TRows rows;

    if ((mask & miRating) != 0)
        rows.Add(15922, RatingToStars(info.Rating));
    if ((mask & miKeywords) != 0 && !info.Keywords.isEmpty())
        rows.Add(15921, info.Keywords);
    if (info.Date.dwLowDateTime != 0 || info.Date.dwHighDateTime != 0) {
        SYSTEMTIME date;
        if (FileTimeToSystemTime(info.Date, date))
            rows.Add(15906, SystemTimeToStr(date, results_.Options().DateFormat));
    }
    if (identical && (card == 1 || card == 2) && info.Width != 0 && info.Height != 0)
        rows.Add(15900, QString::number(info.Width) + QStringLiteral("x") + QString::number(info.Height));
    if (identical && videoOrAudio && info.Duration != 0) {
        rows.Add(15911, info.Duration < 3600000 ? MsToMinSecStr(info.Duration, QStringLiteral("%.2d:%.2d"), false)
                                                : MsToHmsStr(info.Duration, QStringLiteral("%.1d:%.2d:%.2d"), false));
    }
    if ((mask & miCameraModel) != 0) {
        QString model = info.CameraModel;
        if (!info.CameraSerial.isEmpty())
            model += QStringLiteral(" SN:") + info.CameraSerial;
        rows.Add(15905, model);
    }
    if (row.orientation != 0)
        rows.Add(15920, QString::number(OrientationToAngle(std::uint32_t(std::uint8_t(row.orientation)), true))
                            + QChar(0x00B0));
    if ((mask & miExposureTime) != 0 && info.ExposureDen != 0)
        rows.Add(15904, QString::number(std::int32_t(info.ExposureNum)) + QStringLiteral("/")
                            + QString::number(std::int32_t(info.ExposureDen)) + QStringLiteral(" s"));
    if ((mask & miISO) != 0 && info.ISO != 0)
        rows.Add(15903, QString::number(info.ISO));
    if ((mask & miFNumber) != 0 && info.FNumber != 0.0)
        rows.Add(15916, QStringLiteral("F/") + Fixed(info.FNumber, 2));
    if ((mask & miFocalLength) != 0 && info.FocalLength != 0.0)
        rows.Add(15917, Fixed(info.FocalLength, 2) + QStringLiteral(" mm"));
    if ((mask & miTitle) != 0)
        rows.Add(15910, info.Title);
    if ((mask & miTrack) != 0 && info.Track != 0)
        rows.Add(15907, QString::number(info.Track));
    if ((mask & miArtist) != 0)
        rows.Add(15908, info.Artist);
    if ((mask & miAlbum) != 0)
        rows.Add(15909, info.Album);
    if ((mask & miGenre) != 0)
        rows.Add(15923, info.Genre);
    if ((mask & miComment) != 0)
        rows.Add(15924, info.Comment);
    if ((mask & miYear) != 0 && info.Year != 0)
        rows.Add(15918, QString::number(std::int32_t(info.Year)));
    if (pool >= 1 && pool <= 3 && row.codec != 0) {
        QString name;
        rows.Add(15919, GetCodecIdName(name, row.codec));
    }
    if (pool == 2) {
        if (const std::int32_t bitrate = std::int32_t(item->GetBitrate()); bitrate != 0)
            rows.Add(15912, QString::number(bitrate / 1000) + QStringLiteral(" kbps"));
    } else if (identical && videoOrAudio && info.Bitrate != 0) {
        rows.Add(15912, QString::number(info.Bitrate / 1000) + QStringLiteral(" kbps"));
    }
    if (pool == 2 && row.rate != 0)
        rows.Add(15913, Fixed(row.rate / 1000.0, 4) + QStringLiteral(" fps"));
    else if (identical && card == 2 && info.FrameRate != 0)
        rows.Add(15913, Fixed(info.FrameRate / 1000.0, 4) + QStringLiteral(" fps"));
    if (pool == 3)
        rows.Add(15915, QString::number(row.rate) + QStringLiteral(" Hz"));
    else if (identical && card == 3 && info.SampleRate != 0)
        rows.Add(15915, QString::number(info.SampleRate) + QStringLiteral(" Hz"));
    if (pool == 2 || pool == 3)
        rows.Add(15914, QString::number(std::int32_t(row.depth)));
    else if (identical && videoOrAudio && info.Channels != 0)
        rows.Add(15914, QString::number(info.Channels));
    if (pool == 1 && row.depth != 0)
        rows.Add(15901, QString::asprintf("%i", int(row.depth)));

    if ((mask & miGpsPosition) != 0 && !(info.Latitude == 0.0f && info.Longitude == 0.0f)) {
        page->ShowExif(&rows.labels, &rows.values, CoordinateText(info.Latitude), CoordinateText(info.Longitude),
                       QString::number(info.Altitude));
    } else {
        page->ShowExif(&rows.labels, &rows.values);
    }
}
