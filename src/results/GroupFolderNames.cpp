#include "results/GroupFolderNames.h"

#include <numeric>

#include <QLocale>

#include "lib/LibClassPackedDate.h"
#include "lib/LibGenDateTexts.h"
#include "lib/LibGenSystemFolders.h"
#include "media/MetadataImage.h"
#include "mediabase/CodecIds.h"
#include "platform/FormatSettings.h"
#include "platform/RtlText.h"
#include "results/ItemStates.h"
#include "scan/GroupItems.h"
#include "scan/ScanCriteria.h"
#include "scan/ScanItem.h"

namespace {

constexpr QChar kReplacement = u'%';

// At least six digits, zero-padded; more digits stay.
QString GroupNumberText(std::int32_t number)
{
    return QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

QString WithoutChars(QString text, QLatin1StringView chars)
{
    text.removeIf([chars](QChar c) { return chars.contains(c); });
    return text;
}

// The name up to its last dot and the name from it, the dot included.
QStringView NameWithoutExt(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QStringView NameExt(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.mid(dot);
}

QString Fixed(double value, int digits)
{
    return FloatToStrFixed(value, 7, digits, GetFormatSettings().DecimalSeparator);
}

bool HasPosition(const sItemMetadata& m)
{
    // NaN fails both comparisons, as the none value does.
    return m.latitude >= -90.0f && m.latitude <= 90.0f && m.longitude >= -180.0f && m.longitude <= 180.0f;
}

QString TagText(const QString& tag)
{
    return ReplaceInvalidFileNameChars(tag, kReplacement, true);
}

// The value of one kind for the file; empty where the kind does not apply.
QString FieldValue(const TScanItem& item, std::int32_t groupNumber, std::int32_t kind)
{
    using namespace eFolderNameKind;
    const std::int32_t media = item.PoolKind();
    const bool image = media == eMediaKind::Image;
    const bool video = media == eMediaKind::Video;
    const bool audio = media == eMediaKind::Audio;
    const sItemMetadata* meta = item.Metadata();
    const sItemFacts& facts = item.Facts();
    switch (kind) {
    case GroupId: return GroupNumberText(groupNumber);
    case FileName: return NameWithoutExt(item.name.View()).toString();
    case FileExt: return NameExt(item.name.View()).toString();
    case FilePath: return ReplaceInvalidFileNameChars(item.folder.ToString(), kReplacement, true);
    case Day: return WithoutChars(TPackedDate(item.day).ToStr(1), QLatin1StringView("/"));
    case Period:
        return WithoutChars(TPackedDate(item.day).ToStr(1) + QLatin1Char(' ')
                                + Int64ToLocalTimeStr(std::uint64_t(item.CriteriaDate()), false),
                            QLatin1StringView("/:"));
    case FileSize: return QString::number(item.size);
    case AspectRatio: {
        if (facts.height == 0)
            return QString();
        const std::uint32_t g = std::gcd(std::uint32_t(facts.width), std::uint32_t(facts.height));
        return QString::number(facts.width / g) + QLatin1Char('#') + QString::number(facts.height / g);
    }
    case Dimensions:
        return facts.height == 0 ? QString()
                                 : QString::number(facts.width) + QLatin1Char('x') + QString::number(facts.height);
    case Orientation:
        return image || video
                   ? QString::number(OrientationToAngle(std::uint8_t(facts.orientation), true)) + QChar(0x00B0)
                   : QString();
    case Codec: {
        if (facts.codec != 0) {
            QString name;
            bool found = false;
            GetCodecIdName(name, facts.codec, &found);
            return found ? name : QString();
        }
        return QLocale::system().toUpper(NameExt(item.name.View()).mid(1, 99).toString());
    }
    case Duration:
        return video || audio
                   ? MsToHmsStr(std::int64_t(std::uint32_t(facts.duration)), QStringLiteral("%.1d#%.2d#%.2d"), false)
                   : QString();
    case Bitrate:
        return video || audio ? QString::number(std::int32_t(item.GetBitrate()) / 1000) + QStringLiteral(" kbps")
                              : QString();
    case Model: return image && meta != nullptr ? meta->model + meta->serial : QString();
    case MetadataDay:
        return image && meta != nullptr
                   ? WithoutChars(UnixTimeToStr(std::uint32_t(meta->date), 1, false), QLatin1StringView("/"))
                   : QString();
    case MetadataPeriod:
        return image && meta != nullptr
                   ? WithoutChars(UnixTimeToStr(std::uint32_t(meta->date), 1, true), QLatin1StringView("/:"))
                   : QString();
    case Location:
        if (!image || meta == nullptr || !HasPosition(*meta))
            return QString();
        return Fixed(meta->latitude, 6) + QStringLiteral(", ") + Fixed(meta->longitude, 6) + QStringLiteral(" (")
               + QString::number(meta->altitude) + QLatin1Char(')');
    case Fps: return video ? Fixed(facts.rate / 1000.0, 4) + QStringLiteral(" fps") : QString();
    case SampleRate: return audio ? QString::number(facts.rate) : QString();
    case Title: return audio && meta != nullptr ? TagText(meta->title) : QString();
    case Album: return audio && meta != nullptr ? TagText(meta->album) : QString();
    case Artist: return audio && meta != nullptr ? TagText(meta->artist) : QString();
    case Genre: return audio && meta != nullptr ? TagText(meta->genre) : QString();
    case Comment: return audio && meta != nullptr ? TagText(meta->comment) : QString();
    case Year: return meta != nullptr ? QString::number(std::uint16_t(meta->year)) : QString();
    default: return QString();
    }
}

// A value never adds a folder level: "/" and NUL become "%".
void AppendField(QString& line, const QString& value)
{
    const qsizetype start = line.size();
    line += value;
    QChar* c = line.data() + start;
    for (QChar* end = line.data() + line.size(); c != end; ++c)
        if (*c == u'/' || *c == u'\0')
            *c = kReplacement;
}

// Every folder level "." or ".." of the line becomes "%" or "%%".
void EscapeDotLevels(QString& line)
{
    qsizetype begin = 0;
    const qsizetype size = line.size();
    while (begin <= size) {
        qsizetype end = line.indexOf(u'/', begin);
        if (end < 0)
            end = size;
        const qsizetype length = end - begin;
        if ((length == 1 || length == 2) && line.at(begin) == u'.' && line.at(end - 1) == u'.')
            for (qsizetype i = begin; i < end; ++i)
                line[i] = kReplacement;
        begin = end + 1;
    }
}

} // namespace

sFolderNaming MakeFolderNaming(bool nSubFolders, const QString& prefix, const QString& delimiter)
{
    sFolderNaming naming;
    if (nSubFolders) {
        naming.closing = QStringLiteral("/");
        naming.dropLast = true;
        return naming;
    }
    naming.prefix = prefix;
    if (delimiter.size() == 1) {
        naming.closing = delimiter;
        naming.dropLast = true;
    } else if (delimiter.size() == 2) {
        naming.opening = delimiter.left(1);
        naming.closing = delimiter.mid(1);
    }
    return naming;
}

QString MakeGroupFolderName(const TScanItem* item, std::int32_t groupNumber, const std::vector<std::int32_t>& kinds,
                            const sFolderNaming& naming)
{
    QString line = naming.prefix;
    if (item == nullptr) {
        line += naming.opening;
        line += GroupNumberText(groupNumber);
        line += naming.closing;
    } else {
        const qsizetype fieldsStart = line.size();
        for (const std::int32_t kind : kinds) {
            line += naming.opening;
            AppendField(line, FieldValue(*item, groupNumber, kind));
            line += naming.closing;
        }
        if (naming.dropLast && line.size() > fieldsStart)
            line.chop(1);
    }
    EscapeDotLevels(line);
    return line;
}

void BuildGroupFolderNames(const TItemStates& states, const std::vector<TGroupItems*>& groups,
                           const std::vector<std::int32_t>& kinds, const sFolderNaming& naming, QStringList& lines)
{
    lines.reserve(lines.size() + qsizetype(groups.size()));
    std::int32_t number = 0;
    for (const TGroupItems* group : groups)
        lines.append(MakeGroupFolderName(states.GetVisibleItem(*group, 0), ++number, kinds, naming));
}
