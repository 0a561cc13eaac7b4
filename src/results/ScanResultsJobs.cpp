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

namespace {

sJobSource SourceOf(TScanResults& results)
{
    sJobSource source;
    source.States = &results.States;
    source.CompareContent = results.Scan != nullptr && results.Scan->Criteria.bCompareContent;
    source.IgnoreReadOnly = results.Options.IgnoreReadOnly;
    source.Lists = {&results.DuplicateGroups, &results.HiddenDuplicateGroups};
    return source;
}

} // namespace

bool TScanResults::StartJob(std::int32_t kind, const sJobParams& params)
{
    if (Job != nullptr)
        return false;
    TThread::Ptr<TJobTh> job = TThread::Create<TJobTh>(true);
    const sJobSource source = SourceOf(*this);
    job->SetJob(kind, params, &source);
    job->OnDone = [this](TJobTh& done) { FinishJob(done); };
    Job = job.get();
    TellViews([&job](IResultsView& view) { view.OnJobStarted(*job); });
    job->SetFreeOnTerminate(true);
    // From here on the thread owns itself; the completion detaches it.
    job.release()->TThread::Start();
    return true;
}

sJobResult TScanResults::RunJobInPlace(std::int32_t kind, const sJobParams& params)
{
    TThread::Ptr<TJobTh> job = TThread::Create<TJobTh>(true);
    const sJobSource source = SourceOf(*this);
    job->SetJob(kind, params, &source);
    TJobTh* const attached = Job;
    Job = job.get();
    job->RunInPlace();
    Job = attached;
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
    Job = nullptr;
    sJobCompletion done;
    switch (kind) {
    case eJobKind::DeleteFiles:
    case eJobKind::DeleteDirItem:
    case eJobKind::Move:
        if (kind != eJobKind::Move && Scan != nullptr)
            Scan->AddRecoveredVolume(result.Bytes);
        done.FilesGone = true;
        RaiseChanged(FilesGone);
        if (Scan != nullptr && Scan->AutoHideEmptyGroups()) {
            HideCompletedGroups(true);
            done.CompletedGroupsHidden = true;
        }
        break;
    case eJobKind::ReplaceByLinks:
        if (Scan != nullptr)
            Scan->AddRecoveredVolume(result.Bytes);
        break;
    default: break;
    }
    return done;
}

void TScanResults::DetachJob()
{
    if (Job != nullptr) {
        Job->Detach();
        Job = nullptr;
    }
}

void TScanResults::ClearFaults()
{
    TChange change(*this);
    RaiseChanged(Faults);
    for (const TGroupItems* group : *Groups)
        for (TScanItem* item : group->items)
            if (sItemState* state = States.Find(item); state != nullptr && state->fileState == 1) {
                state->fileState = 0;
                if (sItemCache* cache = States.FindCache(item))
                    cache->errorCode = 0;
            }
}

int TScanResults::CountSelectedSystemFiles() const
{
    int count = 0;
    for (const TScanItem* item : SelectedItems)
        if (item->display && States.Read(item).fileState <= 1 && item->IsSystem())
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
        const sItemState& state = States.Read(item);
        if (state.fileState <= 1 && state.hidden == 0)
            ++taken[group];
    }
    return std::any_of(taken.begin(), taken.end(),
                       [this](const auto& line) { return States.GetStats(*line.first).PresentVisible == line.second; });
}

bool TScanResults::MasterSelected() const
{
    return std::any_of(Groups->begin(), Groups->end(),
                       [this](const TGroupItems* group) {
                           return SelectedItems.Contains(States.GetVisibleItem(*group, 0));
                       });
}

bool TScanResults::AnyMasterDeleted() const
{
    return std::any_of(Groups->begin(), Groups->end(),
                       [this](const TGroupItems* group) { return group != nullptr && States.MasterDeleted(*group); });
}

int TScanResults::ReplaceDeletedMasters(TGroupItems* group)
{
    TChange change(*this);
    int changed = 0;
    if (group != nullptr)
        changed = States.ReplaceDeletedMaster(*group) ? 1 : 0;
    else
        for (TGroupItems* g : *Groups)
            if (g != nullptr && States.ReplaceDeletedMaster(*g))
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
    BuildGroupFolderNames(States, *Groups, kinds, naming, lines);
    std::map<const TGroupItems*, QString> byGroup;
    for (std::size_t i = 0; i < Groups->size() && i < std::size_t(lines.size()); ++i)
        byGroup[(*Groups)[i]] = lines[qsizetype(i)];
    return byGroup;
}
