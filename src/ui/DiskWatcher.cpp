// The folder watcher of the source tree: the watches of the disk view's
// nodes and the thread that waits on them.

#include <vector>

#include "lib/WaitForObjects.h"
#include "platform/DirWatch.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "ui/DiskView.h"
#include "ui/TreeEx.h"

namespace {

const QString kUnit = QStringLiteral("DiskWatcher");

// The thread's own control event takes one descriptor of its 64.
constexpr int kMaxThreadHandles = TWaitForObjects::kMaxSlots - 1;

} // namespace

TDirWatchPair* TDiskView::WatchPairOf(const TTeDir* node)
{
    return node != nullptr ? static_cast<TDirWatchPair*>(node->OwnerData) : nullptr;
}

TDirWatchPair* TDiskView::MakeWatchPair(TTeDir* node)
{
    if (node->OwnerData == nullptr) {
        node->OwnerData = new TDirWatchPair;
        pairNodes_.insert(node);
    }
    return WatchPairOf(node);
}

int TDiskView::WatchThreadCount() const
{
    return WatchThread != nullptr ? WatchThread->Count() : 0;
}

TDirWatch* TDiskView::CreateWatcher(const QString& path, std::uint8_t kind, TTeDir* node)
{
    const QString function = QStringLiteral("CreateWatcher");
    if (WatchThread == nullptr) {
        // Mode 2: after a signal the thread waits on its control event alone
        // until the handler has drained the watch and armed it again.
        std::shared_ptr<TDiskView*> target = watchTarget_;
        try {
            WatchThread = new TWaitForObjects(
                INFINITE, 2,
                [target](int handle, void* data, int) {
                    if (*target != nullptr)
                        (*target)->OnDirWatchSignalled(handle, static_cast<TTeDir*>(data));
                },
                HWND{}, false);
        } catch (const ExceptionEx& e) {
            // No descriptor for the thread's control event: no watch now, a
            // new try with the next one.
            LogAdd(kUnit, __LINE__, function, QStringLiteral("CreateWatcher failed!"), eLogLevel::Error,
                   e.Message + u' ' + e.Details, e.Code);
            return nullptr;
        }
    }
    if (WatchThread->Count() >= kMaxThreadHandles) {
        LogAdd(kUnit, __LINE__, function, QStringLiteral("CreateWatcher failed!"), eLogLevel::Warning,
               QStringLiteral("No more Free place."));
        return nullptr;
    }
    QString failedCall;
    TFileHandle handle = OpenDirWatch(path, &failedCall);
    if (!handle.IsOpen()) {
        const int code = GetLastError();
        LogAdd(kUnit, __LINE__, function, QStringLiteral("CreateWatcher failed!"), eLogLevel::Error,
               failedCall + u' ' + WinErrorText(code) + QStringLiteral(" Path=") + FileNameForLog(path), code);
        return nullptr;
    }
    if (WatchThread->Add(handle.Get(), node, true) != 0)
        return nullptr; // the handle closes with it
    auto* watch = new TDirWatch;
    watch->Kind = kind;
    watch->Handle = std::move(handle);
    watch->Node = node;
    watch->Path = path;
    watches_[watch->Handle.Get()] = watch;
    WatchThread->Arm();
    return watch;
}

void TDiskView::RemoveWatcher(TDirWatch* watch)
{
    if (watch == nullptr)
        return;
    watches_.erase(watch->Handle.Get());
    if (WatchThread != nullptr) {
        WatchThread->Remove(watch->Handle.Get(), true);
        WatchThread->Arm();
    }
    delete watch; // closes the descriptor, which ends the kernel's watch
}

void TDiskView::StopNodeWatches(TDirWatchPair* pair, int which)
{
    if (pair == nullptr)
        return;
    if ((which & kStopFolderWatch) != 0) {
        RemoveWatcher(pair->Folders);
        pair->Folders = nullptr;
    }
    if ((which & kStopFileWatch) != 0) {
        RemoveWatcher(pair->Files);
        pair->Files = nullptr;
    }
}

void TDiskView::RemoveNodeWatches(TTeDir* node)
{
    if (node == nullptr)
        return;
    if (node == fileWatchNode_)
        fileWatchNode_ = nullptr;
    TDirWatchPair* pair = WatchPairOf(node);
    if (pair == nullptr)
        return;
    StopNodeWatches(pair, kStopFolderWatch | kStopFileWatch);
    delete pair;
    node->OwnerData = nullptr;
    pairNodes_.erase(node);
}

void TDiskView::StopFileWatch()
{
    if (fileWatchNode_ != nullptr)
        StopNodeWatches(WatchPairOf(fileWatchNode_), kStopFileWatch);
    fileWatchNode_ = nullptr;
}

void TDiskView::RemoveAllWatches()
{
    const std::vector<TTeDir*> nodes(pairNodes_.begin(), pairNodes_.end());
    for (TTeDir* node : nodes)
        RemoveNodeWatches(node);
}

void TDiskView::StopWatchThread()
{
    if (WatchThread != nullptr)
        WatchThread->Stop();
    WatchThread = nullptr;
}

void TDiskView::OnDirWatchSignalled(int handle, TTeDir* node)
{
    // The descriptor names the watch: a watch removed after the thread took
    // its signal is no longer here (its descriptor may even belong to a new
    // watch by now, which a refresh does no harm).
    const auto found = watches_.find(handle);
    if (found == watches_.end() || node == nullptr) {
        if (WatchThread != nullptr)
            WatchThread->Arm();
        return;
    }
    TDirWatch* watch = found->second;
    node = watch->Node;
    const std::uint8_t kind = watch->Kind;
    ++watch->Notifications;
    if (!DrainDirWatch(handle)) {
        // The folder is gone (deleted, moved, unmounted) or the descriptor
        // failed: armed again, it would signal for ever. Its node goes
        // through the parent's watch, when the parent is watched.
        LogAdd(kUnit, __LINE__, QStringLiteral("OnDirWatchSignalled"), QStringLiteral("Watch ended"),
               eLogLevel::Warning, FileNameForLog(watch->Path));
        TDirWatchPair* pair = WatchPairOf(node);
        if (pair != nullptr && pair->Folders == watch)
            pair->Folders = nullptr;
        if (pair != nullptr && pair->Files == watch)
            pair->Files = nullptr;
        RemoveWatcher(watch);
    } else if (WatchThread != nullptr) {
        WatchThread->Arm();
    }
    if (kind == kFolderNameWatch) {
        RefreshSubTree(node);
        Tree->Refresh(true);
    } else {
        ListFolder(node, false, true);
    }
}
