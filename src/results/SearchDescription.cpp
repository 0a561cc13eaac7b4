#include "results/SearchDescription.h"

#include "lib/LibClassPackedDate.h"
#include "lib/LibGenSizeTexts.h"
#include "platform/FileNameCodec.h"
#include "scan/Scan.h"
#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"

namespace {

const QString kTitleOpener = QStringLiteral("\u25BC  ");
const QString kTitleCloser = QStringLiteral("  \u25BC");
const QString kMediaHead = QStringLiteral("\r\n\r\n   \u2713 ");
const QString kSensitivityHead = QStringLiteral("\r\n\r\n   \u29F0 ");
const QString kPropertiesHead = QStringLiteral("\r\n\r\n   \u25B1 ");
const QString kFiltersHead = QStringLiteral("\r\n\r\n   \u2235 ");
const QString kFoldersHead = QStringLiteral("\r\n\r\n   \u25B0 ");
const QString kItemLine = QStringLiteral("\r\n         \u2611 ");
const QString kToleranceOpener = QStringLiteral(" (\u2206=");
const QString kAlpha = QStringLiteral("\u03B1");
const QChar kEllipsis = QChar(0x2026);
// The longest path filter shown whole.
constexpr qsizetype kPathFilterShown = 70;

using TTexts = std::function<QString(std::int32_t id)>;

// The criterion lines of one section.
class TLines
{
public:
    explicit TLines(const TTexts& text) : texts_(text) {}
    // A switch, or a criterion whose value is not shown.
    void Label(bool on, int id)
    {
        if (on)
            text_ += kItemLine + texts_(id);
    }
    // A tolerance with its unit as the user entered it.
    void Tolerance(const sCriterionValue& value, int id)
    {
        if (value.IsOn())
            Value(id, TScan::CriterionValueText(value, true, true) + QLatin1Char(')'));
    }
    void Tolerance64(const sCriterionValue64& value, int id)
    {
        if (value.IsOn())
            Value(id, TScan::CriterionValueText64(value, true, true) + QLatin1Char(')'));
    }
    // A text distance.
    void Alpha(std::int32_t value, int id)
    {
        if (value != -1)
            Value(id, QString::number(value) + QLatin1Char(' ') + kAlpha + QLatin1Char(')'));
    }
    void Days(std::int32_t value, int id)
    {
        if (value != -1)
            Value(id, QString::number(value) + QLatin1Char(' ') + texts_(12230) + QLatin1Char(')'));
    }
    void Percent(std::int32_t value, int id, bool blank)
    {
        if (value != -1)
            Value(id, QString::number(value) + (blank ? QStringLiteral(" %)") : QStringLiteral("%)")));
    }
    const QString& Text() const { return text_; }

private:
    void Value(int id, const QString& value) { text_ += kItemLine + texts_(id) + kToleranceOpener + value; }

    const TTexts& texts_;
    QString text_;
};

void AddImageSection(QString& d, const sCriteria& c, const TTexts& text)
{
    d += kMediaHead + text(10510);
    TLines lines(text);
    lines.Label(c.bImageRotSym, 10516);
    lines.Label(c.bImageNegative, 10518);
    lines.Tolerance(c.ImageProportion, 10512);
    lines.Tolerance(c.ImageDimension, 10514);
    lines.Label(c.ImageOrientation != -1, 10651);
    lines.Alpha(c.ImageMetadataDeviceName, 10610);
    lines.Days(c.ImageMetadataDay, 10573);
    lines.Tolerance(c.ImageMetadataDateTime, 10614);
    lines.Tolerance(c.ImageMetadataGPS, 10616);
    d += lines.Text();
}

void AddVideoSection(QString& d, const sCriteria& c, const TTexts& text)
{
    d += kMediaHead + text(10524);
    TLines lines(text);
    lines.Tolerance(c.VideoProportion, 10512);
    lines.Tolerance(c.VideoDimension, 10514);
    lines.Percent(c.VideoFPS, 10628, false);
    lines.Percent(c.VideoBitrate, 10634, true);
    lines.Label(c.VideoOrientation != -1, 10651);
    lines.Tolerance(c.VideoDuration, 10630);
    lines.Label(c.bVideoCodec, 10632);
    d += lines.Text();
}

void AddAudioSection(QString& d, const sCriteria& c, const TTexts& text)
{
    d += kMediaHead + text(10530);
    TLines lines(text);
    lines.Alpha(c.AudioMetadataTitle, 10620);
    lines.Alpha(c.AudioMetadataAlbum, 10622);
    lines.Alpha(c.AudioMetadataArtist, 10624);
    lines.Alpha(c.AudioMetadataGenre, 10638);
    lines.Alpha(c.AudioMetadataComment, 10639);
    lines.Alpha(c.AudioMetadataYear, 15918);
    lines.Percent(c.AudioSampleRate, 10626, true);
    lines.Percent(c.AudioBitrate, 10634, true);
    lines.Tolerance(c.AudioDuration, 10630);
    lines.Label(c.bAudioCodec, 10632);
    d += lines.Text();
}

QString PropertyLines(const sCriteria& c, const TTexts& text)
{
    TLines lines(text);
    lines.Alpha(c.FileName, 10562);
    lines.Alpha(c.FileExt, 10564);
    lines.Alpha(c.FilePath, 10570);
    lines.Days(c.FileDay, 10573);
    lines.Tolerance(c.FileDateTime, 10614);
    lines.Tolerance64(c.FileSize, 10568);
    return lines.Text();
}

// One line of the path masks; a long one cut to 70 characters and an
// ellipsis, never between the halves of a character beyond U+FFFF.
QString PathFilterText(const QString& masks)
{
    QString text = masks;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    // The main window's box separates its lines by LF alone.
    text.replace(u'\n', QStringLiteral(" | "));
    text.replace(u'\r', QStringLiteral(" | "));
    if (text.size() <= kPathFilterShown)
        return text;
    qsizetype cut = kPathFilterShown;
    if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + kEllipsis;
}

bool FilterOn(std::int8_t state)
{
    return state == 1 || state == -1;
}

QString FilterLines(const sScanParams& p, std::int32_t dateFormat, const TTexts& text)
{
    QString f;
    const auto masked = [&f, &text](std::int8_t state, const QString& masks) {
        if (state == 1)
            f += kItemLine + masks;
        else if (state == -1)
            f += kItemLine + text(11278) + QStringLiteral(" (") + masks + QLatin1Char(')');
    };
    masked(p.FilterFileName, p.FileNameMasks);
    if (FilterOn(p.FilterPath))
        masked(p.FilterPath, PathFilterText(p.PathMasks));
    const auto range = [&f](std::int8_t state, const QString& from, const QString& what, const QString& to) {
        if (!FilterOn(state))
            return;
        const QString sign = state == 1 ? QStringLiteral(" < ") : QStringLiteral(" > ");
        f += kItemLine + from + sign + what + sign + to;
    };
    range(p.FilterFileDate, TPackedDate(p.DateFrom).ToStr(dateFormat), text(15906),
          TPackedDate(p.DateTo).ToStr(dateFormat));
    if (FilterOn(p.FilterFileSize)) {
        const QString unit = text(11041);
        const auto size = [&unit](std::uint64_t bytes) {
            return ByteSizeToStr(std::int64_t(bytes), 0, QStringLiteral(" ")) + unit;
        };
        range(p.FilterFileSize, size(p.SizeMin), text(11011), size(p.SizeMax));
    }
    return f;
}

} // namespace

QString SearchDescription(const sCriteria& criteria, const sScanParams& params, const QStringList& folders,
                          std::int32_t dateFormat, const TTexts& text)
{
    QString d;
    if (criteria.Mode == 0) {
        d = kTitleOpener + text(10500) + kTitleCloser;
        if (criteria.bCompareContent)
            d += kItemLine + text(10534);
    } else {
        const bool similar = criteria.Mode == 1;
        d = kTitleOpener + text(similar ? 10504 : 10522) + kTitleCloser;
        if (similar) {
            const std::int32_t v = criteria.Sensibility - 3;
            d += kSensitivityHead + text(10558) + QStringLiteral(" = ")
                 + (criteria.Sensibility >= 4 ? QStringLiteral("+") : QString()) + QString::number(v);
            if (v == 0)
                d += QStringLiteral(" (") + text(10548) + QLatin1Char(')');
        }
        if (criteria.bImages)
            AddImageSection(d, criteria, text);
        if (criteria.bVideos)
            AddVideoSection(d, criteria, text);
        if (criteria.bAudios)
            AddAudioSection(d, criteria, text);
    }
    const QString properties = PropertyLines(criteria, text);
    if (!properties.isEmpty())
        d += kPropertiesHead + text(10560) + properties;
    const QString filters = FilterLines(params, dateFormat, text);
    if (!filters.isEmpty())
        d += kFiltersHead + text(10402) + filters;
    d += kFoldersHead + text(11303) + QStringLiteral("  ");
    for (const QString& folder : folders)
        d += kItemLine + DisplayFileName(folder);
    return d;
}
