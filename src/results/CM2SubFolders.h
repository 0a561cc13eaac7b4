#pragma once

// The dialog that prepares a copy or a move of the selected duplicates into
// one folder per group: the parent folder, the criteria the folder names are
// made of (ticked and ordered by the user; only those the search used are
// offered, "Group Id" always), one folder level (prefix and fields joined by
// a delimiter) or one level per field, and a preview of the name pattern. OK
// hands back the parent folder and one line per shown group of the results,
// keyed by its group, so that the lines stay with the groups they were made
// for whatever the grid does after; the dialog moves no file. The prefix and the
// delimiter are stored at every change, whatever way the dialog closes.
//
// Thread-safety: main thread only.

#include <map>
#include <memory>

#include <QDialog>
#include <QList>
#include <QString>

#include "results/ScanGridFileActions.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class TGroupItems;
class TScan;
class TScanResults;

using TSubFolderLines = std::map<const TGroupItems*, QString>;

class TfCM2SubFolders : public QDialog
{
public:
    // results: those of the search whose criteria are offered, whose shown
    // groups get the lines. chooser: the folder picker of "..." (the
    // desktop's when null).
    TfCM2SubFolders(QWidget* owner, bool isCopy, QString& destPath, TSubFolderLines& subFolderNames,
                    TScanResults& results, std::shared_ptr<IFolderChooser> chooser = {});
    ~TfCM2SubFolders() override;

    // A new criterion box at the end of the list; ticking it runs its click.
    QCheckBox* AddCriterionCheckBox(const QString& caption, int kind, bool ticked);
    // Exchanges the boxes at i and j of the list, their places and tab order.
    void SwapCriteria(int i, int j);
    // OK follows the ticked boxes; the preview label the pattern.
    void UpdatePreview();

    void bOkClick();
    void bPathClick();
    void lePrefixChange();
    void leDelimiterChange();
    void sbCriteriaMouseWheelDown();
    void sbCriteriaMouseWheelUp();
    void miSelectAllClick();
    void miUnselectAllClick();
    void rb1SubFolderModeClick();
    void rbNSubFoldersModeClick();
    void miUpClick();
    void miDownClick();
    // The menu's states for the box it pops up over (null: the empty area).
    void pmCriteriaPopup(QCheckBox* box);

    QWidget* pTop = nullptr;
    QPushButton* bCancel = nullptr;
    QPushButton* bOk = nullptr;
    QLineEdit* leParentPath = nullptr;
    QLabel* leParentPathLabel = nullptr;
    QPushButton* bPath = nullptr;
    QLabel* im1SubFolderMode = nullptr;
    QScrollArea* sbCriteria = nullptr;
    QLabel* lCriteria = nullptr;
    QLineEdit* lePrefix = nullptr;
    QLabel* lePrefixLabel = nullptr;
    QMenu* pmCriteria = nullptr;
    QAction* miSelectAll = nullptr;
    QAction* miUnselectAll = nullptr;
    QLineEdit* leDelimiter = nullptr;
    QLabel* leDelimiterLabel = nullptr;
    QLabel* imNSubFoldersMode = nullptr;
    QLabel* lDestSubFolders = nullptr;
    QRadioButton* rb1SubFolderMode = nullptr;
    QRadioButton* rbNSubFoldersMode = nullptr;
    QLabel* lRightClick2ChangeOrder = nullptr;
    QAction* miSeparator0 = nullptr;
    QAction* miUp = nullptr;
    QAction* miDown = nullptr;

    // The criterion boxes in display order (children of the scroll box's
    // inside); each box's "Kind" property is its criterion.
    QList<QCheckBox*> CriteriaBoxes;

    // Escape and the close box: Cancel's result.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCriteriaList();
    void SetControlTexts();
    void PopupCriteria(QCheckBox* box, const QPoint& global);
    // The nearest ticked box above (step -1) or below (+1) position i; -1: none.
    int NearestTicked(int i, int step) const;

    TScanResults& Results;
    // The results' search; null: only "Group Id" is offered.
    TScan* OwnerScan;
    TSubFolderLines& SubFolderNames;
    QString& DestPath;
    bool IsCopy;
    std::shared_ptr<IFolderChooser> chooser_;
    QWidget* criteriaArea_ = nullptr; // the scroll box's inside
    QCheckBox* popupBox_ = nullptr;   // the box the menu popped up over
    QString lastDelimiter_;           // for the two characters that may be typed
};

// Shows the dialog, modal, owned by the active window; 1 after OK, 2 after
// Cancel or closing.
int ShowCM2SubFolders(TScanResults& results, TSubFolderLines& names, QString& destPath, bool isCopy,
                      std::shared_ptr<IFolderChooser> chooser = {});

// The grid's copy-or-move-into-subfolders dialog: this one.
class TSubDirsDialog : public ISubDirsDialog
{
public:
    explicit TSubDirsDialog(std::shared_ptr<IFolderChooser> chooser = {})
        : chooser_(std::move(chooser))
    {
    }
    int Execute(bool move, TScanResults& results, TSubFolderLines& lines, QString& baseFolder) override
    {
        return ShowCM2SubFolders(results, lines, baseFolder, !move, chooser_);
    }

private:
    std::shared_ptr<IFolderChooser> chooser_;
};
