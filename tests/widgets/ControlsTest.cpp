#include "widgets/LibGenControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include "common/LogCapture.h"
#include "common/PointerKeeper.h"
#include "widgets/ToggleSwitch.h"

namespace {

QWidget* Child(QWidget& parent, const QString& name, int top, int left, int width = 20)
{
    auto* child = new QWidget(&parent);
    child->setObjectName(name);
    child->setGeometry(left, top, width, 10);
    return child;
}

std::vector<QString> Names(const QList<QWidget*>& list)
{
    std::vector<QString> names;
    for (const QWidget* w : list)
        names.push_back(w->objectName());
    return names;
}

} // namespace

TEST(Controls, RedrawBracketDoesNotCount)
{
    QWidget form;
    auto* child = new QWidget(&form);
    DisableRedraw(form);
    DisableRedraw(form);
    EXPECT_FALSE(form.updatesEnabled());
    EXPECT_FALSE(child->updatesEnabled());
    EnableRedraw(form);
    EXPECT_TRUE(form.updatesEnabled());
    EXPECT_TRUE(child->updatesEnabled());
}

TEST(Controls, GetChildControlsFilters)
{
    QWidget form;
    Child(form, QStringLiteral("pLeft"), 99, 99, 500);
    Child(form, QStringLiteral("pRight"), 0, 100);
    auto* box = new QCheckBox(&form);
    box->setObjectName(QStringLiteral("cbOption"));
    box->move(5, 5);
    auto* inner = Child(form, QStringLiteral("pInner"), 10, 10);
    Child(*inner, QStringLiteral("pGrandChild"), 0, 0); // never visited

    const TRect all{-1, 0, 0, 0};
    const TRect box100{0, 0, 100, 100};
    struct Case
    {
        TControlClass filter;
        QString pattern;
        TRect rect;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {nullptr, QString(), all, {"pLeft", "pRight", "cbOption", "pInner"}},
        // only the corner counts: 500 pixels wide at (99, 99) is inside
        {nullptr, QString(), box100, {"pLeft", "cbOption", "pInner"}},
        {&InheritsFrom<QCheckBox>, QString(), all, {"cbOption"}},
        {&InheritsFrom<QAbstractButton>, QString(), all, {"cbOption"}},
        // unanchored, case-sensitive
        {nullptr, QStringLiteral("Ri"), all, {"pRight"}},
        {nullptr, QStringLiteral("^p.*t$"), all, {"pLeft", "pRight"}},
        {nullptr, QStringLiteral("option"), all, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        QList<QWidget*> list;
        EXPECT_EQ(GetChildControls(form, &list, 0, c.filter, c.pattern, c.rect), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Names(list), c.expected);
        EXPECT_EQ(GetChildControls(form, nullptr, 0, c.filter, c.pattern, c.rect),
                  static_cast<int>(c.expected.size()));
    }
}

TEST(Controls, GetChildControlsSortsAndReverses)
{
    QWidget form;
    auto* a = Child(form, QStringLiteral("a"), 10, 5);
    auto* b = Child(form, QStringLiteral("b"), 0, 70);
    auto* c = Child(form, QStringLiteral("c"), 10, 50);
    const TRect all{-1, 0, 0, 0};
    QList<QWidget*> list;
    EXPECT_EQ(GetChildControls(form, &list, kChildrenByPosition | kChildrenReverse, nullptr, QString(), all), 3);
    EXPECT_EQ(list, (QList<QWidget*>{c, a, b}));

    a->setProperty("TabOrder", 2);
    b->setProperty("TabOrder", -1); // outside the tab order: first
    c->setProperty("TabOrder", 1);
    list.clear();
    GetChildControls(form, &list, kChildrenByTabOrder, nullptr, QString(), all);
    EXPECT_EQ(list, (QList<QWidget*>{b, c, a}));

    a->setProperty("Tag", 30);
    b->setProperty("Tag", 20);
    c->setProperty("Tag", -5);
    list.clear();
    GetChildControls(form, &list, kChildrenByPosition | kChildrenByTag, nullptr, QString(), all);
    EXPECT_EQ(list, (QList<QWidget*>{c, b, a}));
}

TEST(Controls, ReverseList)
{
    QWidget w1, w2, w3, w4;
    QList<QWidget*> three{&w1, &w2, &w3};
    ReverseList(three);
    EXPECT_EQ(three, (QList<QWidget*>{&w3, &w2, &w1}));
    QList<QWidget*> four{&w1, &w2, &w3, &w4};
    ReverseList(four);
    EXPECT_EQ(four, (QList<QWidget*>{&w4, &w3, &w2, &w1}));
    QList<QWidget*> one{&w1};
    ReverseList(one);
    EXPECT_EQ(one, (QList<QWidget*>{&w1}));
}

TEST(Controls, CountCheckedControls)
{
    QWidget form;
    auto* ticked = new QCheckBox(&form);
    ticked->setChecked(true);
    auto* tickedDisabled = new QCheckBox(&form);
    tickedDisabled->setChecked(true);
    tickedDisabled->setEnabled(false);
    auto* unticked = new QCheckBox(&form);
    auto* on = new TToggleSwitch(&form);
    on->SetState(tssOn);
    auto* off = new TToggleSwitch(&form);
    auto* pushed = new QPushButton(&form); // checked, but not a check box
    pushed->setCheckable(true);
    pushed->setChecked(true);
    const QList<QWidget*> list{ticked, tickedDisabled, unticked, on, off, pushed};
    EXPECT_EQ(CountCheckedControls(list, false), 3);
    EXPECT_EQ(CountCheckedControls(list, true), 2);
    EXPECT_EQ(off->State(), tssOff);
}

TEST(Controls, PositionsInTheForm)
{
    QWidget form;
    form.move(300, 200); // the form's own position is not added
    auto* panel = Child(form, QStringLiteral("panel"), 20, 10, 100);
    panel->resize(100, 100);
    auto* button = new QWidget(panel);
    button->setGeometry(5, 7, 30, 12);
    EXPECT_EQ(GetControlOffsetInForm(*button), QPoint(15, 27));
    EXPECT_EQ(GetControlOffsetInForm(*panel), QPoint(10, 20));
    QWidget alone;
    alone.move(40, 50);
    EXPECT_EQ(GetControlOffsetInForm(alone), QPoint(40, 50));

    EXPECT_TRUE(IsPosInControl(*button, {15, 27}));
    EXPECT_TRUE(IsPosInControl(*button, {44, 38}));
    EXPECT_FALSE(IsPosInControl(*button, {45, 30})); // the right edge
    EXPECT_FALSE(IsPosInControl(*button, {20, 39})); // the bottom edge
    EXPECT_FALSE(IsPosInControl(*button, {14, 30}));
}

TEST(Controls, GetCursorPosInControl)
{
    const testutil::TPointerKeeper pointer;
    QWidget form;
    form.setGeometry(100, 100, 200, 200);
    form.show();
    QCursor::setPos(150, 170);
    if (QCursor::pos() != QPoint(150, 170))
        GTEST_SKIP() << "the platform does not move the cursor";
    EXPECT_EQ(GetCursorPosInControl(form), form.mapFromGlobal(QPoint(150, 170)));
}

TEST(Controls, CopyComponentCopiesPropertiesButNotTheName)
{
    QWidget form;
    auto* source = new QCheckBox(QStringLiteral("Caption"), &form);
    source->setObjectName(QStringLiteral("cbTemplate"));
    source->setGeometry(3, 4, 120, 22);
    source->setChecked(true);
    source->setEnabled(false);
    source->setToolTip(QStringLiteral("tip"));
    source->setProperty("Tag", 7);
    source->setProperty("TabOrder", 3);
    auto* sourceChild = new QLabel(source);
    auto* destination = new QCheckBox(&form);
    destination->setObjectName(QStringLiteral("cbCopy"));

    testutil::TLogCapture log;
    CopyComponent(*destination, *source);

    EXPECT_EQ(destination->objectName(), QStringLiteral("cbCopy"));
    EXPECT_EQ(destination->text(), QStringLiteral("Caption"));
    EXPECT_EQ(destination->geometry(), QRect(3, 4, 120, 22));
    EXPECT_TRUE(destination->isChecked());
    EXPECT_FALSE(destination->isEnabled());
    EXPECT_EQ(destination->toolTip(), QStringLiteral("tip"));
    EXPECT_EQ(destination->property("Tag").toInt(), 7);
    EXPECT_EQ(destination->property("TabOrder").toInt(), 3);
    EXPECT_TRUE(destination->findChildren<QLabel*>().isEmpty());
    EXPECT_EQ(sourceChild->parent(), source);
    EXPECT_EQ(source->objectName(), QStringLiteral("cbTemplate"));
    EXPECT_EQ(source->text(), QStringLiteral("Caption"));
    EXPECT_TRUE(log.DescriptionsOf(QStringLiteral("LibGen.cpp")).empty());
}

TEST(Controls, CopyComponentKeepsALabelsTextOrPicture)
{
    QWidget form;
    auto* text = new QLabel(QStringLiteral("Files to analyze"), &form);
    QPixmap square(4, 4);
    square.fill(Qt::red);
    auto* picture = new QLabel(&form);
    picture->setPixmap(square);
    QLabel copy(&form);
    CopyComponent(copy, *text);
    EXPECT_EQ(copy.text(), QStringLiteral("Files to analyze"));
    CopyComponent(copy, *picture);
    EXPECT_FALSE(copy.pixmap().isNull());
    // A picture goes when the template has none.
    CopyComponent(copy, *text);
    EXPECT_TRUE(copy.pixmap().isNull());
}

TEST(Controls, CopyComponentCopiesTheControlsOwnVisibility)
{
    // The templates' window was never shown: its controls are not on screen,
    // yet only the one hidden on purpose is copied hidden.
    QWidget form;
    auto* shown = new QLabel(&form);
    auto* hidden = new QLabel(&form);
    hidden->setVisible(false);
    QWidget pages;
    auto* fromShown = new QLabel(&pages);
    auto* fromHidden = new QLabel(&pages);
    CopyComponent(*fromShown, *shown);
    CopyComponent(*fromHidden, *hidden);
    EXPECT_FALSE(fromShown->isHidden());
    EXPECT_TRUE(fromHidden->isHidden());
    // A copy without a parent yet does not open as a window.
    QWidget unplaced;
    CopyComponent(unplaced, *shown);
    EXPECT_FALSE(unplaced.isVisible());
}

TEST(Controls, CopyComponentLogsARefusedPropertyOnce)
{
    QWidget form;
    auto* source = new QLabel(QStringLiteral("text"), &form);
    source->setObjectName(QStringLiteral("lTemplate"));
    auto* destination = new QPushButton(&form); // has no frame properties
    destination->setObjectName(QStringLiteral("bCopy"));

    testutil::TLogCapture log;
    CopyComponent(*destination, *source);

    const auto entries = log.EntriesOf(QStringLiteral("LibGen.cpp"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.description, QStringLiteral("Object recopy failed!"));
    EXPECT_EQ(entries[0].first.line, 4324);
    EXPECT_EQ(entries[0].first.function, QStringLiteral("CopyComponent"));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("lTemplate")));
    EXPECT_EQ(destination->objectName(), QStringLiteral("bCopy"));
    EXPECT_EQ(source->objectName(), QStringLiteral("lTemplate"));
}

namespace {

// Records the order in which dynamic properties change.
class TPropertyOrder : public QObject
{
public:
    std::vector<QByteArray> names;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange)
            names.push_back(static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName());
        return false;
    }
};

} // namespace

TEST(Controls, CopyTabControlLayout)
{
    QTabWidget source;
    source.setTabPosition(QTabWidget::South);
    source.resize(320, 240);
    source.setProperty("Align", 5);
    source.setProperty("TabHeight", 28);
    source.setProperty("TabWidth", 90);
    source.setProperty("OwnerDraw", true);
    int images = 0;
    source.setProperty("Images", QVariant::fromValue<void*>(&images));

    QTabWidget destination;
    TPropertyOrder order;
    destination.installEventFilter(&order);
    CopyTabControlLayout(destination, source);

    EXPECT_EQ(destination.tabPosition(), QTabWidget::South);
    EXPECT_EQ(destination.size(), QSize(320, 240));
    EXPECT_EQ(destination.property("Align").toInt(), 5);
    EXPECT_EQ(destination.property("TabHeight").toInt(), 28);
    EXPECT_EQ(destination.property("TabWidth").toInt(), 90);
    EXPECT_TRUE(destination.property("OwnerDraw").toBool());
    EXPECT_EQ(destination.property("Images").value<void*>(), &images);
    EXPECT_EQ(order.names, (std::vector<QByteArray>{"Align", "TabHeight", "TabWidth", "OwnerDraw", "Images"}));
}

TEST(Controls, AnEditsLabelFollowsItsEdit)
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* label = new QLabel(QStringLiteral("Min."), &form);
    edit->setEnabled(false);
    AttachEditLabel(*edit, *label);
    form.show();
    // As the edit is at the bond.
    EXPECT_FALSE(label->isEnabled());
    EXPECT_TRUE(label->isVisible());
    edit->hide();
    EXPECT_FALSE(label->isVisible());
    edit->setEnabled(true);
    EXPECT_TRUE(label->isEnabled());
    edit->show();
    EXPECT_TRUE(label->isVisible());
    // A disabled parent disables both; the label comes back with the edit.
    form.setEnabled(false);
    EXPECT_FALSE(label->isEnabled());
    form.setEnabled(true);
    EXPECT_TRUE(label->isEnabled());
    // The bond ends with the edit.
    delete edit;
    label->hide();
    label->show();
    EXPECT_TRUE(label->isVisible());
}
