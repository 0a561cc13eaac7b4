// The pair tests of scan items on the search's criteria, the same-content
// test of group members, an item's bitrate and degree of similarity, and the
// three orderings of items: the pool's sort key (ordering and equality) and
// the search's item order.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include <QCollator>

#include "lib/LibClassPackedDate.h"
#include "lib/LibGenConversions.h"
#include "lib/LibGenTextNormalize.h"
#include "media/FormatQuality.h"
#include "media/IdCards.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "scan/ContentHash.h"
#include "scan/GroupItems.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

const sItemMetadata kNoMetadata;

const sCriteria* CriteriaOf(const TScanItem* item)
{
    const TScanContext* scan = item->Scan();
    return scan != nullptr ? &scan->Criteria : nullptr;
}

bool RegroupEmpty(const TScanItem* item)
{
    const TScanContext* scan = item->Scan();
    return scan != nullptr && scan->Params.RegroupEmptyMetadata;
}

bool On(std::int32_t criterion)
{
    return criterion != -1;
}

const QString& Text(const TScanItem* item, int index)
{
    static const QString kEmpty;
    return item->CompareTexts() ? item->CompareTexts()->texts[index] : kEmpty;
}

const sItemMetadata& MetadataOf(const TScanItem* item)
{
    return item->Metadata() ? *item->Metadata() : kNoMetadata;
}

std::int32_t CardKind(const TScanItem* item)
{
    return item->Card() != nullptr ? std::int32_t(item->Card()->FT) : 0;
}

// Within a percentage tolerance (0 asks for equal values).
bool WithinPercent(double a, double b, double tolerance)
{
    return tolerance >= PercentDifference(a, b);
}

template <class T>
int Sign(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

std::int32_t OrientationTag(const TScanItem* item)
{
    return item->Facts().orientation == 0 ? 1 : item->Facts().orientation;
}

// Height over width; width 0: the largest float unless the height is 0 too.
float HeightRatio(std::uint32_t width, std::uint32_t height)
{
    if (width == 0)
        return height != 0 ? FLT_MAX : 0.0f;
    return float(height) / float(width);
}

// Width over height, the same way round for the sort key.
float WidthRatio(std::uint32_t width, std::uint32_t height)
{
    return HeightRatio(height, width);
}

// The dimension criterion (image or video) on heights and widths.
bool TestDimension(const sCriterionValue& criterion, const TScanItem* a, const TScanItem* b)
{
    if (!criterion.IsOn())
        return true;
    const sTFRow x = a->RowImage();
    const sTFRow y = b->RowImage();
    if (criterion.Unit == uPercent) {
        if (criterion.Value == 0)
            return x.height == y.height && x.width == y.width;
        return WithinPercent(x.height, y.height, criterion.Value) && WithinPercent(x.width, y.width, criterion.Value);
    }
    return std::abs(std::int32_t(x.height) - std::int32_t(y.height)) <= criterion.BaseValue
           && std::abs(std::int32_t(x.width) - std::int32_t(y.width)) <= criterion.BaseValue;
}

bool TestProportion(const sCriterionValue& criterion, const TScanItem* a, const TScanItem* b)
{
    if (!criterion.IsOn())
        return true;
    const float ra = HeightRatio(a->Facts().width, a->Facts().height);
    const float rb = HeightRatio(b->Facts().width, b->Facts().height);
    if (criterion.BaseValue == 0)
        return ra == rb;
    return WithinPercent(ra, rb, criterion.BaseValue);
}

// The duration criterion: percent on the entered value, else milliseconds.
bool TestDuration(const sCriterionValue& criterion, const TScanItem* a, const TScanItem* b)
{
    if (!criterion.IsOn())
        return true;
    if (criterion.Unit == uPercent)
        return WithinPercent(a->Facts().duration, b->Facts().duration, criterion.Value);
    return std::llabs(std::int64_t(a->Facts().duration) - std::int64_t(b->Facts().duration)) <= criterion.BaseValue;
}

// A text criterion on metadata: two empty texts fail unless empty metadata
// regroups; then the edit distance decides.
bool TestMetadataText(std::int32_t criterion, const TScanItem* a, const TScanItem* b, int index, bool regroup)
{
    if (!On(criterion))
        return true;
    const QString& x = Text(a, index);
    const QString& y = Text(b, index);
    if (x.isEmpty() && y.isEmpty() && !regroup)
        return false;
    return EqualWithinDistance(x, y, criterion);
}

bool ValidPosition(float latitude, float longitude)
{
    return latitude >= -90.0f && latitude <= 90.0f && longitude >= -180.0f && longitude <= 180.0f;
}

std::uint32_t DayOf(std::int32_t date)
{
    return std::uint32_t(date) / 86400u;
}

QString DeviceText(const TScanItem* item)
{
    const sItemMetadata& m = MetadataOf(item);
    return m.model + m.serial;
}

// The metadata text of sort keys 17 to 21 and item orders 12 to 15.
const QString& MetadataText(const TScanItem* item, int which)
{
    const sItemMetadata& m = MetadataOf(item);
    switch (which) {
    case 0: return m.title;
    case 1: return m.album;
    case 2: return m.artist;
    case 3: return m.genre;
    default: return m.comment;
    }
}

// Locale order ignoring case; an empty text sorts first.
int CompareLocale(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : a.isEmpty() ? -1 : 1;
    thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int c = collator.compare(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

double ChannelWeight(std::int32_t channels)
{
    static const double kWeights[] = {0, 1, 10, 10.1, 10.2, 10.3, 10.4, 10.5, 10.6};
    if (channels < 0)
        return 0;
    return channels > 8 ? 10.6 : kWeights[channels];
}

// The quality measure of the item order 6.
std::int64_t Quality(const TScanItem* item)
{
    const sTFRow r = item->RowImage();
    const double b = std::pow(double(item->GetBitrate()), 0.3);
    switch (item->PoolKind()) {
    case 1: {
        const std::uint16_t format = item->Card() != nullptr ? std::uint16_t(item->Card()->FF) : 0;
        return std::int64_t(double(r.width) * r.height * b * ImageFormatCompressionFactor(format));
    }
    case 2:
        return std::int64_t(double(r.width) * r.height * b * (r.depth + 5) * VideoCodecCompressionFactor(r.codec));
    case 3: {
        const double k = double(r.rate / 1000);
        return std::int64_t(k * k * b * ChannelWeight(r.depth) * AudioCodecCompressionFactor(r.codec));
    }
    default:
        return 0;
    }
}

} // namespace

std::int32_t TScanItem::PoolKind() const
{
    const TPoolContext* pool = Pool();
    return pool != nullptr ? pool->mediaKind : 0;
}

bool TScanItem::IsSameFile(const TScanItem* a, const TScanItem* b)
{
    const sFileIdentity x = a->Identity();
    const sFileIdentity y = b->Identity();
    return x.known && y.known && x.device == y.device && x.inode == y.inode;
}

namespace {

std::uint64_t MixKey(std::uint64_t key, std::uint64_t value)
{
    key ^= value + 0x9E3779B97F4A7C15ull + (key << 6) + (key >> 2);
    return key * 0xBF58476D1CE4E5B9ull;
}

// A text as the exact text criteria compare it: ASCII letters folded.
std::uint64_t TextKey(std::uint64_t key, const QString& text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        key = MixKey(key, c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
    }
    return MixKey(key, std::uint64_t(text.size()));
}

} // namespace

std::uint64_t TScanItem::ExactCriteriaKey(const TScanItem* item)
{
    const sCriteria* c = CriteriaOf(item);
    std::uint64_t key = 0;
    if (c == nullptr)
        return key;
    if (c->bCompareContentWithSameCRC2)
        key = MixKey(key, std::uint64_t(item->ContentSize()));
    if (!c->bPropertiesCriteria)
        return key;
    // Days are left out: a date that cannot be read passes beside any other.
    if (c->FileName == 0)
        key = TextKey(key, Text(item, sItemCompareTexts::NameNoExt));
    if (c->FileExt == 0)
        key = TextKey(key, Text(item, sItemCompareTexts::Ext));
    if (c->FilePath == 0)
        key = TextKey(key, Text(item, sItemCompareTexts::Folder));
    return key;
}

bool TScanItem::TestPropertiesCriteria(const TScanItem* a, const TScanItem* b)
{
    const sCriteria* c = CriteriaOf(a);
    if (c == nullptr || !c->bPropertiesCriteria)
        return true;
    if (c->FileSize.IsOn()) {
        const std::uint64_t x = std::uint64_t(a->ContentSize());
        const std::uint64_t y = std::uint64_t(b->ContentSize());
        if (c->FileSize.Unit == uPercent) {
            if (c->FileSize.Value == 0 ? x != y
                                       : !WithinPercent(float(x), float(y), double(c->FileSize.Value)))
                return false;
        } else if ((x > y ? x - y : y - x) > std::uint64_t(std::max<std::int64_t>(c->FileSize.BaseValue, 0))) {
            return false;
        }
    }
    if (On(c->FileDay) && std::llabs(TPackedDate(a->day).DiffDays(TPackedDate(b->day))) > c->FileDay)
        return false;
    if (c->FileDateTime.IsOn()) {
        const std::int64_t ms = (a->CriteriaDate() - b->CriteriaDate()) / 10000;
        if (std::llabs(ms) > c->FileDateTime.BaseValue)
            return false;
    }
    if (On(c->FileName) && !EqualWithinDistance(Text(a, sItemCompareTexts::NameNoExt),
                                                Text(b, sItemCompareTexts::NameNoExt), c->FileName))
        return false;
    if (On(c->FileExt)
        && !EqualWithinDistance(Text(a, sItemCompareTexts::Ext), Text(b, sItemCompareTexts::Ext), c->FileExt))
        return false;
    if (On(c->FilePath)
        && !EqualWithinDistance(Text(a, sItemCompareTexts::Folder), Text(b, sItemCompareTexts::Folder), c->FilePath))
        return false;
    return true;
}

bool TestOrientation(std::uint32_t widthA, std::uint32_t heightA, std::int32_t tagA, std::uint32_t widthB,
                     std::uint32_t heightB, std::int32_t tagB, std::int32_t option)
{
    const auto upright = [](std::int32_t t) { return t == 1 || t == 3; };
    const auto turned = [](std::int32_t t) { return t == 6 || t == 8; };
    switch (option) {
    case 0:
        return Sign(widthA, heightA) == Sign(widthB, heightB);
    case 1: return widthA < heightA && widthB < heightB;
    case 2: return widthA > heightA && widthB > heightB;
    case 3: return tagA == tagB;
    case 4: return tagA == 1 && tagB == 1;
    case 5: return tagA == 8 && tagB == 8;
    case 6: return tagA == 3 && tagB == 3;
    case 7: return tagA == 6 && tagB == 6;
    case 8: return upright(tagA) && upright(tagB);
    case 9: return turned(tagA) && turned(tagB);
    case 10: return (upright(tagA) && upright(tagB)) || (turned(tagA) && turned(tagB));
    default: return false;
    }
}

static bool TestItemsOrientation(std::int32_t option, const TScanItem* a, const TScanItem* b)
{
    return !On(option)
           || TestOrientation(a->Facts().width, a->Facts().height, OrientationTag(a), b->Facts().width,
                              b->Facts().height, OrientationTag(b), option);
}

bool TScanItem::TestImageInfo(const TScanItem* a, const TScanItem* b)
{
    const sCriteria* c = CriteriaOf(a);
    if (c == nullptr)
        return true;
    return TestDimension(c->ImageDimension, a, b) && TestProportion(c->ImageProportion, a, b)
           && TestItemsOrientation(c->ImageOrientation, a, b);
}

bool TScanItem::TestVideoInfo(const TScanItem* a, const TScanItem* b)
{
    const sCriteria* c = CriteriaOf(a);
    if (c == nullptr)
        return true;
    if (!TestDimension(c->VideoDimension, a, b) || !TestProportion(c->VideoProportion, a, b))
        return false;
    if (c->bVideoCodec && a->Facts().codec != b->Facts().codec)
        return false;
    if (On(c->VideoFPS) && !WithinPercent(a->Facts().rate, b->Facts().rate, c->VideoFPS))
        return false;
    if (On(c->VideoBitrate) && !WithinPercent(a->GetBitrate(), b->GetBitrate(), c->VideoBitrate))
        return false;
    return TestDuration(c->VideoDuration, a, b) && TestItemsOrientation(c->VideoOrientation, a, b);
}

bool TScanItem::TestAudioInfo(const TScanItem* a, const TScanItem* b)
{
    const sCriteria* c = CriteriaOf(a);
    if (c == nullptr)
        return true;
    if (On(c->AudioSampleRate) && !WithinPercent(a->Facts().rate, b->Facts().rate, c->AudioSampleRate))
        return false;
    if (On(c->AudioBitrate) && !WithinPercent(a->GetBitrate(), b->GetBitrate(), c->AudioBitrate))
        return false;
    if (c->bAudioCodec && a->Facts().codec != b->Facts().codec)
        return false;
    return TestDuration(c->AudioDuration, a, b);
}

bool TScanItem::TestMediaInfo(const TScanItem* a, const TScanItem* b)
{
    switch (CardKind(a)) {
    case 1: return TestImageInfo(a, b);
    case 2: return TestVideoInfo(a, b);
    case 3: return TestAudioInfo(a, b);
    default: return true;
    }
}

std::uint32_t TScanItem::GetBitrate() const
{
    if (Facts().bitrate != 0)
        return Facts().bitrate;
    const std::uint64_t bytes = std::uint64_t(ContentSize());
    switch (PoolKind()) {
    case 0:
        return 10000;
    case 1: {
        const std::uint64_t pixels = std::uint64_t(Facts().width) * Facts().height;
        return pixels == 0 ? 0 : std::uint32_t(std::trunc(double(bytes) * 1000000.0 / double(pixels)));
    }
    case 2:
    case 3:
        return Facts().duration <= 0 ? 0 : std::uint32_t(bytes * 1000 / std::uint64_t(Facts().duration) * 8);
    default:
        return 0;
    }
}

bool TScanItem::TestMetadataCriteria(const TScanItem* a, const TScanItem* b)
{
    const sCriteria* c = CriteriaOf(a);
    // Without metadata criteria every pair passes, and the card (a lookup
    // for the items of an identical-files search) is not needed.
    if (c == nullptr || (c->ImageMetadataExt == nullptr && c->AudioMetadataExt == nullptr))
        return true;
    const bool regroup = RegroupEmpty(a);
    const sItemMetadata& x = MetadataOf(a);
    const sItemMetadata& y = MetadataOf(b);
    switch (CardKind(a)) {
    case 1: {
        if (c->ImageMetadataExt == nullptr)
            return true;
        if (!TestMetadataText(c->ImageMetadataDeviceName, a, b, sItemCompareTexts::Device, regroup))
            return false;
        const bool noDates = x.date == 0 && y.date == 0;
        if (On(c->ImageMetadataDay)) {
            if (noDates && !regroup)
                return false;
            if (std::llabs(std::int64_t(DayOf(x.date)) - std::int64_t(DayOf(y.date))) > c->ImageMetadataDay)
                return false;
        }
        if (c->ImageMetadataDateTime.IsOn()) {
            if (noDates && !regroup)
                return false;
            if (std::llabs(std::int64_t(x.date) - std::int64_t(y.date)) > c->ImageMetadataDateTime.BaseValue)
                return false;
        }
        if (c->ImageMetadataGPS.IsOn()) {
            const bool validA = ValidPosition(x.latitude, x.longitude);
            const bool validB = ValidPosition(y.latitude, y.longitude);
            // Two photos without a position pass like the other empty
            // metadata; one with and one without never does.
            if (!validA && !validB)
                return regroup;
            if (validA != validB)
                return false;
            if (GpsDistance(x.latitude, x.longitude, y.latitude, y.longitude) > c->ImageMetadataGPS.BaseValue)
                return false;
        }
        return true;
    }
    case 3: {
        if (c->AudioMetadataExt == nullptr)
            return true;
        if (On(c->AudioMetadataYear)) {
            if (x.year == 0 && y.year == 0 && !regroup)
                return false;
            if (std::abs(std::int32_t(x.year) - std::int32_t(y.year)) > c->AudioMetadataYear)
                return false;
        }
        return TestMetadataText(c->AudioMetadataTitle, a, b, sItemCompareTexts::Title, regroup)
               && TestMetadataText(c->AudioMetadataAlbum, a, b, sItemCompareTexts::Album, regroup)
               && TestMetadataText(c->AudioMetadataArtist, a, b, sItemCompareTexts::Artist, regroup)
               && TestMetadataText(c->AudioMetadataGenre, a, b, sItemCompareTexts::Genre, regroup)
               && TestMetadataText(c->AudioMetadataComment, a, b, sItemCompareTexts::Comment, regroup);
    }
    default:
        return true;
    }
}

bool TScanItem::IsSameContent(TScanItem* a, TScanItem* b, int percent)
{
    if (a->ContentSize() != b->ContentSize())
        return false;
    if (a->Facts().hasFacts != 0 && b->Facts().hasFacts != 0) {
        const sTFRow x = a->RowImage();
        const sTFRow y = b->RowImage();
        switch (a->PoolKind()) {
        case 3:
            if (x.rate != y.rate || x.audibleDuration != y.audibleDuration)
                return false;
            break;
        case 2:
            if (x.rate != y.rate || x.audibleDuration != y.audibleDuration || x.width != y.width
                || x.height != y.height)
                return false;
            break;
        case 1:
            if (x.width != y.width || x.height != y.height)
                return false;
            break;
        default:
            break;
        }
    }
    // A file that cannot be read (or changed) is not the same as any other;
    // the content hash has taken it out of the search.
    try {
        return CompareContent(a, b, percent, nullptr);
    } catch (const ExceptionEx& e) {
        ScanLog(a->Scan(), e);
    } catch (const std::exception& e) {
        ScanLog(a->Scan(), QStringLiteral("ScanItem"), __LINE__, QStringLiteral("IsSameContent"), e, eLogLevel::Error);
    }
    return false;
}

int TScanItem::CompareSortKey(const TScanItem* a, const TScanItem* b)
{
    const TPoolContext* pool = a->Pool();
    const std::int32_t key = pool != nullptr ? pool->sortKey : 0;
    const bool media = pool != nullptr && (pool->mediaKind == 2 || pool->mediaKind == 3);
    switch (key) {
    case 1: return Sign(std::uint64_t(a->ContentSize()), std::uint64_t(b->ContentSize()));
    case 2: return Sign(a->day, b->day);
    case 3: return Sign(a->CriteriaDate(), b->CriteriaDate());
    case 4: return CompareText(Text(a, sItemCompareTexts::NameNoExt), Text(b, sItemCompareTexts::NameNoExt));
    case 5: return CompareText(Text(a, sItemCompareTexts::Name), Text(b, sItemCompareTexts::Name));
    case 6: return CompareText(Text(a, sItemCompareTexts::Ext), Text(b, sItemCompareTexts::Ext));
    case 7:
        return CompareText(a->folder.ToString(), b->folder.ToString());
    case 8:
        return Sign(WidthRatio(a->Facts().width, a->Facts().height), WidthRatio(b->Facts().width, b->Facts().height));
    case 9: return media ? Sign(a->Facts().rate, b->Facts().rate) : 0;
    case 10: return media ? Sign(a->GetBitrate(), b->GetBitrate()) : 0;
    case 11: return media ? Sign(a->Facts().duration, b->Facts().duration) : 0;
    case 12: return CompareText(DeviceText(a), DeviceText(b));
    case 13: return Sign(DayOf(MetadataOf(a).date), DayOf(MetadataOf(b).date));
    case 14: return Sign(MetadataOf(a).date, MetadataOf(b).date);
    case 15: return Sign(MetadataOf(a).longitude, MetadataOf(b).longitude);
    case 16: return Sign(OrientationTag(a), OrientationTag(b));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return CompareText(MetadataText(a, key - 17), MetadataText(b, key - 17));
    case 22: return Sign(MetadataOf(a).year, MetadataOf(b).year);
    default: return 0;
    }
}

bool TScanItem::SameSortKey(const TScanItem* a, const TScanItem* b)
{
    const TPoolContext* pool = a->Pool();
    const std::int32_t key = pool != nullptr ? pool->sortKey : 0;
    const bool media = pool != nullptr && (pool->mediaKind == 2 || pool->mediaKind == 3);
    if (key == 9 && !media)
        return false;
    return CompareSortKey(a, b) == 0;
}

std::int64_t TScanItem::CompareByOrder(const TScanItem* a, const TScanItem* b, std::int32_t order)
{
    if (order == 0)
        return 0;
    const auto difference = [](std::int64_t x, std::int64_t y) { return x - y; };
    const sTFRow x = a->RowImage();
    const sTFRow y = b->RowImage();
    std::int64_t c = 0;
    switch (std::abs(order)) {
    case 1: c = CompareLocale(a->GetItemPathFilename(), b->GetItemPathFilename()); break;
    case 2:
        c = CompareLocale(a->name.ToString(), b->name.ToString());
        break;
    case 3: c = difference(std::int64_t(a->writeTime), std::int64_t(b->writeTime)); break;
    case 4: c = difference(std::int64_t(a->size), std::int64_t(b->size)); break;
    case 5: c = CompareLocale(a->GetExtension(), b->GetExtension()); break;
    case 6: c = difference(Quality(a), Quality(b)); break;
    case 7:
        switch (a->PoolKind()) {
        case 1:
        case 2:
            c = difference(std::int64_t(x.width) * x.height, std::int64_t(y.width) * y.height);
            break;
        case 3: c = difference(x.rate, y.rate); break;
        default: break;
        }
        break;
    case 8: c = difference(a->GetBitrate(), b->GetBitrate()); break;
    case 9: c = difference(x.rate, y.rate); break;
    case 10: c = difference(x.duration, y.duration); break;
    case 11: c = difference(MetadataOf(a).date, MetadataOf(b).date); break;
    case 12:
    case 13:
    case 14:
    case 15: c = CompareText(MetadataText(a, std::abs(order) - 12), MetadataText(b, std::abs(order) - 12)); break;
    case 16: c = difference(MetadataOf(a).year, MetadataOf(b).year); break;
    case 17: c = CompareText(DeviceText(a), DeviceText(b)); break;
    default: break;
    }
    return order > 0 ? c : -c;
}
