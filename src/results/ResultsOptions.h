#pragma once

// What the results of a search read of the user's options: a plain record
// of values. The main window fills it from its controls at start and again
// whenever one of them changes, and hands it to the results of every open
// search; a new results grid takes the window's record as it stands. Its
// defaults are those of results without a window (the headless driver's,
// a benchmark's).
//
// Thread-safety: a plain value; each copy belongs to the main thread.

#include <cstdint>

#include <QColor>
#include <QString>

// The questions whose answer the user may keep for good; each has a list
// of remembered answers among the options.
enum class eKeptAnswer {
    RemoveDupl,            // cbConfirmRemoveDupl: deleting the selected files
    RemoveAllDupl,         // cbConfirmRemoveAllDupl: deleting every file of a group
    RemoveSystemFiles,     // cbConfirmRemoveSystemFiles: deleting system files
    MasterFileReplacement, // cbConfirmMasterFileReplacement: replacing deleted masters
    Move2StorageFolder,    // cbConfirmMove2StorageFolder: moving to the storage folder
};

struct sResultsOptions
{
    // cbShowHint: tips and hints are wanted.
    bool ShowHint = false;
    // cbShowCellHint: the hint of the file under the mouse is wanted.
    bool ShowCellHint = false;
    // cbShowExif: the properties of the selected file are wanted.
    bool ShowExif = true;
    // cbRibbonVisible: the ribbon is wanted (the full-screen command gives
    // it back so).
    bool RibbonVisible = true;
    // tbCellsSizeRef: the zoom level of a new grid, 0 to 4.
    std::int32_t CellsSize = 2;
    // cbDateFormat: 0 day/month/year, 1 year/month/day, 2 month/day/year.
    std::int32_t DateFormat = 0;
    // leCsvSeparator: the text of the CSV field delimiter, as typed.
    QString CsvSeparatorText = QStringLiteral(",");
    // leSelectionOpenMaxFiles as typed: the most files the Open command of
    // the selection starts at once (0 or empty: no limit).
    QString SelectionOpenMaxFilesText;
    // The colour of the template grid (dgScanRef), which the theme sets and
    // every results grid takes; invalid: each grid keeps its own.
    QColor GridColor;
    // cbIgnoreReadOnly: file jobs also move and replace read-only files.
    bool IgnoreReadOnly = false;
    // cbAlsoDeleteEmptySystemDirs: removing empty folders takes system
    // folders too.
    bool AlsoDeleteEmptySystemDirs = false;
    // eTrash: the storage folder as typed; and the caption of the options'
    // tab that holds it (tsParamsAdvanced), which a warning names.
    QString StorageFolder;
    QString StorageFolderTabCaption;
    // The remembered answers, as their lists' item index: 0 always ask.
    // RemoveAllDupl, RemoveDupl, RemoveSystemFiles and Move2StorageFolder:
    // 1 always Yes; MasterFileReplacement: 1 always No, 2 always Yes.
    std::int32_t ConfirmRemoveDupl = 0;
    std::int32_t ConfirmRemoveAllDupl = 0;
    std::int32_t ConfirmRemoveSystemFiles = 0;
    std::int32_t ConfirmMasterFileReplacement = 0;
    std::int32_t ConfirmMove2StorageFolder = 0;

    bool operator==(const sResultsOptions&) const = default;
};
