#include "results/ScanGridExport.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QFileDialog>
#include <QUrl>

#include "platform/FileNameCodec.h"
#include "results/ScanGridController.h"
#include "results/ScanResults.h"
#include "results/ScanGridFileActions.h"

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

// A menu item's handler: the save dialog, then the results' writer of the
// format, the view's redraw off meanwhile.
void ExportFromMenu(IScanGridViewPort& view, std::shared_ptr<IExportSaveDialog>& dialog, eExportFormat kind,
                    const QString& suffix, const QString& filter)
{
    if (!dialog)
        dialog = std::make_shared<TExportSaveDialog>();
    QString path;
    if (!dialog->Execute(suffix, filter, path))
        return;
    view.SetRedraw(false);
    view.Results().Export(kind, path);
    view.SetRedraw(true);
}

} // namespace

// --- The export menu's entries ----------------------------------------------------------------------

void TScanGridController::miExportCSVClick()
{
    ExportFromMenu(view_, ExportSaveDialog, eExportFormat::CSV, QStringLiteral("csv"), kCsvExportFilter);
}

void TScanGridController::miExportHTMLClick()
{
    ExportFromMenu(view_, ExportSaveDialog, eExportFormat::HTML, QStringLiteral("html"), kHtmlExportFilter);
}

void TScanGridController::miExportXMLClick()
{
    ExportFromMenu(view_, ExportSaveDialog, eExportFormat::XML, QStringLiteral("xml"), kXmlExportFilter);
}

void TScanGridController::miExportJSONClick()
{
    ExportFromMenu(view_, ExportSaveDialog, eExportFormat::JSON, QStringLiteral("json"), kJsonExportFilter);
}
