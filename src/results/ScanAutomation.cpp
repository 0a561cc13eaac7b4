// The end-of-scan automation: what a search started with "Profile=" on the
// command line does by itself when it ends, as the other options say, and the
// export by file extension it uses.
//
// The copy, move and delete steps that could follow the selection have no
// option that sets them ("RecycleBin=yes" included), so none is run here.

#include "results/ScanAutomation.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/StandardError.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanMessages.h"
#include "startup/CommandLine.h"

namespace {

const QString kUnit = QStringLiteral("Scan");

// The item orders of "Sort=", by their exact key.
struct sSortKey
{
    QLatin1StringView key;
    void (IResultsCommands::*order)(bool ascending);
};

const sSortKey kSortKeys[] = {
    {QLatin1StringView("filesize"), &IResultsCommands::OrderItemsByFileSize},
    {QLatin1StringView("filedate"), &IResultsCommands::OrderItemsByFileDate},
    {QLatin1StringView("fileext"), &IResultsCommands::OrderItemsByExtension},
    {QLatin1StringView("pathfilename"), &IResultsCommands::OrderItemsByPathAndFilename},
    {QLatin1StringView("filename"), &IResultsCommands::OrderItemsByFilename},
    {QLatin1StringView("quality"), &IResultsCommands::OrderItemsByQuality},
    {QLatin1StringView("bitrate"), &IResultsCommands::OrderItemsByBitrate},
    {QLatin1StringView("duration"), &IResultsCommands::OrderItemsByDuration},
    {QLatin1StringView("rate"), &IResultsCommands::OrderItemsByFrameRate},
    {QLatin1StringView("dimension"), &IResultsCommands::OrderItemsByDimensions},
};

} // namespace

QStringList SortKeys()
{
    QStringList keys;
    for (const sSortKey& sort : kSortKeys)
        keys.append(sort.key);
    return keys;
}

namespace {

// "SelectCol=all" as the command line stores it; "all-1" is -1.
constexpr std::int32_t kSelectAll = std::numeric_limits<std::int32_t>::max();

// The extension of the path's last component, with its dot; empty when the
// name has none.
QString PathExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return QString();
    return path.mid(dot);
}

// One line on standard error for an export asked for and not written: the
// option, the path as given in double quotes, on one line whatever its name
// holds and reading back to its bytes (OneLineName), and why.
void ReportExportFailure(const char* option, const QString& path, const QString& reason)
{
    WriteStandardErrorLine(QByteArray(option) + " \"" + OneLineName(path).toUtf8() + "\": " + reason.toUtf8());
}

// The folder the path's file goes into: "." for a bare name.
QString ParentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

void RunCommandLineActions(TScan& scan, const sAutomationTarget& target)
{
    TCommandLineParams* line = scan.Services.commandLine;
    if (line == nullptr || line->Profile.isEmpty() || line->AutomationDone)
        return;
    const QString function = QStringLiteral("RunCommandLineActions");

    // The duplicate-folder search first, asked once: its end (delivered or
    // not) brings the search back here.
    IDuplicateFolders* folders = scan.DuplicateFolders();
    if (scan.Criteria.Mode == 0 && line->SearchDuplFolders && folders != nullptr && !folders->HasRun()
        && !scan.FolderSearchAsked) {
        scan.FolderSearchAsked = true;
        scan.Log(kUnit, __LINE__, function, QStringLiteral("Search duplicate folders"), eLogLevel::Info);
        scan.PostToDispatcher(WM_ToggleFoldersView, 0, 0);
        return;
    }
    scan.Log(kUnit, __LINE__, function, QStringLiteral("Command-line actions"), eLogLevel::Info,
             QStringLiteral("Profile=") + line->Profile);

    if (line->HideFilesAll) {
        if (target.toggleFilesView) {
            target.toggleFilesView();
        } else if (target.results != nullptr) {
            // No button: the results' files filter hides the groups of files
            // as its press would.
            target.results->FilterGroupsByKind(0, true, 0);
        }
    }

    if (IResultsCommands* results = target.commands) {
        for (const sSortKey& sort : kSortKeys)
            if (line->Sort == sort.key) {
                (results->*sort.order)(!line->SortDesc);
                break;
            }
        // An export asked for and not written is the run's failure, and
        // standard error says which and why.
        const auto exportTo = [&](const char* option, const QString& path) {
            QString reason;
            if (!ExportByExtension(scan, results, path, &reason)) {
                SetRunFailure(*line, eRunExit::ExportFailed);
                ReportExportFailure(option, path, reason);
            }
        };
        if (!line->Export0.isEmpty()) {
            results->SelectAllItems();
            exportTo("Export0", line->Export0);
            results->UnselectAllItems();
        }
        if (!line->SelectDir.isEmpty())
            results->SelectItemsInFolder(line->SelectDir, true);
        if (line->SelectCol == -1)
            results->SelectAllExceptMaster();
        else if (line->SelectCol == kSelectAll)
            results->SelectAllItems();
        if (line->SelectInv)
            results->ReverseSelection();
        if (!line->Export1.isEmpty())
            exportTo("Export1", line->Export1);
        if (!line->Export2.isEmpty())
            exportTo("Export2", line->Export2);
    } else {
        const std::pair<const char*, const QString*> exports[] = {
            {"Export0", &line->Export0}, {"Export1", &line->Export1}, {"Export2", &line->Export2}};
        for (const auto& [option, path] : exports)
            if (!path->isEmpty()) {
                SetRunFailure(*line, eRunExit::ExportFailed);
                ReportExportFailure(option, *path, QStringLiteral("no results to export"));
            }
    }

    // Posted, never waited for.
    if (line->AutoClose)
        PostMessage(scan.Services.mainWindow, WM_CloseMainWindow, 0, 0);
    line->AutomationDone = true;
}

QString ExportFailureReason(int error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return QStringLiteral("no such folder");
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return QStringLiteral("not writable");
    case ERROR_DISK_FULL: return QStringLiteral("no space");
    default: return QStringLiteral("not written (error %1)").arg(error);
    }
}

bool ExportByExtension(const TScan& scan, IResultsCommands* commands, const QString& path, QString* reason)
{
    const QString function = QStringLiteral("ExportByExtension");
    const auto failed = [reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    QByteArray bytes;
    const bool encoded = EncodePath(path, bytes);
    if (!encoded || !DirectoryExists(ParentFolder(path))) {
        scan.Log(kUnit, __LINE__, function, QStringLiteral("Export path refused"), eLogLevel::Error,
                 QStringLiteral("Path=") + FileNameForLog(path));
        return failed(encoded ? ExportFailureReason(ERROR_PATH_NOT_FOUND) : QStringLiteral("invalid path"));
    }
    const QString extension = PathExtension(path).toLower();
    eExportFormat format;
    if (extension == QLatin1StringView(".csv"))
        format = eExportFormat::CSV;
    else if (extension == QLatin1StringView(".html"))
        format = eExportFormat::HTML;
    else if (extension == QLatin1StringView(".xml"))
        format = eExportFormat::XML;
    else if (extension == QLatin1StringView(".json"))
        format = eExportFormat::JSON;
    else {
        scan.Log(kUnit, __LINE__, function, QStringLiteral("Export format unknown"), eLogLevel::Warning,
                 QStringLiteral("Path=") + FileNameForLog(path));
        return failed(QStringLiteral("unknown extension"));
    }
    if (commands == nullptr)
        return failed(QStringLiteral("no results to export"));
    int error = ERROR_SUCCESS;
    if (!commands->ExportSelection(format, path, &error))
        return failed(ExportFailureReason(error));
    return true;
}
