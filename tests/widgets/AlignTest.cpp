// Anchored controls keep their distances to the edges they are anchored to
// when their container is resized, beside the aligned ones.

#include <QFrame>
#include <QWidget>

#include <gtest/gtest.h>

#include "widgets/Align.h"

namespace {

TEST(AlignTest, AnchoredControlsKeepTheirDistancesToTheirEdges)
{
    struct sCase
    {
        const char* name;
        int anchors; // -1: no property
        QRect after;
    };
    // A 50 x 20 control at (10, 60) in 200 x 100, which grows to 300 x 150.
    const sCase cases[] = {
        {"none", -1, {10, 60, 50, 20}},
        {"left and top", akLeft | akTop, {10, 60, 50, 20}},
        {"left and bottom", akLeft | akBottom, {10, 110, 50, 20}},
        {"right and top", akRight | akTop, {110, 60, 50, 20}},
        {"left and right", akLeft | akRight | akTop, {10, 60, 150, 20}},
        {"all four", akLeft | akTop | akRight | akBottom, {10, 60, 150, 70}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget container;
        container.resize(200, 100);
        auto* child = new QWidget(&container);
        child->setGeometry(10, 60, 50, 20);
        if (c.anchors >= 0)
            child->setProperty("Anchors", c.anchors);
        // A docked neighbour is placed as before.
        auto* top = new QFrame(&container);
        top->setProperty("Align", int(alTop));
        top->resize(10, 8);
        container.show();
        InstallAlignment(container);
        container.resize(300, 150);
        EXPECT_EQ(child->geometry(), c.after);
        EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 8));
        // Back to the first size, back to the first place.
        container.resize(200, 100);
        EXPECT_EQ(child->geometry(), QRect(10, 60, 50, 20));
    }
}

} // namespace
