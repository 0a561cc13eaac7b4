#include "ui/DiskView.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QCollator>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSet>
#include <QStandardPaths>
#include <QTableWidget>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "devices/SysInfo.h"
#include "devices/SysInfoVolumes.h"
#include "lib/BackgroundTasks.h"
#include "lib/LibGenDateTexts.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/Sregistry.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ShareMounts.h"
#include "platform/UserAccount.h"
#include "platform/WinError.h"
#include "startup/Settings.h"
#include "ui/DiskViewGrid.h"
#include "ui/TreeEx.h"

TDiskView* DiskView = nullptr;

namespace {

const QString kUnit = QStringLiteral("DiskView");

void LogInit(int line, const QString& function, const QString& description, const QString& details = QString())
{
    LogAdd(kUnit, line, function, description, eLogLevel::Init, details);
}

// Visible, Sorted, ShowArrow, Reserved, DropChildrenOnCollapse,
// AbsolutePath, RefillOnExpand.
constexpr TTeDirOptions kRootOptions{1, 0, 1, 1, 0, 0, 0};
constexpr TTeDirOptions kHeadingOptions{1, 0, 0, 1, 0, 0, 0};
constexpr TTeDirOptions kTopOptions{1, 0, 1, 0, 0, 0, 0};
constexpr TTeDirOptions kNetworkOptions{1, 0, 1, 0, 0, 0, 1};
// Hidden until Quick access is expanded; the name is the whole path.
constexpr TTeDirOptions kLibraryFolderOptions{0, 0, 1, 1, 0, 1, 0};
constexpr TTeDirOptions kDriveOptions{0, 0, 1, 1, 1, 0, 0};
constexpr TTeDirOptions kListedFolderOptions{1, 0, 1, 1, 1, 0, 0};

struct sStandardFolder
{
    std::int32_t kind;
    int textId;
    QStandardPaths::StandardLocation location;
    TTeDir* TDiskView::*field;
};

const sStandardFolder kStandardFolders[] = {
    {tenDesktop, 11030, QStandardPaths::DesktopLocation, &TDiskView::Desktop},
    {tenDocuments, 11031, QStandardPaths::DocumentsLocation, &TDiskView::Documents},
    {tenPictures, 11032, QStandardPaths::PicturesLocation, &TDiskView::Pictures},
    {tenVideos, 11033, QStandardPaths::MoviesLocation, &TDiskView::Videos},
    {tenMusic, 11034, QStandardPaths::MusicLocation, &TDiskView::Music},
    {tenDownloads, 11035, QStandardPaths::DownloadLocation, &TDiskView::Downloads},
};

constexpr std::int32_t kCloudKinds[kCloudFolders] = {
    tenCloudOneDrive, tenCloudGoogleDrive, tenCloudDropBox, tenCloudICloudDrive, tenCloudMega,
    tenCloudPCloud,   tenCloudBox,         tenCloudKDrive,  tenCloudX};
constexpr int kPCloud = 5;

// A user folder goes by the name the desktop gives it: its folder's name,
// which the desktop's file manager shows too. A folder the desktop turned
// off (the home itself) or without a path goes by the program's text.
QString StandardFolderCaption(const sStandardFolder& folder, const QString& path)
{
    const QString name = ExtractLastPathName(path);
    if (name.isEmpty() || ComparePathNesting(path, GetUserProfileDir()) == 3)
        return GetLangText(folder.textId);
    return DisplayFileName(name);
}

QString TextOf(const QLineEdit* box)
{
    return box != nullptr ? box->text() : QString();
}

// Strictly below the ancestor; a null ancestor has nothing below it.
bool IsUnder(const TTeDir* node, const TTeDir* ancestor)
{
    return ancestor != nullptr && node->AncestorDistance(ancestor) > 0;
}

// Lists folder + "/*". False when the folder cannot be read; an empty folder
// is listed.
bool FindFirstEntry(TFindFile& find, const QString& folder, WIN32_FIND_DATAW& data, bool& any)
{
    any = false;
    if (folder.isEmpty())
        return false;
    if (find.First(JoinWithSeparator(folder, QStringLiteral("*"), QChar(PathDelim)), data)) {
        any = true;
        return true;
    }
    return GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The folder a node's watch is on: a folder of this computer itself, a
// folder below a share through the share's mount; none for the headings,
// This PC and External devices (no path), nor for a share not mounted.
bool WatchedFolderPath(const QString& path, QString& watched)
{
    if (IsNetworkName(path))
        return ResolveNetworkName(path, watched);
    watched = path;
    return path.startsWith(QChar(PathDelim));
}

} // namespace

namespace diskgrid {

QString SizeText(std::uint64_t size)
{
    return ByteSizeToStr(static_cast<std::int64_t>(size), 0, QStringLiteral(" ")) + u'B';
}

QString DateText(const FILETIME& time, std::int32_t format)
{
    QString text;
    FileTimeToLocalDate(time, &text, nullptr, format);
    return text;
}

// One row of the file grid: the name shown, the real one kept beside it.
void SetFileRow(QTableWidget& grid, int row, const QString& name, const QString& size, const QString& date)
{
    auto* nameItem = new QTableWidgetItem(DisplayFileName(name));
    nameItem->setData(Qt::UserRole, name);
    grid.setItem(row, 0, nameItem);
    grid.setItem(row, 1, new QTableWidgetItem(size));
    grid.setItem(row, 2, new QTableWidgetItem(date));
}

} // namespace diskgrid

using diskgrid::DateText;
using diskgrid::SetFileRow;
using diskgrid::SizeText;

// ---------------------------------------------------------------------------
// Busy cursor

TBusyCursor::TBusyCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        set_ = true;
    }
}

TBusyCursor::~TBusyCursor()
{
    if (set_)
        QGuiApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------
// Files lists

int TFilesList::Add(const QStringList& paths)
{
    if (paths.isEmpty())
        return 0;
    const TCaseFoldingVolumes volumes(SysInfoRoot());
    const auto lessWithoutCase = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    int added = 0;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        // Paths equal without case lie side by side, in code-unit order.
        const auto [first, last] = std::equal_range(paths_.begin(), paths_.end(), path, lessWithoutCase);
        const bool folds = volumes.IsCaseFolding(path);
        if (std::any_of(first, last, [&](const QString& known) { return folds || known == path; }))
            continue;
        const auto place = std::upper_bound(first, last, path);
        paths_.insert(place - paths_.begin(), path);
        ++added;
    }
    return added;
}

// ---------------------------------------------------------------------------
// The disk view

TDiskView::TDiskView(TTreeEx* tree, QTableWidget* fileGrid, std::int32_t dateFormat, bool includeReparsePoints,
                     const TCloudFolderBoxes& clouds)
    : Tree(tree), FileGrid(fileGrid), DateFormat(dateFormat), IncludeReparsePoints(includeReparsePoints),
      clouds_(clouds), networkTasks_(std::make_unique<TBackgroundTasks>())
{
    // Name, size and modification date.
    if (FileGrid != nullptr && FileGrid->columnCount() < 3)
        FileGrid->setColumnCount(3);
    PortableDevicesMaker = DiskViewPortableDevices;
    CreateRootTeDirs();
}

TDiskView::~TDiskView()
{
    // The network's tools are stopped and their answers dropped.
    networkTasks_.reset();
    // A signal already handed to the main thread finds no view; nodes the
    // tree still holds lose their watches.
    *watchTarget_ = nullptr;
    RemoveAllWatches();
    StopWatchThread();
}

void TDiskView::CutFileGrid()
{
    if (FileGrid != nullptr)
        FileGrid->setRowCount(1);
}

void TDiskView::TreeNodeEvent(TTeDir* node, int event)
{
    switch (event) {
    case eTeDirEvent::RefreshWanted:
        Tree->Refresh(true);
        break;
    case eTeDirEvent::FillChildren:
        ListNode(node, true, false);
        Tree->Refresh(true);
        break;
    case eTeDirEvent::SelectionChanged:
        CutFileGrid();
        // The tree reports no cleared selection for the node left: its
        // watch would list its files into the grid.
        StopFileWatch();
        ListNode(node, false, true);
        Tree->Refresh(true);
        break;
    case eTeDirEvent::SelectionCleared:
        CutFileGrid();
        StopNodeWatches(WatchPairOf(node), kStopFileWatch);
        StopFileWatch();
        Tree->Refresh(true);
        break;
    case eTeDirEvent::Checked:
    case eTeDirEvent::Unchecked:
        // Ticked, "Compare files" greys every other node out.
        Tree->ApplyExclusiveNode(node, event == eTeDirEvent::Checked);
        Tree->Refresh(true);
        break;
    case eTeDirEvent::Destroying:
        RemoveNodeWatches(node);
        // A network answer that comes later finds no heading.
        if (node == Network)
            Network = nullptr;
        break;
    case eTeDirEvent::DroppingChildren:
        StopNodeWatches(WatchPairOf(node), kStopFolderWatch);
        break;
    default:
        break;
    }
}

void TDiskView::TellTicksGone(const std::vector<sTreeWay>& gone)
{
    if (gone.empty())
        return;
    // A folder reached through two nodes is named once.
    QStringList names;
    for (const sTreeWay& way : gone) {
        const QString name = DisplayFileName(way.Name);
        if (!names.contains(name))
            names << name;
    }
    ShowMsgDlg(GetLangText(18201) + QStringLiteral("\r\n\r\n") + names.join(QStringLiteral("\r\n")),
               eMsgDlgKind::Warning);
}

void TDiskView::SetOptions(std::int32_t dateFormat, bool includeReparsePoints)
{
    DateFormat = dateFormat;
    IncludeReparsePoints = includeReparsePoints;
}

void TDiskView::ForgetNodes()
{
    Root = Computer = Network = LibrariesNode = Devices = nullptr;
    Desktop = Documents = Pictures = Videos = Music = Downloads = nullptr;
    Clouds.fill(nullptr);
    SearchHeading = CompareHeading = nullptr;
}

void TDiskView::Reload(std::int32_t dateFormat)
{
    sTreeMarks marks = Tree->Marks();
    // Ticks still waiting for a server's list wait on the new tree.
    for (sTreeWay& way : std::exchange(awaitedTicks_, {}))
        marks.Ticked.push_back(std::move(way));
    Tree->Clear();
    ForgetNodes();
    SetOptions(dateFormat, true);
    CreateRootTeDirs();
    SetCaptions();
    const std::vector<sTreeWay> missing = Tree->ApplyMarks(marks);
    Tree->Refresh(true);
    CutFileGrid();
    TicksNotFound(missing);
}

void TDiskView::CreateRootTeDirs()
{
    const QString function = QStringLiteral("CreateRootTeDirs");
    // The portable devices' object is made again here, so a reload sees the
    // devices connected since.
    PortableDevices.reset();
    if (PortableDevicesMaker)
        PortableDevices = PortableDevicesMaker();
    LogInit(__LINE__, function, QStringLiteral("Begin Step CreateRootTeDirs"));
    Root = Tree->AddNode(nullptr, tenRoot, QString(), QString(), QString(), &kRootOptions);
    // None is inserted sorted: this is the order shown.
    SearchHeading = Tree->AddNode(Root, tenSearchFiles, QString(), QString(), QString(), &kHeadingOptions);
    CompareHeading = Tree->AddNode(Root, tenCompareFiles, QString(), QString(), QString(), &kHeadingOptions);

    LogInit(__LINE__, function, QStringLiteral("Begin Step tenLibraries"));
    LibrariesNode = Tree->AddNode(Root, tenLibraries, QString(), QString(), QString(), &kTopOptions);
    ListNode(LibrariesNode, false, false);
    LogInit(__LINE__, function, QStringLiteral("End Step tenLibraries"));

    LogInit(__LINE__, function, QStringLiteral("Begin Step tenDevicesPortable"));
    Devices = Tree->AddNode(Root, tenDevicesPortable, QString(), QString(), QString(), &kTopOptions);
    ListNode(Devices, false, false);
    LogInit(__LINE__, function, QStringLiteral("End Step tenDevicesPortable"));

    LogInit(__LINE__, function, QStringLiteral("Begin Step tenComputer"));
    Computer = Tree->AddNode(Root, tenComputer, QString(), QString(), QString(), &kTopOptions);
    ListNode(Computer, false, false);
    LogInit(__LINE__, function, QStringLiteral("End Step tenComputer"));

    // Its servers are found when it is expanded; its path part ends with the
    // separator, so a server's path is "smb://" and its name.
    Network = Tree->AddNode(Root, tenNetwork, QString(), kNetworkPathPrefix, QString(), &kNetworkOptions);
    LogInit(__LINE__, function, QStringLiteral("End Step CreateRootTeDirs"));
}

void TDiskView::SetCaptions()
{
    const std::pair<TTeDir*, int> captions[] = {
        {Root, 11030},          {Computer, 11001},      {Network, 11002},       {Devices, 11005},
        {LibrariesNode, 11004}, {SearchHeading, 11006}, {CompareHeading, 11008}};
    for (const auto& [node, id] : captions) {
        if (node != nullptr)
            node->SetCaption(GetLangText(id));
    }
    for (const sStandardFolder& folder : kStandardFolders) {
        if (TTeDir* node = this->*folder.field; node != nullptr)
            node->SetCaption(StandardFolderCaption(folder, node->PathPart));
    }
    for (int i = 0; i < kCloudFolders; ++i) {
        if (Clouds[std::size_t(i)] != nullptr)
            Clouds[std::size_t(i)]->SetCaption(TextOf(clouds_[std::size_t(i)].name));
    }
}

int TDiskView::ListNode(TTeDir* node, bool addFolders, bool fillFiles)
{
    if (node == nullptr)
        return 0;
    const bool server = Network != nullptr && node->Parent == Network;
    // A share opened is mounted first when no mount shows it; its watch and
    // folders come when the mount is made.
    if (addFolders && !fillFiles && node->Layout.Expanded && Network != nullptr && node->Parent != nullptr
        && node->Parent->Parent == Network && MountShare(node->GetFullPath()) == ERROR_IO_PENDING)
        return 0;
    // An expanded folder below This PC (or a share) follows its subfolders.
    if (addFolders && node->Layout.Expanded && (IsUnder(node, Computer) || (IsUnder(node, Network) && !server))) {
        QString path;
        if (WatchedFolderPath(node->GetFullPath(), path)) {
            TDirWatchPair* pair = MakeWatchPair(node);
            StopNodeWatches(pair, kStopFolderWatch);
            pair->Folders = CreateWatcher(path, kFolderNameWatch, node);
        }
    }
    if (!fillFiles) {
        // The network's servers and a server's shares are found by the
        // network layer.
        if (node == Network)
            return OnNetworkExpanded() ? 1 : 0;
        if (server) {
            ShareEnum(node);
            return 0;
        }
    }
    // The selected folder follows its files.
    if (fillFiles && !IsUnder(node, Devices) && !server && !node->PathPart.isEmpty()) {
        QString path;
        if (WatchedFolderPath(node->GetFullPath(), path)) {
            // One folder at a time lists into the grid.
            StopFileWatch();
            TDirWatchPair* pair = MakeWatchPair(node);
            StopNodeWatches(pair, kStopFileWatch);
            pair->Files = CreateWatcher(path, kFileNameWatch, node);
            fileWatchNode_ = node;
        }
    }
    if (node == SearchHeading)
        return FillFilesGrid(SearchFiles.Paths());
    if (node == CompareHeading)
        return FillFilesGrid(CompareFiles.Paths());
    if (!fillFiles && node == Computer)
        return LocalDisks();
    if (!fillFiles && node == LibrariesNode)
        return Libraries();
    // The portable devices (one node a device) and their folders are listed
    // by the portable-device layer.
    if (!fillFiles && node == Devices)
        return DevicePortable();
    if (IsUnder(node, Devices))
        return ListPortableFolder(node, addFolders, fillFiles);
    if (IsUnder(node, Computer) || IsUnder(node, Network) || IsUnder(node, LibrariesNode))
        return ListFolder(node, addFolders, fillFiles);
    return 0;
}

int TDiskView::Libraries()
{
    const QString function = QStringLiteral("Libraries");
    LogInit(__LINE__, function, QStringLiteral("Begin Step"));
    // The user's folders are added whether they exist or not.
    for (const sStandardFolder& folder : kStandardFolders) {
        const QString path = QStandardPaths::writableLocation(folder.location);
        this->*folder.field = Tree->AddNode(LibrariesNode, folder.kind, StandardFolderCaption(folder, path), path,
                                            QString(), &kLibraryFolderOptions);
    }
    for (int i = 0; i < kCloudFolders; ++i) {
        const sCloudFolderBoxes& boxes = clouds_[std::size_t(i)];
        const QString path = ReplaceUserAccount(TextOf(boxes.path));
        if (path.isEmpty() || !DirectoryExists(path))
            continue;
        // pCloud's folder is the drive its program mounts.
        if (i == kPCloud && !IsMountPointFolder(path))
            continue;
        Clouds[std::size_t(i)] =
            Tree->AddNode(LibrariesNode, kCloudKinds[i], TextOf(boxes.name), path, QString(), &kLibraryFolderOptions);
    }
    LogInit(__LINE__, function, QStringLiteral("End Step"));
    return 0;
}

int TDiskView::LocalDisks()
{
    const QString function = QStringLiteral("LocalDisks");
    LogInit(__LINE__, function, QStringLiteral("Begin Step LocalDisks"));
    QStringList points = GetVolumeMountPoints();
    points.sort();
    QString drives = QStringLiteral("# drives=") + QString::number(points.size()) + QStringLiteral(" Drives=");
    for (const QString& point : points)
        drives += point + u' ';
    LogInit(__LINE__, function, QStringLiteral("Local drives"), drives);

    QString perDrive;
    for (const QString& point : points) {
        const TVolumeInfo volume(point);
        perDrive += u'\t' + point + (volume.valid ? QStringLiteral("Mounted") : QStringLiteral("Not monted"));
        std::int32_t kind = tenDiskFixed;
        if (point == QStringLiteral("/"))
            kind = tenDiskSystem;
        else if (volume.driveType == DRIVE_REMOVABLE)
            kind = tenDiskRemovable;
        else if (volume.driveType == DRIVE_REMOTE)
            kind = tenShare;
        else if (volume.driveType == DRIVE_CDROM)
            kind = tenDiskCdRom;
        // An optical drive without a disc has no mount, so it never comes here.
        if (!volume.valid && volume.driveType != DRIVE_CDROM)
            continue;
        const QString caption =
            DisplayFileName(volume.displayName) + QStringLiteral(" (") + DisplayFileName(point) + u')';
        Tree->AddNode(Computer, kind, caption, point, QString(), &kDriveOptions);
        if (TDeviceList* devices = GetDeviceList())
            AddVolumeToDevices(*devices, volume);
    }
    LogInit(__LINE__, function, QStringLiteral("End Step LocalDisks"), perDrive);
    return 0;
}

int TDiskView::ListFolder(TTeDir* node, bool addFolders, bool fillFiles)
{
    if (node == nullptr)
        return 1;
    const TBusyCursor busy;
    const QString path = node->GetFullPath();
    // A volume's Trash lies at its mount point; the same name deeper is a
    // folder like any other.
    const bool volumeRoot = Computer != nullptr && node->Parent == Computer;
    const bool skipHidden = gSettings.SkipHiddenDir.load() != 0;

    struct sFile
    {
        QString name;
        std::uint64_t size;
        FILETIME time;
    };
    std::vector<sFile> files;
    QStringList folders;
    TFindFile find;
    WIN32_FIND_DATAW data;
    bool any = false;
    // A folder that cannot be read lists nothing, silently.
    if (!FindFirstEntry(find, path, data, any))
        return 0;
    while (any) {
        const std::uint32_t attributes = data.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (addFolders) {
                QString name = FindDataName(data);
                const bool skipped = (volumeRoot && IsRecycleBinEntry(path, name))
                                     || (skipHidden && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0)
                                     || (!IncludeReparsePoints && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
                if (!skipped)
                    folders.append(std::move(name));
            }
        } else if (fillFiles) {
            files.push_back({FindDataName(data), FindDataSize(data), data.ftLastWriteTime});
        }
        any = find.Next(data);
    }
    find.Close();

    if (fillFiles && FileGrid != nullptr) {
        std::sort(files.begin(), files.end(), [](const sFile& a, const sFile& b) { return a.name < b.name; });
        FileGrid->setUpdatesEnabled(false);
        FileGrid->setRowCount(1);
        FileGrid->setRowCount(1 + static_cast<int>(files.size()));
        int row = 1;
        for (const sFile& file : files)
            SetFileRow(*FileGrid, row++, file.name, SizeText(file.size), DateText(file.time, DateFormat));
        FileGrid->setUpdatesEnabled(true);
    }

    if (!folders.isEmpty()) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
        keys.reserve(std::size_t(folders.size()));
        for (qsizetype i = 0; i < folders.size(); ++i)
            keys.emplace_back(collator.sortKey(folders[i]), i);
        // Names equal without case keep the listing's order.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        for (const auto& key : keys) {
            const QString& name = folders[key.second];
            Tree->AddNode(node, tenDir, DisplayFileName(name), name, QString(), &kListedFolderOptions);
        }
    }
    return 0;
}

int TDiskView::FillFilesGrid(const QStringList& paths)
{
    if (FileGrid == nullptr)
        return 0;
    FileGrid->setUpdatesEnabled(false);
    FileGrid->setRowCount(1 + static_cast<int>(paths.size()));
    int row = 1;
    for (const QString& path : paths) {
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        // A path that cannot be read any more shows no size and no date.
        if (GetFileInfos(path, &attributes, nullptr, nullptr, nullptr, nullptr, nullptr) >= 0) {
            const std::uint64_t size = (std::uint64_t(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
            SetFileRow(*FileGrid, row, path, SizeText(size), DateText(attributes.ftLastWriteTime, DateFormat));
        } else {
            SetFileRow(*FileGrid, row, path, QString(), QString());
        }
        ++row;
    }
    FileGrid->setUpdatesEnabled(true);
    return 0;
}

void TDiskView::RefreshSearchFilesList()
{
    if (SearchHeading != nullptr && Tree->GetSelected() == SearchHeading)
        FillFilesGrid(SearchFiles.Paths());
}

void TDiskView::RefreshCompareFilesList()
{
    if (CompareHeading != nullptr && Tree->GetSelected() == CompareHeading)
        FillFilesGrid(CompareFiles.Paths());
}

bool TDiskView::ReadSubFolders(const TTeDir* node, std::vector<sSubFolder>& folders) const
{
    folders.clear();
    TFindFile find;
    WIN32_FIND_DATAW data;
    bool any = false;
    if (!FindFirstEntry(find, node->GetFullPath(), data, any))
        return false;
    while (any) {
        const std::uint32_t attributes = data.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            const bool addable = (attributes & FILE_ATTRIBUTE_HIDDEN) == 0
                                 && (IncludeReparsePoints || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0);
            folders.push_back({FindDataName(data), addable});
        }
        any = find.Next(data);
    }
    return true;
}

void TDiskView::RefreshSubTree(TTeDir* node)
{
    if (node == nullptr)
        return;
    // One listing serves both halves.
    std::vector<sSubFolder> folders;
    if (ReadSubFolders(node, folders)) {
        AddNewSubFolders(node, folders);
        RemoveVanishedSubFolders(node, &folders);
    } else {
        RemoveVanishedSubFolders(node, nullptr);
    }
    for (int i = 0; i < node->ChildCount(); ++i) {
        TTeDir* child = node->GetChild(i);
        if (child->Layout.Expanded || child->ExpandCount > 0)
            RefreshSubTree(child);
    }
}

void TDiskView::AddNewSubFolders(TTeDir* node)
{
    if (node == nullptr)
        return;
    std::vector<sSubFolder> folders;
    if (ReadSubFolders(node, folders))
        AddNewSubFolders(node, folders);
}

void TDiskView::AddNewSubFolders(TTeDir* node, const std::vector<sSubFolder>& folders)
{
    // Names are compared as the tree compares them, exactly: "Photos" beside
    // "photos" is a folder of its own.
    QSet<QString> children;
    children.reserve(node->ChildCount());
    for (int i = 0; i < node->ChildCount(); ++i)
        children.insert(node->GetChild(i)->PathPart);
    const TTeDirOptions options{node->Layout.Expanded, 1, 1, 1, 1, 0, 0};
    for (const sSubFolder& folder : folders) {
        if (folder.addable && !children.contains(folder.name))
            Tree->AddNode(node, tenDir, DisplayFileName(folder.name), folder.name, QString(), &options);
    }
}

void TDiskView::RemoveVanishedSubFolders(TTeDir* node)
{
    if (node != nullptr)
        RemoveVanishedSubFolders(node, nullptr);
}

void TDiskView::RemoveVanishedSubFolders(TTeDir* node, const std::vector<sSubFolder>* folders)
{
    QSet<QString> present;
    if (folders != nullptr) {
        present.reserve(qsizetype(folders->size()));
        for (const sSubFolder& folder : *folders)
            present.insert(folder.name);
    }
    for (int i = 0; i < node->ChildCount();) {
        TTeDir* child = node->GetChild(i);
        // A child named by its whole path is not in its parent's listing.
        const bool exists = folders != nullptr && !child->AbsolutePath ? present.contains(child->PathPart)
                                                                        : DirectoryExists(child->GetFullPath());
        if (exists)
            ++i;
        else
            delete child; // its subtree goes with it; the tree hears of each node
    }
}
