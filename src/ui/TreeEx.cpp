#include "ui/TreeEx.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <QPainter>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>

#include "lib/LibGenCanvas.h"
#include "lib/LibGenPaths.h"
#include "widgets/PaintBox.h"
#include "platform/DpiScale.h"
#include "platform/ImageList.h"
#include "platform/ShareMounts.h"
#include "themes/Themes.h"

namespace {

// Rows are 22 pixels apart at scale 1, the first 6 pixels down; the
// indentation is 15 pixels a level, not scaled.
constexpr int kRowStep = 22;
constexpr int kRowOffset = 6;
constexpr int kIndent = 15;
constexpr int kArrowLeft = 5;

// trunc(s * size): the product is exact in double precision.
int ScaleSize(int size)
{
    const float s = DpiScaleFactor;
    if (s == 1.0f)
        return size;
    return static_cast<int>(std::trunc(static_cast<double>(s) * size));
}

// ceil(gap * s), the product rounded to single precision first.
int ScaleGap(int gap)
{
    const float product = static_cast<float>(gap) * DpiScaleFactor;
    return static_cast<int>(std::ceil(product));
}

int ImageWidth(const TImageList* list)
{
    return list ? list->Width() : 0;
}

int ImageHeight(const TImageList* list)
{
    return list ? list->Height() : 0;
}

TTeRect Union(const TTeRect& a, const TTeRect& b)
{
    return TTeRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                   std::max(a.Bottom, b.Bottom)};
}

// 1 when every child is checked, 0 when every child is unchecked, 2
// otherwise (a partly checked child counts as neither).
std::uint8_t StateOfChildren(const std::vector<TTeDir*>& children)
{
    bool allChecked = true;
    bool allUnchecked = true;
    for (const TTeDir* child : children) {
        if (child->Layout.Check != 1)
            allChecked = false;
        if (child->Layout.Check != 0)
            allUnchecked = false;
    }
    if (allChecked)
        return 1;
    if (allUnchecked)
        return 0;
    return 2;
}

// Splits at every "/", keeping empty parts between separators but not one
// after a trailing separator.
QStringList SplitPathParts(const QString& path)
{
    QStringList parts = path.split(QChar(PathDelim));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

} // namespace

// ---------------------------------------------------------------------------
// Rows

void TTeDirLayout::Layout(int level, int row)
{
    Row = row;
    Level = level;
    const int top = TTreeEx::RowTop(row);

    ArrowRect.Left = kIndent * level + kArrowLeft;
    ArrowRect.Top = top;
    ArrowRect.Right = ArrowRect.Left + ScaleSize(ImageWidth(Tree->ArrowImages));
    ArrowRect.Bottom = top + ScaleSize(ImageHeight(Tree->ArrowImages));

    IconRect.Left = ArrowRect.Right + ScaleGap(3);
    IconRect.Top = top;
    IconRect.Right = IconRect.Left + ScaleSize(ImageWidth(Tree->FolderImages));
    IconRect.Bottom = top + ScaleSize(ImageHeight(Tree->FolderImages));

    // One pixel lower, but its bottom is measured from the row top.
    CheckRect.Left = IconRect.Right + ScaleGap(7);
    CheckRect.Top = top + 1;
    CheckRect.Right = CheckRect.Left + ScaleSize(ImageWidth(Tree->CheckImages));
    CheckRect.Bottom = top + ScaleSize(ImageHeight(Tree->CheckImages));

    CaptionRect.Left = CheckRect.Right + ScaleGap(3);
    CaptionRect.Top = top;
    CaptionRect.Right = CaptionRect.Left + Node->TextWidth();
    CaptionRect.Bottom = top + Tree->metrics_.height();

    RowRect = Union(Union(ArrowRect, IconRect), Union(CheckRect, CaptionRect));
    Tree->ContentWidth = std::max(Tree->ContentWidth, RowRect.Right);
    Tree->ContentHeight = RowRect.Bottom;
}

void TTeDirLayout::Paint(int level, int row)
{
    Row = row;
    Level = level;
    Tree->UpdateRowArea(TTreeEx::RowTop(row), RowRect.Bottom - RowRect.Top);
}

int TTeDirLayout::HitTest(int x, int y) const
{
    if (!RowRect.Contains(x, y))
        return -1;
    if (ArrowRect.Contains(x, y))
        return 0;
    if (IconRect.Contains(x, y))
        return 1;
    if (CheckRect.Contains(x, y))
        return 2;
    if (CaptionRect.Contains(x, y))
        return 3;
    return 4;
}

// ---------------------------------------------------------------------------
// Nodes

TTeDir::TTeDir(TTreeEx* tree, TTeDir* parent, std::int32_t kind, const QString& caption, const QString& pathPart,
               const QString& ownerText, const TTeDirOptions& options)
    : Parent(parent),
      PathPart(pathPart),
      OwnerText(ownerText),
      Kind(kind),
      ShowArrow(options.ShowArrow),
      DropChildrenOnCollapse(options.DropChildrenOnCollapse),
      AbsolutePath(options.AbsolutePath),
      RefillOnExpand(options.RefillOnExpand),
      Depth(parent ? parent->Depth + 1 : 0),
      Visible(options.Visible),
      Tree(tree),
      caption_(caption),
      sortKey_(caption.toLower())
{
    Layout.Node = this;
    Layout.Tree = tree;
    Layout.ImageIndex = kind;
    Layout.ShowArrow = options.ShowArrow;
    Layout.Enabled = parent ? parent->Layout.Enabled : 1;
    // A child of a partly checked parent starts unchecked.
    Layout.Check = parent && parent->Layout.Check == 1 ? 1 : 0;
}

TTeDir::~TTeDir()
{
    Raise(eTeDirEvent::Destroying);
    Tree->LayoutChanged();
    if (Tree->Selected == this)
        Tree->Selected = nullptr;
    if (Tree->Hover == this)
        Tree->Hover = nullptr;
    if (Tree->PopupNode == this)
        Tree->PopupNode = nullptr;
    if (Parent) {
        auto& siblings = Parent->children_;
        const auto self = std::find(siblings.begin(), siblings.end(), this);
        if (self != siblings.end())
            siblings.erase(self);
        Parent->RecomputeCheckUpward();
    }
    std::vector<TTeDir*> children = std::move(children_);
    children_.clear();
    for (TTeDir* child : children) {
        child->Parent = nullptr;
        delete child;
    }
    ExpandCount = 0;
    if (Tree->Root == this)
        Tree->Root = nullptr;
}

void TTeDir::Raise(int event)
{
    if (Tree->Callback)
        Tree->Callback(this, event);
}

void TTeDir::SetCaption(const QString& text)
{
    caption_ = text;
    sortKey_ = text.toLower();
    textWidth_ = -1;
    Tree->LayoutChanged();
    // The new key may break the order of the siblings.
    if (Parent)
        Parent->childrenSorted_ = false;
}

void TTeDir::SetSuffix(const QString& text)
{
    suffix_ = text;
    textWidth_ = -1;
    Tree->LayoutChanged();
}

QString TTeDir::GetDisplayText() const
{
    return u' ' + caption_ + suffix_ + u' ';
}

std::int32_t TTeDir::TextWidth() const
{
    if (textWidth_ < 0 || widthGeneration_ != Tree->fontGeneration_) {
        textWidth_ = Tree->MeasureText(caption_, suffix_);
        widthGeneration_ = Tree->fontGeneration_;
    }
    return textWidth_;
}

QString TTeDir::GetFullPath() const
{
    if (PathPart.isEmpty())
        return QString();
    if (AbsolutePath || !Parent)
        return PathPart;
    const QString parentPath = Parent->GetFullPath();
    if (parentPath.isEmpty())
        return PathPart;
    return JoinWithSeparator(parentPath, PathPart, QChar(PathDelim));
}

TTeDir* TTeDir::GetChild(int index) const
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

TTeDir* TTeDir::FindChildByPath(const QString& part) const
{
    for (TTeDir* child : children_) {
        // Host and share names ignore the case of ASCII letters on the
        // network; folder names are the file system's, which is
        // case-sensitive.
        const bool network = child->Kind == tenServer || child->Kind == tenShare;
        if (network ? CompareNetworkNames(child->PathPart, part) == 0 : child->PathPart == part)
            return child;
    }
    return nullptr;
}

int TTeDir::AncestorDistance(const TTeDir* ancestor) const
{
    int distance = 1;
    for (const TTeDir* node = Parent; node; node = node->Parent, ++distance) {
        if (node == ancestor)
            return distance;
    }
    return 0;
}

bool TTeDir::IsAncestorAt(const TTeDir* other, int n) const
{
    if (n < 1)
        return false;
    const TTeDir* node = this;
    for (int i = 0; i < n && node; ++i)
        node = node->Parent;
    return node && node == other;
}

TTeDir* TTeDir::AncestorAtDepth(int depth)
{
    if (depth < 0 || depth > Depth)
        return nullptr;
    TTeDir* node = this;
    while (node && node->Depth != depth)
        node = node->Parent;
    return node;
}

void TTeDir::InsertChild(TTeDir* child, bool sorted)
{
    if (!sorted) {
        if (!children_.empty() && children_.back()->sortKey_ > child->sortKey_)
            childrenSorted_ = false;
        children_.push_back(child);
        return;
    }
    // Before the first child whose key is greater, so equal captions keep
    // their insertion order.
    const auto greater = [child](const TTeDir* existing) { return existing->sortKey_ > child->sortKey_; };
    auto place = childrenSorted_
                     ? std::upper_bound(children_.begin(), children_.end(), child,
                                        [](const TTeDir* a, const TTeDir* b) { return a->sortKey_ < b->sortKey_; })
                     : std::find_if(children_.begin(), children_.end(), greater);
    children_.insert(place, child);
}

bool TTeDir::MayDropChildren() const
{
    if (!DropChildrenOnCollapse)
        return false;
    for (const TTeDir* child : children_) {
        if (child->Layout.Check != 0 || child == Tree->Selected || !child->children_.empty())
            return false;
    }
    return true;
}

void TTeDir::DropChildren()
{
    // The children's parent link is cleared first, so this node's check state
    // is not recomputed as they go.
    std::vector<TTeDir*> children = std::move(children_);
    children_.clear();
    childrenSorted_ = true;
    for (TTeDir* child : children) {
        child->Parent = nullptr;
        delete child;
    }
    ExpandCount = 0;
}

void TTeDir::ToggleExpand()
{
    Tree->LayoutChanged();
    Layout.Expanded = Layout.Expanded ? 0 : 1;
    if (Layout.Expanded)
        ++ExpandCount;
    else if (MayDropChildren()) {
        Raise(eTeDirEvent::DroppingChildren);
        DropChildren();
    }
    for (TTeDir* child : children_)
        child->Visible = Layout.Expanded;
    if (Layout.Expanded && (children_.empty() || RefillOnExpand))
        Raise(eTeDirEvent::FillChildren);
    else
        Raise(eTeDirEvent::RefreshWanted);
}

void TTeDir::SetSubtreeCheck(std::uint8_t state)
{
    for (TTeDir* child : children_) {
        child->Layout.Check = state;
        child->SetSubtreeCheck(state);
    }
}

void TTeDir::RecomputeCheckUpward()
{
    for (TTeDir* node = this; node; node = node->Parent) {
        if (!node->children_.empty() && !node->IsFolder())
            node->Layout.Check = StateOfChildren(node->children_);
    }
}

void TTeDir::MarkFolders(bool in)
{
    for (TTeDir* child : children_) {
        if (child->IsFolder())
            Tree->SetMark(child->GetFullPath(), in, Tree->MountPoints());
        else
            child->MarkFolders(in);
    }
}

void TTeDir::SetCheck(std::uint8_t state, bool reveal)
{
    const QStringList mounts = Tree->MountPoints();
    bool folders = IsFolder();
    if (folders) {
        Tree->SetMark(GetFullPath(), state == 1, mounts);
    } else {
        // A heading stands for the folders below it; one without any takes
        // the state itself.
        const std::function<bool(const TTeDir*)> holdsFolders = [&](const TTeDir* node) {
            return std::any_of(node->children_.begin(), node->children_.end(),
                               [&](const TTeDir* child) { return child->IsFolder() || holdsFolders(child); });
        };
        folders = holdsFolders(this);
        if (folders)
            MarkFolders(state == 1);
        Layout.Check = state;
        SetSubtreeCheck(state);
    }
    Tree->SyncFolderStates(Tree->Root, mounts);
    if (!folders && Parent)
        Parent->RecomputeCheckUpward();
    if (reveal && state == 0 && IsFolder())
        Tree->RevealUnticked(Tree->Root, this, GetFullPath(), mounts);
    Raise(state == 1 ? eTeDirEvent::Checked : eTeDirEvent::Unchecked);
}

void TTeDir::ToggleCheck()
{
    // A partly ticked folder is ticked whole: the volumes mounted inside it
    // with it, which its own tick leaves to theirs.
    if (Layout.Check == 2 && IsFolder()) {
        const QString path = GetFullPath();
        const QStringList mounts = Tree->MountPoints();
        for (const QString& mount : mounts) {
            if (ComparePathNesting(path, mount) == -1)
                Tree->SetMark(mount, true, mounts);
        }
    }
    SetCheck(Layout.Check == 1 ? 0 : 1, true);
}

void TTeDir::Uncheck()
{
    // Everything goes: nothing elsewhere needs revealing.
    if (Layout.Check == 1 || (Layout.Check == 2 && Tree->OwnFilesSearched(this))) {
        SetCheck(0, false);
    } else if (Layout.Check == 2) {
        // By index: the events may change the tree.
        for (int i = 0; i < ChildCount(); ++i)
            children_[static_cast<std::size_t>(i)]->Uncheck();
    }
}

void TTeDir::SetEnabledSubtree(bool enabled, const std::vector<const TTeDir*>* exceptions)
{
    const bool excepted = exceptions && std::find(exceptions->begin(), exceptions->end(), this) != exceptions->end();
    if (!excepted)
        Layout.Enabled = enabled ? 1 : 0;
    for (TTeDir* child : children_)
        child->SetEnabledSubtree(enabled, exceptions);
}

bool TTeDir::IsFolder() const
{
    return !PathPart.isEmpty() && Kind != tenNetwork && Kind != tenServer && Kind != tenDevicesPortable;
}

TTeDir* TTeDir::HitTestNode(int x, int y)
{
    if (!Visible)
        return nullptr;
    if (Layout.HitTest(x, y) != -1)
        return this;
    for (TTeDir* child : children_) {
        if (TTeDir* found = child->HitTestNode(x, y))
            return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Tree

TTreeEx::TTreeEx()
    : metrics_(surfaceFont_.Font), metricsF_(surfaceFont_.Font)
{
    SetSurfaceFont(surfaceFont_);
}

TTreeEx::~TTreeEx()
{
    Clear();
}

void TTreeEx::Init(TTeDirCallback callback, QScrollArea* host, TPaintBox* paintBox, TImageList* arrowImages,
                   TImageList* folderImages, TImageList* checkImages)
{
    Clear();
    Callback = std::move(callback);
    Host = host;
    PaintBox = paintBox;
    ArrowImages = arrowImages;
    FolderImages = folderImages;
    CheckImages = checkImages;
    Selected = nullptr;
    Hover = nullptr;
    PopupNode = nullptr;
    ContentWidth = 0;
    ContentHeight = 0;
    surface_ = QImage();
    // Qt scrolls a wheel notch by the line step times the system's
    // wheel-scroll line count.
    if (Host)
        Host->verticalScrollBar()->setSingleStep(kRowStep);
    if (PaintBox)
        PaintBox->OnPaint = [this](QPainter& canvas, const QRect& area) { PaintArea(canvas, area); };
}

void TTreeEx::SetSurfaceFont(const TFont& font)
{
    surfaceFont_ = font;
    // Captions are drawn and measured with plain advances, as the
    // platform's text output does: no kerning, and no shaping where the text
    // needs none. The width of such a text is the sum of its characters'
    // advances, which keeps a layout of every caption of a large tree cheap.
    surfaceFont_.Font.setKerning(false);
    surfaceFont_.Font.setStyleStrategy(
        QFont::StyleStrategy(surfaceFont_.Font.styleStrategy() | QFont::PreferNoShaping));
    metrics_ = QFontMetrics(surfaceFont_.Font);
    metricsF_ = QFontMetricsF(surfaceFont_.Font);
    advances_.fill(-1.0);
    ++fontGeneration_;
    LayoutChanged();
}

TTeDir* TTreeEx::AddNode(TTeDir* parent, std::int32_t kind, const QString& caption, const QString& pathPart,
                         const QString& ownerText, const TTeDirOptions* options)
{
    const TTeDirOptions defaults;
    const TTeDirOptions& chosen = options ? *options : defaults;
    LayoutChanged();
    if (!Root) {
        Root = new TTeDir(this, nullptr, kind, caption, pathPart, ownerText, chosen);
        return Root;
    }
    Q_ASSERT(parent && parent->Tree == this);
    auto* node = new TTeDir(this, parent, kind, caption, pathPart, ownerText, chosen);
    parent->InsertChild(node, chosen.Sorted != 0);
    // A folder ticked through another node is ticked here too, and one on
    // another volume mounted inside a ticked folder is not.
    if (node->IsFolder())
        node->Layout.Check = marks_.empty() ? 0 : TreeFolderState(node->GetFullPath(), marks_, MountPoints());
    return node;
}

void TTreeEx::DeleteNode(TTeDir* node)
{
    if (!node)
        return;
    delete node;
    if (Root)
        Refresh(true);
}

void TTreeEx::Clear()
{
    delete Root;
    Root = nullptr;
    marks_.clear();
}

int TTreeEx::RowTop(int row)
{
    const int unscaled = kRowStep * row + kRowOffset;
    const float s = DpiScaleFactor;
    if (s == 1.0f)
        return unscaled;
    const float factor = std::max(0.9f * s, 1.0f);
    return static_cast<int>(std::trunc(static_cast<double>(factor) * unscaled));
}

void TTreeEx::LayoutNode(TTeDir* node, int level)
{
    if (!node->Visible)
        return;
    TTeDirLayout& layout = node->Layout;
    if (node != Root)
        layout.Layout(level, RowCounter++);
    layout.SubtreeBottom = layout.RowRect.Bottom;
    for (TTeDir* child : node->children_) {
        LayoutNode(child, level + 1);
        if (child->Visible)
            layout.SubtreeBottom = std::max(layout.SubtreeBottom, child->Layout.SubtreeBottom);
    }
}

TTeDir* TTreeEx::HitTestLaidOut(TTeDir* node, int x, int y) const
{
    for (TTeDir* child : node->children_) {
        if (!child->Visible)
            continue;
        const TTeDirLayout& layout = child->Layout;
        // This row and every later one start below the point.
        if (y < layout.RowRect.Top)
            return nullptr;
        if (y >= layout.SubtreeBottom)
            continue;
        if (layout.HitTest(x, y) != -1)
            return child;
        if (TTeDir* found = HitTestLaidOut(child, x, y))
            return found;
    }
    return nullptr;
}

void TTreeEx::Refresh(bool relayout)
{
    if (!Root)
        return;
    if (relayout) {
        RowCounter = 0;
        ContentHeight = 0;
        ContentWidth = 0;
        LayoutNode(Root, -1);
        layoutCurrent_ = true;
        ContentHeight += 6;
        if (PaintBox)
            PaintBox->resize(ContentWidth, ContentHeight);
    }
    RowCounter = 0;
    if (PaintBox)
        PaintBox->update();
}

void TTreeEx::ApplyTheme()
{
    TFont font = surfaceFont_;
    ApplyThemeFont(font, gTheme.TreeExCaptionFont, kThemeFontAll, 1.0f);
    SetSurfaceFont(font);
    Refresh(true);
}

int TTreeEx::MeasureText(const QString& caption, const QString& suffix)
{
    // Latin letters, digits and punctuation need no shaping; anything else
    // (controls, combining marks, other scripts, surrogates) is measured
    // whole.
    const auto advance = [this](char16_t c, qreal& sum) {
        if (c < 0x20 || c >= advances_.size() || (c >= 0x7F && c < 0xA0))
            return false;
        qreal& known = advances_[c];
        if (known < 0)
            known = metricsF_.horizontalAdvance(QChar(c));
        sum += known;
        return true;
    };
    qreal sum = 0;
    bool simple = advance(u' ', sum) && advance(u' ', sum);
    for (const QString* part : {&caption, &suffix}) {
        for (qsizetype i = 0; simple && i < part->size(); ++i)
            simple = advance((*part)[i].unicode(), sum);
    }
    if (simple)
        return qRound(sum);
    return metrics_.horizontalAdvance(u' ' + caption + suffix + u' ');
}

QColor TTreeEx::HostColor() const
{
    if (!Host)
        return QColor(Qt::white);
    const QWidget* viewport = Host->viewport();
    return viewport->palette().color(viewport->backgroundRole());
}

void TTreeEx::UpdateRowArea(int top, int height)
{
    if (!PaintBox)
        return;
    const int width = std::max(surface_.width(), PaintBox->width());
    PaintBox->update(0, top, width, std::max(surface_.height(), height));
}

void TTreeEx::PaintArea(QPainter& canvas, const QRect& area)
{
    if (!Root)
        return;
    RowCounter = 0;
    PaintNode(canvas, area, Root, -1);
}

bool TTreeEx::PaintNode(QPainter& canvas, const QRect& area, TTeDir* node, int level)
{
    if (!node->Visible)
        return true;
    if (node != Root) {
        TTeDirLayout& layout = node->Layout;
        layout.Row = RowCounter++;
        layout.Level = level;
        const int top = RowTop(layout.Row);
        // Rows only go down: once one starts below the area, no later one
        // touches it.
        if (top > area.bottom())
            return false;
        const int height = std::max(surface_.height(), layout.RowRect.Bottom - layout.RowRect.Top);
        if (top + height > area.top())
            DrawRow(canvas, layout, top);
    }
    for (TTeDir* child : node->children_) {
        if (!PaintNode(canvas, area, child, level + 1))
            return false;
    }
    return true;
}

void TTreeEx::DrawImage(QPainter& surface, TImageList* list, int index, const TTeRect& rect, int top)
{
    if (!list)
        return;
    if (DpiScaleFactor == 1.0f)
        list->Draw(surface, rect.Left, rect.Top - top, index);
    else
        DrawImageListIcon(*list, index, surface,
                          QRect(rect.Left, rect.Top - top, rect.Right - rect.Left, rect.Bottom - rect.Top), 1);
}

void TTreeEx::DrawRow(QPainter& canvas, TTeDirLayout& layout, int top)
{
    const int boxWidth = PaintBox ? PaintBox->width() : 0;
    const int width = std::max(surface_.width(), boxWidth);
    const int height = std::max(surface_.height(), layout.RowRect.Bottom - layout.RowRect.Top);
    if (width <= 0 || height <= 0)
        return;
    if (width != surface_.width() || height != surface_.height()) {
        surface_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        surface_.fill(HostColor());
    }

    QPainter surface(&surface_);
    surface.fillRect(0, 0, boxWidth, height, HostColor());
    if (layout.ShowArrow)
        DrawImage(surface, ArrowImages, 2 * layout.Expanded + (layout.HoverZone == 0 ? 1 : 0), layout.ArrowRect, top);
    DrawImage(surface, FolderImages, layout.ImageIndex, layout.IconRect, top);
    DrawImage(surface, CheckImages, (layout.Enabled ? 0 : 3) + layout.Check, layout.CheckRect, top);

    // Caption colours: under the mouse means on the caption itself.
    const bool selected = layout.Node == Selected;
    const bool rollover = layout.HoverZone == 3;
    TColor text;
    TColor back;
    if (selected && rollover) {
        text = gTheme.ColorTreeExCaptionRolloverSelectedFont;
        back = gTheme.ColorTreeExCaptionRolloverSelectedBack;
    } else if (selected) {
        text = gTheme.ColorTreeExCaptionSelectedFont;
        back = gTheme.ColorTreeExCaptionSelectedBack;
    } else if (rollover) {
        text = gTheme.ColorTreeExCaptionRolloverFont;
        back = gTheme.ColorTreeExCaptionRolloverBack;
    } else {
        text = surfaceFont_.Color;
        back = gTheme.ColorTreeExCaptionBack;
    }
    // An opaque background over exactly the text's extent, both spaces
    // included.
    const QString display = layout.Node->GetDisplayText();
    const int x = layout.CaptionRect.Left;
    const int y = layout.CaptionRect.Top - top;
    surface.fillRect(x, y, layout.Node->TextWidth(), metrics_.height(), ColorToQColor(back));
    TFont font{surfaceFont_.Font, text};
    font.ApplyTo(surface);
    surface.drawText(x, y + metrics_.ascent(), display);
    surface.end();

    canvas.drawImage(QRect(0, top, width, height), surface_, QRect(0, 0, width, height));
}

TTeDir* TTreeEx::NodeAt(int x, int y) const
{
    if (!Root)
        return nullptr;
    if (layoutCurrent_ && Root->Visible)
        return HitTestLaidOut(Root, x, y);
    return Root->HitTestNode(x, y);
}

TTeDir* TTreeEx::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers /*shift*/, int x, int y)
{
    TTeDir* node = NodeAt(x, y);
    if (button != Qt::LeftButton)
        return node;
    if (!node) {
        ClearSelection();
        return nullptr;
    }
    switch (node->Layout.HitTest(x, y)) {
    case 0:
        node->ToggleExpand();
        break;
    case 2:
        if (node->Layout.Enabled)
            node->ToggleCheck();
        break;
    case 1:
    case 3:
        if (node != Selected) {
            Selected = node;
            node->Raise(eTeDirEvent::SelectionChanged);
        }
        node->Raise(eTeDirEvent::RefreshWanted);
        break;
    default:
        break;
    }
    return node;
}

void TTreeEx::MouseMove(Qt::KeyboardModifiers /*shift*/, int x, int y)
{
    if (Hover) {
        TTeDirLayout& layout = Hover->Layout;
        const int zone = layout.HitTest(x, y);
        if (zone != -1) {
            layout.HoverZone = zone;
            layout.Paint(layout.Level, layout.Row);
            return;
        }
        layout.HoverZone = -1;
        layout.Paint(layout.Level, layout.Row);
        Hover = nullptr;
    }
    Hover = NodeAt(x, y);
    if (Hover) {
        TTeDirLayout& layout = Hover->Layout;
        layout.HoverZone = layout.HitTest(x, y);
        layout.Paint(layout.Level, layout.Row);
    }
}

void TTreeEx::MouseLeave()
{
    if (!Hover)
        return;
    TTeDirLayout& layout = Hover->Layout;
    layout.HoverZone = -1;
    layout.Paint(layout.Level, layout.Row);
    Hover = nullptr;
}

void TTreeEx::DblClick(int x, int y)
{
    TTeDir* node = NodeAt(x, y);
    if (!node)
        return;
    const int zone = node->Layout.HitTest(x, y);
    if (zone == 1 || zone == 3)
        node->ToggleExpand();
}

bool TTreeEx::KeyDown(int key)
{
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Home && key != Qt::Key_End
        && key != Qt::Key_Right && key != Qt::Key_Left && key != Qt::Key_Space)
        return false;
    if (!Root)
        return true;
    std::vector<TTeDir*> rows;
    const std::function<void(TTeDir*)> walk = [&](TTeDir* node) {
        for (TTeDir* child : node->children_) {
            if (!child->Visible)
                continue;
            rows.push_back(child);
            walk(child);
        }
    };
    if (Root->Visible)
        walk(Root);
    if (rows.empty())
        return true;
    const auto at = std::find(rows.begin(), rows.end(), Selected);
    TTeDir* target = nullptr;
    if (at == rows.end()) {
        if (key == Qt::Key_End)
            target = rows.back();
        else if (key != Qt::Key_Space)
            target = rows.front();
    } else if (key == Qt::Key_Up) {
        target = at == rows.begin() ? *at : *std::prev(at);
    } else if (key == Qt::Key_Down) {
        target = std::next(at) == rows.end() ? *at : *std::next(at);
    } else if (key == Qt::Key_Home) {
        target = rows.front();
    } else if (key == Qt::Key_End) {
        target = rows.back();
    } else if (key == Qt::Key_Right) {
        if (!Selected->Layout.Expanded)
            Selected->ToggleExpand();
        else if (!Selected->children_.empty())
            target = Selected->children_.front();
    } else if (key == Qt::Key_Left) {
        if (Selected->Layout.Expanded)
            Selected->ToggleExpand();
        else if (Selected->Parent && Selected->Parent != Root)
            target = Selected->Parent;
    } else if (key == Qt::Key_Space) {
        if (Selected->Layout.Enabled)
            Selected->ToggleCheck();
    }
    if (target) {
        if (target != Selected) {
            Selected = target;
            target->Raise(eTeDirEvent::SelectionChanged);
        }
        target->Raise(eTeDirEvent::RefreshWanted);
    }
    if (Selected && Host) {
        if (!layoutCurrent_)
            Refresh(true);
        const TTeRect& row = Selected->Layout.RowRect;
        Host->ensureVisible(row.Left, (row.Top + row.Bottom) / 2, 0, (row.Bottom - row.Top) / 2 + 1);
    }
    return true;
}

void TTreeEx::ClearSelection()
{
    if (!Selected)
        return;
    TTeDir* node = std::exchange(Selected, nullptr);
    node->Raise(eTeDirEvent::SelectionCleared);
}

void TTreeEx::SetSelected(TTeDir* node)
{
    if (node == Selected)
        return;
    Selected = node;
    if (node)
        node->Raise(eTeDirEvent::SelectionChanged);
}

TTeDir* TTreeEx::FindTopNodeForPath(const QString& path) const
{
    if (!Root)
        return nullptr;
    std::int32_t kind;
    if (IsWpdPath(path))
        kind = tenDevicesPortable;
    else if (path.startsWith(kNetworkPathPrefix))
        kind = tenNetwork;
    else if (path.startsWith(QChar(PathDelim)))
        kind = tenComputer;
    else
        return nullptr;
    for (TTeDir* child : Root->children_) {
        if (child->Kind == kind)
            return child;
    }
    return nullptr;
}

TTeDir* TTreeEx::FindNodeByPath(const QString& path, TTeDir* start) const
{
    if (!start || !Root)
        return nullptr;
    TTeDir* node = start;
    for (const QString& part : SplitPathParts(path)) {
        node = node->FindChildByPath(part);
        if (!node)
            return nullptr;
    }
    return node;
}

TTeDir* TTreeEx::ReachPath(const QString& path)
{
    TTeDir* node = FindTopNodeForPath(path);
    if (!node)
        return nullptr;
    if (!node->Layout.Expanded)
        node->ToggleExpand();

    QStringList parts;
    if (node->Kind == tenComputer) {
        // The mount point that is the longest prefix of the path at a
        // separator, then the folders below it.
        TTeDir* mount = nullptr;
        for (TTeDir* child : node->children_) {
            const QString& mountPath = child->PathPart;
            if (mountPath.isEmpty() || !path.startsWith(mountPath))
                continue;
            const bool atSeparator = path.size() == mountPath.size() || mountPath.endsWith(QChar(PathDelim)) ||
                                     path[mountPath.size()] == QChar(PathDelim);
            if (atSeparator && (!mount || mountPath.size() > mount->PathPart.size()))
                mount = child;
        }
        if (!mount)
            return nullptr;
        parts = SplitPathParts(path.mid(mount->PathPart.size()));
        // The rest begins with the separator unless the mount path ends with it.
        if (!parts.isEmpty() && parts.first().isEmpty())
            parts.removeFirst();
        node = mount;
        if (!parts.isEmpty() && !node->Layout.Expanded)
            node->ToggleExpand();
    } else {
        parts = SplitPathParts(path);
        // "smb://host/share" splits into "smb:", "", "host", "share".
        if (node->Kind == tenNetwork)
            parts = parts.mid(2);
    }

    for (qsizetype i = 0; i < parts.size(); ++i) {
        node = node->FindChildByPath(parts[i]);
        if (!node)
            return nullptr;
        if (i + 1 < parts.size() && !node->Layout.Expanded)
            node->ToggleExpand();
    }
    return node;
}

TTeDir* TTreeEx::CheckPath(const QString& path)
{
    TTeDir* node = ReachPath(path);
    if (node && node->Layout.Check != 1)
        node->SetCheck(1, true);
    return node;
}

TTeDir* TTreeEx::UncheckPath(const QString& path)
{
    TTeDir* node = ReachPath(path);
    if (node && (node->Layout.Check == 1 || OwnFilesSearched(node)))
        node->SetCheck(0, false);
    return node;
}

int TTreeEx::CheckPaths(const QStringList& paths)
{
    return CheckSources(paths, {});
}

int TTreeEx::CheckSources(const QStringList& folders, const QStringList& leftOut)
{
    // A folder before those inside it, so that each finds the marks it
    // changes; otherwise in the order given.
    std::vector<std::pair<QString, bool>> steps;
    for (const QString& path : folders)
        steps.emplace_back(path, true);
    for (const QString& path : leftOut)
        steps.emplace_back(path, false);
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) {
        return WithoutFinalDelimiter(a.first).size() < WithoutFinalDelimiter(b.first).size();
    });
    int found = 0;
    for (const auto& [path, in] : steps) {
        if (in ? CheckPath(path) : UncheckPath(path))
            ++found;
    }
    return found;
}

void TTreeEx::UncheckAll()
{
    if (!Root)
        return;
    Root->Uncheck();
    // Marks no node shows go too.
    if (!marks_.empty()) {
        marks_.clear();
        SyncFolderStates(Root, MountPoints());
    }
}

QStringList TTreeEx::MarkedPaths(bool in) const
{
    QStringList paths;
    if (!Root || !Root->Layout.Enabled)
        return paths;
    // By the top node of each path, in the tree's order, then by path.
    std::vector<std::pair<int, const QString*>> order;
    for (const sFolderMark& mark : marks_) {
        if (mark.In != in)
            continue;
        const TTeDir* top = FindTopNodeForPath(mark.Path);
        if (top && !top->Layout.Enabled)
            continue;
        const auto& tops = Root->children_;
        const int index = top ? int(std::find(tops.begin(), tops.end(), top) - tops.begin()) : int(tops.size());
        order.emplace_back(index, &mark.Path);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });
    paths.reserve(qsizetype(order.size()));
    for (const auto& entry : order)
        paths.append(*entry.second);
    return paths;
}

void TTreeEx::GetLeftOutPaths(QStringList& list) const
{
    list.append(MarkedPaths(false));
}

void TTreeEx::GetCheckedPaths(QStringList& list) const
{
    if (!Root)
        return;
    list.append(MarkedPaths(true));
    // Of a folder and one its search takes in, only the outer stays (one on
    // another volume mounted inside it stays too: its search does not go
    // there, and so does one inside a folder left out of it); of two equal
    // entries the later one. In sorted order the entries inside a folder
    // follow it, and the folders holding an entry form a chain of
    // prefixes, kept on a stack.
    const QStringList mounts = MountPoints();
    const QStringList leftOut = MarkedPaths(false);
    struct sEntry
    {
        QString key; // the path with one trailing separator
        qsizetype index; // in list; -1 - the index in leftOut for a folder left out
    };
    std::vector<sEntry> entries;
    entries.reserve(std::size_t(list.size() + leftOut.size()));
    const auto add = [&entries](const QString& path, qsizetype index) {
        QString key = path;
        if (!key.endsWith(QChar(PathDelim)))
            key += QChar(PathDelim);
        entries.push_back({std::move(key), index});
    };
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list[i].isEmpty())
            add(list[i], i);
    }
    for (qsizetype i = 0; i < leftOut.size(); ++i)
        add(leftOut[i], -1 - i);
    std::sort(entries.begin(), entries.end(), [](const sEntry& a, const sEntry& b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.index < b.index;
    });
    const auto pathOf = [&](const sEntry* entry) -> const QString& {
        return entry->index >= 0 ? list[entry->index] : leftOut[-1 - entry->index];
    };
    std::vector<bool> dropped(std::size_t(list.size()), false);
    std::vector<const sEntry*> outer;
    for (const sEntry& entry : entries) {
        while (!outer.empty() && !entry.key.startsWith(outer.back()->key))
            outer.pop_back();
        if (entry.index < 0) {
            outer.push_back(&entry);
            continue;
        }
        if (!outer.empty() && outer.back()->key == entry.key && outer.back()->index >= 0) {
            dropped[std::size_t(outer.back()->index)] = true;
            outer.back() = &entry;
            continue;
        }
        // The innermost folder that decides: a listed one that holds the
        // entry drops it, a folder left out around it keeps it.
        bool held = false;
        for (auto folder = outer.rbegin(); folder != outer.rend(); ++folder) {
            if ((*folder)->index < 0)
                break;
            if (FolderHolds(pathOf(*folder), list[entry.index], mounts)) {
                held = true;
                break;
            }
        }
        if (held)
            dropped[std::size_t(entry.index)] = true;
        else
            outer.push_back(&entry);
    }
    QStringList kept;
    kept.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list[i].isEmpty() && !dropped[std::size_t(i)])
            kept.append(std::move(list[i]));
    }
    list = std::move(kept);
}

void TTreeEx::SetEnabledAll(bool enabled, const std::vector<const TTeDir*>* exceptions)
{
    if (!Root)
        return;
    Root->SetEnabledSubtree(enabled, exceptions);
    Refresh(true);
}

bool FolderHolds(const QString& folder, const QString& path, const QStringList& mounts)
{
    const int nesting = ComparePathNesting(folder, path);
    if (nesting == 3)
        return true;
    if (nesting != -1)
        return false;
    for (const QString& mount : mounts) {
        const int below = ComparePathNesting(mount, path);
        if (ComparePathNesting(folder, mount) == -1 && (below == -1 || below == 3))
            return false;
    }
    return true;
}

namespace {

// The mark of the nearest folder that holds path, itself included; null
// when none does.
const sFolderMark* GoverningMark(const QString& path, const std::vector<sFolderMark>& marks, const QStringList& mounts)
{
    const sFolderMark* nearest = nullptr;
    for (const sFolderMark& mark : marks) {
        if (nearest && mark.Path.size() <= nearest->Path.size())
            continue;
        if (FolderHolds(mark.Path, path, mounts))
            nearest = &mark;
    }
    return nearest;
}

} // namespace

bool FolderMarkedIn(const QString& path, const std::vector<sFolderMark>& marks, const QStringList& mounts)
{
    const sFolderMark* mark = GoverningMark(path, marks, mounts);
    return mark && mark->In;
}

std::uint8_t TreeFolderState(const QString& path, const std::vector<sFolderMark>& marks, const QStringList& mounts)
{
    const bool own = FolderMarkedIn(path, marks, mounts);
    // Searched whole unless a folder inside it, on its volume or on one
    // mounted inside it, is left out; not searched, partly ticked by a
    // folder inside it ticked.
    for (const sFolderMark& mark : marks) {
        if (mark.In != own && ComparePathNesting(path, mark.Path) == -1)
            return 2;
    }
    // Nor whole while a volume mounted inside it is not searched.
    if (own) {
        for (const QString& mount : mounts) {
            if (ComparePathNesting(path, mount) == -1 && !FolderMarkedIn(mount, marks, mounts))
                return 2;
        }
    }
    return own ? 1 : 0;
}

QStringList TTreeEx::MountPoints() const
{
    QStringList mounts;
    if (!Root)
        return mounts;
    for (const TTeDir* heading : Root->children_)
        if (heading->Kind == tenComputer)
            for (const TTeDir* mount : heading->children_)
                mounts.append(mount->GetFullPath());
    return mounts;
}

void TTreeEx::SetMark(const QString& path, bool in, const QStringList& mounts)
{
    // A tick takes in what the folder's search takes; an untick leaves out
    // everything shown inside it.
    std::erase_if(marks_, [&](const sFolderMark& mark) {
        const int nesting = ComparePathNesting(path, mark.Path);
        return in ? FolderHolds(path, mark.Path, mounts) : nesting == -1 || nesting == 3;
    });
    if (FolderMarkedIn(path, marks_, mounts) != in)
        marks_.push_back({path, in});
}

void TTreeEx::MarkFolder(const QString& path, bool in)
{
    const QStringList mounts = MountPoints();
    SetMark(path, in, mounts);
    if (Root)
        SyncFolderStates(Root, mounts);
}

bool TTreeEx::OwnFilesSearched(const TTeDir* node) const
{
    return node && node->IsFolder() && FolderMarkedIn(node->GetFullPath(), marks_, MountPoints());
}

void TTreeEx::RevealUnticked(TTeDir* node, const TTeDir* from, const QString& path, const QStringList& mounts)
{
    // By index: an expansion fills children.
    for (int i = 0; i < node->ChildCount(); ++i) {
        TTeDir* child = node->children_[std::size_t(i)];
        if (child == from)
            continue;
        if (!child->IsFolder()) {
            if (child->Layout.Check != 0)
                RevealUnticked(child, from, path, mounts);
            continue;
        }
        // A ticked folder that holds the unticked one opens down to it.
        const QString folder = child->GetFullPath();
        if (child->Layout.Check == 0 || folder == path || ComparePathNesting(folder, path) != -1)
            continue;
        if (!FolderHolds(folder, path, mounts))
            continue;
        if (!child->Layout.Expanded)
            child->ToggleExpand();
        RevealUnticked(child, from, path, mounts);
    }
}

void TTreeEx::SyncFolderStates(TTeDir* node, const QStringList& mounts)
{
    for (TTeDir* child : node->children_)
        SyncFolderStates(child, mounts);
    if (node->IsFolder())
        node->Layout.Check = TreeFolderState(node->GetFullPath(), marks_, mounts);
    else if (!node->children_.empty())
        node->Layout.Check = StateOfChildren(node->children_);
}

void TTreeEx::ApplyExclusiveNode(TTeDir* node, bool checked)
{
    if (!node || node->Kind != tenCompareFiles)
        return;
    const std::vector<const TTeDir*> exceptions{node};
    SetEnabledAll(!checked, &exceptions);
}

namespace {

sTreeWay WayOf(const TTeDir* node)
{
    sTreeWay way;
    way.Name = node->GetFullPath();
    if (way.Name.isEmpty())
        way.Name = node->GetCaption();
    for (; node->Parent != nullptr && node->Parent->Parent != nullptr; node = node->Parent)
        way.Parts.prepend(node->PathPart);
    way.TopKind = node->Kind;
    return way;
}

} // namespace

sTreeWay TTreeEx::WayToPath(const QString& path) const
{
    // A node that shows the folder, first in the tree's order.
    const TTeDir* shown = nullptr;
    const std::function<void(const TTeDir*)> find = [&](const TTeDir* node) {
        for (const TTeDir* child : node->children_) {
            if (shown)
                return;
            const QString childPath = child->GetFullPath();
            if (child->IsFolder() && childPath == path)
                shown = child;
            else if (!child->IsFolder() || ComparePathNesting(childPath, path) == -1)
                find(child);
        }
    };
    if (Root)
        find(Root);
    if (shown)
        return WayOf(shown);
    // Else through the top node and, under the computer, the mount point
    // that is the longest prefix of the path.
    sTreeWay way;
    way.Name = path;
    const TTeDir* top = FindTopNodeForPath(path);
    if (!top)
        return way;
    way.TopKind = top->Kind;
    if (top->Kind != tenComputer) {
        way.Parts = SplitPathParts(path);
        if (top->Kind == tenNetwork)
            way.Parts = way.Parts.mid(2);
        return way;
    }
    const TTeDir* mount = nullptr;
    for (const TTeDir* child : top->children_) {
        const int nesting = ComparePathNesting(child->PathPart, path);
        if ((nesting == -1 || nesting == 3) && (!mount || child->PathPart.size() > mount->PathPart.size()))
            mount = child;
    }
    if (!mount)
        return way;
    way.Parts = SplitPathParts(path.mid(mount->PathPart.size()));
    way.Parts.removeAll(QString());
    way.Parts.prepend(mount->PathPart);
    return way;
}

sTreeMarks TTreeEx::Marks() const
{
    sTreeMarks marks;
    // shown: the node's children are in sight.
    const std::function<void(const TTeDir*, bool)> walk = [&](const TTeDir* node, bool shown) {
        for (const TTeDir* child : node->children_) {
            const bool expanded = shown && child->Layout.Expanded;
            if (expanded)
                marks.Expanded.push_back(WayOf(child));
            if (expanded)
                walk(child, expanded);
        }
    };
    if (!Root)
        return marks;
    walk(Root, true);
    // The headings of files added by hand tick themselves.
    for (const TTeDir* top : Root->children_) {
        if (!top->IsFolder() && top->children_.empty() && top->Layout.Check == 1)
            marks.Ticked.push_back(WayOf(top));
    }
    for (const sFolderMark& mark : marks_)
        (mark.In ? marks.Ticked : marks.Unticked).push_back(WayToPath(mark.Path));
    return marks;
}

TTeDir* TTreeEx::FollowWay(const sTreeWay& way, bool expand)
{
    if (!Root)
        return nullptr;
    TTeDir* node = nullptr;
    for (TTeDir* top : Root->children_) {
        if (top->Kind == way.TopKind) {
            node = top;
            break;
        }
    }
    for (qsizetype i = 0; node != nullptr && i < way.Parts.size(); ++i) {
        TTeDir* child = node->FindChildByPath(way.Parts[i]);
        if (!child && expand && !node->Layout.Expanded) {
            // The owner fills the children before the expansion returns.
            node->ToggleExpand();
            child = node->FindChildByPath(way.Parts[i]);
        }
        node = child;
    }
    return node;
}

TTeDir* TTreeEx::TickWay(const sTreeWay& way)
{
    TTeDir* node = FollowWay(way, true);
    if (node && node->Layout.Check != 1)
        node->SetCheck(1, true);
    return node;
}

std::vector<sTreeWay> TTreeEx::ApplyMarks(const sTreeMarks& marks)
{
    // Parents come first, so each expanded node is found among the children
    // its parent's expansion gave.
    for (const sTreeWay& way : marks.Expanded) {
        TTeDir* node = FollowWay(way, false);
        if (node && !node->Layout.Expanded)
            node->ToggleExpand();
    }
    // A folder before those inside it; a folder left out that is gone is
    // no loss.
    std::vector<std::pair<const sTreeWay*, bool>> steps;
    for (const sTreeWay& way : marks.Ticked)
        steps.emplace_back(&way, true);
    for (const sTreeWay& way : marks.Unticked)
        steps.emplace_back(&way, false);
    std::stable_sort(steps.begin(), steps.end(),
                     [](const auto& a, const auto& b) { return a.first->Name.size() < b.first->Name.size(); });
    std::vector<sTreeWay> missing;
    for (const auto& [way, in] : steps) {
        TTeDir* node = FollowWay(*way, true);
        if (!node) {
            if (in)
                missing.push_back(*way);
        } else if (in && node->Layout.Check != 1) {
            node->SetCheck(1, true);
        } else if (!in && (node->Layout.Check == 1 || OwnFilesSearched(node))) {
            node->SetCheck(0, false);
        }
    }
    return missing;
}
