#include "results/FileJob.h"

#include <algorithm>
#include <exception>
#include <set>
#include <unordered_set>

#include <QFileInfo>

#include "lib/FileCompare.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/StorageFolder.h"
#include "media/IdCards.h"
#include "mediabase/FileFormatCode.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "results/ItemStates.h"
#include "results/SelectedItems.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"

namespace {

const QString kUnit = QStringLiteral("ScanGrid2");
const QString kCancelledDump = QStringLiteral(" Job has been canceled by user.");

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

sExpectedFacts RecordedFacts(const TScanItem* item)
{
    sExpectedFacts facts;
    if (item->Card() != nullptr && item->Card()->FF == ffFolder)
        facts.kind = eExpectedKind::Folder;
    else if (item->IsLink())
        facts.kind = eExpectedKind::Link;
    const sFileIdentity identity = item->Identity();
    facts.identityKnown = identity.known;
    facts.device = identity.device;
    facts.inode = identity.inode;
    if (facts.kind != eExpectedKind::Folder)
        facts.size = item->ContentSize();
    facts.writeTime = std::uint64_t(item->ContentWriteTime());
    return facts;
}

// --- The snapshot ----------------------------------------------------------------------

// The test seam of the jobs' threads.
std::function<void(std::size_t)> TJobTh::BeforeEachFile;

void TJobTh::SetJob(std::int32_t kind, const sJobParams& params, const sJobSource* source)
{
    Kind = kind;
    DestDir = params.DestDir;
    while (DestDir.size() > 1 && DestDir.endsWith(u'/'))
        DestDir.chop(1);
    ToRecycleBin = params.ToRecycleBin;
    AlsoSystemDirs = params.AlsoSystemDirs;
    KeepTree = params.KeepTree;
    LinkKind = params.LinkKind;
    IgnoreReadOnly = source != nullptr && source->IgnoreReadOnly;
    states_ = source != nullptr ? source->States : nullptr;
    if (states_ == nullptr) {
        ownStates_ = std::make_unique<TItemStates>();
        states_ = ownStates_.get();
    }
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
        entry.State = &states_->Give(item);
        entry.Cache = &states_->GiveCache(item);
        entry.Path = item->GetItemPathFilename();
        entry.Facts = RecordedFacts(item);
        entry.LogText = FileNameForLog(item->ToText(2));
        entry.Size = item->size;
        entry.FileState = entry.State->fileState;
        entry.Device = item->WpdSource() != nullptr;
        entry.Archive = item->Archive() != nullptr;
        entry.Folder = entry.Facts.kind == eExpectedKind::Folder;
        const TGroupItems* group = GroupOf(item);
        if (Kind == eJobKind::Move || Kind == eJobKind::Copy)
            entry.Target = GetTargetPath(item, group, entry.TargetError);
        if (group != nullptr) {
            if (TScanItem* master = states_->GetVisibleItem(*group, 0)) {
                entry.Master = master;
                entry.MasterState = &states_->Give(master);
                entry.MasterPath = master->GetItemPathFilename();
                entry.MasterFacts = RecordedFacts(master);
            }
        }
        entry.Dir = item->Archive() ? QFileInfo(item->GetArchivePath()).path()
                                  : (item->folder.ToString());
        Entries.push_back(std::move(entry));
    }
    if (Kind == eJobKind::DeleteDirItem)
        SnapshotFolders(source);
    if (Kind == eJobKind::DeleteFiles || Kind == eJobKind::Move || Kind == eJobKind::ReplaceByLinks)
        SnapshotKeptFiles(source);
}

void TJobTh::SnapshotKeptFiles(const sJobSource* source)
{
    if (source == nullptr || !source->CompareContent)
        return;
    std::set<const TScanItem*> inJob;
    for (const sJobEntry& entry : Entries)
        inJob.insert(entry.Item);
    for (sJobEntry& entry : Entries) {
        const TGroupItems* group = GroupOf(entry.Item);
        if (group == nullptr || entry.Item->PoolKind() != 0 || entry.Folder)
            continue;
        const TScanItem* kept = nullptr;
        if (Kind == eJobKind::ReplaceByLinks) {
            kept = entry.Master != entry.Item ? entry.Master : nullptr;
        } else {
            // The first shown file that is present and stays.
            for (int n = 0; kept == nullptr; ++n) {
                const TScanItem* item = states_->GetVisibleItem(*group, n);
                if (item == nullptr)
                    break;
                const std::uint8_t state = states_->Read(item).fileState;
                if (state != 3 && state != 4 && !inJob.contains(item))
                    kept = item;
            }
        }
        if (kept == nullptr || kept->WpdSource() || kept->Archive())
            continue;
        entry.KeptPath = kept->GetItemPathFilename();
        entry.KeptSize = kept->ContentSize();
    }
}

bool TJobTh::SameAsKept(sJobEntry& entry, const QString& function)
{
    if (entry.KeptPath.isEmpty())
        return true;
    // A file changed since the search differs from the kept one for that.
    if (NoteIfChanged(entry)) {
        Fail(entry, function, QStringLiteral("File left as it is: it changed since the search!"),
             ERROR_FILE_INVALID);
        return false;
    }
    const QString refused = QStringLiteral("File left as it is: it differs from the kept file of its group!");
    int answer = eSameBytes::Different;
    if (entry.KeptSize == entry.Facts.size && entry.Facts.size >= 0) {
        try {
            answer = CompareFileBytes(entry.Path, entry.KeptPath, std::uint64_t(entry.Facts.size), &Cancelled);
        } catch (const ExceptionEx& e) {
            Fail(entry, function, QStringLiteral("File left as it is: it could not be compared with the kept file "
                                                 "of its group!"),
                 e.Code > 0 ? e.Code : ERROR_FILE_INVALID,
                 QStringLiteral("\r\n") + FileNameForLog(entry.KeptPath) + QStringLiteral("\r\n") + e.Message);
            return false;
        }
    }
    if (answer == eSameBytes::Same)
        return true;
    if (answer == eSameBytes::Cancelled)
        return false;
    Fail(entry, function, refused, ERROR_FILE_INVALID, QStringLiteral("\r\n") + FileNameForLog(entry.KeptPath));
    return false;
}

void TJobTh::SnapshotFolders(const sJobSource* source)
{
    // The file a present item stands for: its own, or its archive.
    const auto fileOf = [](const TScanItem* item) {
        return item->Archive() ? item->GetArchivePath() : item->GetItemPathFilename();
    };
    const auto present = [this](const TScanItem* item) {
        if (item->display == nullptr)
            return false;
        const std::uint8_t state = states_->Read(item).fileState;
        return state != 3 && state != 4;
    };
    std::map<const TGroupItems*, int> indexes;
    for (sJobEntry& entry : Entries) {
        const TGroupItems* group = GroupOf(entry.Item);
        if (group == nullptr)
            continue;
        const auto [at, added] = indexes.emplace(group, int(GroupFiles.size()));
        if (added) {
            QStringList files;
            for (const TScanItem* item : group->items)
                if (present(item) && !item->WpdSource())
                    files.push_back(fileOf(item));
            GroupFiles.push_back(std::move(files));
        }
        entry.GroupFiles = at->second;
    }
    if (source == nullptr)
        return;
    for (const std::vector<TGroupItems*>* list : source->Lists)
        for (const TGroupItems* group : *list)
            for (TScanItem* item : group->items)
                if (present(item) && !item->WpdSource())
                    Watched.emplace_back(item, fileOf(item));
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
            QString folder = item->Archive() ? item->GetArchivePath()
                                           : (item->folder.ToString());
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
    {
        std::lock_guard<std::mutex> hold(workLock_);
        workDone_ = true;
    }
    workEnded_.notify_all();
    Synchronize([this] { SyncJobDone(); });
}

void TJobTh::RunInPlace()
{
    RunJob();
    ApplyItemChanges();
}

void TJobTh::Detach()
{
    Cancelled = true;
    {
        // The job stops before its next file; a copy in progress is cancelled.
        std::unique_lock<std::mutex> hold(workLock_);
        workEnded_.wait(hold, [this] { return workDone_; });
    }
    // The items outlive the results only until their search goes: the job's
    // changes are made while they are there.
    ApplyItemChanges();
    LinkTargets.clear();
    GoneItems.clear();
    OnDone = nullptr;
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
    Result.Faults = CountFaults();
    const std::unordered_set<const TScanItem*> gone(GoneItems.begin(), GoneItems.end());
    for (const sJobEntry& entry : Entries)
        if (entry.Changed && entry.State->fileState == 1 && !gone.contains(entry.Item))
            Result.Changed.push_back({entry.Item, entry.Path, entry.Now});
}

std::int32_t TJobTh::CountFaults() const
{
    const std::unordered_set<const TScanItem*> gone(GoneItems.begin(), GoneItems.end());
    std::int32_t faults = 0;
    for (const sJobEntry& entry : Entries)
        if (entry.State->fileState == 1 && !gone.contains(entry.Item))
            ++faults;
    return faults;
}

void TJobTh::ApplyItemChanges()
{
    for (const auto& [index, target] : LinkTargets)
        Entries[index].Item->SetLinkTarget(target);
    for (TScanItem* item : GoneItems)
        states_->MarkDeleted(item);
}

void TJobTh::SyncJobDone()
{
    delete ProgressWindow.data();
    ApplyItemChanges();
    if (!OnDone)
        return;
    const std::function<void(TJobTh&)> done = std::move(OnDone);
    OnDone = nullptr;
    done(*this);
}

void TJobTh::Log(int line, const QString& function, const QString& description, int level, const QString& dump,
                 int code) const
{
    LogAdd(kUnit, line, function, description, level, dump, code);
}

void TJobTh::Fail(sJobEntry& entry, const QString& function, const QString& description, int error,
                  const QString& suffix, bool log) const
{
    // The checked actions refuse an altered file with this error; so does
    // the comparison with a group's kept file, and a link's master may be
    // the altered one: only the file itself tells.
    if (error == ERROR_FILE_INVALID)
        NoteIfChanged(entry);
    entry.Cache->errorCode = std::uint32_t(error);
    entry.State->fileState = 1;
    if (log)
        Log(__LINE__, function, description, eLogLevel::Warning, entry.LogText + suffix, error);
}

bool TJobTh::NoteIfChanged(sJobEntry& entry) const
{
    if (entry.Device || entry.Archive || CheckFileFacts(entry.Path, entry.Facts) != ERROR_FILE_INVALID)
        return false;
    entry.Changed = true;
    if (ReadFileFacts(entry.Path, entry.Now) != ERROR_SUCCESS)
        entry.Now = sExpectedFacts();
    return true;
}

void TJobTh::Done(sJobEntry& entry, std::uint8_t state) const
{
    entry.Cache->errorCode = 0;
    entry.State->fileState = state;
}

bool TJobTh::Proceed(std::size_t index)
{
    if (BeforeEachFile)
        BeforeEachFile(index);
    return !Cancelled.load();
}

bool TJobTh::Skipped(const sJobEntry& entry) const
{
    const std::uint8_t state = entry.State->fileState;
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
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        sJobEntry& entry = Entries[i];
        if (!Proceed(i))
            break;
        if (Skipped(entry))
            continue;
        if (entry.Device || entry.Archive) {
            Fail(entry, function, QStringLiteral("File deletion failed!"), ERROR_ACCESS_DENIED);
        } else if (!SameAsKept(entry, function)) {
            // Marked and logged: the file stays.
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
    // What the move puts into the storage folder becomes the program's to
    // empty there, and nothing else.
    QStringList stored;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        sJobEntry& entry = Entries[i];
        if (!Proceed(i))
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
        } else if (!SameAsKept(entry, function)) {
            // Marked and logged: the file stays.
        } else if (error = MoveCheckedFile(entry.Path, entry.Facts, entry.Target, &control);
                   error == ERROR_CANCELLED && Cancelled.load()) {
            break;
        } else if (error != 0) {
            Fail(entry, function, failed, error);
        } else {
            Done(entry, 4);
            if (KeepTree)
                stored.append(entry.Target);
        }
        ++done_;
        Progress(bytes);
    }
    if (!stored.isEmpty())
        RecordStorageFiles(DestDir, stored);
    Log(__LINE__, function, QStringLiteral("Files move End"), eLogLevel::Info, QString(), -1);
}

void TJobTh::Copy()
{
    const QString function = QStringLiteral("Copy");
    Log(__LINE__, function, QStringLiteral("Files copy Begin"), eLogLevel::Info,
        ItemsDump(QStringLiteral(". To ") + DestDir, QStringLiteral("Files to copy:")), -1);
    std::uint64_t bytes = 0;
    const sCopyControl control = CopyControl(bytes);
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        sJobEntry& entry = Entries[i];
        if (!Proceed(i))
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
        else if (entry.State->fileState == 1)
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

namespace {

bool IsInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder) && (folder.endsWith(u'/') || path.size() == folder.size()
                                       || path.at(folder.size()) == u'/');
}

} // namespace

bool TJobTh::TakesWholeGroup(const sJobEntry& entry, const QStringList& taken) const
{
    if (entry.GroupFiles < 0)
        return false;
    const QStringList& files = GroupFiles[std::size_t(entry.GroupFiles)];
    return std::all_of(files.begin(), files.end(), [&](const QString& file) {
        return std::any_of(taken.begin(), taken.end(), [&](const QString& folder) { return IsInside(file, folder); });
    });
}

void TJobTh::DeleteDirItem()
{
    const QString function = QStringLiteral("DeleteDirItem");
    Log(__LINE__, function, QStringLiteral("Folder deletion Begin"), eLogLevel::Info,
        ItemsDump(ToRecycleBin ? QStringLiteral(". To recycle bin.") : QStringLiteral(". Not to recycle bin."),
                  QStringLiteral("Files to delete:")),
        -1);
    const QString failed = QStringLiteral("Folder deletion failed!");
    // The folders the job takes: those it deleted and those still to come;
    // a refused one leaves the list.
    QStringList taken;
    for (const sJobEntry& entry : Entries)
        if (!entry.Device && !Skipped(entry) && !taken.contains(entry.Dir))
            taken.push_back(entry.Dir);
    QStringList deleted;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        sJobEntry& entry = Entries[i];
        if (!Proceed(i))
            break;
        if (Skipped(entry) || deleted.contains(entry.Dir))
            continue;
        if (entry.Device || entry.Dir.isEmpty()) {
            Fail(entry, function, failed, ERROR_ACCESS_DENIED);
            continue;
        }
        if (TakesWholeGroup(entry, taken)) {
            Fail(entry, function, failed, ERROR_ACCESS_DENIED,
                 QStringLiteral(" : the folder holds the last copy of its group."));
            taken.removeAll(entry.Dir);
            continue;
        }
        sExpectedFacts facts;
        facts.kind = eExpectedKind::Folder;
        const std::uint64_t before = GetDirSize(entry.Dir, true);
        const int error = DeleteCheckedItem(entry.Dir, facts, ToRecycleBin);
        const std::uint64_t after = GetDirSize(entry.Dir, true);
        Result.Bytes += before > after ? before - after : 0;
        if (error != 0) {
            Fail(entry, function, failed, error);
            if (after == before)
                taken.removeAll(entry.Dir);
        } else {
            deleted.push_back(entry.Dir);
        }
        ++done_;
        Progress(0);
    }
    // Which files went with the folders, looked at here, not in the completion.
    for (const auto& [item, path] : Watched) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByPath(path, info))
            GoneItems.push_back(item);
    }
    Log(__LINE__, function, QStringLiteral("Folder deletion End"), eLogLevel::Info,
        Cancelled.load() ? kCancelledDump : QString(), -1);
}

void TJobTh::DeleteEmptyDir()
{
    const QString function = QStringLiteral("DeleteEmptyDir");
    Log(__LINE__, function, QStringLiteral("Empty folder deletion Begin"), eLogLevel::Info, QString(), -1);
    for (const QString& folder : SourceDirs) {
        if (Cancelled.load())
            break;
        const int removed = RemoveEmptyDirs(folder, AlsoSystemDirs);
        if (removed != -1) {
            Result.Count += removed;
            Log(__LINE__, function, QStringLiteral("Empty folders removed"), eLogLevel::Info,
                FileNameForLog(folder) + QStringLiteral(" : ") + QString::number(removed), -1);
        } else {
            Log(__LINE__, function, QStringLiteral("Empty folder deletion failed!"), eLogLevel::Warning,
                FileNameForLog(folder), -1);
        }
    }
    Log(__LINE__, function, QStringLiteral("Empty folder deletion End"), eLogLevel::Info, QString(), -1);
}

void TJobTh::ReplaceByLinks()
{
    const QString function = QStringLiteral("ReplaceByLinks");
    Log(__LINE__, function, QStringLiteral("ReplaceByLinks Begin"), eLogLevel::Info,
        ItemsDump(QString(), QStringLiteral("Files to delete:")), -1);
    const QString failed = QStringLiteral("Link creation failed!");
    static const QString kKindTexts[] = {QStringLiteral("Symbolic link creation failed!"),
                                         QStringLiteral("Hard link creation failed!"),
                                         QStringLiteral("Shortcut creation failed!")};
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        sJobEntry& entry = Entries[i];
        if (!Proceed(i))
            break;
        if (Skipped(entry))
            continue;
        int error = 0;
        if (entry.Device || entry.Archive) {
            Fail(entry, function, failed, ERROR_INVALID_DRIVE);
        } else if (IsReadOnly(entry, error) && !IgnoreReadOnly) {
            Fail(entry, function, failed, ERROR_ACCESS_DENIED, QStringLiteral(" is a read-only file!"));
        } else if (error != 0) {
            Fail(entry, function, failed, error);
        } else if (entry.Master == nullptr || entry.Master == entry.Item) {
            Fail(entry, function, failed, ERROR_BAD_COMMAND, QString(), false);
        } else if (entry.Master->WpdSource() || entry.Master->Archive()) {
            Fail(entry, function, failed, ERROR_INVALID_DRIVE);
        } else if (const std::uint8_t state = entry.MasterState->fileState; state == 3 || state == 4) {
            Fail(entry, function, failed, ERROR_FILE_NOT_FOUND, QStringLiteral(" : its master is gone."));
        } else if (!SameAsKept(entry, function)) {
            // Marked and logged: the file stays.
        } else if (error = ReplaceByLink(entry.Path, entry.Facts, entry.MasterPath, entry.MasterFacts, LinkKind);
                   error != 0) {
            Fail(entry, function, failed, error, QString(), false);
            const int kind = std::clamp(int(LinkKind), 0, 2);
            Log(__LINE__, function, kKindTexts[kind], eLogLevel::Error,
                FileNameForLog(entry.MasterPath) + QStringLiteral(" <-- ") + FileNameForLog(entry.Path), error);
        } else {
            Done(entry, 0);
            if (LinkKind == eLinkKind::SymbolicLink)
                LinkTargets.emplace_back(i, entry.MasterPath);
            Result.Bytes += entry.Size;
        }
        ++done_;
        Progress(0);
    }
    Log(__LINE__, function, QStringLiteral("ReplaceByLinks End"), eLogLevel::Info, QString(), -1);
}
