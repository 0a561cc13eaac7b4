#include "widgets/LibGenControls.h"

#include <algorithm>
#include <exception>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

#include "lib/LibGenSizeTexts.h"
#include "platform/ExceptionEx.h"
#include "platform/Font.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlText.h"
#include "widgets/FocusMark.h"
#include "widgets/ToggleSwitch.h"

namespace {

qint64 TagOf(const QWidget* control)
{
    return control->property("Tag").toLongLong();
}

std::int16_t TabOrderOf(const QWidget* control)
{
    return static_cast<std::int16_t>(control->property("TabOrder").toInt());
}

int Sign(qint64 value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

void UpdateTree(QWidget& control)
{
    control.update();
    const auto children = control.findChildren<QWidget*>();
    for (QWidget* child : children)
        child->update();
}

void LogRecopyFailed(const QObject& source)
{
    LogAdd(QStringLiteral("LibGen.cpp"), 4324, QStringLiteral("CopyComponent"), QStringLiteral("Object recopy failed!"),
           eLogLevel::Error, source.objectName(), -1, false);
}

// Writes value as the destination's property name; false when refused.
bool WriteProperty(QObject& destination, const char* name, const QVariant& value)
{
    const QMetaObject* meta = destination.metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        return false;
    const QMetaProperty property = meta->property(index);
    return property.isWritable() && property.write(&destination, value);
}

} // namespace

void DisableRedraw(QWidget& control)
{
    control.setUpdatesEnabled(false);
}

void EnableRedraw(QWidget& control)
{
    control.setUpdatesEnabled(true);
    UpdateTree(control);
}

int GetChildControls(QWidget& container, QList<QWidget*>* list, std::uint8_t flags, TControlClass classFilter,
                     const QString& pattern, TRect rect)
{
    QRegularExpression expression;
    if (!pattern.isEmpty())
        expression.setPattern(pattern);
    QList<QWidget*> accepted;
    const auto children = container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (classFilter && !classFilter(child))
            continue;
        if (!pattern.isEmpty() && !expression.match(child->objectName()).hasMatch())
            continue;
        if (rect.Left >= 0) {
            const int x = child->x();
            const int y = child->y();
            if (x < rect.Left || y < rect.Top || x >= rect.Right || y >= rect.Bottom)
                continue;
        }
        accepted.append(child);
    }
    const auto count = static_cast<int>(accepted.size());
    if (!list)
        return count;
    const auto sortBy = [&](int (*compare)(const QWidget*, const QWidget*)) {
        std::sort(accepted.begin(), accepted.end(),
                  [compare](const QWidget* a, const QWidget* b) { return compare(a, b) < 0; });
    };
    if (flags & kChildrenByPosition)
        sortBy(CompareControlsByPosition);
    if (flags & kChildrenByTabOrder)
        sortBy(CompareControlsByTabOrder);
    if (flags & kChildrenByTag)
        sortBy(CompareControlsByTag);
    if (flags & kChildrenReverse)
        ReverseList(accepted);
    list->append(accepted);
    return count;
}

int CompareControlsByPosition(const QWidget* a, const QWidget* b)
{
    if (a->y() != b->y())
        return a->y() - b->y();
    return a->x() - b->x();
}

int CompareControlsByTabOrder(const QWidget* a, const QWidget* b)
{
    return TabOrderOf(a) - TabOrderOf(b);
}

int CompareControlsByTag(const QWidget* a, const QWidget* b)
{
    return Sign(TagOf(a) - TagOf(b));
}

void ReverseList(QList<QWidget*>& list)
{
    const auto count = list.size();
    for (qsizetype i = 0; i < count / 2; ++i)
        list.swapItemsAt(i, count - 1 - i);
}

void SetTransparent(QLabel& label, bool transparent)
{
    label.setAutoFillBackground(!transparent);
    label.setProperty("Transparent", transparent);
}

void SetBackgroundColor(QWidget& control, TColor color)
{
    QPalette palette = control.palette();
    palette.setColor(QPalette::Window, ColorToQColor(color));
    control.setPalette(palette);
    control.setAutoFillBackground(true);
}

void SetTextColor(QWidget& control, TColor color)
{
    QPalette palette = control.palette();
    palette.setColor(QPalette::WindowText, ColorToQColor(color));
    control.setPalette(palette);
}

int CountCheckedControls(const QList<QWidget*>& list, bool onlyEnabled)
{
    int count = 0;
    for (const QWidget* control : list) {
        bool ticked = false;
        if (const auto* box = dynamic_cast<const QCheckBox*>(control))
            ticked = box->isChecked();
        else if (const auto* toggle = dynamic_cast<const TToggleSwitch*>(control))
            ticked = toggle->State() == tssOn;
        if (ticked && (!onlyEnabled || control->isEnabled()))
            ++count;
    }
    return count;
}

namespace {

// Watches an edit for its label: visibility and enabled state follow.
class TEditLabelBond : public QObject
{
public:
    TEditLabelBond(QWidget& edit, QLabel& label) : QObject(&label), edit_(&edit), label_(&label)
    {
        edit.installEventFilter(this);
        Follow();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == edit_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent
                                 || event->type() == QEvent::EnabledChange))
            Follow();
        return false;
    }

private:
    void Follow()
    {
        if (edit_ == nullptr || label_ == nullptr)
            return;
        label_->setVisible(!edit_->isHidden());
        label_->setEnabled(edit_->isEnabled());
    }

    QPointer<QWidget> edit_;
    QPointer<QLabel> label_;
};

} // namespace

namespace {

// Clicks its button on Return and Enter while the button has the focus.
class TReturnClicks : public QObject
{
public:
    explicit TReturnClicks(QAbstractButton& button) : QObject(&button), button_(button)
    {
        button.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &button_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || held != Qt::NoModifier)
            return false;
        if (!key->isAutoRepeat() && button_.isEnabled())
            button_.click();
        return true;
    }

private:
    QAbstractButton& button_;
};

} // namespace

void ClickOnReturn(QAbstractButton& button)
{
    new TReturnClicks(button);
}

namespace {

// How far around a link's text its focus mark runs.
constexpr int kLinkFocusMargin = 2;

// The address of the first link of the label's text; empty when it holds
// none, or only links without an address.
QString FirstLinkOf(const QLabel& label)
{
    const Qt::TextFormat format = label.textFormat();
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label.text())))
        return {};
    QTextDocument document;
    document.setHtml(label.text());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat look = fragment.fragment().charFormat();
            if (look.isAnchor() && !look.anchorHref().isEmpty())
                return look.anchorHref();
        }
    return {};
}

// Opens the label's link on Space, Return and Enter while the label has the
// focus.
class TLinkKeys : public QObject
{
public:
    explicit TLinkKeys(QLabel& label) : QObject(&label), label_(label)
    {
        setObjectName(QStringLiteral("LinkKeys"));
        label.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &label_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const int code = key->key();
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        if ((code != Qt::Key_Space && code != Qt::Key_Return && code != Qt::Key_Enter) || held != Qt::NoModifier)
            return false;
        const QString link = FirstLinkOf(label_);
        if (link.isEmpty())
            return false;
        if (!key->isAutoRepeat())
            Q_EMIT label_.linkActivated(link);
        return true;
    }

private:
    QLabel& label_;
};

} // namespace

void OpenLinkByKeyboard(QLabel& label)
{
    // A click on the link opens it and leaves the focus where it was.
    label.setFocusPolicy(FirstLinkOf(label).isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    if (label.findChild<QObject*>(QStringLiteral("LinkKeys"), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    new TLinkKeys(label);
    // Around the text, where the label's alignment puts it.
    new TFocusFrame(label, [&label] {
        const QRect text =
            QStyle::alignedRect(label.layoutDirection(), label.alignment(), label.sizeHint().boundedTo(label.size()),
                                label.rect());
        return text.translated(label.pos())
            .adjusted(-kLinkFocusMargin, -kLinkFocusMargin, kLinkFocusMargin, kLinkFocusMargin);
    });
}

void AttachEditLabel(QWidget& edit, QLabel& label)
{
    new TEditLabelBond(edit, label);
}

QPoint GetControlOffsetInForm(const QWidget& control)
{
    QPoint offset = control.pos();
    for (const QWidget* current = control.parentWidget(); current && current->parentWidget();
         current = current->parentWidget())
        offset += current->pos();
    return offset;
}

QPoint GetCursorPosInControl(const QWidget& control)
{
    return control.mapFromGlobal(QCursor::pos());
}

bool IsPosInControl(const QWidget& control, const QPoint& point)
{
    const QPoint origin = GetControlOffsetInForm(control);
    return point.x() >= origin.x() && point.x() < origin.x() + control.width() && point.y() >= origin.y() &&
           point.y() < origin.y() + control.height();
}

void CopyComponent(QObject& destination, const QObject& source)
{
    // The names are never written, so both keep theirs whatever fails.
    try {
        const QMetaObject* meta = source.metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.isStored() || !property.isWritable() || qstrcmp(property.name(), "objectName") == 0)
                continue;
            QVariant value = property.read(&source);
            // A control's own visibility, not whether it shows on screen now:
            // a template on a window that was never shown is not hidden. A
            // copy not yet placed in its parent is no window to open.
            if (qstrcmp(property.name(), "visible") == 0 && source.isWidgetType()) {
                const auto& from = static_cast<const QWidget&>(source);
                if (destination.isWidgetType() && static_cast<QWidget&>(destination).isWindow() && !from.isWindow())
                    continue;
                value = !from.isHidden();
            }
            // A label's text goes when it is given a picture, even an empty
            // one: an empty picture is written only over a picture.
            if (value.typeId() == QMetaType::QPixmap && value.value<QPixmap>().isNull()
                && destination.property(property.name()).value<QPixmap>().isNull())
                continue;
            if (!WriteProperty(destination, property.name(), value)) {
                LogRecopyFailed(source);
                return;
            }
        }
        for (const char* name : {"Tag", "TabOrder"}) {
            const QVariant value = source.property(name);
            if (value.isValid())
                destination.setProperty(name, value);
        }
    } catch (const ExceptionEx&) {
        // A setter of ours that throws refuses its value as Qt's setters do.
        LogRecopyFailed(source);
    } catch (const std::exception&) {
        LogRecopyFailed(source);
    }
}

void CopyTabControlLayout(QTabWidget& destination, const QTabWidget& source)
{
    destination.setTabPosition(source.tabPosition());
    destination.setProperty("Align", source.property("Align"));
    destination.resize(destination.width(), source.height());
    destination.resize(source.width(), destination.height());
    destination.setProperty("TabHeight", source.property("TabHeight"));
    destination.setProperty("TabWidth", source.property("TabWidth"));
    destination.setProperty("OwnerDraw", source.property("OwnerDraw"));
    destination.setProperty("Images", source.property("Images"));
}

std::uint64_t SizeFieldBytes(const QLineEdit& edit, const QComboBox& unit)
{
    return SizeFieldBytes(edit.text(), unit.currentIndex());
}
