#include "widgets/PageControl.h"

#include <algorithm>

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTabBar>

#include "platform/ImageList.h"
#include "widgets/FocusMark.h"

namespace {

// How far inside the current tab its focus mark runs.
constexpr int kFocusInset = 3;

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
        // The keyboard's focus on the current tab, which the arrows change,
        // as the style's tabs show it.
        if (currentIndex() >= 0 && ShowsFocusMark(*this))
            DrawFocusMark(canvas, tabRect(currentIndex()).adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset));
    }

private:
    // The least height of a tab across the bar that shows its picture and
    // caption whole: the style draws the tabs that are not current moved
    // away from the page and inside a frame line, which must not cover the
    // picture's first or last row.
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
        return content + 2 * shift + 6;
    }

    TPageControl& owner_;
};

} // namespace

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent)
{
    setTabBar(new TPageTabBar(*this));
}

TPageControl::TTabStyle TPageControl::TabStyle() const
{
    const QString style = property("TabStyle").toString();
    if (style == QStringLiteral("tsButtons"))
        return tsButtons;
    if (style == QStringLiteral("tsFlatButtons"))
        return tsFlatButtons;
    return tsTabs;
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

TImageList* TPageControl::Images() const
{
    return static_cast<TImageList*>(property("Images").value<void*>());
}

void TPageControl::SetImages(TImageList* images)
{
    setProperty("Images", QVariant::fromValue(static_cast<void*>(images)));
    if (images != nullptr)
        setIconSize(QSize(images->Width(), images->Height()));
    RefreshImages();
}

void TPageControl::RefreshImages()
{
    for (int i = 0; i < count(); ++i)
        RefreshImage(i);
}

void TPageControl::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    // A tab added with a picture of its own keeps it while no list is set.
    if (Images() != nullptr)
        RefreshImage(index);
}

void TPageControl::RefreshImage(int index)
{
    const TImageList* images = Images();
    const QWidget* page = widget(index);
    const QVariant imageIndex = page != nullptr ? page->property("ImageIndex") : QVariant();
    const int image = imageIndex.isValid() ? imageIndex.toInt() : -1;
    if (images == nullptr || image < 0 || image >= images->Count())
        setTabIcon(index, QIcon());
    else
        setTabIcon(index, QIcon(QPixmap::fromImage(images->Image(image))));
}
