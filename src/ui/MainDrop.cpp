// Files and folders dropped from the desktop on the main window's source
// tree. The names come from the drop's URI list as bytes, decoded by the
// file-name codec, so a name that is not UTF-8 still names its file.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "widgets/LibGenControls.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenSystemFolders.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/Main.h"
#include "ui/NetworkNodes.h"
#include "ui/TreeEx.h"

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// The paths of a URI list, in its order; comments and URIs that name no
// path are left out.
QStringList PathsOfUriList(const QByteArray& list)
{
    QStringList paths;
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray uri = line.trimmed();
        if (uri.isEmpty() || uri.startsWith('#'))
            continue;
        const QString path = PathFromUri(uri);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

bool IsExistingFile(const QString& path)
{
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    return !DirectoryExists(path) && GetFileIdentity(path, volume, file);
}

} // namespace

void TfMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kUriList))
        event->acceptProposedAction();
}

void TfMain::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data->hasFormat(kUriList))
        return;
    event->acceptProposedAction();
    WMDropFiles(event->position().toPoint(), PathsOfUriList(data->data(kUriList)));
}

void TfMain::WMDropFiles(const QPoint& point, const QStringList& names)
{
    if (TreeEx == nullptr || DiskView == nullptr || !IsPosInControl(*sbDirs, point))
        return;
    const QPoint at = point - GetControlOffsetInForm(*pbDirs);
    TTeDir* node = TreeEx->NodeAt(at.x(), at.y());

    if (node != nullptr && (node == DiskView->SearchHeading || node == DiskView->CompareHeading)) {
        const bool search = node == DiskView->SearchHeading;
        TFilesList& list = search ? DiskView->SearchFiles : DiskView->CompareFiles;
        qsizetype count = 0;
        for (const QString& name : names) {
            QStringList files;
            if (IsExistingFile(name))
                files.append(name);
            else if (DirectoryExists(name))
                ListDirTree(name, &files, nullptr, -1, QStringLiteral("*.*"));
            // A name already in the list counts as dropped, not twice.
            list.Add(files);
            count += files.size();
        }
        if (count == 0)
            return;
        if (search)
            DiskView->RefreshSearchFilesList();
        else
            DiskView->RefreshCompareFilesList();
        TreeEx->SetSelected(node);
        return;
    }

    // Anywhere else in the tree: each dropped folder becomes a ticked source.
    INetworkNodes* nodes = NetworkNodes();
    for (const QString& name : names) {
        const bool network = IsUNCPath(name);
        if (network ? nodes == nullptr || !nodes->NetworkFolderExists(name) : !DirectoryExists(name))
            continue;
        if (TreeEx->CheckPath(name) != nullptr || !network)
            continue;
        // A server the tree does not know yet: added by hand, then the
        // folder once more.
        const QString root = GetPathRoot(name);
        gSettings.EnumManualHostNames.Add(root);
        nodes->AddServerNode(root.mid(kNetworkPathPrefix.size()).toUpper());
        TreeEx->CheckPath(name);
    }
    TreeEx->Refresh(true);
}
