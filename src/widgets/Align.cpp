#include "widgets/Align.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

TAlign AlignOf(const QWidget& control)
{
    const int value = control.property("Align").toInt();
    return value >= alTop && value <= alClient ? static_cast<TAlign>(value) : alNone;
}

const char* const kAnchorRight = "AnchorRightGap";
const char* const kAnchorBottom = "AnchorBottomGap";

// The anchors of a control that its container's size moves or stretches:
// 0 unless one of them is right or bottom.
int MovingAnchors(const QWidget& control)
{
    const QVariant anchors = control.property("Anchors");
    if (!anchors.isValid() || AlignOf(control) != alNone)
        return 0;
    const int value = anchors.toInt();
    return (value & (akRight | akBottom)) != 0 ? value : 0;
}

// Notes the anchored children's distances to the container's right and
// bottom edges. True when it has any.
bool NoteAnchors(QWidget& container)
{
    bool any = false;
    const auto children = container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        const int anchors = MovingAnchors(*child);
        if (anchors == 0 || child->isWindow())
            continue;
        any = true;
        if ((anchors & akRight) != 0)
            child->setProperty(kAnchorRight, container.width() - child->x() - child->width());
        if ((anchors & akBottom) != 0)
            child->setProperty(kAnchorBottom, container.height() - child->y() - child->height());
    }
    return any;
}

// Moves or stretches the anchored children to their noted distances.
void KeepAnchors(QWidget& container)
{
    const auto children = container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        const int anchors = MovingAnchors(*child);
        if (anchors == 0 || child->isWindow())
            continue;
        QRect rect = child->geometry();
        const QVariant right = child->property(kAnchorRight);
        if ((anchors & akRight) != 0 && right.isValid()) {
            const int edge = container.width() - right.toInt();
            if ((anchors & akLeft) != 0)
                rect.setRight(edge - 1);
            else
                rect.moveRight(edge - 1);
        }
        const QVariant bottom = child->property(kAnchorBottom);
        if ((anchors & akBottom) != 0 && bottom.isValid()) {
            const int edge = container.height() - bottom.toInt();
            if ((anchors & akTop) != 0)
                rect.setBottom(edge - 1);
            else
                rect.moveBottom(edge - 1);
        }
        child->setGeometry(rect);
    }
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
            KeepAnchors(*widget);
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
    // Every container watched and every distance noted before the first
    // alignment moves anything.
    QList<QWidget*> containers;
    for (QWidget* widget : widgets) {
        const auto children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        bool container = false;
        for (const QWidget* child : children)
            container = container || AlignOf(*child) != alNone;
        const bool anchoring = NoteAnchors(*widget);
        if (container || anchoring || AlignOf(*widget) != alNone)
            widget->installEventFilter(watcher);
        if (container)
            containers.append(widget);
    }
    for (QWidget* container : containers)
        AlignControls(*container);
}
