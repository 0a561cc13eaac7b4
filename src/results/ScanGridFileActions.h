#pragma once

// The dialogs of the results grid's copy and move commands, each behind an
// interface that tests replace: the folder chooser (one or several existing
// folders or files, from a starting folder) and the
// copy-or-move-into-subfolders dialog.
//
// Thread-safety: main thread only.

#include <map>
#include <memory>

#include <QString>
#include <QStringList>

class QFileDialog;
class TGroupItems;
class TScanResults;

// Opens the desktop's file dialog in the folder, or in the user's home when
// the folder is empty, no longer exists or cannot be named to the system.
void OpenFileDialogIn(QFileDialog& dialog, const QString& folder);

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
    // True with the chosen folders (several at once), in the dialog's order,
    // each existing as given; false when cancelled or when none of them
    // exists. The chooser opens in the folder start.
    virtual bool ChooseFolders(const QString& start, QStringList& folders)
    {
        (void)start;
        (void)folders;
        return false;
    }
    // The same for several existing files (never folders).
    virtual bool ChooseFiles(const QString& start, QStringList& files)
    {
        (void)start;
        (void)files;
        return false;
    }
};

// The desktop's folder and file dialogs (QFileDialog, parent the active
// window). The chosen folder or file is taken from the bytes of the dialog's URL through the
// file-name codec, so a name that is not UTF-8 keeps its bytes. Picking several
// folders takes Qt's own dialog, whose views then allow an extended selection.
// Of several chosen names, one that does not exist as given (the dialog
// cannot hand back every name that is not UTF-8) is left out with a Warning in
// the log, never replaced by another.
class TFolderChooser : public IFolderChooser
{
public:
    bool ChooseFolder(const QString& start, QString& folder) override;
    bool ChooseFile(const QString& start, QString& file) override;
    bool ChooseFolders(const QString& start, QStringList& folders) override;
    bool ChooseFiles(const QString& start, QStringList& files) override;
};

// The copy-or-move-into-subfolders dialog: fills one subfolder line per
// shown group of the results, keyed by its group, and may change the base
// folder under which they are made. The modal result: 1 OK, 2 Cancel.
class ISubDirsDialog
{
public:
    virtual ~ISubDirsDialog() = default;
    virtual int Execute(bool move, TScanResults& results, std::map<const TGroupItems*, QString>& lines,
                        QString& baseFolder) = 0;
};

// The program's copy-or-move-into-subfolders dialog (results/CM2SubFolders),
// whose "..." asks the chooser (the desktop's when null).
std::shared_ptr<ISubDirsDialog> NewSubDirsDialog(std::shared_ptr<IFolderChooser> chooser = {});
