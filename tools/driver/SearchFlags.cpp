#include "SearchFlags.h"

#include <utility>

#include <QStringList>

#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"

namespace {

const QString kOption = QStringLiteral("option");
const QString kSensitivity = QStringLiteral("sensitivity");

// The flags of which one at most is given: one way of reading archives,
// one mode of the duplicate-folder search. The media kinds combine, as the
// window searches them together.
const std::pair<const char*, const char*> kExcluding[] = {
    {"archives", "archives-all"},
    {"folders", "folders-fast"},
};

bool IsSet(const QCommandLineParser& parser, const char* name)
{
    return parser.isSet(QLatin1StringView(name));
}

// The driver's own switches, beside the option table's rows' flags, each
// with the kinds of search it belongs to (eSearchKind) and, for one that
// takes a value, its value's name.
struct sOwnSwitch
{
    const char* name;
    const char* help;
    std::uint8_t searched;
    const char* value = nullptr;
};
const sOwnSwitch kOwnSwitches[] = {
    {"folders", "Duplicate folders too.", eSearchKind::Identical},
    {"properties", "Same name and size only.", eSearchKind::Identical},
    {"images", "Similar images instead (with --videos and --audio: each kind).", eSearchKind::Any},
    {"videos", "Similar videos instead.", eSearchKind::Any},
    {"audio", "Similar audio instead.", eSearchKind::Any},
    {"archives", "Search inside archives.", eSearchKind::Any},
    {"archives-all", "Search inside archives, read-only kinds too.", eSearchKind::Any},
    {"crash-on", "Tests: crash as the file's decoding starts.", eSearchKind::Media, "name"},
};

// The kinds of search the switch of that name belongs to: an own switch's,
// or those of every row whose flag it is; Any for the others.
std::uint8_t SwitchKinds(const QString& name)
{
    for (const sOwnSwitch& own : kOwnSwitches) {
        if (name == QLatin1StringView(own.name))
            return own.searched;
    }
    std::uint8_t kinds = 0;
    for (const sOptionRow& row : OptionRows()) {
        if (row.flag != nullptr && name == QLatin1StringView(row.flag->name))
            kinds |= row.searched;
    }
    return kinds != 0 ? kinds : std::uint8_t(eSearchKind::Any);
}

// Whether a switch or a row of those kinds counts in a search of searched:
// one of every kind counts in each, mode 2's too.
bool Counts(std::uint8_t kinds, std::uint8_t searched)
{
    return kinds == eSearchKind::Any || (kinds & searched) != 0;
}

// What a switch of those kinds needs, as its refusal names it: "an image
// search (--images)", "a video or audio search (--videos or --audio)".
QString KindsExpected(std::uint8_t kinds)
{
    if ((kinds & eSearchKind::Media) == 0)
        return QStringLiteral("a search of identical files, not of media");
    static const struct
    {
        std::uint8_t kind;
        const char* word;
        const char* flag;
    } kMedia[] = {
        {eSearchKind::Images, "image", "--images"},
        {eSearchKind::Videos, "video", "--videos"},
        {eSearchKind::Audio, "audio", "--audio"},
    };
    QStringList words;
    QStringList flags;
    for (const auto& media : kMedia) {
        if ((kinds & media.kind) != 0) {
            words << QLatin1StringView(media.word);
            flags << QLatin1StringView(media.flag);
        }
    }
    if (words.size() == 3)
        words = QStringList{QStringLiteral("media")};
    // "a, b or c".
    const auto either = [](QStringList list) {
        const QString last = list.takeLast();
        return list.isEmpty() ? last : list.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    };
    const QString what = either(words);
    const bool vowel = QStringLiteral("aeiou").contains(what.front());
    return (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + what + QStringLiteral(" search (") + either(flags)
           + u')';
}

bool Refuse(QString* error, const QString& why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// Sets the options "--option" names, in their order; with level, whether
// one of them is the slider's tick. A text the search would not convert
// (a size that is no whole number, a date not of the date format the
// options end with) is refused as a number out of range is.
bool ApplyNamedOptions(const QCommandLineParser& parser, sSearchOptions& options, QString* error,
                       bool* level = nullptr)
{
    const QStringList named = parser.values(kOption);
    const auto refuse = [error](const QString& nameValue, const QString& reason) {
        return Refuse(error, OneLine(QStringLiteral("--option ") + nameValue + QStringLiteral(": ") + reason));
    };
    for (const QString& nameValue : named) {
        QString reason;
        if (!SetOptionFromText(nameValue, options, &reason))
            return refuse(nameValue, reason);
        const sOptionRow* row = FindSearchOptionRow(QStringView(nameValue).left(nameValue.indexOf(u'=')));
        if (level != nullptr && row->kind == eOptionKind::Sensibility)
            *level = true;
    }
    for (const QString& nameValue : named) {
        const qsizetype equals = nameValue.indexOf(u'=');
        const sOptionRow* row = FindSearchOptionRow(QStringView(nameValue).left(equals));
        if (QString reason; !OptionTextConverts(*row, nameValue.mid(equals + 1), options.DateFormat, &reason))
            return refuse(nameValue, reason);
    }
    return true;
}

} // namespace

void AddSearchFlags(QCommandLineParser& parser)
{
    for (const sOwnSwitch& own : kOwnSwitches) {
        parser.addOption(QCommandLineOption(QLatin1StringView(own.name), QLatin1StringView(own.help),
                                            own.value != nullptr ? QLatin1StringView(own.value) : QString()));
    }
    parser.addOption(QCommandLineOption(
        kSensitivity,
        QStringLiteral("The level of a media search, 0 (most tolerant) to 5 (3 unless given); a profile keeps "
                       "level N as the slider's tick 6-N: --option tbSensibility=6-N is the same search."),
        QStringLiteral("n")));
    // A flag that rows share is one switch.
    QStringList added;
    for (const sOptionRow& row : OptionRows()) {
        if (row.flag == nullptr || added.contains(QLatin1StringView(row.flag->name)))
            continue;
        added << QLatin1StringView(row.flag->name);
        parser.addOption(QCommandLineOption(QLatin1StringView(row.flag->name), QLatin1StringView(row.flag->help)));
    }
    parser.addOption(QCommandLineOption(
        kOption,
        QStringLiteral("An option of the search by its name in the option table, as its store keeps it: a flag "
                       "0 or 1, a number within its row's range, or a text."),
        QStringLiteral("name=value")));
}

bool ReadNumberFlag(const QCommandLineParser& parser, const QString& name, std::int32_t minimum,
                    std::int32_t maximum, std::int32_t& value, QString* error)
{
    // Each value given (or the flag's default) is checked: the last one is
    // taken.
    for (const QString& text : parser.values(name)) {
        bool number = true;
        try {
            value = StrToInt(text);
        } catch (const EConvertError&) {
            number = false;
        }
        if (!number || value < minimum || value > maximum)
            return Refuse(error, QStringLiteral("--%1 %2: a whole number from %3 to %4 expected")
                                     .arg(name, OneLine(text), QString::number(minimum), QString::number(maximum)));
    }
    return true;
}

bool ApplySearchFlags(const QCommandLineParser& parser, bool own, sSearchOptions& options, QString* error)
{
    const auto isSet = [&parser](const char* name) { return IsSet(parser, name); };
    for (const auto& [one, other] : kExcluding) {
        if (isSet(one) && isSet(other))
            return Refuse(error, QStringLiteral("--%1 and --%2 exclude each other")
                                     .arg(QLatin1StringView(one), QLatin1StringView(other)));
    }
    const bool levelGiven = parser.isSet(kSensitivity);
    std::int32_t level = 0;
    if (levelGiven && !ReadNumberFlag(parser, kSensitivity, 0, kHighestMediaLevel, level, error))
        return false;

    const bool archives = isSet("archives") || isSet("archives-all");
    if (own) {
        options.ScanHiddenFolders = options.ScanHiddenFiles = false;
        options.IdentifySubGroupsSameContentImage = options.IdentifySubGroupsSameContentAudio = false;
        // Each row with a flag of its own starts off what its flag gives.
        for (const sOptionRow& row : OptionRows()) {
            if (row.flag == nullptr)
                continue;
            sOptionValue off;
            off.number = row.flag->value == 0 ? 1 : 0;
            SetOptionValue(row, off, options);
        }
    }
    if (own || archives) {
        options.ScanArchives = archives;
        options.ScanArchivesUnalterable = isSet("archives-all");
    }
    const bool imagesGiven = isSet("images");
    const bool videosGiven = isSet("videos");
    const bool audioGiven = isSet("audio");
    if (own || imagesGiven || videosGiven || audioGiven) {
        options.Mode = imagesGiven || videosGiven || audioGiven ? 1 : 0;
        options.Images = imagesGiven;
        options.Videos = videosGiven;
        options.Audios = audioGiven;
    }
    // The options named may choose the kind of search: what the kind decides
    // below follows the kind they leave.
    bool tickNamed = false;
    if (!ApplyNamedOptions(parser, options, error, &tickNamed))
        return false;
    const std::uint8_t searched = SearchedKinds(options);
    const bool media = (searched & eSearchKind::Media) != 0;

    // The level is the media searches' alone, given once.
    if (levelGiven && !media)
        return Refuse(error, QStringLiteral("--sensitivity %1: the level of a media search (--images, --videos or "
                                            "--audio) expected")
                                 .arg(level));
    if (levelGiven && tickNamed)
        return Refuse(error, QStringLiteral("--sensitivity and --option tbSensibility both set the level: one of "
                                            "them expected"));
    // A switch given in a search of none of its kinds, the first given.
    for (const QString& name : parser.optionNames()) {
        const std::uint8_t kinds = SwitchKinds(name);
        if (!Counts(kinds, searched))
            return Refuse(error, QStringLiteral("--%1: %2 expected").arg(name, KindsExpected(kinds)));
    }
    // The rows' own flags, each row of a kind searched.
    for (const sOptionRow& row : OptionRows()) {
        if (row.flag == nullptr || !isSet(row.flag->name) || !Counts(row.searched, searched))
            continue;
        sOptionValue value;
        value.number = row.flag->value;
        SetOptionValue(row, value, options);
    }
    if (levelGiven)
        options.Sensibility = level;
    else if (own && !tickNamed)
        options.Sensibility = media ? DefaultSearchOptions().Sensibility : 0;
    // Identical files compare content; "--properties" the name and the
    // exact size in bytes instead.
    const bool properties = options.Mode == 0 && isSet("properties");
    if (own || properties) {
        options.SameContent = options.Mode == 0 && !properties;
        options.FileName = {properties, 0, 0};
        options.FileSize = {properties, 0, 1};
    }
    // What the options named say wins over what the flags made of them.
    ApplyNamedOptions(parser, options, nullptr);
    ApplyEnablingRules(options);
    return true;
}
