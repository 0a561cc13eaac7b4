#pragma once

// The dialogs of the results grid's copy and move commands, each behind an
// interface that tests replace: the folder chooser (one existing folder,
// from a starting folder) and the copy-or-move-into-subfolders dialog.
//
// Thread-safety: main thread only.

#include <map>

#include <QString>

class TGroupItems;
class TScan;

class IFolderChooser
{
public:
    virtual ~IFolderChooser() = default;
    // True with the chosen folder, which exists; false when cancelled.
    virtual bool ChooseFolder(const QString& start, QString& folder) = 0;
    // True with the full path of the chosen file, which exists; false when
    // cancelled. The chooser opens in the folder of start, with its name.
    virtual bool ChooseFile(const QString& start, QString& file)
    {
        (void)start;
        (void)file;
        return false;
    }
};

// The desktop's folder and file dialogs (QFileDialog, parent the active
// window). The chosen folder or file is taken from the bytes of the dialog's URL through the
// file-name codec, so a name that is not UTF-8 keeps its bytes.
class TFolderChooser : public IFolderChooser
{
public:
    bool ChooseFolder(const QString& start, QString& folder) override;
    bool ChooseFile(const QString& start, QString& file) override;
};

// The copy-or-move-into-subfolders dialog: fills one subfolder line per
// shown group of the search, keyed by its group, and may change the base
// folder under which they are made. The modal result: 1 OK, 2 Cancel.
class ISubDirsDialog
{
public:
    virtual ~ISubDirsDialog() = default;
    virtual int Execute(bool move, TScan& scan, std::map<const TGroupItems*, QString>& lines, QString& baseFolder) = 0;
};
