// The results' look on the disk: the files shown are looked for by a thread
// of the results, so that the window never waits on a disk or the archive
// tool, and the members of an archive are compared with one listing of it.

#include "results/ScanResults.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

#include "devices/ZipListings.h"
#include "lib/BackgroundTasks.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr std::int32_t kCheck = 1;
constexpr std::int32_t kMissing = 2;
constexpr std::int32_t kChanged = 4;

struct sLookedFor
{
    TScanItem* item = nullptr; // read on the main thread only
    sFileLook look;
};

// The files of the looks that the options count as deleted; none once stop
// is set.
std::vector<TScanItem*> FindGoneFiles(std::vector<sLookedFor> files, std::int32_t options, const TZipFactory& zips,
                                      const std::atomic<bool>* stop)
{
    // The members of one archive follow each other, so that its listing can
    // go once they have been looked at.
    std::stable_sort(files.begin(), files.end(), [](const sLookedFor& a, const sLookedFor& b) {
        return a.look.archivePath < b.look.archivePath;
    });
    TZipListings listings(zips, stop);
    std::vector<TScanItem*> gone;
    const QString* archive = nullptr;
    for (const sLookedFor& file : files) {
        if (stop->load(std::memory_order_relaxed))
            return {};
        if (archive == nullptr || *archive != file.look.archivePath) {
            listings.Clear();
            archive = &file.look.archivePath;
        }
        bool exists = true;
        try {
            exists = TScanItem::FileExists(file.look, listings);
        } catch (const std::exception&) {
            // A device that cannot be opened now says nothing of the file.
        }
        if ((!exists && (options & kMissing) != 0)
            || ((options & kChanged) != 0 && !TScanItem::IsUnmodified(file.look, listings)))
            gone.push_back(file.item);
    }
    return gone;
}

} // namespace

bool TScanResults::CheckFilesOnDisk(std::int32_t options)
{
    if ((options & kCheck) == 0 || IsCheckingFiles())
        return false;
    const bool autoHide = scan_ != nullptr && scan_->AutoHideEmptyGroups();
    std::vector<sLookedFor> files;
    for (const TGroupItems* group : *groups_)
        for (TScanItem* item : group->items) {
            if (item->display == nullptr || states_.IsHiddenOrGone(item, autoHide) || states_.Read(item).fileState >= 2)
                continue;
            files.push_back({item, item->FileLook()});
        }
    if (!fileCheck_)
        fileCheck_ = std::make_unique<TBackgroundTasks>();
    TZipFactory zips = scan_ != nullptr ? scan_->Services.zipFactory : TZipFactory();
    return fileCheck_->Run([this, files = std::move(files), options, zips = std::move(zips)](
                               const std::atomic<bool>* stop) mutable {
        std::vector<TScanItem*> gone = FindGoneFiles(std::move(files), options, zips, stop);
        return TBackgroundTasks::TAnswer([this, gone = std::move(gone)] { FinishFileCheck(gone); });
    });
}

bool TScanResults::IsCheckingFiles() const
{
    return fileCheck_ && fileCheck_->Pending() > 0;
}

void TScanResults::FinishFileCheck(const std::vector<TScanItem*>& gone)
{
    int marked = 0;
    {
        TChange change(*this);
        // A job may have taken a file meanwhile: only those still present
        // or in fault are marked.
        for (TScanItem* item : gone)
            if (item->display != nullptr && states_.Read(item).fileState < 2) {
                states_.MarkDeleted(item);
                ++marked;
            }
        if (marked > 0) {
            RaiseChanged(FilesGone);
            UnselectGoneFiles();
        }
    }
    if (onFilesChecked)
        onFilesChecked(marked);
}
