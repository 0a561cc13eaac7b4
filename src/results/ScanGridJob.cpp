#include "results/ScanGrid2.h"

#include <algorithm>
#include <exception>

#include "app/Lang.h"
#include "lib/LibGenSystemFolders.h"
#include "media/IdCards.h"
#include "mediabase/FileFormatCode.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGrid.h"
#include "results/ScanPageView.h"
#include "results/SelectedItems.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"

namespace {

const QString kUnit = QStringLiteral("ScanGrid2");
const QString kCancelledDump = QStringLiteral(" Job has been canceled by user.");

// The facts the search recorded of the item's file.
sExpectedFacts RecordedFacts(const TScanItem* item)
{
    sExpectedFacts facts;
    if (item->card != nullptr && item->card->FF == ffFolder)
        facts.kind = eExpectedKind::Folder;
    else if (item->IsLink())
        facts.kind = eExpectedKind::Link;
    facts.identityKnown = item->identity.known != 0;
    facts.device = item->identity.device;
    facts.inode = item->identity.inode;
    if (facts.kind != eExpectedKind::Folder)
        facts.size = item->ContentSize();
    facts.writeTime = std::uint64_t(item->ContentWriteTime());
    return facts;
}

TGroupItems* GroupOf(const TScanItem* item)
{
    return item->display ? static_cast<TGroupItems*>(item->display->group) : nullptr;
}

// Each folder name of the path cleaned for a file name, the slashes kept.
QString CleanedFolderPath(const QString& folder)
{
    QStringList parts = folder.split(u'/');
    for (QString& part : parts)
        part = ReplaceInvalidFileNameChars(part, u'%', true);
    return parts.join(u'/');
}

} // namespace

// --- Starting ---------------------------------------------------------------------------

bool TJobTh::Start(TScanDrawGrid* grid, std::int32_t kind, const sJobParams& params)
{
    if (grid == nullptr || grid->Job != nullptr)
        return false;
    TThread::Ptr<TJobTh> job = TThread::Create<TJobTh>(true);
    job->Grid = grid;
    job->SetJob(kind, params, grid->MainWindow());
    grid->Job = job.get();
    grid->ShowJobRunning();
    job->SetFreeOnTerminate(true);
    // From here on the thread owns itself; the completion detaches it.
    job.release()->TThread::Start();
    return true;
}

sJobResult TJobTh::RunInPlace(TScanDrawGrid* grid, std::int32_t kind, const sJobParams& params)
{
    TThread::Ptr<TJobTh> job = TThread::Create<TJobTh>(true);
    job->SetJob(kind, params, grid != nullptr ? grid->MainWindow() : nullptr);
    if (grid != nullptr)
        grid->Job = job.get();
    job->RunJob();
    job->ApplyItemChanges();
    if (grid != nullptr)
        grid->Job = nullptr;
    return job->Result;
}

void TJobTh::SetJob(std::int32_t kind, const sJobParams& params, const IResultsMainWindow* mainWindow)
{
    Kind = kind;
    DestDir = params.DestDir;
    while (DestDir.size() > 1 && DestDir.endsWith(u'/'))
        DestDir.chop(1);
    ToRecycleBin = params.ToRecycleBin;
    AlsoSystemDirs = params.AlsoSystemDirs;
    KeepTree = params.KeepTree;
    LinkKind = params.LinkKind;
    IgnoreReadOnly = mainWindow != nullptr && mainWindow->IgnoreReadOnlyChecked();
    if (params.SourceDirs != nullptr)
        SourceDirs = *params.SourceDirs;
    if (params.SubDirs != nullptr) {
        SubDirs = *params.SubDirs;
        HasSubDirs = true;
    }
    std::vector<TScanItem*> items;
    if (params.Items != nullptr)
        for (TScanItem* item : *params.Items)
            items.push_back(item);
    if (params.ItemArray != nullptr)
        items.insert(items.end(), params.ItemArray->begin(), params.ItemArray->end());
    Entries.reserve(items.size());
    for (TScanItem* item : items) {
        if (item == nullptr || !item->display)
            continue;
        sJobEntry entry;
        entry.Item = item;
        entry.Path = item->GetItemPathFilename();
        entry.Facts = RecordedFacts(item);
        entry.LogText = FileNameForLog(item->ToText(2));
        entry.Size = item->size;
        entry.FileState = item->display->fileState;
        entry.Device = item->wpdSource != nullptr;
        entry.Archive = item->archive != nullptr;
        entry.Folder = entry.Facts.kind == eExpectedKind::Folder;
        const TGroupItems* group = GroupOf(item);
        if (Kind == eJobKind::Move || Kind == eJobKind::Copy)
            entry.Target = GetTargetPath(item, group, entry.TargetError);
        if (group != nullptr) {
            if (TScanItem* master = group->GetVisibleItem(0)) {
                entry.Master = master;
                entry.MasterPath = master->GetItemPathFilename();
                entry.MasterFacts = RecordedFacts(master);
            }
        }
        Entries.push_back(std::move(entry));
    }
}

QString TJobTh::GetTargetDir(const TScanItem* item, const TGroupItems* group, int& error) const
{
    QString dir;
    if (Kind == eJobKind::Copy) {
        dir = DestDir;
    } else if (Kind == eJobKind::Move) {
        dir = DestDir;
        if (KeepTree) {
            // An archive member keeps the path of its archive.
            QString folder = item->archive ? item->GetArchivePath()
                                           : (item->folder != nullptr ? *item->folder : QString());
            if (dir == QStringLiteral("/"))
                dir.clear();
            if (!folder.startsWith(u'/'))
                folder.prepend(u'/');
            dir += CleanedFolderPath(folder);
        }
    } else {
        return {};
    }
    if (HasSubDirs) {
        const auto line = SubDirs.find(group);
        if (line == SubDirs.end()) {
            error = ERROR_INVALID_PARAMETER;
            return {};
        }
        dir += u'/' + line->second;
    }
    return dir;
}

QString TJobTh::GetTargetPath(const TScanItem* item, const TGroupItems* group, int& error) const
{
    const QString dir = GetTargetDir(item, group, error);
    if (error != 0)
        return {};
    return dir + u'/' + item->GetSafeFileName();
}

QString TJobTh::ItemsDump(const QString& details, const QString& heading) const
{
    return QStringLiteral("Num items:") + QString::number(Entries.size()) + details + QStringLiteral("\r\n\r\n")
           + heading + QStringLiteral("\r\n") + GetItemsText();
}

QString TJobTh::GetItemsText() const
{
    QString text;
    for (const sJobEntry& entry : Entries)
        text += FileNameForLog(entry.Path) + QStringLiteral("\r\n");
    return text;
}

// --- The thread -------------------------------------------------------------------------

void TJobTh::Execute()
{
    RunJob();
    Synchronize([this] { SyncJobDone(); });
}

void TJobTh::RunJob()
{
    try {
        switch (Kind) {
        case eJobKind::DeleteFiles: DeleteFiles(); break;
        case eJobKind::DeleteDirItem: DeleteDirItem(); break;
        case eJobKind::DeleteEmptyDir: DeleteEmptyDir(); break;
        case eJobKind::Move: Move(); break;
        case eJobKind::Copy: Copy(); break;
        case eJobKind::ReplaceByLinks: ReplaceByLinks(); break;
        default: break;
        }
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        Terminate();
    } catch (const std::exception& e) {
        Log(__LINE__, QStringLiteral("Execute"), QString::fromLocal8Bit(e.what()), eLogLevel::Error, QString(), -1);
        Terminate();
    } catch (...) {
        Log(__LINE__, QStringLiteral("Execute"), QStringLiteral("Generic exception ...!"), eLogLevel::Error,
            QString(), -1);
        Terminate();
    }
}

void TJobTh::ApplyItemChanges()
{
    for (const auto& [index, target] : LinkTargets)
        Entries[index].Item->SetLinkTarget(target);
    for (TScanItem* item : GoneItems)
        item->MarkDeleted();
}

void TJobTh::SyncJobDone()
{
    ApplyItemChanges();
    if (Grid == nullptr)
        return;
    std::vector<TScanItem*> items;
    items.reserve(Entries.size());
    for (const sJobEntry& entry : Entries)
        items.push_back(entry.Item);
    QString extra;
    if (Kind == eJobKind::DeleteEmptyDir)
        extra = GetLangText1(11511, QString::number(Result.Count));
    TScanDrawGrid* grid = Grid;
    Grid = nullptr;
    grid->JobDone(Kind, Cancelled.load(), Result, items, extra);
}

void TJobTh::Log(int line, const QString& function, const QString& description, int level, const QString& dump,
                 int code) const
{
    LogAdd(kUnit, line, function, description, level, dump, code);
}

void TJobTh::Fail(sJobEntry& entry, const QString& function, const QString& description, int error,
                  const QString& suffix, bool log) const
{
    entry.Item->display->errorCode = std::uint32_t(error);
    entry.Item->display->fileState = 1;
    if (log)
        Log(__LINE__, function, description, eLogLevel::Warning, entry.LogText + suffix, error);
}

void TJobTh::Done(sJobEntry& entry, std::uint8_t state) const
{
    entry.Item->display->errorCode = 0;
    entry.Item->display->fileState = state;
}

bool TJobTh::Skipped(const sJobEntry& entry) const
{
    const std::uint8_t state = entry.Item->display->fileState;
    return state == 3 || state == 4;
}

bool TJobTh::IsReadOnly(const sJobEntry& entry, int& error) const
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    error = 0;
    if (GetFileInfos(entry.Path, &data, nullptr, nullptr, nullptr, nullptr, &error) < 0 && error != 0)
        return false;
    error = 0;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void TJobTh::Progress(std::uint64_t bytes)
{
    if (OnProgress)
        OnProgress(done_, bytes);
}

// --- Steps ------------------------------------------------------------------------------

void TJobTh::DeleteFiles()
{
    const QString function = QStringLiteral("DeleteFiles");
    for (sJobEntry& entry : Entries) {
        if (Cancelled.load())
            break;
        if (Skipped(entry))
            continue;
        if (entry.Device || entry.Archive) {
            Fail(entry, function, QStringLiteral("File deletion failed!"), ERROR_ACCESS_DENIED);
        } else if (const int error = DeleteCheckedItem(entry.Path, entry.Facts, ToRecycleBin); error != 0) {
            Fail(entry, function, QStringLiteral("File deletion failed!"), error);
        } else {
            Done(entry, 3);
            Result.Bytes += entry.Size;
        }
        ++done_;
        Progress(0);
    }
}

void TJobTh::Move()
{
    const QString function = QStringLiteral("Move");
    Log(__LINE__, function, QStringLiteral("Files move Begin"), eLogLevel::Info,
        ItemsDump(QStringLiteral(". To ") + DestDir, QStringLiteral("Files to delete:")), -1);
    std::uint64_t bytes = 0;
    const sCopyControl control = CopyControl(bytes);
    for (sJobEntry& entry : Entries) {
        if (Cancelled.load())
            break;
        if (Skipped(entry))
            continue;
        const QString failed = QStringLiteral("File move failed!");
        int error = 0;
        if (entry.TargetError != 0) {
            Fail(entry, function, failed, entry.TargetError);
        } else if (entry.Device || entry.Archive) {
            Fail(entry, function, failed, ERROR_ACCESS_DENIED);
        } else if (IsReadOnly(entry, error) && !IgnoreReadOnly) {
            Fail(entry, function, failed, ERROR_ACCESS_DENIED, QStringLiteral(" is a read-only file!"));
        } else if (error != 0) {
            Fail(entry, function, failed, error);
        } else if (error = MoveCheckedFile(entry.Path, entry.Facts, entry.Target, &control);
                   error == ERROR_CANCELLED && Cancelled.load()) {
            break;
        } else if (error != 0) {
            Fail(entry, function, failed, error);
        } else {
            Done(entry, 4);
        }
        ++done_;
        Progress(bytes);
    }
    Log(__LINE__, function, QStringLiteral("Files move End"), eLogLevel::Info, QString(), -1);
}

void TJobTh::Copy()
{
    const QString function = QStringLiteral("Copy");
    Log(__LINE__, function, QStringLiteral("Files copy Begin"), eLogLevel::Info,
        ItemsDump(QStringLiteral(". To ") + DestDir, QStringLiteral("Files to copy:")), -1);
    std::uint64_t bytes = 0;
    const sCopyControl control = CopyControl(bytes);
    for (sJobEntry& entry : Entries) {
        if (Cancelled.load())
            break;
        if (Skipped(entry))
            continue;
        const QString failed = QStringLiteral("File copy failed!");
        QString source = entry.Path;
        sExpectedFacts facts = entry.Facts;
        int error = entry.TargetError;
        if (error == 0 && (entry.Device || entry.Archive)) {
            // A device's file or an archive member is copied from the
            // program's own copy of it.
            source = CacheFile4Analysis(entry.Item, true, &Cancelled);
            error = source.isEmpty() ? ERROR_FILE_NOT_FOUND : ReadFileFacts(source, facts);
        }
        if (error == 0)
            error = CopyCheckedFile(source, facts, entry.Target, &control);
        if (error == ERROR_CANCELLED && Cancelled.load())
            break;
        if (error != 0)
            Fail(entry, function, failed, error);
        else if (entry.Item->display->fileState == 1)
            Done(entry, 0);
        ++done_;
        Progress(bytes);
    }
    Log(__LINE__, function, QStringLiteral("Files copy End"), eLogLevel::Info,
        Cancelled.load() ? kCancelledDump : QString(), -1);
}

sCopyControl TJobTh::CopyControl(std::uint64_t& bytes)
{
    sCopyControl control;
    control.cancel = &Cancelled;
    // Each operation counts its own bytes from 0; the job adds them up.
    control.progress = [this, &bytes, last = std::uint64_t(0)](std::uint64_t operationBytes) mutable {
        if (operationBytes < last)
            last = 0;
        bytes += operationBytes - last;
        last = operationBytes;
        Progress(bytes);
    };
    return control;
}

void TJobTh::DeleteDirItem() {}
void TJobTh::DeleteEmptyDir() {}
void TJobTh::ReplaceByLinks() {}

// --- The completion ---------------------------------------------------------------------

void TScanDrawGrid::JobDone(std::int32_t jobKind, bool cancelled, const sJobResult& result,
                            const std::vector<TScanItem*>& jobItems, const QString& extra)
{
    if (auto* page = dynamic_cast<TScanPageView*>(Scan != nullptr ? Scan->Page() : nullptr))
        page->ShowJobRunning(false);
    Job = nullptr;
    const bool autoHide = Scan != nullptr && Scan->AutoHideEmptyGroups();
    switch (jobKind) {
    case eJobKind::DeleteFiles:
    case eJobKind::DeleteDirItem:
    case eJobKind::Move:
        if (jobKind != eJobKind::Move && Scan != nullptr)
            Scan->AddRecoveredVolume(result.Bytes);
        viewport()->update();
        if (autoHide)
            HideCompletedGroups(true);
        UpdateGridSize();
        break;
    case eJobKind::ReplaceByLinks:
        if (Scan != nullptr)
            Scan->AddRecoveredVolume(result.Bytes);
        break;
    default: break;
    }
    JobReport(jobKind, cancelled, extra, jobItems);
    viewport()->update();
    if (ReplaceDeletedMasters(nullptr) > 0)
        viewport()->update();
}
