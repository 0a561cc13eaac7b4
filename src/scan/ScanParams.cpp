#include "scan/ScanParams.h"

#include "lib/LibClassPackedDate.h"

namespace {

QString Bool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

void Line(QString& text, const QString& line) { text += line + QStringLiteral("\r\n"); }

QString Switch(std::int8_t value) { return QString::number(value) + QStringLiteral("] "); }

QString Size(std::uint64_t value) { return QString::number(qulonglong(value)); }

} // namespace

QString ScanParamsToText(const sScanParams& p, bool shortForm)
{
    QString t;
    Line(t, QStringLiteral("Search Id:") + QString::number(p.SearchId));
    Line(t, QStringLiteral("IdentifySubGroupsSameContentFileX:") + Bool(p.IdentifySubGroupsSameContentFileX));
    Line(t, QStringLiteral("IdentifySubGroupsSameContentImage:") + Bool(p.IdentifySubGroupsSameContentImage));
    Line(t, QStringLiteral("IdentifySubGroupsSameContentVideo:") + Bool(p.IdentifySubGroupsSameContentVideo));
    Line(t, QStringLiteral("IdentifySubGroupsSameContentAudio:") + Bool(p.IdentifySubGroupsSameContentAudio));
    Line(t, QStringLiteral("SearchFilesMode:") + Bool(p.SearchFilesMode));
    Line(t, QStringLiteral("CompareFilesMode:") + Bool(p.CompareFilesMode));
    Line(t, QStringLiteral("DuplicateFoldersFastMode:") + Bool(p.DuplicateFoldersFastMode) + QStringLiteral("\r\n"));
    if (shortForm) {
        Line(t, QStringLiteral("NumMaxThread:") + QString::number(p.NumMaxThread));
        return t;
    }
    QString paths = p.PathMasks;
    paths.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    paths.replace(u'\n', QStringLiteral(" | "));
    paths.replace(u'\r', QStringLiteral(" | "));
    Line(t, QStringLiteral("Filter FileName:[") + Switch(p.FilterFileName) + p.FileNameMasks);
    Line(t, QStringLiteral("Filter Path:[") + Switch(p.FilterPath) + paths);
    Line(t, QStringLiteral("Filter FileDate:[") + Switch(p.FilterFileDate) + TPackedDate(p.DateFrom).ToStr(1)
                + QStringLiteral(" < Date < ") + TPackedDate(p.DateTo).ToStr(1));
    Line(t, QStringLiteral("Filter FileSize:[") + Switch(p.FilterFileSize) + Size(p.SizeMin)
                + QStringLiteral(" < Size < ") + Size(p.SizeMax));
    Line(t, QStringLiteral("Filter FileSizeSlow:") + Size(p.SlowSizeMin) + QStringLiteral(" < Size < ")
                + Size(p.SlowSizeMax));
    Line(t, QStringLiteral("Filter FileSizeZip:") + Size(p.ArchivesSizeMax) + u' ' + Size(p.ArchivesFileSizeMax)
                + QStringLiteral("\r\n"));
    Line(t, QStringLiteral("ScanHiddenFolders:") + Bool(p.ScanHiddenFolders));
    Line(t, QStringLiteral("ScanHiddenFiles:") + Bool(p.ScanHiddenFiles));
    Line(t, QStringLiteral("ScanSystemFolders:") + Bool(p.ScanSystemFolders));
    Line(t, QStringLiteral("FollowJunctionPoints:") + Bool(p.FollowJunctionPoints));
    Line(t, QStringLiteral("ProcessExcludedFiles:") + Bool(p.ProcessExcludedFiles));
    Line(t, QStringLiteral("ScanArchives:") + Bool(p.ScanArchives));
    Line(t, QStringLiteral("ScanArchivesUnalterable:") + Bool(p.ScanArchivesUnalterable));
    if (p.ScanArchives) {
        Line(t, QStringLiteral("ArchivesSizeMax:") + Size(p.ArchivesSizeMax) + QStringLiteral(" bytes"));
        Line(t, QStringLiteral("ArchivesFileSizeMax:") + Size(p.ArchivesFileSizeMax) + QStringLiteral(" bytes"));
    }
    Line(t, QStringLiteral("Display Groups With 1 Item:") + Bool(p.DisplayGroupsWith1Item));
    Line(t, QStringLiteral("NumMaxThread:") + QString::number(p.NumMaxThread));
    return t;
}
