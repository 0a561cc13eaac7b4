#pragma once

// The owner-drawn, checkable folder tree in which the user picks the sources
// of a search. The tree keeps its own nodes (TTeDir), lays every visible node
// out as one row of four parts (expand arrow, folder icon, check box,
// caption) and draws the rows through an offscreen surface one row high onto
// a paint box inside a scroll area. What a node stands for and how its
// children are found belongs to the owner, which the tree informs through
// one node callback (events below); the tree never repaints after a user
// action by itself: it raises an event and the owner calls Refresh.
//
// Geometry: rectangles are half-open, in paint-box coordinates. At scale
// factor 1 row r starts at 22 * r + 6; the arrow of a row at level l starts at
// 15 * l + 5; the icon, the check box (one pixel lower) and the caption follow
// 3, 7 and 3 pixels apart. Other scale factors (DpiScaleFactor) scale the
// row positions, gaps and image sizes but not the indentation.
//
// Paths: "/" separates the parts. Under the computer heading the first level
// holds mount points whose path parts are absolute paths; network hosts and
// shares are found without regard to case, folder names exactly.
//
// Painting happens only in the paint box's paint events: a row to repaint
// becomes an update of its area.
//
// Main thread only. Callbacks run synchronously before the raising operation
// continues.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QFontMetrics>
#include <QImage>
#include <QString>
#include <QStringList>

#include "platform/Font.h"

class QPainter;
class QRect;
class QScrollArea;
class TImageList;
class TPaintBox;
class TTeDir;
class TTreeEx;

// The node kinds, which are also the indexes of the folder images.
enum TTeDirType : std::int32_t {
    tenRoot = 0,
    tenComputer = 1,
    tenNetwork = 2,
    tenDiskSystem = 3,
    tenDiskFixed = 4,
    tenDiskRemovable = 5,
    tenShare = 6,
    tenDiskCdRom = 7,
    tenDir = 8,
    tenServer = 9,
    tenDevicesPortable = 10,
    tenLibraries = 11,
    tenDocuments = 12,
    tenPictures = 13,
    tenVideos = 14,
    tenMusic = 15,
    tenDownloads = 16,
    tenDesktop = 17,
    tenDevicePortable = 18,
    tenCloudOneDrive = 19,
    tenCloudDropBox = 20,
    tenCloudGoogleDrive = 21,
    tenCloudICloudDrive = 22,
    tenCloudMega = 24,
    tenCloudPCloud = 25,
    tenCloudBox = 26,
    tenCloudKDrive = 27,
    tenCloudX = 28,
    tenSearchFiles = 29,
    tenCompareFiles = 30,
};

// Node events passed to the callback with the node acted on.
namespace eTeDirEvent {
enum : int {
    RefreshWanted = 1,    // after a select, an expansion with children, a collapse
    FillChildren = 2,     // expanded without children, or RefillOnExpand: fill them now
    SelectionChanged = 4, // the node is now the selected one
    SelectionCleared = 5, // the node was the selected one
    Checked = 6,          // the user's toggle checked the node
    Unchecked = 7,        // the user's toggle unchecked the node
    Destroying = 8,       // the node is about to be destroyed
    DroppingChildren = 9, // a collapse is about to free the node's children
};
}

using TTeDirCallback = std::function<void(TTeDir* node, int event)>;

// The way from the root to a node, which a rebuilt tree follows again: the
// top node's kind, then the path part of each node below it; and the node's
// path (its caption when it has none), to name it.
struct sTreeWay
{
    std::int32_t TopKind = 0;
    QStringList Parts;
    QString Name;
};

// What the user made of the tree: the expanded nodes in sight, parents
// before their children; the folders ticked (and the headings without
// folders ticked) and the folders unticked inside ticked ones.
struct sTreeMarks
{
    std::vector<sTreeWay> Expanded;
    std::vector<sTreeWay> Ticked;
    std::vector<sTreeWay> Unticked;
};

// The last tick the user gave a folder: In, searched with what it holds, or
// not. A folder's own files follow the mark of the nearest folder that holds
// it (FolderHolds), itself included; without one they are not searched.
struct sFolderMark
{
    QString Path;
    bool In = false;
    bool operator==(const sFolderMark&) const = default;
};

// Options of a new node.
struct TTeDirOptions
{
    std::uint8_t Visible = 1;  // callers pass the parent's Expanded
    std::uint8_t Sorted = 0;   // insert among the siblings by caption
    std::uint8_t ShowArrow = 1;
    std::uint8_t Reserved = 1; // kept for the owner; the tree takes no action
    std::uint8_t DropChildrenOnCollapse = 0;
    std::uint8_t AbsolutePath = 0;
    std::uint8_t RefillOnExpand = 0;
};

// A half-open rectangle: (x, y) is inside when Left <= x < Right and
// Top <= y < Bottom.
struct TTeRect
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    bool Contains(int x, int y) const { return Left <= x && x < Right && Top <= y && y < Bottom; }
    bool operator==(const TTeRect&) const = default;
};

// One node's row: geometry, hover zone and check state.
struct TTeDirLayout
{
    std::int32_t Row = -1;
    std::int32_t Level = -1;
    std::int32_t ImageIndex = 0;
    std::uint8_t ShowArrow = 1;
    TTeRect ArrowRect;
    TTeRect IconRect;
    TTeRect CheckRect;
    TTeRect CaptionRect;
    TTeRect RowRect;
    TTeDir* Node = nullptr;
    TTreeEx* Tree = nullptr;
    // Hit-test zone under the mouse; -1 when the mouse is not on the row.
    std::int32_t HoverZone = -1;
    std::uint8_t Expanded = 0;
    // 0 unchecked, 1 checked, 2 partly checked.
    std::uint8_t Check = 0;
    std::uint8_t Enabled = 1;
    // The lowest bottom of this row and the visible rows below it at the
    // last layout.
    std::int32_t SubtreeBottom = 0;

    // Stores row and level and lays the four parts out.
    void Layout(int level, int row);
    // Stores row and level and asks for the row's area to be painted again.
    void Paint(int level, int row);
    // -1 outside the row; 0 arrow, 1 icon, 2 check box, 3 caption, 4
    // elsewhere in the row.
    int HitTest(int x, int y) const;
};

class TTeDir
{
public:
    // Destroying a node raises its event 8, detaches it from its parent
    // (which then recomputes its check state and its ancestors'), and
    // destroys its subtree. The tree forgets it as selected, hovered or popup
    // node. The owner may delete nodes directly.
    ~TTeDir();
    TTeDir(const TTeDir&) = delete;
    TTeDir& operator=(const TTeDir&) = delete;

    void SetCaption(const QString& text);
    void SetSuffix(const QString& text);
    const QString& GetCaption() const { return caption_; }
    const QString& GetPathPart() const { return PathPart; }
    const QString& GetSuffix() const { return suffix_; }
    // " " + caption + suffix + " ": what is drawn and measured.
    QString GetDisplayText() const;
    // Empty when PathPart is; PathPart alone with AbsolutePath, without a
    // parent or under a parent without path; otherwise the parent's path and
    // PathPart joined by one "/".
    QString GetFullPath() const;

    int ChildCount() const { return static_cast<int>(children_.size()); }
    // Null when the index is out of range.
    TTeDir* GetChild(int index) const;
    // The first child whose path part is part: host and share names compared
    // without case, others exactly.
    TTeDir* FindChildByPath(const QString& part) const;
    // 1 for the parent, 2 for the grandparent...; 0 when not an ancestor.
    int AncestorDistance(const TTeDir* ancestor) const;
    // True when the n-th ancestor (1 = parent) is other.
    bool IsAncestorAt(const TTeDir* other, int n) const;
    // The node itself or its ancestor at that depth; null out of range.
    TTeDir* AncestorAtDepth(int depth);

    void ToggleExpand();
    // The user's toggle: a folder in state 1 is unticked, one in state 0
    // ticked (TTreeEx::MarkFolder), one in state 2 ticked whole, the
    // volumes mounted inside it too; a node without a path does the same to
    // each folder below it that has no folder above it in the node's
    // subtree, or, without one, takes the state itself. Every node of the
    // same folder then shows the same state.
    void ToggleCheck();
    // Unticks a folder whose own files are searched, walks into any other
    // node partly ticked.
    void Uncheck();
    // Sets every descendant's check state.
    void SetSubtreeCheck(std::uint8_t state);
    // Sets Enabled here and below, except on the nodes listed (each covers
    // itself only).
    void SetEnabledSubtree(bool enabled, const std::vector<const TTeDir*>* exceptions);
    // A node that stands for a folder that can be searched: one with a path
    // that is not the network, a server or the portable devices' heading.
    bool IsFolder() const;
    TTeDir* HitTestNode(int x, int y);

    TTeDir* Parent;
    QString PathPart;
    QString OwnerText;
    std::int32_t Kind;
    std::uint8_t ShowArrow;
    std::uint8_t DropChildrenOnCollapse;
    std::uint8_t AbsolutePath;
    std::uint8_t RefillOnExpand;
    std::int32_t Depth;
    std::uint8_t Visible;
    // Expansions since the children were last dropped; read by the owner.
    std::int32_t ExpandCount = 0;
    TTeDirLayout Layout;
    TTreeEx* Tree;
    // The owner's record; the tree never reads it.
    void* OwnerData = nullptr;

private:
    friend class TTreeEx;
    friend struct TTeDirLayout;

    TTeDir(TTreeEx* tree, TTeDir* parent, std::int32_t kind, const QString& caption, const QString& pathPart,
           const QString& ownerText, const TTeDirOptions& options);

    void Raise(int event);
    // Gives the folders of this node (see ToggleCheck) the mark of state
    // (1 in, 0 out), shows every node's state again (with reveal, a folder
    // unticked inside one ticked elsewhere is shown there, the way to it
    // expanded) and raises Checked or Unchecked.
    void SetCheck(std::uint8_t state, bool reveal);
    // Marks the topmost folders of this node's subtree.
    void MarkFolders(bool in);
    void InsertChild(TTeDir* child, bool sorted);
    bool MayDropChildren() const;
    void DropChildren();
    // Recomputes the check state of this node and each ancestor without a
    // path from their children; a folder's state is its marks', and a node
    // left without children keeps its state.
    void RecomputeCheckUpward();
    std::int32_t TextWidth() const;

    QString caption_;
    QString suffix_;
    // The caption lower-cased, the key of sorted inserts.
    QString sortKey_;
    std::vector<TTeDir*> children_;
    // Invariant while true: the children's sort keys do not decrease, so a
    // sorted insert may search them by bisection.
    bool childrenSorted_ = true;
    // The display text's width in the tree's font of generation
    // widthGeneration_; -1 when not measured.
    mutable std::int32_t textWidth_ = -1;
    mutable std::uint32_t widthGeneration_ = 0;
};

// Whether a search of the folder takes the path: the path is the folder or
// lies inside it, on the folder's own volume (no mount point of mounts lies
// between them).
bool FolderHolds(const QString& folder, const QString& path, const QStringList& mounts);

// Whether a search takes the folder's own files: the mark of the nearest
// folder that holds it (FolderHolds), itself included, is In.
bool FolderMarkedIn(const QString& path, const std::vector<sFolderMark>& marks, const QStringList& mounts);

// The state a folder node shows: with its own files searched, 1 when no
// folder inside it (on any volume) is marked out and every volume mounted
// inside it is searched, else 2; without them, 2 when a folder inside it
// (on any volume) is marked in, else 0.
std::uint8_t TreeFolderState(const QString& path, const std::vector<sFolderMark>& marks, const QStringList& mounts);

class TTreeEx
{
public:
    TTreeEx();
    // Destroys every node (each raising event 8) and the surface.
    ~TTreeEx();
    TTreeEx(const TTreeEx&) = delete;
    TTreeEx& operator=(const TTreeEx&) = delete;

    // Takes the callback, the scroll area and the paint box inside it (whose
    // paint events the tree now draws), and the image lists: arrows (4 images:
    // collapsed, collapsed under the mouse, expanded, expanded under the
    // mouse), folders (indexed by kind) and check boxes (unchecked, checked,
    // partly checked, then the same disabled). The scroll area's line step
    // becomes 22, so a wheel notch scrolls 22 times the system's wheel-scroll
    // line count. The lists and widgets stay the owner's.
    void Init(TTeDirCallback callback, QScrollArea* host, TPaintBox* paintBox, TImageList* arrowImages,
              TImageList* folderImages, TImageList* checkImages);

    // Without a root the new node becomes the root (parent ignored);
    // otherwise parent must be a node of this tree. options null: defaults.
    // No layout or painting.
    TTeDir* AddNode(TTeDir* parent, std::int32_t kind, const QString& caption, const QString& pathPart,
                    const QString& ownerText, const TTeDirOptions* options);
    // Destroys the node with its subtree, then lays out and paints what
    // remains. Null does nothing.
    void DeleteNode(TTeDir* node);
    void Clear();
    // With relayout: lays every visible row out again and sizes the paint
    // box to the content. Then the rows are painted again.
    void Refresh(bool relayout);
    // The theme's caption font on the surface, then Refresh(true).
    void ApplyTheme();

    TTeDir* NodeAt(int x, int y) const;
    TTeDir* MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void MouseLeave();
    void DblClick(int x, int y);

    // A key while the tree has the keyboard's focus: Up and Down select the
    // row above or below, Home and End the first or the last; Right opens
    // the selected node, or selects its first child when it is open; Left
    // closes it, or selects its parent when it is closed; Space toggles its
    // tick as a click on its box does. Without a selected node the moves
    // select the first row. The selected row is scrolled into sight. True
    // for these keys, false for any other.
    bool KeyDown(int key);

    void ClearSelection();
    TTeDir* GetSelected() const { return Selected; }
    void SetSelected(TTeDir* node);

    // The first top node of the path's kind: portable devices for a device
    // path, the network for "smb://...", the computer for "/...".
    TTeDir* FindTopNodeForPath(const QString& path) const;
    // Follows the path's parts below start (start's own part not matched);
    // nothing is expanded.
    TTeDir* FindNodeByPath(const QString& path, TTeDir* start) const;
    // Checks the folder of the path, expanding the way to it (the owner fills
    // children on event 2). Null when a part has no node: nothing is checked
    // then, but what was expanded stays expanded.
    TTeDir* CheckPath(const QString& path);
    // The same with the folder unticked when its own files are searched.
    TTeDir* UncheckPath(const QString& path);
    int CheckPaths(const QStringList& paths);
    // The folders ticked and those left out of them, as GetCheckedPaths and
    // GetLeftOutPaths give them, checked and unchecked by the paths, outer
    // folders first. Returns how many paths had a node.
    int CheckSources(const QStringList& folders, const QStringList& leftOut);
    void UncheckAll();
    // Appends the folders ticked (each searched with what it holds), then
    // removes nested and repeated paths from the whole list (of two equal
    // entries the later stays; a folder on another volume mounted inside a
    // listed one stays, and so does one inside a folder left out of a listed
    // one). In the order of the top nodes, then of the paths; none when the
    // top node of the path is disabled.
    void GetCheckedPaths(QStringList& list) const;
    // The folders left out of the ticked ones, in the same order.
    void GetLeftOutPaths(QStringList& list) const;
    const std::vector<sFolderMark>& FolderMarks() const { return marks_; }
    // Whether a search takes the own files of the node's folder.
    bool OwnFilesSearched(const TTeDir* node) const;
    void SetEnabledAll(bool enabled, const std::vector<const TTeDir*>* exceptions);
    // The user's tick (in) or untick of the folder as a whole: the marks of
    // the folders it holds go (when unticked, of every folder inside it),
    // and the folder keeps a mark of its own unless the folders above it
    // give it the same. Then every folder node shows its state.
    void MarkFolder(const QString& path, bool in);
    // The mount points under the computer heading.
    QStringList MountPoints() const;
    // For the heading of files added for comparison only: checked, it
    // disables every other node; unchecked, it enables them again.
    void ApplyExclusiveNode(TTeDir* node, bool checked);

    // The marks of the tree as it stands (see sTreeMarks).
    sTreeMarks Marks() const;
    // The marks again on a rebuilt tree: each expanded node still there is
    // expanded (the owner fills its children), then each ticked node still
    // there is ticked, the way to it expanded as CheckPath expands it. The
    // ticked ways that lead to no node are returned.
    std::vector<sTreeWay> ApplyMarks(const sTreeMarks& marks);
    // Ticks the node at the end of the way, expanding the way to it; null,
    // nothing ticked, when a part has no node.
    TTeDir* TickWay(const sTreeWay& way);

    // The scale factor and the row geometry derived from it.
    static int RowTop(int row);

    TTeDir* Root = nullptr;
    TTeDirCallback Callback;
    QScrollArea* Host = nullptr;
    TPaintBox* PaintBox = nullptr;
    TImageList* ArrowImages = nullptr;
    TImageList* FolderImages = nullptr;
    TImageList* CheckImages = nullptr;
    TTeDir* Selected = nullptr;
    TTeDir* Hover = nullptr;
    // Set by the tree's panel when its context menu opens.
    TTeDir* PopupNode = nullptr;
    std::int32_t ContentWidth = 0;
    std::int32_t ContentHeight = 0;
    std::int32_t RowCounter = 0;

    // The caption font; its colour is the caption colour of rows that are
    // neither selected nor under the mouse.
    const TFont& SurfaceFont() const { return surfaceFont_; }
    void SetSurfaceFont(const TFont& font);

private:
    friend class TTeDir;
    friend struct TTeDirLayout;

    void LayoutNode(TTeDir* node, int level);
    // The node at the end of the way; with expand, collapsed nodes on the
    // way are expanded to find the next part.
    TTeDir* FollowWay(const sTreeWay& way, bool expand);
    // The marks without their states shown.
    void SetMark(const QString& path, bool in, const QStringList& mounts);
    // Opens the way to the folder of path wherever a node partly or wholly
    // ticked holds it, from is left out.
    void RevealUnticked(TTeDir* node, const TTeDir* from, const QString& path, const QStringList& mounts);
    // Every folder node takes the state of its marks (TreeFolderState), every
    // other node with children the state its children give.
    void SyncFolderStates(TTeDir* node, const QStringList& mounts);
    // The node of the path, the way to it expanded; null when a part has
    // none.
    TTeDir* ReachPath(const QString& path);
    // The marks' paths of one kind in the order of GetCheckedPaths.
    QStringList MarkedPaths(bool in) const;
    // A way to the folder of path: that of a node showing it when one
    // does, else through its top node (and mount point).
    sTreeWay WayToPath(const QString& path) const;
    // NodeAt while the layout matches the tree: rows go down in pre-order,
    // so subtrees that end above the point and rows that start below it are
    // skipped.
    TTeDir* HitTestLaidOut(TTeDir* node, int x, int y) const;
    // Something changed that the last layout does not show.
    void LayoutChanged() { layoutCurrent_ = false; }
    void PaintArea(QPainter& canvas, const QRect& area);
    // Returns false once the rows have passed the area's bottom.
    bool PaintNode(QPainter& canvas, const QRect& area, TTeDir* node, int level);
    void DrawRow(QPainter& canvas, TTeDirLayout& layout, int top);
    void DrawImage(QPainter& surface, TImageList* list, int index, const TTeRect& rect, int top);
    void UpdateRowArea(int top, int height);
    // The width of a display text in the caption font.
    int MeasureText(const QString& caption, const QString& suffix);
    QColor HostColor() const;

    TFont surfaceFont_;
    QFontMetrics metrics_;
    QFontMetricsF metricsF_;
    // Advances of the characters below U+0250 in the caption font, measured
    // on first use; negative when not yet measured.
    std::array<qreal, 0x250> advances_;
    // Changes with the font, so cached text widths are measured again.
    std::uint32_t fontGeneration_ = 1;
    // The one-row surface; it only grows.
    QImage surface_;
    // True from a full layout until the nodes, their order, visibility or
    // texts change.
    bool layoutCurrent_ = false;
    // The folders the user ticked or unticked; none holds another of the
    // same kind on its volume without one of the other kind between them.
    std::vector<sFolderMark> marks_;
};
