#pragma once

// The export menu of a results grid: its save dialog behind a small
// interface and the filters by format. What the exports write is the
// results' (ScanResultsExport.h).
//
// Thread-safety: main thread only.

#include <QString>

#include "results/ScanResultsExport.h"

// The save dialog of an export: the default suffix and the filters (Qt's
// syntax, ";;" between filters). True with the chosen path, false when the
// user cancelled.
class IExportSaveDialog
{
public:
    virtual ~IExportSaveDialog() = default;
    virtual bool Execute(const QString& defaultSuffix, const QString& filter, QString& path) = 0;
};

// The desktop's save dialog (QFileDialog, parent the active window). The
// chosen name is taken from the bytes of the dialog's URL through the
// file-name codec, so a name that is not UTF-8 keeps its bytes. It opens in
// the folder of the last export saved while the program runs, else in the
// user's home.
class TExportSaveDialog : public IExportSaveDialog
{
public:
    bool Execute(const QString& defaultSuffix, const QString& filter, QString& path) override;

    // The folder of the last file chosen; empty before the first.
    static QString LastFolder;
};

// The filters of the exports' save dialogs, by format.
extern const QString kCsvExportFilter;
extern const QString kHtmlExportFilter;
extern const QString kXmlExportFilter;
extern const QString kJsonExportFilter;
