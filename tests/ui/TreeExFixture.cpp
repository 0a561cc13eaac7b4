#include "ui/TreeExFixture.h"

#include <QFrame>
#include <QPalette>

#include "platform/DpiScale.h"
#include "platform/Font.h"
#include "themes/Themes.h"

namespace treetest {

namespace {

QImage Solid(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

QStringList PathParts(const TTeDir* node)
{
    QStringList parts;
    for (int i = 0; i < node->ChildCount(); ++i)
        parts << node->GetChild(i)->PathPart;
    return parts;
}

QColor ArrowColor(int index)
{
    return QColor(200, 10 + 40 * index, 0);
}

QColor FolderColor(int index)
{
    return QColor(0, 100 + 4 * index, 200);
}

QColor CheckColor(int index)
{
    return QColor(10 + 30 * index, 0, 90);
}

TreeExFixture::TreeExFixture()
{
    DpiScaleFactor = 1.0f;
    for (int i = 0; i < 4; ++i)
        arrows.Add(Solid(15, 15, ArrowColor(i)));
    for (int i = 0; i <= tenCompareFiles; ++i)
        folders.Add(Solid(16, 16, FolderColor(i)));
    for (int i = 0; i < 6; ++i)
        checks.Add(Solid(15, 15, CheckColor(i)));

    gTheme.TreeExCaptionFont = ParseThemeFont(QStringLiteral("(Arial, 9, 0x00, 0x000000)"));
    gTheme.ColorTreeExCaptionBack = kCaptionBack;
    gTheme.ColorTreeExCaptionSelectedFont = kSelectedFont;
    gTheme.ColorTreeExCaptionSelectedBack = kSelectedBack;
    gTheme.ColorTreeExCaptionRolloverFont = kRolloverFont;
    gTheme.ColorTreeExCaptionRolloverBack = kRolloverBack;
    gTheme.ColorTreeExCaptionRolloverSelectedFont = kRolloverSelectedFont;
    gTheme.ColorTreeExCaptionRolloverSelectedBack = kRolloverSelectedBack;

    host = std::make_unique<QScrollArea>();
    host->setFrameShape(QFrame::NoFrame);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, ColorToQColor(kHostColor));
    palette.setColor(QPalette::Base, ColorToQColor(kHostColor));
    host->setPalette(palette);
    host->resize(300, 200);
    box = new TPaintBox;
    host->setWidget(box);

    tree = std::make_unique<TTreeEx>();
    tree->Init(
        [this](TTeDir* node, int event) {
            events.emplace_back(node, event);
            if (onEvent)
                onEvent(node, event);
        },
        host.get(), box, &arrows, &folders, &checks);
    tree->ApplyTheme();
}

TreeExFixture::~TreeExFixture()
{
    onEvent = nullptr;
    tree.reset();
    host.reset();
    DpiScaleFactor = 1.0f;
}

TTeDir* TreeExFixture::Add(TTeDir* parent, int kind, const QString& caption, const QString& pathPart,
                           TTeDirOptions options)
{
    // Top nodes are shown from the start; below them a node shows when its
    // parent is expanded.
    if (parent)
        options.Visible = parent == tree->Root ? 1 : parent->Layout.Expanded;
    return tree->AddNode(parent, kind, caption, pathPart, QString(), &options);
}

TTeDir* TreeExFixture::MakeRoot()
{
    return Add(nullptr, tenRoot, QString());
}

std::vector<std::pair<TTeDir*, int>> TreeExFixture::TakeEvents()
{
    return std::exchange(events, {});
}

std::vector<int> TreeExFixture::TakeEventNumbers()
{
    std::vector<int> numbers;
    for (const auto& [node, event] : TakeEvents())
        numbers.push_back(event);
    return numbers;
}

QImage TreeExFixture::Grab()
{
    return host->grab().toImage();
}

} // namespace treetest
