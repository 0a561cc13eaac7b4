#include "SearchFlags.h"

#include <algorithm>

#include "scan/OptionTable.h"

namespace {

const QString kOption = QStringLiteral("option");
const QString kSensitivity = QStringLiteral("sensitivity");

bool IsSet(const QCommandLineParser& parser, const char* name)
{
    return parser.isSet(QLatin1StringView(name));
}

} // namespace

void AddSearchFlags(QCommandLineParser& parser)
{
    const auto flag = [&parser](const char* name, const char* help) {
        parser.addOption(QCommandLineOption(QLatin1StringView(name), QLatin1StringView(help)));
    };
    flag("properties", "Same name and size only.");
    flag("images", "Similar images instead.");
    parser.addOption(QCommandLineOption(kSensitivity, QStringLiteral("Media level 0-5."), QStringLiteral("n"),
                                        QStringLiteral("3")));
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
        kOption, QStringLiteral("An option of the search by its name in the option table, as its store keeps it."),
        QStringLiteral("name=value")));
}

bool ApplySearchFlags(const QCommandLineParser& parser, bool own, sSearchOptions& options, QString* error)
{
    const auto isSet = [&parser](const char* name) { return IsSet(parser, name); };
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
    // One media kind at most from the flags.
    const bool imagesGiven = isSet("images");
    const bool videosGiven = !imagesGiven && isSet("videos");
    const bool audioGiven = !imagesGiven && !videosGiven && isSet("audio");
    if (own || imagesGiven || videosGiven || audioGiven) {
        options.Mode = imagesGiven || videosGiven || audioGiven ? 1 : 0;
        options.Images = imagesGiven;
        options.Videos = videosGiven;
        options.Audios = audioGiven;
    }
    if (own || isSet("durations")) {
        options.CompareDurationVideo = options.Videos && isSet("durations");
        options.CompareDurationAudio = options.Audios && isSet("durations");
    }
    // The level is the media searches' alone.
    if (own || (options.Mode == 1 && parser.isSet(kSensitivity)))
        options.Sensibility = options.Mode == 1 ? std::clamp(parser.value(kSensitivity).toInt(), 0, 5) : 0;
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
    // The rows' own flags, then the options named.
    for (const sOptionRow& row : OptionRows()) {
        if (row.flag == nullptr || !isSet(row.flag->name))
            continue;
        sOptionValue value;
        value.number = row.flag->value;
        SetOptionValue(row, value, options);
    }
    for (const QString& nameValue : parser.values(kOption)) {
        QString reason;
        if (!SetOptionFromText(nameValue, options, &reason)) {
            if (error != nullptr)
                *error = QStringLiteral("--option ") + nameValue + QStringLiteral(": ") + reason;
            return false;
        }
    }
    ApplyEnablingRules(options);
    return true;
}
