#include "lib/PageControl.h"

#include <QPainter>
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
            size.setHeight(height);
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
