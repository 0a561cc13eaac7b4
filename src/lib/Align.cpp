#include "lib/Align.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

TAlign AlignOf(const QWidget& control)
{
    const int value = control.property("Align").toInt();
    return value >= alTop && value <= alClient ? static_cast<TAlign>(value) : alNone;
}

// One object watches every aligned container and control of a window.
class TAlignWatcher : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr)
            return false;
        switch (event->type()) {
        case QEvent::Resize:
            AlignControls(*widget);
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (widget->parentWidget() != nullptr && AlignOf(*widget) != alNone)
                AlignControls(*widget->parentWidget());
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void AlignControls(QWidget& container)
{
    QRect area = container.contentsRect();
    const auto children = container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QWidget* child : children) {
            if (child->isWindow() || child->isHidden() || AlignOf(*child) != kind)
                continue;
            switch (kind) {
            case alTop:
                child->setGeometry(area.left(), area.top(), area.width(), child->height());
                area.setTop(area.top() + child->height());
                break;
            case alBottom:
                child->setGeometry(area.left(), area.bottom() + 1 - child->height(), area.width(), child->height());
                area.setBottom(area.bottom() - child->height());
                break;
            case alLeft:
                child->setGeometry(area.left(), area.top(), child->width(), area.height());
                area.setLeft(area.left() + child->width());
                break;
            case alRight:
                child->setGeometry(area.right() + 1 - child->width(), area.top(), child->width(), area.height());
                area.setRight(area.right() - child->width());
                break;
            default:
                child->setGeometry(area);
                break;
            }
        }
    }
}

void InstallAlignment(QWidget& root)
{
    auto* watcher = new TAlignWatcher(&root);
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        const auto children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        bool container = false;
        for (const QWidget* child : children)
            container = container || AlignOf(*child) != alNone;
        if (container || AlignOf(*widget) != alNone)
            widget->installEventFilter(watcher);
        if (container)
            AlignControls(*widget);
    }
}
