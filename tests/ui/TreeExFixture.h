#pragma once

// A folder tree in a scroll area with image lists of plain colours, a theme
// caption font and colours that tell the four caption states apart, and a
// callback that records every node event and can run a handler per event
// (the owner filling children on event 2, for example).

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QColor>
#include <QScrollArea>
#include <QStringList>

#include "widgets/PaintBox.h"
#include "platform/ImageList.h"
#include "ui/TreeEx.h"

namespace treetest {

// Image i of each list is one plain colour, so a pixel tells which image was
// drawn.
// The path parts of the node's children, in order.
QStringList PathParts(const TTeDir* node);

QColor ArrowColor(int index);
QColor FolderColor(int index);
QColor CheckColor(int index);

constexpr TColor kHostColor = 0xE0E0E0;
constexpr TColor kCaptionFont = 0x000000;
constexpr TColor kCaptionBack = 0xFFFFFF;
constexpr TColor kSelectedFont = 0x0000C0;
constexpr TColor kSelectedBack = 0xFFE0C0;
constexpr TColor kRolloverFont = 0x008000;
constexpr TColor kRolloverBack = 0xC0FFFF;
constexpr TColor kRolloverSelectedFont = 0x800080;
constexpr TColor kRolloverSelectedBack = 0xC0C0FF;

class TreeExFixture : public ::testing::Test
{
protected:
    TreeExFixture();
    ~TreeExFixture() override;

    // Adds with the options given, Visible as the owner sets it: 1 for top
    // nodes, the parent's Expanded below them.
    TTeDir* Add(TTeDir* parent, int kind, const QString& caption, const QString& pathPart = QString(),
                TTeDirOptions options = TTeDirOptions());
    // The hidden root.
    TTeDir* MakeRoot();

    // The events recorded since the last call, then forgotten.
    std::vector<std::pair<TTeDir*, int>> TakeEvents();
    std::vector<int> TakeEventNumbers();

    // The scroll area's picture (no frame, so paint-box coordinates while
    // unscrolled).
    QImage Grab();

    TImageList arrows{15, 15, dsTransparent};
    TImageList folders{16, 16, dsTransparent};
    TImageList checks{15, 15, dsTransparent};
    std::unique_ptr<QScrollArea> host;
    TPaintBox* box = nullptr;
    std::unique_ptr<TTreeEx> tree;
    std::vector<std::pair<TTeDir*, int>> events;
    // Runs after an event has been recorded.
    std::function<void(TTeDir*, int)> onEvent;
};

} // namespace treetest
