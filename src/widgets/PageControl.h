#pragma once

// A page control: a tab widget whose tab height comes from its dynamic
// property "TabHeight" (0 or absent: the style's height), raised where the
// style needs more to show a tab's picture or caption whole, and whose tabs can
// be painted by their owner: while the dynamic property "OwnerDraw" is true
// and OnDrawTab is set, each visible tab is handed to OnDrawTab instead of
// the style. The tabs show the pictures of an image list of the control:
// each page the image of its dynamic property "ImageIndex" (absent: none).
// Main thread only.

#include <functional>

#include <QTabWidget>

class QPainter;
class TImageList;

class TPageControl : public QTabWidget
{
public:
    explicit TPageControl(QWidget* parent = nullptr);

    // The draw-tab handler: the tab's index, its rectangle in the tab bar and
    // whether it is the current tab.
    using TDrawTab = std::function<void(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active)>;
    TDrawTab OnDrawTab;

    // How the tabs look: the dynamic property "TabStyle" of the form
    // description, "tsTabs" (also when absent), "tsButtons" or
    // "tsFlatButtons".
    enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
    TTabStyle TabStyle() const;

    bool OwnerDraw() const;
    void SetOwnerDraw(bool on);
    int TabHeight() const;
    void SetTabHeight(int height);
    // The list whose pictures the tabs show, null for none; kept in the
    // dynamic property "Images", so a copy of the control's layout carries
    // it. The list is held, not copied: a list refilled shows its new
    // pictures at the next SetImages or RefreshImages.
    TImageList* Images() const;
    void SetImages(TImageList* images);
    // Each tab's picture again from the list as it is now.
    void RefreshImages();

    // True when a paint of the tabs goes to OnDrawTab.
    bool DrawsTabsItself() const { return OwnerDraw() && OnDrawTab != nullptr; }

protected:
    void tabInserted(int index) override;

private:
    void RefreshImage(int index);
};
