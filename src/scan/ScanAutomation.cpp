// The end-of-scan automation: what a search started with "Profile=" on the
// command line does by itself when it ends, as the other options say, and the
// export by file extension it uses.
//
// The copy, move and delete steps that could follow the selection have no
// option that sets them ("RecycleBin=yes" included), so none is run here.

#include <cstdint>
#include <limits>

#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "scan/Scan.h"
#include "scan/ScanMessages.h"
#include "startup/CommandLine.h"

namespace {

const QString kUnit = QStringLiteral("Scan");

// The item orders of "Sort=", by their exact key.
struct sSortKey
{
    QLatin1StringView key;
    void (IScanGrid::*order)(bool ascending);
};

const sSortKey kSortKeys[] = {
    {QLatin1StringView("filesize"), &IScanGrid::OrderItemsByFileSize},
    {QLatin1StringView("filedate"), &IScanGrid::OrderItemsByFileDate},
    {QLatin1StringView("fileext"), &IScanGrid::OrderItemsByExtension},
    {QLatin1StringView("pathfilename"), &IScanGrid::OrderItemsByPathAndFilename},
    {QLatin1StringView("filename"), &IScanGrid::OrderItemsByFilename},
    {QLatin1StringView("quality"), &IScanGrid::OrderItemsByQuality},
    {QLatin1StringView("bitrate"), &IScanGrid::OrderItemsByBitrate},
    {QLatin1StringView("duration"), &IScanGrid::OrderItemsByDuration},
    {QLatin1StringView("rate"), &IScanGrid::OrderItemsByFrameRate},
    {QLatin1StringView("dimension"), &IScanGrid::OrderItemsByDimensions},
};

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

// The folder the path's file goes into: "." for a bare name.
QString ParentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

void TScan::RunCommandLineActions()
{
    TCommandLineParams* line = Services.commandLine;
    if (line == nullptr || line->Profile.isEmpty() || line->AutomationDone)
        return;
    const QString function = QStringLiteral("RunCommandLineActions");

    // The duplicate-folder search first, asked once: its end (delivered or
    // not) brings the search back here.
    if (Criteria.Mode == 0 && line->SearchDuplFolders && duplicateFolders_ != nullptr && !duplicateFolders_->HasRun()
        && !foldersAsked_) {
        foldersAsked_ = true;
        Log(kUnit, __LINE__, function, QStringLiteral("Search duplicate folders"), eLogLevel::Info);
        PostToDispatcher(WM_ToggleFoldersView, 0, 0);
        return;
    }
    Log(kUnit, __LINE__, function, QStringLiteral("Command-line actions"), eLogLevel::Info,
        QStringLiteral("Profile=") + line->Profile);

    if (line->HideFilesAll && page_ != nullptr)
        page_->ToggleFilesView(*this);

    if (IScanGrid* grid = Grid()) {
        for (const sSortKey& sort : kSortKeys)
            if (line->Sort == sort.key) {
                (grid->*sort.order)(!line->SortDesc);
                break;
            }
        // An export asked for and not written is the run's failure.
        const auto exportTo = [&](const QString& path) {
            if (!ExportByExtension(path))
                SetRunFailure(*line, eRunExit::ExportFailed);
        };
        if (!line->Export0.isEmpty()) {
            grid->SelectAllItems();
            exportTo(line->Export0);
            grid->UnselectAllItems();
        }
        if (!line->SelectDir.isEmpty())
            grid->SelectItemsInFolder(line->SelectDir, true);
        if (line->SelectCol == -1)
            grid->SelectAllExceptMaster();
        else if (line->SelectCol == kSelectAll)
            grid->SelectAllItems();
        if (line->SelectInv)
            grid->ReverseSelection();
        if (!line->Export1.isEmpty())
            exportTo(line->Export1);
        if (!line->Export2.isEmpty())
            exportTo(line->Export2);
    } else {
        for (const QString* path : {&line->Export0, &line->Export1, &line->Export2})
            if (!path->isEmpty())
                SetRunFailure(*line, eRunExit::ExportFailed);
    }

    // Posted, never waited for.
    if (line->AutoClose)
        PostMessage(Services.mainWindow, WM_CloseMainWindow, 0, 0);
    line->AutomationDone = true;
}

bool TScan::ExportByExtension(const QString& path)
{
    const QString function = QStringLiteral("ExportByExtension");
    QByteArray bytes;
    if (!EncodePath(path, bytes) || !DirectoryExists(ParentFolder(path))) {
        Log(kUnit, __LINE__, function, QStringLiteral("Export path refused"), eLogLevel::Error,
            QStringLiteral("Path=") + FileNameForLog(path));
        return false;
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
        Log(kUnit, __LINE__, function, QStringLiteral("Export format unknown"), eLogLevel::Warning,
            QStringLiteral("Path=") + FileNameForLog(path));
        return false;
    }
    IScanGrid* grid = Grid();
    if (grid == nullptr)
        return false;
    return grid->ExportSelection(format, path);
}
