#include "lib/PageControl.h"

#include <algorithm>

#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QTabBar>

namespace {

class TPageTabBar : public QTabBar
{
public:
    explicit TPageTabBar(TPageControl& owner)
        : QTabBar(&owner), owner_(owner)
    {
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        const int height = owner_.TabHeight();
        if (height > 0)
            size.setHeight(std::max(height, ContentHeight(index)));
        return size;
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (!owner_.DrawsTabsItself()) {
            QTabBar::paintEvent(event);
            return;
        }
        QPainter canvas(this);
        for (int i = 0; i < count(); ++i) {
            if (isTabVisible(i))
                owner_.OnDrawTab(owner_, canvas, i, tabRect(i), i == currentIndex());
        }
    }

private:
    // The least height of a tab across the bar that shows its picture and
    // caption whole: the style draws the tabs that are not current moved
    // away from the page and inside a frame line.
    int ContentHeight(int index) const
    {
        if (shape() != RoundedNorth && shape() != RoundedSouth && shape() != TriangularNorth
            && shape() != TriangularSouth)
            return 0;
        int content = tabText(index).isEmpty() ? 0 : fontMetrics().height();
        const QIcon icon = tabIcon(index);
        if (!icon.isNull())
            content = std::max(content, icon.actualSize(iconSize()).height());
        if (content == 0)
            return 0;
        const int shift = style()->pixelMetric(QStyle::PM_TabBarTabShiftVertical, nullptr, this);
        return content + 2 * shift + 2;
    }

    TPageControl& owner_;
};

} // namespace

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent)
{
    setTabBar(new TPageTabBar(*this));
}

bool TPageControl::OwnerDraw() const
{
    return property("OwnerDraw").toBool();
}

void TPageControl::SetOwnerDraw(bool on)
{
    setProperty("OwnerDraw", on);
    tabBar()->update();
}

int TPageControl::TabHeight() const
{
    return property("TabHeight").toInt();
}

void TPageControl::SetTabHeight(int height)
{
    setProperty("TabHeight", height);
    // A tab bar measures its tabs again when its style changes.
    tabBar()->setStyleSheet(tabBar()->styleSheet());
    tabBar()->adjustSize();
}
