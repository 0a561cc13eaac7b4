#pragma once

// What the source tree holds: the fixed top nodes (the two headings of
// files added by hand, Quick access, External devices, This PC, Network),
// the user's standard and cloud folders, the mounted volumes, the subfolders
// of a folder when it is expanded and the selected folder's files in the
// file grid. The tree (TTreeEx) draws and operates the nodes; the main
// window hands its node events here.
//
// Paths: a volume's node is named by its mount point, a folder by its name,
// so "/" and "etc" give "/etc"; Quick access folders carry their full path.
// A portable device's node is named "#" and the device's name, its folders
// by their objects' names ("#Phone/Card/DCIM"), each folder holding its
// object id as owner text, which a search of the ticked folder starts from.
// A node's path part is the file-name codec's text of the name, so it lists
// and searches whatever its bytes; its caption and the grid show U+FFFD for
// each byte that is not UTF-8.
//
// Below a server of the network heading are its shares ("smb://server/
// share"): the desktop's mounts, listed at once, and the shares the server
// lists, which come when the server answers; a share's folders list as local
// ones, through the share's mount, which the desktop makes when the share is
// opened or searched. What waits on a tool or a server runs on a thread of
// its own (lib/BackgroundTasks.h), its node showing the hourglass mark
// meanwhile; the answer reaches the tree on the main thread.
//
// While the tree is shown it follows the disk: an expanded folder below This
// PC or a share has a folder-name watch (a share's on its mount's path),
// whose signal adds and removes its subfolders' nodes; the selected folder has a file-name watch, whose signal lists its
// files again. Each watch is a descriptor (platform/DirWatch.h) that one
// wait-for-objects thread polls; the thread hands each signal to the main
// thread, where all the work happens (DiskWatcher.cpp).
//
// Main thread only.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "devices/Wpd.h"
#include "platform/FileAccess.h"
#include "platform/WinMessages.h"
#include "ui/TreeEx.h"

class QLineEdit;
struct NETRESOURCE;
struct SHARE_INFO_1;
class TBackgroundTasks;
class QTableWidget;
class TWaitForObjects;

// Holds the busy cursor while it lives. Holders nest: the cursor goes back
// when the last one ends.
class TBusyCursor
{
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool set_ = false;
};

// A user's list of single files: sorted without case, as it is shown. A
// path is there once; two paths that differ only in case are two files,
// except on a volume that compares names without case.
class TFilesList
{
public:
    // Adds each path that is not there yet; returns how many were added.
    int Add(const QStringList& paths);
    void Clear() { paths_.clear(); }
    const QStringList& Paths() const { return paths_; }
    qsizetype Count() const { return paths_.size(); }

private:
    QStringList paths_;
};

// The name and path boxes of one row of the main window's cloud-folder table.
struct sCloudFolderBoxes
{
    const QLineEdit* name = nullptr;
    const QLineEdit* path = nullptr;
};

// The rows in the order of the tree: OneDrive, Google Drive, DropBox, iCloud
// Drive, MEGA, pCloud, Box, kDrive, and the user's own.
constexpr int kCloudFolders = 9;
using TCloudFolderBoxes = std::array<sCloudFolderBoxes, kCloudFolders>;

// One watched folder. The watch thread holds its descriptor with the node as
// data.
struct TDirWatch
{
    // kFolderNameWatch or kFileNameWatch.
    std::uint8_t Kind = 0;
    TFileHandle Handle;
    // Signals received.
    std::int32_t Notifications = 0;
    TTeDir* Node = nullptr;
    QString Path;
};

constexpr std::uint8_t kFileNameWatch = 0;
constexpr std::uint8_t kFolderNameWatch = 1;

// The watches of one node, kept in its OwnerData; either may be null.
struct TDirWatchPair
{
    TDirWatch* Folders = nullptr;
    TDirWatch* Files = nullptr;
};

// Which watches StopNodeWatches removes.
constexpr int kStopFolderWatch = 1;
constexpr int kStopFileWatch = 2;

class TDiskView
{
public:
    // Keeps the tree, the file grid (given three columns when it has fewer),
    // the date format, the reparse-point choice and the cloud boxes, then
    // builds the top nodes (CreateRootTeDirs).
    TDiskView(TTreeEx* tree, QTableWidget* fileGrid, std::int32_t dateFormat, bool includeReparsePoints,
              const TCloudFolderBoxes& clouds);
    ~TDiskView();
    TDiskView(const TDiskView&) = delete;
    TDiskView& operator=(const TDiskView&) = delete;

    // The tree's node callback: lists, watches, forgets and redraws as each
    // event asks (the events of TreeEx.h).
    void TreeNodeEvent(TTeDir* node, int event);

    // The top nodes in their order, each listed once (Quick access, External
    // devices, This PC); the network's children come when it is expanded.
    // Top nodes are made without captions: SetCaptions gives them.
    void CreateRootTeDirs();
    // The caption of each fixed node that exists: texts by id, the cloud
    // folders the current text of their name box.
    void SetCaptions();
    void SetOptions(std::int32_t dateFormat, bool includeReparsePoints);
    // Before the tree's nodes go: every node pointer null.
    void ForgetNodes();
    // The tree made anew (its menu's Refresh, F5) with the date format: the
    // top nodes again, and what the user ticked and opened where it still
    // is (TTreeEx::Marks). A ticked folder that is gone is named to the
    // user; a share whose server's list is still asked waits for that list
    // (OnServerSharesListed). The file grid keeps its header alone.
    void Reload(std::int32_t dateFormat);

    // The listing of a node: its subfolders as children (addFolders), its
    // files in the grid (fillFiles), by the node's place in the tree. 1 for
    // the network node, else the listing's result (0 when none applies).
    int ListNode(TTeDir* node, bool addFolders, bool fillFiles);

    // The standard folders (whether they exist or not) and the cloud
    // folders that exist, under Quick access. 0.
    int Libraries();
    // One node a volume under This PC, in mount-point order, each entered
    // into the device list. 0.
    int LocalDisks();
    // The node's subfolders as its children (sorted without case, in the
    // locale's order) and/or its files into the grid (in code-unit order).
    // A folder that cannot be read lists nothing. 1 for a null node, else 0.
    int ListFolder(TTeDir* node, bool addFolders, bool fillFiles);
    // A heading's list in the grid, one file a row, its full path shown;
    // empty size and date for a path that cannot be read. 0.
    int FillFilesGrid(const QStringList& paths);
    // FillFilesGrid of the list while its heading is the selected node.
    void RefreshSearchFilesList();
    void RefreshCompareFilesList();

    // The node's subfolders follow the disk: new ones join in caption order,
    // vanished ones go with their subtree; then the same in every child that
    // is or was expanded. The caller lays the tree out again.
    void RefreshSubTree(TTeDir* node);
    // Folders of the node's path without a child of that name (compared
    // exactly) get one; hidden folders never do.
    void AddNewSubFolders(TTeDir* node);
    // Children whose folder is gone are destroyed.
    void RemoveVanishedSubFolders(TTeDir* node);

    // The folder watcher (DiskWatcher.cpp).
    //
    // A watch on the folder (kind kFolderNameWatch or kFileNameWatch) for
    // the node, on the watch thread (made with the first watch); null, with
    // a log entry, when the thread holds the most it can (62 watches) or the
    // folder cannot be watched, and null without one when the thread
    // refuses it.
    TDirWatch* CreateWatcher(const QString& path, std::uint8_t kind, TTeDir* node);
    // Takes the watch off the thread and frees it; null does nothing.
    void RemoveWatcher(TDirWatch* watch);
    // Removes the pair's folder-name watch (kStopFolderWatch) and/or its
    // file-name watch (kStopFileWatch) and clears their pointers; null does
    // nothing.
    void StopNodeWatches(TDirWatchPair* pair, int which);
    // Removes both watches of the node and frees its pair.
    void RemoveNodeWatches(TTeDir* node);
    void StopWatchThread();
    // The watch thread's signal of a descriptor, on the main thread: drains
    // the watch, lets the thread wait again, then refreshes the node's
    // subfolders or relists its files. A watch whose folder is gone is
    // taken off for good.
    void OnDirWatchSignalled(int handle, TTeDir* node);
    // The node's pair; null when it has none.
    static TDirWatchPair* WatchPairOf(const TTeDir* node);
    // Watches alive (each in a node's pair and on the thread).
    int WatchCount() const { return static_cast<int>(watches_.size()); }
    // Descriptors the thread holds, its control event included; 0 without
    // a thread.
    int WatchThreadCount() const;

    // The portable devices (DiskViewDevices.cpp).
    //
    // One node a device under External devices, in caption order, hidden
    // until it is expanded: its path part "#" and the device's name, its
    // owner text the device's id; each device joins the device list under
    // that path with its place in PortableDevices. 0.
    int DevicePortable();
    // The folder objects below a device or a device folder as its children,
    // each with its object id as owner text, and/or its file objects in the
    // grid; hidden folders are left out while SkipHiddenDir is set. Names
    // are ordered as they read in upper case; names that differ only in
    // case, and equal names of different objects, are each listed. A device
    // that is gone or does not answer lists nothing. 1 for a null node,
    // else 0.
    int ListPortableFolder(TTeDir* node, bool addFolders, bool fillFiles);
    // Makes the portable devices that CreateRootTeDirs lists, each time it
    // runs (so a reload sees the devices connected since); empty: none.
    // Starts as DiskViewPortableDevices.
    TWpdMaker PortableDevicesMaker;
    // The devices listed by the last CreateRootTeDirs; null without a maker.
    std::unique_ptr<TWpd> PortableDevices;

    // The network heading (DiskViewNetwork.cpp).
    //
    // What the tree asks of network discovery. An unset member reaches the
    // program's discovery object, which posts WM_NetworkDiscoveryEnded to
    // DiscoveryWindow at the end of a run.
    struct sDiscovery
    {
        // Starts a run with the methods asked for; true when one started.
        std::function<bool(bool enumNet, bool enumIpScan)> Scan;
        // The servers of the last completed run, sorted without case.
        std::function<void(QStringList& servers)> GetServers;
        // 0 never run, 1 first run going, 2 results ready, 3 results ready
        // and a new run going.
        std::function<std::int32_t()> GetStatus;
    };
    sDiscovery Discovery;
    HWND DiscoveryWindow{};
    // Starts a run: low byte 1 when one started, high byte askedByUser.
    // When none starts and the user asked, the servers known now are shown.
    std::uint16_t NetworkDiscovery(bool askedByUser);
    // The end of a run: the mark goes and the servers follow the result.
    void OnNetworkDiscoveryEnded();
    // The network heading's first expansion shows the last result, the
    // running mark, or starts a run; later expansions start nothing. True.
    bool OnNetworkExpanded();
    // The server nodes become the discovered servers plus those added by
    // hand: gone ones leave with their subtree, new ones join in caption
    // order. True when a node came or went.
    bool RefreshServers();
    // A server node under the network heading unless one of that name
    // (without case) is there; the new node, or null.
    TTeDir* AddServer(const QString& name);
    // The mark shown after the network heading's caption while a run goes,
    // and after a server's or a share's while the server's list is asked
    // or the share is mounted.
    static const QString kDiscoveryMark;
    // The server's shares as its children, listed as NetEnumAlgo says: 2
    // walks "smb://" + server through the network provider (the mounted
    // shares), 1 asks the share list of the mounted shares (NetShareEnum;
    // special shares, named with a final "$", left out), any other value
    // lists none. Then the server's own list is asked on a thread of its
    // own (ListServerShares; the server's node shows kDiscoveryMark
    // meanwhile, and a list already asked for is not asked again), and
    // OnServerSharesListed adds what it lists. A share is shown unless it is
    // hidden (a final "$", the hidden attribute, or a mount whose root
    // cannot be read; a share not mounted is not read), or when hidden
    // shares are to be shown; each shown share enters its server into the
    // device list. 1 when the share list of the mounted shares failed
    // (logged; the server is not asked then), else 0.
    int ShareEnum(TTeDir* server);
    // The server's answer, on the main thread: the server's node, when the
    // tree still shows it, says after its caption why it gave no list when
    // neither smbclient nor gio is there or the server wants a password
    // (texts 18180, 18182), nothing otherwise; while it is open, the shares
    // listed that ShareEnum did not show as mounted are logged and shown as
    // ShareEnum shows them (method 2: disk shares only).
    void OnServerSharesListed(const QString& server, int code, const std::vector<SHARE_INFO_1>& listed);
    // Mounts the share of a network name ("smb://server/share/...") when no
    // mount shows that path: MountNetworkShare (platform/ShareTools.h) on a
    // thread of its own, the share's node showing kDiscoveryMark meanwhile;
    // a mount underway is not asked again. ERROR_SUCCESS when mounted
    // already, ERROR_IO_PENDING while the mount is made (OnShareMounted
    // follows), else the failure.
    int MountShare(const QString& path);
    // A mount's outcome, on the main thread (the tree's own, or a search's,
    // MountShareForSearch): the share's node, when the tree shows it, says
    // after its caption why it is not mounted when gio is missing or a
    // password is wanted (texts 18181, 18182), nothing otherwise; an open
    // share that was mounted lists its folders.
    void OnShareMounted(const QString& server, const QString& share, int code);
    // The tasks that wait on a tool or a server for the network heading.
    TBackgroundTasks& NetworkTasks() { return *networkTasks_; }
    // Adds the network names of the shares below the resource, walking into
    // its containers. 1, or 0 when an enumeration could not be opened or
    // closed (logged; what was found stays in the list).
    int WNetServerEnum(const NETRESOURCE& resource, QStringList& list);
    // Whether hidden shares are shown (the main window's "Show hidden
    // shares"); unset, they are not.
    std::function<bool()> ShowHiddenShares;

    TFilesList SearchFiles;
    TFilesList CompareFiles;

    TTeDir* Root = nullptr;
    TTeDir* Computer = nullptr;
    TTeDir* Network = nullptr;
    TTeDir* LibrariesNode = nullptr;
    TTeDir* Devices = nullptr;
    TTeDir* Desktop = nullptr;
    TTeDir* Documents = nullptr;
    TTeDir* Pictures = nullptr;
    TTeDir* Videos = nullptr;
    TTeDir* Music = nullptr;
    TTeDir* Downloads = nullptr;
    // In the order of TCloudFolderBoxes; null when the folder was not found.
    std::array<TTeDir*, kCloudFolders> Clouds{};
    TTeDir* SearchHeading = nullptr;
    TTeDir* CompareHeading = nullptr;

    TTreeEx* Tree = nullptr;
    QTableWidget* FileGrid = nullptr;
    std::int32_t DateFormat = 0;
    bool IncludeReparsePoints = true;

private:
    // The folders of a node's path: each name with whether it may be added
    // (a hidden folder, or a link when links are left out, may not).
    struct sSubFolder
    {
        QString name;
        bool addable = false;
    };
    // False when the folder cannot be read.
    bool ReadSubFolders(const TTeDir* node, std::vector<sSubFolder>& folders) const;
    void AddNewSubFolders(TTeDir* node, const std::vector<sSubFolder>& folders);
    // A share node under the server unless there is one of that name or the
    // share is hidden and hidden shares are not shown; its server joins the
    // device list.
    void ShowShare(TTeDir* server, const QString& share);
    // The "NetShareEnum" entry of a share found by the method (NetEnumAlgo).
    static void LogShareFound(const QString& server, std::int32_t algo, const SHARE_INFO_1& share);
    // Asks the server's own list on a thread of its own; mounted: the
    // shares ShareEnum listed from the mounts, which the answer leaves out.
    void AskServerShares(TTeDir* server, std::int32_t algo, const QStringList& mounted);
    // The share's node below the server's; null when the tree shows none.
    TTeDir* ShareNode(const QString& server, const QString& share) const;
    void RemoveVanishedSubFolders(TTeDir* node, const std::vector<sSubFolder>* folders);
    // The ticked ways that a rebuilt tree led to no node: a share below a
    // server whose own list is still asked waits for that list; the others
    // are named to the user, as gone.
    void TicksNotFound(const std::vector<sTreeWay>& ways);
    // Tells the user which ticked folders are gone; none: nothing.
    static void TellTicksGone(const std::vector<sTreeWay>& gone);
    void CutFileGrid();
    // The node's pair, made when it has none.
    TDirWatchPair* MakeWatchPair(TTeDir* node);
    // Removes the file-name watch that lists into the grid, if any.
    void StopFileWatch();
    // Removes every watch left and frees every pair.
    void RemoveAllWatches();

    TCloudFolderBoxes clouds_;

    // The watch thread; it frees itself when stopped.
    TWaitForObjects* WatchThread = nullptr;
    // Every watch alive by its descriptor: a signal that the thread took
    // before its watch was removed finds nothing here.
    std::unordered_map<int, TDirWatch*> watches_;
    // The nodes that hold a pair, with or without watches in it.
    std::unordered_set<TTeDir*> pairNodes_;
    // The node whose file-name watch lists into the grid: the tree reports
    // no cleared selection when another node is selected.
    TTeDir* fileWatchNode_ = nullptr;
    // The thread's callbacks reach the view through this; cleared when the
    // view goes, so a signal handed over late finds no view.
    std::shared_ptr<TDiskView*> watchTarget_ = std::make_shared<TDiskView*>(this);

    // The servers whose own list is asked, by their case-folded names: the
    // method and the mounted shares of the last ShareEnum.
    struct sServerList
    {
        std::int32_t algo = 0;
        QStringList mounted;
    };
    QHash<QString, sServerList> serverLists_;
    // The ticks waiting for their server's list.
    std::vector<sTreeWay> awaitedTicks_;
    // The shares being mounted, "server/share" case-folded.
    QSet<QString> mounting_;
    // Its end stops and waits for its tasks and drops their answers, so an
    // answer never finds the view gone.
    std::unique_ptr<TBackgroundTasks> networkTasks_;
};

// The one disk view, made and freed by the main window.
extern TDiskView* DiskView;
// A search's mount of a share that no mount shows (its services' mountShare,
// scan/ScanServices.h): MountNetworkShare on the calling walk thread, logged
// as the tree's mounts are; the outcome reaches the disk view's share node as
// a queued call (OnShareMounted).
int MountShareForSearch(const QString& server, const QString& share, const std::atomic<bool>* stop);
// How a new disk view finds the machine's portable devices: the program
// sets its MTP devices at start; left empty, the tree shows none.
extern TWpdMaker DiskViewPortableDevices;
