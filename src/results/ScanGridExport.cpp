#include "results/ScanGridExport.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QFileDialog>
#include <QUrl>

#include "platform/FileNameCodec.h"
#include "results/ScanGrid.h"
#include "results/ScanGridFileActions.h"
#include "widgets/LibGenControls.h"

const QString kCsvExportFilter = QStringLiteral("Excel (*.csv);;Text Files (*.txt);;All Files (*)");
const QString kHtmlExportFilter = QStringLiteral("HTML (*.html *.htm);;All Files (*)");
const QString kXmlExportFilter = QStringLiteral("XML (*.xml);;All Files (*)");
const QString kJsonExportFilter = QStringLiteral("JSON (*.json);;All Files (*)");

// --- The save dialog -------------------------------------------------------------------------

QString TExportSaveDialog::LastFolder;

bool TExportSaveDialog::Execute(const QString& defaultSuffix, const QString& filter, QString& path)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    OpenFileDialogIn(dialog, LastFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return false;
    const QUrl url = dialog.selectedUrls().constFirst();
    path = DecodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    if (path.isEmpty())
        return false;
    LastFolder = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
    return true;
}

namespace {

// A writer of the grid: the redraw off while the results write.
bool Export(TScanDrawGrid& grid, eExportFormat kind, const QString& path)
{
    DisableRedraw(grid);
    const bool written = grid.Results().Export(kind, path);
    EnableRedraw(grid);
    return written;
}

// A menu item's handler: the save dialog, then the results' writer of the
// format.
void ExportFromMenu(TScanDrawGrid& grid, std::shared_ptr<IExportSaveDialog>& dialog, eExportFormat kind,
                    const QString& suffix, const QString& filter)
{
    if (!dialog)
        dialog = std::make_shared<TExportSaveDialog>();
    QString path;
    if (dialog->Execute(suffix, filter, path))
        Export(grid, kind, path);
}

} // namespace

// --- The export menu's entries ----------------------------------------------------------------------

void TScanDrawGrid::miExportCSVClick()
{
    ExportFromMenu(*this, ExportSaveDialog, eExportFormat::CSV, QStringLiteral("csv"), kCsvExportFilter);
}

void TScanDrawGrid::miExportHTMLClick()
{
    ExportFromMenu(*this, ExportSaveDialog, eExportFormat::HTML, QStringLiteral("html"), kHtmlExportFilter);
}

void TScanDrawGrid::miExportXMLClick()
{
    ExportFromMenu(*this, ExportSaveDialog, eExportFormat::XML, QStringLiteral("xml"), kXmlExportFilter);
}

void TScanDrawGrid::miExportJSONClick()
{
    ExportFromMenu(*this, ExportSaveDialog, eExportFormat::JSON, QStringLiteral("json"), kJsonExportFilter);
}
