#include "scan/ScanParams.h"

#include "lib/LibClassPackedDate.h"
#include "scan/ScanLogText.h"

namespace {

QString Switch(std::int8_t value) { return QString::number(value) + QStringLiteral("] "); }

QString Size(std::uint64_t value) { return QString::number(qulonglong(value)); }

} // namespace

QString ScanParamsToText(const sScanParams& p, bool shortForm)
{
    QString t;
    LogLine(t, QStringLiteral("Search Id:") + QString::number(p.SearchId));
    LogLine(t, QStringLiteral("IdentifySubGroupsSameContentFileX:") + LogBool(p.IdentifySubGroupsSameContentFileX));
    LogLine(t, QStringLiteral("IdentifySubGroupsSameContentImage:") + LogBool(p.IdentifySubGroupsSameContentImage));
    LogLine(t, QStringLiteral("IdentifySubGroupsSameContentVideo:") + LogBool(p.IdentifySubGroupsSameContentVideo));
    LogLine(t, QStringLiteral("IdentifySubGroupsSameContentAudio:") + LogBool(p.IdentifySubGroupsSameContentAudio));
    LogLine(t, QStringLiteral("SearchFilesMode:") + LogBool(p.SearchFilesMode));
    LogLine(t, QStringLiteral("CompareFilesMode:") + LogBool(p.CompareFilesMode));
    LogLine(t, QStringLiteral("DuplicateFoldersFastMode:") + LogBool(p.DuplicateFoldersFastMode) + QStringLiteral("\r\n"));
    if (shortForm) {
        LogLine(t, QStringLiteral("NumMaxThread:") + QString::number(p.NumMaxThread));
        return t;
    }
    QString paths = p.PathMasks;
    paths.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    paths.replace(u'\n', QStringLiteral(" | "));
    paths.replace(u'\r', QStringLiteral(" | "));
    LogLine(t, QStringLiteral("Filter FileName:[") + Switch(p.FilterFileName) + p.FileNameMasks);
    LogLine(t, QStringLiteral("Filter Path:[") + Switch(p.FilterPath) + paths);
    LogLine(t, QStringLiteral("Filter FileDate:[") + Switch(p.FilterFileDate) + TPackedDate(p.DateFrom).ToStr(1)
                + QStringLiteral(" < Date < ") + TPackedDate(p.DateTo).ToStr(1));
    LogLine(t, QStringLiteral("Filter FileSize:[") + Switch(p.FilterFileSize) + Size(p.SizeMin)
                + QStringLiteral(" < Size < ") + Size(p.SizeMax));
    LogLine(t, QStringLiteral("Filter FileSizeSlow:") + Size(p.SlowSizeMin) + QStringLiteral(" < Size < ")
                + Size(p.SlowSizeMax));
    LogLine(t, QStringLiteral("Filter FileSizeZip:") + Size(p.ArchivesSizeMax) + u' ' + Size(p.ArchivesFileSizeMax)
                + QStringLiteral("\r\n"));
    LogLine(t, QStringLiteral("ScanHiddenFolders:") + LogBool(p.ScanHiddenFolders));
    LogLine(t, QStringLiteral("ScanHiddenFiles:") + LogBool(p.ScanHiddenFiles));
    LogLine(t, QStringLiteral("ScanSystemFolders:") + LogBool(p.ScanSystemFolders));
    LogLine(t, QStringLiteral("FollowJunctionPoints:") + LogBool(p.FollowJunctionPoints));
    LogLine(t, QStringLiteral("ProcessExcludedFiles:") + LogBool(p.ProcessExcludedFiles));
    LogLine(t, QStringLiteral("ScanArchives:") + LogBool(p.ScanArchives));
    LogLine(t, QStringLiteral("ScanArchivesUnalterable:") + LogBool(p.ScanArchivesUnalterable));
    if (p.ScanArchives) {
        LogLine(t, QStringLiteral("ArchivesSizeMax:") + Size(p.ArchivesSizeMax) + QStringLiteral(" bytes"));
        LogLine(t, QStringLiteral("ArchivesFileSizeMax:") + Size(p.ArchivesFileSizeMax) + QStringLiteral(" bytes"));
    }
    LogLine(t, QStringLiteral("Display Groups With 1 Item:") + LogBool(p.DisplayGroupsWith1Item));
    LogLine(t, QStringLiteral("NumMaxThread:") + QString::number(p.NumMaxThread));
    return t;
}
