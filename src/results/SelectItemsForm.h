#pragma once

// The selection assistant of a results grid: a small modeless window that
// marks files of the shown groups by rules. Five criteria (file name,
// folder, size, date, degree of similarity), each switched on by its own
// toggle switch and each with a reverse box; Select, Unselect and Unselect
// all; four arrows that move through the selected files; a translucency
// slider; the count of selected shown files.
//
// Nothing of it is remembered: each opening starts from the designed
// defaults, the item the grid passes and the bounds of the shown files. It
// changes the selection on the results and has its view (the grid, through
// ISelectionView) repaint and go to selected files. It frees itself when it
// closes and tells its view to forget it.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QDialog>
#include <QString>
#include <QUrl>

#include "lib/LibClassPackedDate.h"
#include "lib/LibClassStringsBank.h"

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;
class QSlider;
class QToolButton;
class QWidget;
class TGroupItems;
class TPageControl;
class ISelectionView;
class TScan;
class TScanItem;
class TScanResults;
class TToggleSwitch;
struct sSelectionRules;

using TGroupList = std::vector<TGroupItems*>;

class TfSelectItems : public QDialog
{
public:
    // dateFormat: 0 day/month/year, 1 year/month/day, 2 month/day/year.
    // fileName and folder: the item the grid passes (empty for none).
    // results: those the grid shows, whose shown groups give the bounds;
    // view: the grid.
    TfSelectItems(QWidget* owner, std::int32_t dateFormat, bool showHints, const QString& fileName,
                  const QString& folder, TScanResults& results, ISelectionView& view);
    ~TfSelectItems() override;
    TfSelectItems(const TfSelectItems&) = delete;
    TfSelectItems& operator=(const TfSelectItems&) = delete;

    // "Number of duplicates selected: s/n" from the view's totals.
    void UpdateNumSelected();
    // The keep-tree box applies to a folder text with wildcards; the
    // sub-folders box when the folder switch is on and the tree is kept or
    // no wildcard is typed.
    void UpdateDirOptions();

    // The three selection buttons. Select adds the files of the shown groups
    // that meet every switched-on criterion to the results' selection (after
    // emptying it unless the selection grows), but never takes the last
    // unselected present file of a group; Unselect takes the same files out
    // of it; Unselect all empties it. Every field is read and checked before
    // the selection changes: a field that does not convert shows the
    // conversion message and changes nothing.
    void bSelectClick();
    void bUnselectClick();
    void bUnselectAllClick();
    // The arrows: the view's Go to commands.
    void sbSearchSelectedItemPrevClick();
    void sbSearchSelectedItemNextClick();
    void sbSearchSelectedGroupPrevClick();
    void sbSearchSelectedGroupNextClick();
    // The window's keys, seen before any of its controls: Ctrl+P, Ctrl+N
    // and with Shift the group variants run the Go to commands; every key
    // goes on to the focused control.
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // Whether the item meets the folder criterion as the fields stand, its
    // reverse box applied (the fields are read anew).
    bool MatchInDir(const TScanItem* item);

    // The folder a folder dialog returned, as the folder criterion takes it:
    // an absolute path, a network name ("smb://server/share/...") or a drive
    // or UNC path unchanged; "#" + name when a device of the program holds
    // that portable-device path; else empty.
    static QString NormalizeSelectedDir(const QString& name);

    // A tab of the two criteria pages as the theme paints it: the page's
    // caption, no pictures, the selected tab in ColorTabSelectedParamsBack.
    // Attached at construction unless the theme names a visual style, which
    // then paints the tabs.
    void pcSelectDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active);

    // The folder dialog: the parent and the folder it opens in; an empty URL
    // when the user cancels. Tests install their own; an empty function
    // brings the desktop's dialog back.
    using TFolderPicker = std::function<QUrl(QWidget* parent, const QUrl& start)>;
    static void SetFolderPicker(TFolderPicker picker);

    // The bounds found among the shown files at construction.
    TPackedDate MinDate;
    TPackedDate MaxDate;
    std::uint64_t MinSize = 0;
    std::uint64_t MaxSize = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls(bool showHints);
    void SetTexts();
    void ApplyTheme();
    void ConnectHandlers();
    void InitSizeAndDateBounds();
    void FillSizeAndDateFields();

    void SwitchClicked(TToggleSwitch* toggle);
    void HavingDuplicateInDirChanged();
    void PickFolder(QLineEdit* edit);
    void DateButtonClicked(int tag);
    void ShowCalendar(int tag);
    void CalendarClicked();
    // False (and the warning shown) when the field's text is no date.
    bool CheckDateField(QLineEdit* edit);
    void DegreeFieldLeft(QLineEdit* edit);
    void TransparencyChanged(int position);
    // Runs the handler; a conversion error is shown as the program's error
    // message and changes nothing more.
    void Guarded(const std::function<void()>& handler);

    // The criteria of one action, read from the fields at its start: every
    // field the switched-on criteria use is read and checked; throws
    // Exception when a number does not convert.
    void ReadRules(sSelectionRules& rules);
    // Reads the criteria and hands them to the results.
    void ChangeSelection(bool select);

    TScanResults& results_;
    ISelectionView& view_;
    const TGroupList* groupList_;
    TScan* scan_;
    std::int32_t dateFormat_;
    bool checkingDate_ = false;

public:
    // The controls (tests find them by object name as well).
    QWidget* pTop = nullptr;
    TPageControl* pcSelect = nullptr;
    QWidget* pSelect0 = nullptr;
    QWidget* pSelect1 = nullptr;
    QPushButton* bSelect = nullptr;
    QPushButton* bUnselect = nullptr;
    QPushButton* bUnselectAll = nullptr;
    QCheckBox* cbAddToCurrentSelection = nullptr;
    QLabel* lNumSelectedItems = nullptr;
    QLabel* lTransparency = nullptr;
    QSlider* tbTransparency = nullptr;
    QGroupBox* gbSearchItem = nullptr;
    QToolButton* sbSearchSelectedGroupPrev = nullptr;
    QToolButton* sbSearchSelectedItemPrev = nullptr;
    QToolButton* sbSearchSelectedItemNext = nullptr;
    QToolButton* sbSearchSelectedGroupNext = nullptr;
    QCalendarWidget* mcDate = nullptr;
    QPushButton* bClose = nullptr;

    TToggleSwitch* tsSelectFilename = nullptr;
    QLabel* lSelectFilename = nullptr;
    QLineEdit* eFilename = nullptr;
    QLabel* lFilenameWildcards = nullptr;
    QLabel* lSelectFilenameInv = nullptr;
    QCheckBox* cbSelectFilenameInv = nullptr;
    TToggleSwitch* tsSelectInDir = nullptr;
    QLabel* lSelectInDir = nullptr;
    QLineEdit* ePath = nullptr;
    QPushButton* bSelectDir = nullptr;
    QCheckBox* cbIncludeSubDirs = nullptr;
    QCheckBox* cbWildcardsKeepTreeStruct = nullptr;
    QLabel* lPathWildcards = nullptr;
    QLabel* lSelectDirInv = nullptr;
    QCheckBox* cbSelectDirInv = nullptr;
    QLabel* lHavingDuplicateInDir = nullptr;
    QLineEdit* leHavingDuplicateInDir = nullptr;
    QPushButton* bHavingDuplicateInDir = nullptr;
    QCheckBox* cbHavingDuplicateInDirIncludeSubDirs = nullptr;

    TToggleSwitch* tsSelectSize = nullptr;
    QLabel* lSelectSize = nullptr;
    QLabel* lSizeFrom = nullptr;
    QLineEdit* leSizeFrom = nullptr;
    QComboBox* cbSizeFrom = nullptr;
    QLabel* lSizeTo = nullptr;
    QLineEdit* leSizeTo = nullptr;
    QComboBox* cbSizeTo = nullptr;
    QLabel* lSelectSizeInv = nullptr;
    QCheckBox* cbSelectSizeInv = nullptr;
    TToggleSwitch* tsSelectDate = nullptr;
    QLabel* lSelectDate = nullptr;
    QLabel* lDateFrom = nullptr;
    QLineEdit* leDateFrom = nullptr;
    QPushButton* bbDateFrom = nullptr;
    QLabel* lDateTo = nullptr;
    QLineEdit* leDateTo = nullptr;
    QPushButton* bbDateTo = nullptr;
    QLabel* lSelectDateInv = nullptr;
    QCheckBox* cbSelectDateInv = nullptr;
    TToggleSwitch* tsSelectDegSim = nullptr;
    QLabel* lSelectDegSim = nullptr;
    QLabel* lSelectDegSimFrom = nullptr;
    QLineEdit* leSelectDegSimFrom = nullptr;
    QLabel* lSelectDegSimFrom100 = nullptr;
    QLabel* lSelectDegSimTo = nullptr;
    QLineEdit* leSelectDegSimTo = nullptr;
    QLabel* lSelectDegSimTo100 = nullptr;
    QLabel* lSelectDegSimInv = nullptr;
    QCheckBox* cbSelectDegSimInv = nullptr;
};
