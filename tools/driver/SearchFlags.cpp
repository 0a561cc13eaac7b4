#include "SearchFlags.h"

#include <tuple>
#include <utility>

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

} // namespace

QString OneLine(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

namespace {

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
    const auto flag = [&parser](const char* name, const char* help) {
        parser.addOption(QCommandLineOption(QLatin1StringView(name), QLatin1StringView(help)));
    };
    flag("folders", "Duplicate folders too.");
    flag("properties", "Same name and size only.");
    flag("images", "Similar images instead (with --videos and --audio: each kind).");
    parser.addOption(QCommandLineOption(
        kSensitivity,
        QStringLiteral("The level of a media search, 0 (most tolerant) to 5 (3 unless given); a profile keeps "
                       "level N as the slider's tick 6-N: --option tbSensibility=6-N is the same search."),
        QStringLiteral("n")));
    flag("rotations", "Turned and mirrored images count as similar.");
    flag("negatives", "Negative images count as similar.");
    flag("videos", "Similar videos instead.");
    flag("audio", "Similar audio instead.");
    flag("durations", "Videos: durations within the level's ratio; audio: compare audible durations.");
    flag("archives", "Search inside archives.");
    flag("archives-all", "Search inside archives, read-only kinds too.");
    for (const sOptionRow& row : OptionRows()) {
        if (row.flag != nullptr)
            flag(row.flag->name, row.flag->help);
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
        // The table's flags below turn these on.
        options.ScanSystemFolders = options.ArchivesLikeFolder = options.DuplicateFoldersFastMode = false;
        options.SpeedVsAccuracy = true;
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
    // The rows' own flags.
    for (const sOptionRow& row : OptionRows()) {
        if (row.flag == nullptr || !isSet(row.flag->name))
            continue;
        sOptionValue value;
        value.number = row.flag->value;
        SetOptionValue(row, value, options);
    }
    // The options named may choose the kind of search: what the kind decides
    // below follows the kind they leave.
    bool tickNamed = false;
    if (!ApplyNamedOptions(parser, options, error, &tickNamed))
        return false;
    const bool media = options.Mode == 1 && (options.Images || options.Videos || options.Audios);

    if (own || isSet("durations")) {
        options.CompareDurationVideo = options.Videos && isSet("durations");
        options.CompareDurationAudio = options.Audios && isSet("durations");
    }
    // The level is the media searches' alone, given once.
    if (levelGiven && !media)
        return Refuse(error, QStringLiteral("--sensitivity %1: the level of a media search (--images, --videos or "
                                            "--audio) expected")
                                 .arg(level));
    if (levelGiven && tickNamed)
        return Refuse(error, QStringLiteral("--sensitivity and --option tbSensibility both set the level: one of "
                                            "them expected"));
    // The switches of a kind of search, each refused without its kind.
    const char* const images = "an image search (--images)";
    const char* const timed = "a video or audio search (--videos or --audio)";
    const char* const identical = "a search of identical files, not of media";
    const std::tuple<const char*, bool, const char*> kindOf[] = {
        {"rotations", media && options.Images, images},
        {"negatives", media && options.Images, images},
        {"durations", media && (options.Videos || options.Audios), timed},
        {"properties", options.Mode == 0, identical},
        {"folders", options.Mode == 0, identical},
        {"folders-fast", options.Mode == 0, identical},
    };
    for (const auto& [name, searched, kind] : kindOf) {
        if (isSet(name) && !searched)
            return Refuse(error,
                          QStringLiteral("--%1: %2 expected").arg(QLatin1StringView(name), QLatin1StringView(kind)));
    }
    if (levelGiven)
        options.Sensibility = level;
    else if (own && !tickNamed)
        options.Sensibility = media ? DefaultSearchOptions().Sensibility : 0;
    if (own || isSet("rotations"))
        options.ImageRotSym = options.Images && isSet("rotations");
    if (own || isSet("negatives"))
        options.ImageNegative = options.Images && isSet("negatives");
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
