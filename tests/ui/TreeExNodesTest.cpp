// Nodes of the folder tree: check states, expansion and its events, sorted
// inserts, destruction, checked paths and the paths the tree finds and
// checks.

#include <map>

#include <gtest/gtest.h>

#include "ui/Profiles.h"
#include "ui/TreeExFixture.h"

using namespace treetest;

namespace {

using Events = std::vector<std::pair<TTeDir*, int>>;

int State(const TTeDir* node)
{
    return node->Layout.Check;
}

QStringList Captions(const TTeDir* node)
{
    QStringList captions;
    for (int i = 0; i < node->ChildCount(); ++i)
        captions.append(node->GetChild(i)->GetCaption());
    return captions;
}

} // namespace

class TreeExNodes : public TreeExFixture
{
};

TEST_F(TreeExNodes, CheckStatesPropagate)
{
    TTeDir* root = MakeRoot();
    TTeDir* top = Add(root, tenComputer, "Computer");
    TTeDir* a = Add(top, tenDir, "a", "a");
    TTeDir* b = Add(top, tenDir, "b", "b");
    TTeDir* b1 = Add(b, tenDir, "b1", "b1");
    TTeDir* b2 = Add(b, tenDir, "b2", "b2");

    // Checking the only unchecked child of a parent whose other children are
    // checked makes the parent checked, and every ancestor follows; but a
    // folder, which holds files of its own, stays partly checked until it
    // is checked itself.
    a->ToggleCheck();
    EXPECT_EQ(State(top), 2);
    EXPECT_EQ(State(root), 2);
    b1->ToggleCheck();
    EXPECT_EQ(State(b), 2);
    EXPECT_EQ(State(top), 2); // a child in state 2 counts as neither
    b2->ToggleCheck();
    EXPECT_EQ(State(b), 2);
    EXPECT_EQ(State(top), 2);
    b->ToggleCheck();
    EXPECT_EQ(State(b), 1);
    EXPECT_EQ(State(top), 1);
    EXPECT_EQ(State(root), 1);

    // Toggling a checked node unchecks its subtree; a partly checked one
    // becomes checked with its subtree.
    b->ToggleCheck();
    EXPECT_EQ(State(b1), 0);
    EXPECT_EQ(State(b2), 0);
    EXPECT_EQ(State(top), 2);
    top->ToggleCheck();
    for (const TTeDir* node : {top, a, b, b1, b2})
        EXPECT_EQ(State(node), 1);

    // New children: of a checked parent checked, and of one ticked but for
    // a subfolder too (what it holds is searched but that subfolder); both
    // inherit Enabled. Adding does not recompute the parent.
    TTeDir* a1 = Add(a, tenDir, "a1", "a1");
    EXPECT_EQ(State(a1), 1);
    b2->ToggleCheck();
    ASSERT_EQ(State(b), 2);
    b->SetEnabledSubtree(false, nullptr);
    TTeDir* b3 = Add(b, tenDir, "b3", "b3");
    EXPECT_EQ(State(b3), 1);
    EXPECT_EQ(b3->Layout.Enabled, 0);
    EXPECT_EQ(State(b), 2);
    // Of a folder whose subfolders alone are ticked, unchecked.
    b->ToggleCheck();
    b->ToggleCheck();
    b1->ToggleCheck();
    TTeDir* b4 = Add(b, tenDir, "b4", "b4");
    EXPECT_EQ(State(b4), 0);

    // Uncheck clears checked subtrees and folders whose own files are
    // searched, and walks into other partly checked ones, raising event 7
    // for each node it toggles.
    b->ToggleCheck();
    b2->ToggleCheck();
    a1->ToggleCheck();
    ASSERT_EQ(State(a), 2);
    TakeEvents();
    tree->UncheckAll();
    for (const TTeDir* node : {root, top, a, a1, b, b1, b2, b3, b4})
        EXPECT_EQ(State(node), 0);
    EXPECT_EQ(TakeEvents(), (Events{{a, eTeDirEvent::Unchecked}, {b, eTeDirEvent::Unchecked}}));
    EXPECT_TRUE(tree->FolderMarks().empty());
}

// Removing children recomputes the parent over the remaining ones; a parent
// left without children keeps its state instead of turning checked, and a
// folder left with checked children only stays partly checked: either would
// silently make it a search source whole.
TEST_F(TreeExNodes, LastChildRemovedKeepsParentState)
{
    TTeDir* root = MakeRoot();
    TTeDir* top = Add(root, tenComputer, "Computer");
    TTeDir* folder = Add(top, tenDir, "folder", "folder");
    TTeDir* other = Add(top, tenDir, "other", "other");
    TTeDir* checkedChild = Add(folder, tenDir, "x", "x");
    TTeDir* uncheckedChild = Add(folder, tenDir, "y", "y");
    checkedChild->ToggleCheck();
    ASSERT_EQ(State(folder), 2);

    tree->DeleteNode(uncheckedChild);
    EXPECT_EQ(State(folder), 2);
    EXPECT_EQ(State(top), 2);
    QStringList paths;
    tree->GetCheckedPaths(paths);
    EXPECT_EQ(paths, QStringList{"folder/x"});
    paths.clear();
    checkedChild->ToggleCheck();
    ASSERT_EQ(State(folder), 0);
    tree->DeleteNode(checkedChild);
    EXPECT_EQ(folder->ChildCount(), 0);
    EXPECT_EQ(State(folder), 0);
    EXPECT_EQ(State(top), 0);

    tree->GetCheckedPaths(paths);
    EXPECT_TRUE(paths.isEmpty());
    (void)other;
}

TEST_F(TreeExNodes, ExpandAndCollapseEvents)
{
    TTeDir* root = MakeRoot();
    TTeDirOptions dropping;
    dropping.DropChildrenOnCollapse = 1;
    TTeDir* top = Add(root, tenComputer, "Computer", QString(), dropping);
    std::vector<TTeDir*> filled;
    onEvent = [&](TTeDir* node, int event) {
        if (event == eTeDirEvent::FillChildren && node == top) {
            filled.push_back(Add(node, tenDir, "one", "one"));
            filled.push_back(Add(node, tenDir, "two", "two"));
        }
    };

    top->ToggleExpand();
    EXPECT_EQ(TakeEvents(), (Events{{top, eTeDirEvent::FillChildren}}));
    ASSERT_EQ(top->ChildCount(), 2);
    EXPECT_EQ(top->ExpandCount, 1);
    EXPECT_EQ(filled[0]->Visible, 1);

    // Collapsing frees children that are all unchecked, childless and not
    // selected: event 9, then event 8 for each child, then event 1.
    top->ToggleExpand();
    EXPECT_EQ(TakeEvents(), (Events{{top, eTeDirEvent::DroppingChildren},
                                    {filled[0], eTeDirEvent::Destroying},
                                    {filled[1], eTeDirEvent::Destroying},
                                    {top, eTeDirEvent::RefreshWanted}}));
    EXPECT_EQ(top->ChildCount(), 0);
    EXPECT_EQ(top->ExpandCount, 0);
    EXPECT_EQ(State(top), 0);

    // One checked child keeps them all; expanding a node that has children
    // raises event 1, not 2.
    filled.clear();
    top->ToggleExpand();
    TakeEvents();
    filled[0]->ToggleCheck();
    top->ToggleExpand();
    EXPECT_EQ(top->ChildCount(), 2);
    EXPECT_EQ(filled[1]->Visible, 0);
    top->ToggleExpand();
    EXPECT_EQ(TakeEventNumbers(),
              (std::vector<int>{eTeDirEvent::Checked, eTeDirEvent::RefreshWanted, eTeDirEvent::RefreshWanted}));
    EXPECT_EQ(top->ExpandCount, 2);

    // A selected child, or a child with children of its own, keeps them too.
    filled[0]->ToggleCheck();
    tree->SetSelected(filled[1]);
    top->ToggleExpand();
    EXPECT_EQ(top->ChildCount(), 2);
    top->ToggleExpand();
    tree->ClearSelection();
    Add(filled[1], tenDir, "deep", "deep");
    top->ToggleExpand();
    EXPECT_EQ(top->ChildCount(), 2);

    // RefillOnExpand asks for the children on every expansion.
    top->RefillOnExpand = 1;
    TakeEvents();
    filled.clear();
    top->ToggleExpand();
    EXPECT_EQ(TakeEvents().front(), std::make_pair(top, int(eTeDirEvent::FillChildren)));
    EXPECT_EQ(top->ChildCount(), 4);
}

TEST_F(TreeExNodes, SelectionEvents)
{
    TTeDir* root = MakeRoot();
    TTeDir* a = Add(root, tenComputer, "a");
    TTeDir* b = Add(root, tenNetwork, "b");
    tree->SetSelected(a);
    tree->SetSelected(a);
    tree->SetSelected(b);
    tree->ClearSelection();
    tree->ClearSelection();
    EXPECT_EQ(TakeEvents(), (Events{{a, eTeDirEvent::SelectionChanged},
                                    {b, eTeDirEvent::SelectionChanged},
                                    {b, eTeDirEvent::SelectionCleared}}));
    EXPECT_EQ(tree->GetSelected(), nullptr);
}

// Destroying a node raises event 8 for it and then for its subtree, in
// pre-order, and the tree forgets it as selected, hovered or popup node.
TEST_F(TreeExNodes, DestroyingForgetsTheNodeEverywhere)
{
    TTeDir* root = MakeRoot();
    TTeDir* top = Add(root, tenComputer, "Computer");
    top->Layout.Expanded = 1;
    TTeDir* a = Add(top, tenDir, "a", "a");
    a->Layout.Expanded = 1;
    TTeDir* a1 = Add(a, tenDir, "a1", "a1");
    TTeDir* b = Add(top, tenDir, "b", "b");
    tree->Refresh(true);
    tree->SetSelected(a1);
    tree->PopupNode = a;
    const TTeRect caption = a1->Layout.CaptionRect;
    tree->MouseMove({}, caption.Left + 2, caption.Top + 2);
    ASSERT_EQ(tree->Hover, a1);
    TakeEvents();

    tree->DeleteNode(a);
    EXPECT_EQ(TakeEvents(), (Events{{a, eTeDirEvent::Destroying}, {a1, eTeDirEvent::Destroying}}));
    EXPECT_EQ(tree->Selected, nullptr);
    EXPECT_EQ(tree->Hover, nullptr);
    EXPECT_EQ(tree->PopupNode, nullptr);
    EXPECT_EQ(Captions(top), QStringList{"b"});
    // The mouse moves on over where the node was: nothing refers to it.
    tree->MouseMove({}, caption.Left + 3, caption.Top + 2);
    tree->MouseLeave();

    // A node the owner deletes directly is forgotten the same way.
    tree->Refresh(true);
    tree->MouseMove({}, b->Layout.CaptionRect.Left + 1, b->Layout.CaptionRect.Top + 1);
    ASSERT_EQ(tree->Hover, b);
    delete b;
    EXPECT_EQ(tree->Hover, nullptr);
    tree->MouseMove({}, 0, 0);

    tree->Clear();
    EXPECT_EQ(tree->Root, nullptr);
    EXPECT_EQ(TakeEvents().size(), 3u);
}

// A tree without root: every operation does nothing.
TEST_F(TreeExNodes, EmptyTreeDoesNothing)
{
    QStringList paths{"/kept"};
    tree->GetCheckedPaths(paths);
    EXPECT_EQ(paths, QStringList{"/kept"});
    tree->UncheckAll();
    tree->SetEnabledAll(false, nullptr);
    tree->Refresh(true);
    tree->MouseMove({}, 10, 10);
    tree->MouseLeave();
    tree->DblClick(10, 10);
    EXPECT_EQ(tree->MouseUp(Qt::LeftButton, {}, 10, 10), nullptr);
    EXPECT_EQ(tree->NodeAt(10, 10), nullptr);
    EXPECT_EQ(tree->FindNodeByPath("/a", nullptr), nullptr);
    EXPECT_EQ(tree->CheckPath("/a"), nullptr);
    tree->DeleteNode(nullptr);
    EXPECT_TRUE(events.empty());
}

TEST_F(TreeExNodes, SortedInsert)
{
    TTeDir* root = MakeRoot();
    TTeDir* top = Add(root, tenComputer, "Computer");
    TTeDirOptions sorted;
    sorted.Sorted = 1;
    Add(top, tenDir, "Alpha", "Alpha", sorted);
    Add(top, tenDir, "Gamma", "Gamma", sorted);
    TTeDir* beta = Add(top, tenDir, "beta", "beta", sorted);
    TTeDir* beta2 = Add(top, tenDir, "Beta", "Beta", sorted);
    Add(top, tenDir, "aardvark", "aardvark", sorted);
    EXPECT_EQ(Captions(top), (QStringList{"aardvark", "Alpha", "beta", "Beta", "Gamma"}));
    EXPECT_EQ(top->GetChild(2), beta);
    EXPECT_EQ(top->GetChild(3), beta2);

    // Children appended out of order: the sorted insert still goes before the
    // first child whose caption sorts after its own.
    TTeDir* net = Add(root, tenNetwork, "Network");
    Add(net, tenServer, "zeta", "zeta");
    Add(net, tenServer, "alpha", "alpha");
    Add(net, tenServer, "Beta", "Beta", sorted);
    EXPECT_EQ(Captions(net), (QStringList{"Beta", "zeta", "alpha"}));

    // A renamed child may break the order: inserts then search every child.
    TTeDir* dev = Add(root, tenDevicesPortable, "Devices");
    TTeDir* b = Add(dev, tenDir, "b", "b", sorted);
    Add(dev, tenDir, "c", "c", sorted);
    Add(dev, tenDir, "d", "d", sorted);
    b->SetCaption("z");
    Add(dev, tenDir, "e", "e", sorted);
    EXPECT_EQ(Captions(dev), (QStringList{"e", "z", "c", "d"}));
}

TEST_F(TreeExNodes, ExclusiveNodeDisablesTheOthers)
{
    TTeDir* root = MakeRoot();
    TTeDirOptions noArrow;
    noArrow.ShowArrow = 0;
    TTeDir* compare = Add(root, tenCompareFiles, "Compare files", QString(), noArrow);
    TTeDir* top = Add(root, tenComputer, "Computer");
    TTeDir* mount = Add(top, tenDiskFixed, "/data", "/data");
    onEvent = [&](TTeDir* node, int event) {
        if (event == eTeDirEvent::Checked)
            tree->ApplyExclusiveNode(node, true);
        else if (event == eTeDirEvent::Unchecked)
            tree->ApplyExclusiveNode(node, false);
    };
    mount->ToggleCheck();
    tree->Refresh(true);

    const auto clickCheck = [this](TTeDir* node) {
        tree->MouseUp(Qt::LeftButton, {}, node->Layout.CheckRect.Left, node->Layout.CheckRect.Top);
    };
    clickCheck(compare);
    EXPECT_EQ(State(compare), 1);
    EXPECT_EQ(compare->Layout.Enabled, 1);
    EXPECT_EQ(top->Layout.Enabled, 0);
    EXPECT_EQ(root->Layout.Enabled, 0);
    // Disabled check boxes do not react; checked nodes stay checked but are
    // not collected.
    clickCheck(top);
    EXPECT_EQ(State(top), 1);
    EXPECT_EQ(State(mount), 1);
    QStringList paths;
    tree->GetCheckedPaths(paths);
    EXPECT_TRUE(paths.isEmpty());

    clickCheck(compare);
    EXPECT_EQ(State(compare), 0);
    EXPECT_EQ(mount->Layout.Enabled, 1);
    tree->GetCheckedPaths(paths);
    EXPECT_EQ(paths, QStringList{"/data"});

    // Any other node is ignored.
    tree->ApplyExclusiveNode(top, true);
    EXPECT_EQ(mount->Layout.Enabled, 1);
}

TEST_F(TreeExNodes, CheckedPaths)
{
    TTeDir* root = MakeRoot();
    TTeDir* net = Add(root, tenNetwork, "Network", "smb://");
    TTeDir* computer = Add(root, tenComputer, "Computer");
    TTeDir* rootMount = Add(computer, tenDiskSystem, "/", "/");
    TTeDir* home = Add(computer, tenDiskFixed, "/home", "/home");
    net->Layout.Expanded = 1;
    TTeDir* host = Add(net, tenServer, "host", "host");
    host->Layout.Expanded = 1;
    TTeDir* share = Add(host, tenShare, "share", "share");

    // A checked folder yields its own path, expanded or not; a volume
    // mounted inside it is no part of its search and yields its own.
    rootMount->Layout.Expanded = 1;
    TTeDir* etc = Add(rootMount, tenDir, "etc", "etc");
    Add(rootMount, tenDir, "var", "var");
    home->Layout.Expanded = 1;
    TTeDir* A = Add(home, tenDir, "A", "A");
    Add(home, tenDir, "B", "B");
    Add(A, tenDir, "b", "b");
    rootMount->ToggleCheck();
    A->ToggleCheck();
    // The network and hosts are no sources themselves.
    host->ToggleCheck();

    QStringList paths{"/home/A/b/c", "/elsewhere"};
    tree->GetCheckedPaths(paths);
    EXPECT_EQ(paths, (QStringList{"smb://host/share", "/", "/home/A"}));
    EXPECT_EQ(share->GetFullPath(), "smb://host/share");
    EXPECT_EQ(etc->GetFullPath(), "/etc");

    // Folder names compare exactly: /A and /a/b are two sources; equal
    // entries leave one.
    paths = QStringList{"/A", "/a/b", "/A/", "/x", "/x"};
    tree->UncheckAll();
    tree->GetCheckedPaths(paths);
    EXPECT_EQ(paths, (QStringList{"/a/b", "/A/", "/x"}));
}

TEST_F(TreeExNodes, FindTopNodeAndNodesByPath)
{
    TTeDir* root = MakeRoot();
    TTeDir* devices = Add(root, tenDevicesPortable, "Devices");
    TTeDir* computer = Add(root, tenComputer, "Computer");
    TTeDir* net = Add(root, tenNetwork, "Network", "smb://");
    TTeDir* phone = Add(devices, tenDevicePortable, "Phone", "#Phone");
    TTeDir* dcim = Add(phone, tenDir, "DCIM", "DCIM");

    EXPECT_EQ(tree->FindTopNodeForPath("#Phone/DCIM"), devices);
    EXPECT_EQ(tree->FindTopNodeForPath("smb://host/share"), net);
    EXPECT_EQ(tree->FindTopNodeForPath("/home"), computer);
    EXPECT_EQ(tree->FindTopNodeForPath("relative/path"), nullptr);
    EXPECT_EQ(tree->FindTopNodeForPath(""), nullptr);

    EXPECT_EQ(tree->FindNodeByPath("#Phone/DCIM", devices), dcim);
    EXPECT_EQ(tree->FindNodeByPath("#Phone/DCIM/", devices), dcim);
    EXPECT_EQ(tree->FindNodeByPath("#Phone/dcim", devices), nullptr);
    EXPECT_EQ(tree->FindNodeByPath("#Phone//DCIM", devices), nullptr);
    EXPECT_EQ(tree->FindNodeByPath("#Phone", nullptr), nullptr);
    EXPECT_FALSE(devices->Layout.Expanded);

    EXPECT_EQ(dcim->AncestorDistance(devices), 2);
    EXPECT_EQ(dcim->AncestorDistance(computer), 0);
    EXPECT_TRUE(dcim->IsAncestorAt(root, 3));
    EXPECT_FALSE(dcim->IsAncestorAt(root, 0));
    EXPECT_EQ(dcim->AncestorAtDepth(1), devices);
    EXPECT_EQ(dcim->AncestorAtDepth(4), nullptr);
    EXPECT_EQ(dcim->GetChild(0), nullptr);
    EXPECT_EQ(dcim->GetFullPath(), "#Phone/DCIM");
}

// CheckPath expands the way, letting the owner fill children on event 2,
// and checks the last node; network hosts and shares match without case.
TEST_F(TreeExNodes, CheckPath)
{
    TTeDir* root = MakeRoot();
    TTeDir* computer = Add(root, tenComputer, "Computer");
    TTeDir* net = Add(root, tenNetwork, "Network", "smb://");
    TTeDirOptions dropping;
    dropping.DropChildrenOnCollapse = 1;
    // The owner's listing: each node's children come from this table.
    const std::map<QString, std::vector<std::pair<int, QString>>> listing = {
        {"Computer", {{tenDiskSystem, "/"}, {tenDiskFixed, "/home"}, {tenDiskFixed, "/home/user/mnt"}}},
        {"/", {{tenDir, "etc"}, {tenDir, "home"}}},
        {"/home", {{tenDir, "user"}}},
        {"user", {{tenDir, "docs"}, {tenDir, "Docs"}}},
        {"Network", {{tenServer, "host"}}},
        {"host", {{tenShare, "Share"}}},
        {"Share", {{tenDir, "dir"}}},
    };
    onEvent = [&](TTeDir* node, int event) {
        if (event != eTeDirEvent::FillChildren)
            return;
        const auto found = listing.find(node->GetCaption());
        if (found == listing.end())
            return;
        for (const auto& [kind, part] : found->second)
            Add(node, kind, part, part, dropping);
    };

    TTeDir* docs = tree->CheckPath("/home/user/docs");
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->GetCaption(), "docs");
    EXPECT_EQ(docs->GetFullPath(), "/home/user/docs");
    EXPECT_EQ(State(docs), 1);
    EXPECT_EQ(docs->Parent->Parent->GetPathPart(), "/home");
    EXPECT_FALSE(docs->Layout.Expanded);

    // The longest mount point wins; a path equal to a mount point checks it.
    TTeDir* mnt = tree->CheckPath("/home/user/mnt");
    ASSERT_NE(mnt, nullptr);
    EXPECT_EQ(mnt->Parent, computer);
    EXPECT_EQ(tree->CheckPath("/etc")->GetFullPath(), "/etc");
    EXPECT_EQ(tree->CheckPath("/home/usermore"), nullptr);

    TTeDir* dir = tree->CheckPath("smb://HOST/share/dir");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->GetFullPath(), "smb://host/Share/dir");
    EXPECT_EQ(dir->Parent->Parent->Parent, net);

    // A missing part checks nothing, but what was expanded stays so.
    QStringList before;
    tree->GetCheckedPaths(before);
    TTeDir* etc = tree->FindNodeByPath("etc", computer->GetChild(0));
    ASSERT_NE(etc, nullptr);
    EXPECT_EQ(tree->CheckPath("/etc/missing/deeper"), nullptr);
    EXPECT_TRUE(etc->Layout.Expanded);
    QStringList after;
    tree->GetCheckedPaths(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after, (QStringList{"/etc", "/home/user/docs", "/home/user/mnt", "smb://host/Share/dir"}));

    EXPECT_EQ(tree->CheckPaths({"/home/user/Docs", "/nowhere/x", "smb://host/share"}), 2);
}

// What is searched is what the tree shows ticked, whichever folders are
// open and by whichever node a folder is reached: a ticked folder is
// searched with what it holds, but for the folders unticked inside it, whose
// own files and other subfolders stay in; one whose subfolders alone are
// ticked shows a partial tick and gives them; one with a volume mounted
// inside it that is not searched shows a partial tick too, and a partly
// ticked folder ticked again takes in everything it shows. Each case's sources, the
// folders left out and the files a walk of them takes hold as they are,
// with every folder opened, then every one closed, after a reload of the
// tree that keeps its marks (F5), and after they are saved and loaded back
// as a profile's folders.
TEST_F(TreeExNodes, CheckedPathsDoNotDependOnWhatIsOpen)
{
    TTeDirOptions listed;
    listed.DropChildrenOnCollapse = 1;
    // The owner's listing, by full path: /data/usb is a volume of its own
    // mounted on the folder usb of /data.
    const std::map<QString, std::vector<std::pair<int, QString>>> fullListing = {
        {"", {{tenDiskFixed, "/data"}, {tenDiskRemovable, "/data/usb"}}},
        {"/data", {{tenDir, "Desktop"}, {tenDir, "A"}, {tenDir, "usb"}}},
        {"/data/Desktop", {{tenDir, "a"}, {tenDir, "b"}, {tenDir, "Kappa"}}},
        {"/data/Desktop/b", {{tenDir, "b1"}}},
        {"/data/A", {{tenDir, "b"}, {tenDir, "c"}}},
        {"/data/usb", {{tenDir, "photos"}}},
    };
    // The files each folder holds itself.
    const std::map<QString, int> ownFiles = {
        {"/data", 1},   {"/data/Desktop", 2}, {"/data/Desktop/a", 1}, {"/data/Desktop/b", 1},
        {"/data/Desktop/b/b1", 1}, {"/data/Desktop/Kappa", 3}, {"/data/A", 4}, {"/data/A/b", 4},
        {"/data/A/c", 5}, {"/data/usb", 1}, {"/data/usb/photos", 3},
    };
    std::map<QString, std::vector<std::pair<int, QString>>> listing;
    onEvent = [&](TTeDir* node, int event) {
        if (event != eTeDirEvent::FillChildren)
            return;
        const auto found = listing.find(node->GetFullPath());
        if (found == listing.end())
            return;
        for (const auto& [kind, part] : found->second)
            Add(node, kind, part, part, listed);
    };
    TTeDir* computer = nullptr;
    const auto build = [&] {
        tree->Clear();
        computer = Add(MakeRoot(), tenComputer, "Computer");
    };
    // The files a search of the sources takes: each walked down, a volume
    // mounted inside it and the folders left out not entered.
    const auto filesTaken = [&](const QStringList& sources, const QStringList& leftOut) {
        const std::function<int(const QString&)> walk = [&](const QString& folder) {
            int files = ownFiles.count(folder) != 0 ? ownFiles.at(folder) : 0;
            const auto children = listing.find(folder);
            if (children == listing.end())
                return files;
            for (const auto& [kind, name] : children->second) {
                const QString path = folder + '/' + name;
                if (path != "/data/usb" && !leftOut.contains(path))
                    files += walk(path);
            }
            return files;
        };
        int files = 0;
        for (const QString& source : sources)
            files += walk(source);
        return files;
    };
    // The node of the path, the way to it opened: through the longest mount
    // point, or with viaParent through the mount point of /data.
    const auto reach = [&](const QString& path, bool viaParent = false) {
        TTeDir* node = computer;
        while (node != nullptr && node->GetFullPath() != path) {
            if (!node->Layout.Expanded)
                node->ToggleExpand();
            TTeDir* next = nullptr;
            for (int i = 0; i < node->ChildCount(); ++i) {
                TTeDir* child = node->GetChild(i);
                const QString part = child->GetFullPath();
                const bool on = part == path || path.startsWith(part + '/');
                if (on && (next == nullptr || (part.size() > next->GetFullPath().size()) != viaParent))
                    next = child;
            }
            node = next;
        }
        EXPECT_NE(node, nullptr) << path.toStdString();
        return node;
    };
    // Every node shown for the path.
    const auto nodesOf = [&](const QString& path) {
        std::vector<const TTeDir*> nodes;
        const std::function<void(const TTeDir*)> walk = [&](const TTeDir* node) {
            for (int i = 0; i < node->ChildCount(); ++i) {
                const TTeDir* child = node->GetChild(i);
                if (child->GetFullPath() == path)
                    nodes.push_back(child);
                walk(child);
            }
        };
        walk(computer);
        return nodes;
    };
    const std::function<void(TTeDir*, bool)> openAll = [&](TTeDir* node, bool open) {
        if (open && !node->Layout.Expanded)
            node->ToggleExpand();
        for (int i = 0; i < node->ChildCount(); ++i)
            openAll(node->GetChild(i), open);
        if (!open && node->Layout.Expanded)
            node->ToggleExpand();
    };
    const auto reload = [&] {
        const sTreeMarks marks = tree->Marks();
        build();
        return tree->ApplyMarks(marks);
    };

    // Steps: T ticks, U unticks (V and W the same through the node reached
    // from /data), O opens, C closes a folder; G takes the folder away from
    // the listing and reloads the tree; P loads a profile's folders (the
    // lines of its list, "|" between them).
    struct sCase
    {
        const char* what;
        std::vector<std::pair<char, QString>> steps;
        QStringList sources;
        QStringList leftOut;
        int files;
        std::vector<std::pair<QString, int>> shown; // a folder's tick state, in every node of it
    };
    const sCase cases[] = {
        {"a folder ticked, closed", {{'T', "/data/A"}, {'C', "/data/A"}}, {"/data/A"}, {}, 13, {{"/data/A", 1}}},
        {"a folder ticked, open", {{'T', "/data/Desktop"}, {'O', "/data/Desktop/b"}}, {"/data/Desktop"}, {}, 8,
         {{"/data/Desktop", 1}, {"/data/Desktop/b/b1", 1}}},
        {"a subfolder unticked keeps the folder's own files and the others",
         {{'T', "/data/A"}, {'U', "/data/A/b"}}, {"/data/A"}, {"/data/A/b"}, 9,
         {{"/data/A", 2}, {"/data/A/b", 0}, {"/data/A/c", 1}}},
        {"a subfolder unticked and ticked again: the folder whole",
         {{'T', "/data/A"}, {'U', "/data/A/b"}, {'T', "/data/A/b"}}, {"/data/A"}, {}, 13, {{"/data/A", 1}}},
        {"a subfolder ticked alone", {{'T', "/data/Desktop/b/b1"}}, {"/data/Desktop/b/b1"}, {}, 1,
         {{"/data/Desktop", 2}, {"/data/Desktop/b", 2}}},
        {"every subfolder ticked alone: the folder's own files stay out",
         {{'T', "/data/A/b"}, {'T', "/data/A/c"}, {'C', "/data/A"}}, {"/data/A/b", "/data/A/c"}, {}, 9,
         {{"/data/A", 2}}},
        {"a subfolder alone, then its folder", {{'T', "/data/A/b"}, {'T', "/data/A"}}, {"/data/A"}, {}, 13,
         {{"/data/A", 1}}},
        {"a folder unticked inside a partly ticked one",
         {{'T', "/data/Desktop/a"}, {'T', "/data/Desktop/b"}, {'U', "/data/Desktop/b/b1"}},
         {"/data/Desktop/a", "/data/Desktop/b"}, {"/data/Desktop/b/b1"}, 2,
         {{"/data/Desktop", 2}, {"/data/Desktop/b", 2}, {"/data/Desktop/b/b1", 0}}},
        {"a folder ticked inside one left out",
         {{'T', "/data/Desktop"}, {'U', "/data/Desktop/b"}, {'T', "/data/Desktop/b/b1"}},
         {"/data/Desktop", "/data/Desktop/b/b1"}, {"/data/Desktop/b"}, 7,
         {{"/data/Desktop", 2}, {"/data/Desktop/b", 2}, {"/data/Desktop/b/b1", 1}, {"/data/Desktop/a", 1}}},
        {"a folder left out goes away: the folder is whole again",
         {{'T', "/data/Desktop"}, {'U', "/data/Desktop/Kappa"}, {'G', "/data/Desktop/Kappa"}},
         {"/data/Desktop"}, {}, 5, {{"/data/Desktop", 1}}},
        {"a volume's folder ticked through the volume's node", {{'T', "/data/usb/photos"}}, {"/data/usb/photos"},
         {}, 3, {{"/data", 2}, {"/data/usb", 2}, {"/data/usb/photos", 1}}},
        {"the same folder ticked through its parent's node", {{'V', "/data/usb/photos"}}, {"/data/usb/photos"}, {},
         3, {{"/data", 2}, {"/data/usb", 2}, {"/data/usb/photos", 1}}},
        {"a volume ticked through its parent's node, a folder of it unticked through its own",
         {{'V', "/data/usb"}, {'U', "/data/usb/photos"}}, {"/data/usb"}, {"/data/usb/photos"}, 1,
         {{"/data", 2}, {"/data/usb", 2}, {"/data/usb/photos", 0}}},
        {"a volume mounted inside a ticked folder", {{'T', "/data"}, {'T', "/data/usb/photos"}},
         {"/data", "/data/usb/photos"}, {}, 25, {{"/data", 2}, {"/data/usb", 2}, {"/data/Desktop/a", 1}}},
        {"a folder unticked inside a volume mounted in a ticked folder",
         {{'T', "/data"}, {'T', "/data/usb"}, {'W', "/data/usb/photos"}}, {"/data", "/data/usb"},
         {"/data/usb/photos"}, 23, {{"/data", 2}, {"/data/usb", 2}, {"/data/usb/photos", 0}}},
        {"a ticked folder with a volume mounted inside it, which its search leaves out: a partial tick",
         {{'T', "/data"}}, {"/data"}, {}, 22, {{"/data", 2}, {"/data/usb", 0}, {"/data/A", 1}}},
        {"the volume inside it ticked too: the folder whole", {{'T', "/data"}, {'V', "/data/usb"}},
         {"/data", "/data/usb"}, {}, 26, {{"/data", 1}, {"/data/usb", 1}}},
        {"a partly ticked folder ticked again is ticked whole, the volume inside it too",
         {{'T', "/data"}, {'T', "/data"}}, {"/data", "/data/usb"}, {}, 26,
         {{"/data", 1}, {"/data/usb", 1}, {"/data/usb/photos", 1}}},
        {"a folder partly ticked by its subfolder ticked whole",
         {{'T', "/data/A/b"}, {'T', "/data"}}, {"/data", "/data/usb"}, {}, 26, {{"/data", 1}, {"/data/usb", 1}}},
        {"a folder ticked whole and unticked: nothing is left", {{'T', "/data"}, {'T', "/data"}, {'U', "/data"}},
         {}, {}, 0, {{"/data", 0}, {"/data/usb", 0}}},
        {"a profile's folders of before", {{'P', "/data/Desktop/a|/data/A|/data/Desktop/Kappa"}},
         {"/data/A", "/data/Desktop/Kappa", "/data/Desktop/a"}, {}, 17,
         {{"/data/Desktop", 2}, {"/data/A", 1}}},
        {"a profile's folders with one left out", {{'P', "-/data/A/b|/data/A"}}, {"/data/A"}, {"/data/A/b"}, 9,
         {{"/data/A", 2}, {"/data/A/b", 0}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        listing = fullListing;
        build();
        for (const auto& [step, path] : c.steps) {
            if (step == 'P') {
                ApplyProfileFolders(*tree, QString(path).replace('|', "\r\n"));
                continue;
            }
            if (step == 'G') {
                auto& siblings = listing[path.left(path.lastIndexOf('/'))];
                std::erase_if(siblings, [&](const auto& child) { return child.second == path.mid(path.lastIndexOf('/') + 1); });
                EXPECT_TRUE(reload().empty());
                continue;
            }
            TTeDir* node = reach(path, step == 'V' || step == 'W');
            ASSERT_NE(node, nullptr);
            const bool open = node->Layout.Expanded != 0;
            const bool ticked = node->Layout.Check == 1;
            if (((step == 'T' || step == 'V') && !ticked) || ((step == 'U' || step == 'W') && node->Layout.Check != 0))
                node->ToggleCheck();
            else if ((step == 'O' && !open) || (step == 'C' && open))
                node->ToggleExpand();
        }
        const auto expectSearched = [&](const char* when) {
            SCOPED_TRACE(when);
            QStringList sources;
            QStringList leftOut;
            tree->GetCheckedPaths(sources);
            tree->GetLeftOutPaths(leftOut);
            EXPECT_EQ(sources, c.sources);
            EXPECT_EQ(leftOut, c.leftOut);
            EXPECT_EQ(filesTaken(sources, leftOut), c.files);
            for (const auto& [path, state] : c.shown) {
                reach(path);
                reach(path, true);
                for (const TTeDir* node : nodesOf(path))
                    EXPECT_EQ(State(node), state) << path.toStdString() << " under " << node->Parent->GetFullPath().toStdString();
            }
        };
        expectSearched("as ticked");

        openAll(computer, true);
        expectSearched("every folder open");
        openAll(computer, false);
        expectSearched("every folder closed");

        EXPECT_TRUE(reload().empty());
        expectSearched("after a reload");

        const QString saved = ProfileFoldersText(*tree);
        build();
        ApplyProfileFolders(*tree, saved);
        expectSearched("saved and loaded as a profile's folders");
    }
}

// A profile's folders read back as they were ticked and left out whatever
// their names hold: a line feed or a carriage return (which would end the
// line there, and make what follows it a line of its own: another folder
// ticked, or left out by the mark "-" that begins it) and a "-" that begins
// a name. A list written before the names were escaped
// reads as it always did, a backslash in it as it is.
TEST_F(TreeExNodes, AProfileKeepsEveryFolderName)
{
    TTeDirOptions listed;
    listed.DropChildrenOnCollapse = 1;
    // Names with the byte 0xE9, which is not UTF-8, as the file-name codec
    // decodes them (a lone surrogate): one plain, one that the mark begins.
    const QString cafe = QStringLiteral("caf") + QChar(0xDCE9);
    const QString dashed = QStringLiteral("-") + QChar(0xDCE9);
    const std::map<QString, std::vector<std::pair<int, QString>>> listing = {
        {"", {{tenDiskFixed, "/data"}}},
        {"/data",
         {{tenDir, "Desktop"}, {tenDir, "n"}, {tenDir, "n\nl"}, {tenDir, "cr"}, {tenDir, "cr\rx"}, {tenDir, "q\n"},
          {tenDir, "z\n-"}, {tenDir, "back\\n"}, {tenDir, "-x"}, {tenDir, cafe}, {tenDir, dashed}, {tenDir, "y"}}},
        {"/data/Desktop", {{tenDir, "a"}}},
        {"/data/q\n", {{tenDir, "data"}}},
        {"/data/q\n/data", {{tenDir, "Desktop"}}},
        {"/data/z\n-", {{tenDir, "data"}}},
        {"/data/z\n-/data", {{tenDir, "Desktop"}}},
        {"/data/-x", {{tenDir, "y"}}},
        {"/data/" + cafe, {{tenDir, "in"}, {tenDir, cafe}}},
    };
    onEvent = [&](TTeDir* node, int event) {
        if (event != eTeDirEvent::FillChildren)
            return;
        const auto found = listing.find(node->GetFullPath());
        if (found == listing.end())
            return;
        for (const auto& [kind, part] : found->second)
            Add(node, kind, part, part, listed);
    };
    tree->Clear();
    Add(MakeRoot(), tenComputer, "Computer");
    const auto marked = [&] {
        QStringList sources;
        QStringList leftOut;
        tree->GetCheckedPaths(sources);
        tree->GetLeftOutPaths(leftOut);
        return std::pair{sources, leftOut};
    };

    // Ticked (T) and unticked (U), in order; saved, then loaded into the
    // tree unticked.
    const struct
    {
        const char* what;
        std::vector<std::pair<char, QString>> steps;
    } trips[] = {
        {"a line feed", {{'T', "/data/n\nl"}}},
        {"a carriage return", {{'T', "/data/cr\rx"}}},
        {"a line feed before another folder's path", {{'T', "/data/q\n/data/Desktop"}}},
        {"left out, a line feed before the mark and another folder's path",
         {{'T', "/data"}, {'U', "/data/z\n-/data/Desktop"}}},
        {"a name that begins with the mark, ticked and one inside it left out",
         {{'T', "/data/-x"}, {'U', "/data/-x/y"}, {'T', "/data/Desktop"}}},
        {"a backslash and an n", {{'T', "/data/back\\n"}, {'T', "/data/n"}}},
        // A name that is not UTF-8: alone, beside others, left out, in the
        // name of the folder that holds another, behind the mark.
        {"a name not UTF-8 alone", {{'T', "/data/" + cafe}}},
        {"a name not UTF-8 ticked beside a folder and one left out",
         {{'T', "/data"}, {'U', "/data/y"}, {'T', "/data/" + cafe}}},
        {"the same, the folder ticked after it", {{'T', "/data/" + cafe}, {'T', "/data/Desktop"}, {'T', "/data/n"}}},
        {"a name not UTF-8 left out", {{'T', "/data"}, {'U', "/data/" + cafe}}},
        {"folders inside one not UTF-8, one of them of such a name too",
         {{'T', "/data/" + cafe}, {'U', "/data/" + cafe + "/" + cafe}, {'T', "/data/Desktop"}}},
        {"a name not UTF-8 that the mark begins, ticked and left out",
         {{'T', "/data/" + dashed}, {'T', "/data"}, {'U', "/data/" + dashed}}},
    };
    for (const auto& trip : trips) {
        SCOPED_TRACE(trip.what);
        tree->UncheckAll();
        for (const auto& [step, path] : trip.steps)
            ASSERT_NE(step == 'T' ? tree->CheckPath(path) : tree->UncheckPath(path), nullptr) << path.toStdString();
        const auto before = marked();
        const QString saved = ProfileFoldersText(*tree);
        // One line a folder, each ended by "\r\n" and no other line end.
        EXPECT_EQ(saved.count(u'\n'), before.first.size() + before.second.size()) << saved.toStdString();
        EXPECT_EQ(saved.count(u'\r'), saved.count(u'\n')) << saved.toStdString();
        // The settings store keeps a text up to its first zero.
        EXPECT_FALSE(saved.contains(QChar(0))) << saved.toStdString();
        tree->UncheckAll();
        ApplyProfileFolders(*tree, saved);
        EXPECT_EQ(marked(), before) << saved.toStdString();
    }

    // Lists as a profile saved before kept them.
    const struct
    {
        const char* list;
        QStringList sources;
        QStringList leftOut;
    } older[] = {
        {"/data/Desktop\r\n-/data/Desktop/a\r\n/data/n\r\n", {"/data/Desktop", "/data/n"}, {"/data/Desktop/a"}},
        {"/data/back\\n\n/data/cr\r\r\n", {"/data/back\\n", "/data/cr"}, {}},
        {"/data/nowhere\r\n-dash\r\n", {}, {}},
    };
    for (const auto& list : older) {
        SCOPED_TRACE(list.list);
        tree->UncheckAll();
        ApplyProfileFolders(*tree, QString::fromUtf8(list.list));
        EXPECT_EQ(marked(), std::pair(list.sources, list.leftOut));
    }
    // A list of before that names a folder not UTF-8 beside others, with
    // line ends of every kind, reads as those folders ticked by hand.
    tree->UncheckAll();
    ASSERT_NE(tree->CheckPath("/data/Desktop"), nullptr);
    ASSERT_NE(tree->CheckPath("/data/" + cafe), nullptr);
    ASSERT_NE(tree->UncheckPath("/data/" + cafe + "/in"), nullptr);
    ASSERT_NE(tree->CheckPath("/data/n"), nullptr);
    const auto byHand = marked();
    ASSERT_EQ(byHand.first.size(), 3);
    ASSERT_EQ(byHand.second, QStringList{"/data/" + cafe + "/in"});
    tree->UncheckAll();
    ApplyProfileFolders(*tree, "/data/Desktop\r\n/data/" + cafe + "\n-/data/" + cafe + "/in\r/data/n\r\n");
    EXPECT_EQ(marked(), byHand);
}

// The hint's question: whether a partly ticked folder's own files are
// searched, wherever it is reached.
TEST_F(TreeExNodes, OwnFilesOfAPartlyTickedFolder)
{
    TTeDir* root = MakeRoot();
    TTeDir* computer = Add(root, tenComputer, "Computer");
    TTeDir* data = Add(computer, tenDiskFixed, "/data", "/data");
    TTeDir* a = Add(data, tenDir, "A", "A");
    TTeDir* b = Add(a, tenDir, "b", "b");
    Add(a, tenDir, "c", "c");
    a->ToggleCheck();
    b->ToggleCheck();
    EXPECT_EQ(State(a), 2);
    EXPECT_TRUE(tree->OwnFilesSearched(a));
    EXPECT_FALSE(tree->OwnFilesSearched(b));
    tree->UncheckAll();
    b->ToggleCheck();
    EXPECT_EQ(State(a), 2);
    EXPECT_FALSE(tree->OwnFilesSearched(a));
    // Unticking a folder whose own files alone are in leaves nothing.
    tree->UncheckAll();
    a->ToggleCheck();
    b->ToggleCheck();
    a->Uncheck();
    EXPECT_TRUE(tree->FolderMarks().empty());
    EXPECT_EQ(State(a), 0);
    EXPECT_EQ(State(computer), 0);
}
