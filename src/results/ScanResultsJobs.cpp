// The file jobs of a search's results: starting one (its snapshot taken
// from the results), its completion, and the questions' facts the commands
// that start jobs ask of the groups, the subfolder of each group for a
// copy or move into subfolders, and the rename of one file.

#include <algorithm>
#include <map>

#include "platform/FileActions.h"
#include "platform/WinError.h"
#include "results/FileJob.h"
#include "results/GroupFolderNames.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

sJobSource TScanResults::JobSource()
{
    sJobSource source;
    source.States = &states_;
    source.CompareContent = scan_ != nullptr && scan_->Criteria.bCompareContent;
    source.IgnoreReadOnly = options_.IgnoreReadOnly;
    source.Lists = {&duplicateGroups_, &hiddenDuplicateGroups_};
    return source;
}

bool TScanResults::StartJob(std::int32_t kind, const sJobParams& params)
{
    if (job_ != nullptr)
        return false;
    TThread::Ptr<TJobTh> job = TThread::Create<TJobTh>(true);
    const sJobSource source = JobSource();
    job->SetJob(kind, params, &source);
    job->OnDone = [this](TJobTh& done) { FinishJob(done); };
    job_ = job.get();
    TellViews([&job](IResultsView& view) { view.OnJobStarted(*job); });
    job->SetFreeOnTerminate(true);
    // From here on the thread owns itself; the completion detaches it.
    job.release()->TThread::Start();
    return true;
}

sJobResult TScanResults::RunJobInPlace(std::int32_t kind, const sJobParams& params)
{
    TThread::Ptr<TJobTh> job = TThread::Create<TJobTh>(true);
    const sJobSource source = JobSource();
    job->SetJob(kind, params, &source);
    TJobTh* const attached = job_;
    job_ = job.get();
    job->RunInPlace();
    job_ = attached;
    NoteChangedFiles(job->Result);
    if (kind == eJobKind::DeleteFiles || kind == eJobKind::DeleteDirItem || kind == eJobKind::Move) {
        TChange change(*this);
        UnselectGoneFiles();
    }
    return job->Result;
}

void TScanResults::FinishJob(TJobTh& job)
{
    const sJobCompletion done = CompleteJob(job.Kind, job.Result);
    TellViews([&job, &done](IResultsView& view) { view.OnJobEnded(job, done); });
}

sJobCompletion TScanResults::CompleteJob(std::int32_t kind, const sJobResult& result)
{
    TChange change(*this);
    job_ = nullptr;
    NoteChangedFiles(result);
    sJobCompletion done;
    switch (kind) {
    case eJobKind::DeleteFiles:
    case eJobKind::DeleteDirItem:
    case eJobKind::Move:
        if (kind != eJobKind::Move && scan_ != nullptr)
            scan_->AddRecoveredVolume(result.Bytes);
        done.FilesGone = true;
        RaiseChanged(FilesGone);
        UnselectGoneFiles();
        if (scan_ != nullptr && scan_->AutoHideEmptyGroups()) {
            HideCompletedGroups(true);
            done.CompletedGroupsHidden = true;
        }
        break;
    case eJobKind::ReplaceByLinks:
        if (scan_ != nullptr)
            scan_->AddRecoveredVolume(result.Bytes);
        break;
    default: break;
    }
    return done;
}

void TScanResults::UnselectGoneFiles()
{
    std::vector<TScanItem*> gone;
    for (TScanItem* item : selectedItems_)
        if (states_.Read(item).fileState > 1)
            gone.push_back(item);
    for (TScanItem* item : gone)
        UnselectItem(item);
}

void TScanResults::DetachJob()
{
    if (job_ != nullptr) {
        job_->Detach();
        job_ = nullptr;
    }
}

void TScanResults::NoteChangedFiles(const sJobResult& result)
{
    for (const sChangedFile& file : result.Changed)
        changed_[file.Item] = file.Now;
}

const sExpectedFacts* TScanResults::ChangedSinceSearch(const TScanItem* item) const
{
    const auto found = changed_.find(item);
    if (found == changed_.end() || states_.Read(item).fileState != 1)
        return nullptr;
    return &found->second;
}

void TScanResults::ClearFaults()
{
    TChange change(*this);
    RaiseChanged(Faults);
    changed_.clear();
    for (const TGroupItems* group : *groups_)
        for (TScanItem* item : group->items)
            if (sItemState* state = states_.Find(item); state != nullptr && state->fileState == 1) {
                state->fileState = 0;
                if (sItemCache* cache = states_.FindCache(item))
                    cache->errorCode = 0;
            }
}

int TScanResults::CountSelectedSystemFiles() const
{
    int count = 0;
    for (const TScanItem* item : selectedItems_)
        if (item->display && states_.Read(item).fileState <= 1 && item->IsSystem())
            ++count;
    return count;
}

bool TScanResults::TakesWholeGroup(const std::vector<TScanItem*>& items) const
{
    // The present, visible files of each group among the items.
    std::map<const TGroupItems*, int> taken;
    for (const TScanItem* item : items) {
        const auto* group = item->display ? static_cast<const TGroupItems*>(item->display->group) : nullptr;
        if (group == nullptr)
            continue;
        const sItemState& state = states_.Read(item);
        if (state.fileState <= 1 && state.hidden == 0)
            ++taken[group];
    }
    return std::any_of(taken.begin(), taken.end(),
                       [this](const auto& line) { return states_.GetStats(*line.first).PresentVisible == line.second; });
}

bool TScanResults::MasterSelected() const
{
    return std::any_of(groups_->begin(), groups_->end(),
                       [this](const TGroupItems* group) {
                           return selectedItems_.Contains(states_.GetVisibleItem(*group, 0));
                       });
}

bool TScanResults::AnyMasterDeleted() const
{
    return std::any_of(groups_->begin(), groups_->end(),
                       [this](const TGroupItems* group) { return group != nullptr && states_.MasterDeleted(*group); });
}

int TScanResults::ReplaceDeletedMasters(TGroupItems* group)
{
    TChange change(*this);
    int changed = 0;
    if (group != nullptr)
        changed = states_.ReplaceDeletedMaster(*group) ? 1 : 0;
    else
        for (TGroupItems* g : *groups_)
            if (g != nullptr && states_.ReplaceDeletedMaster(*g))
                ++changed;
    if (changed > 0)
        RaiseChanged(ItemOrder);
    return changed;
}

int TScanResults::RenameItem(TScanItem& item, const QString& newName)
{
    if (item.Archive() || item.WpdSource())
        return ERROR_ACCESS_DENIED;
    QString listed;
    const int error = RenameCheckedFile(item.GetItemPathFilename(), RecordedFacts(&item), newName, &listed);
    if (!listed.isEmpty() && listed != item.name.ToString())
        item.SetItemFilename(listed);
    return error;
}

std::map<const TGroupItems*, QString> TScanResults::SubFolderLines(const std::vector<std::int32_t>& kinds,
                                                                   const sFolderNaming& naming) const
{
    QStringList lines;
    BuildGroupFolderNames(states_, *groups_, kinds, naming, lines);
    std::map<const TGroupItems*, QString> byGroup;
    for (std::size_t i = 0; i < groups_->size() && i < std::size_t(lines.size()); ++i)
        byGroup[(*groups_)[i]] = lines[qsizetype(i)];
    return byGroup;
}
