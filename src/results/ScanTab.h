#pragma once

// The tab header of a search in the main window's tab strip: the caption
// "Result [n]", a background that tells whether the search's page is the one
// shown (and lights up under the mouse), a close button, a two-pixel bar of
// the search's progress along the bottom edge, and a popup menu that closes,
// stops, pauses or restarts the search or closes every completed search. A
// click on the header shows its page. The header is a child of the strip, not
// of the page; the page that made it deletes it.
//
// The keyboard reaches the header and its close button by Tab, each showing
// the focus with a dotted frame: Space, Return or Enter on the header shows
// its page and on the close button closes the search, as a click does; Left
// and Right go to the header before or after it in the strip, Home and End
// to the first or the last; the Menu key opens the header's menu.
//
// Thread-safety: main thread only.

#include <cstdint>
#include <vector>

#include <QFrame>

#include "results/ScanPageView.h"

class QAction;
class QLabel;
class TImage;
class TPopupMenu;
class TScan;
class TShape;

// What a tab header asks of the windows' side of the searches.
class IScanTabManager
{
public:
    virtual ~IScanTabManager() = default;

    // Shows the search's page and selects its header.
    virtual void SelectScan(TScan* scan) = 0;
    // Closes the search's page: at once when the search is finished, else
    // after the user agrees to stop it.
    virtual void RequestClose(TScan* scan) = 0;
    // Deletes every finished search whose grid runs no file job (their
    // headers included); with stop, also stops and deletes the others.
    virtual void CloseScans(bool stop) = 0;
    // Finished searches whose grid runs no file job.
    virtual int CountCompletedScans() const = 0;
};

class TScanTab : public QFrame, public TScanTabView
{
public:
    // Made as a child of the strip and as high as it (in the program's own
    // pixels); caption, pictures and width come with ApplyTheme and
    // RefreshCaption. The manager may be null (the header then selects and
    // closes nothing).
    TScanTab(TScan* scan, std::int32_t searchNumber, QWidget* tabParent, IScanTabManager* manager);
    ~TScanTab() override;
    TScanTab(const TScanTab&) = delete;
    TScanTab& operator=(const TScanTab&) = delete;

    // Text 10220 with " [" + SearchNumber + "]" for "%0%".
    QString GetCaption() const override;
    // The caption; the close image 10 pixels after it and the header 2
    // pixels beyond the close image; the bar sized again from Percent.
    void RefreshCaption();
    // The theme's pictures, caption font and bar colour; the caption's top
    // by the theme's font names.
    void ApplyTheme();
    void Select() override;
    void Unselect() override;
    // The bar covers percent (0 to 100) of the strip, truncated.
    void SetProgress(std::int32_t percent);
    // The background of the selection state and the caption's colour.
    void RefreshImage();
    // The status shows only in the menu and the bar: nothing changes.
    void OnScanRun() override {}
    void OnScanEnded() override {}
    void OnScanStopped() override {}
    // The headers of a strip, row by row and in each row from the left.
    static std::vector<TScanTab*> InStrip(const QWidget& strip);
    // The Tab stops of a strip's headers right after before, each header's
    // close button after it, the headers in the order of their places.
    static void OrderTabStops(const QWidget& strip, QWidget& before);

    int Width() const override { return width(); }
    int Height() const override { return height(); }
    void SetPosition(int left, int top) override { move(left, top); }

    // The search's number in the caption.
    std::int32_t SearchNumber;
    // The last percentage given to SetProgress.
    std::int32_t Percent = 0;
    TImage* imTab = nullptr;
    QLabel* lTab = nullptr;
    TImage* imTabClose = nullptr;
    QFrame* pTabProgress = nullptr;
    TShape* sTabProgress = nullptr;
    TPopupMenu* pmTab = nullptr;
    QAction* miTabClose = nullptr;
    QAction* miTabStop = nullptr;
    QAction* miTabCloseCompleted = nullptr;
    QAction* miTabPause = nullptr;
    // The caption's base font size and top.
    std::int32_t CaptionFontSize = 11;
    std::int32_t CaptionTop = 4;
    // The header's page is the one shown.
    bool Selected = false;
    TScan* OwnerScan;

protected:
    // The caption's mouse events and the close button's keys.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The close image after the caption, the header's width after the
    // close image, the bar after the width.
    void FitToCaption();
    // The focus to the header a key names: Left and Right the one before or
    // after this one, Home and End the first or the last.
    void FocusHeaderOf(int key);
    void TabClick();
    void TabMouseEnter();
    void CloseClick();
    void CloseMouseEnter();
    void CloseMouseLeave();
    void CloseMouseDown();
    void CloseMouseUp();
    // Captions and visibility of the menu's items, at each opening.
    void pmTabPopup();
    void miTabCloseClick();
    void miTabStopClick();
    void miTabCloseCompletedClick();
    void miTabPauseClick();

    IScanTabManager* manager_;
    // The left button went down over the caption.
    bool captionClicking_ = false;
};
