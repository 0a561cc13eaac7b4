#include "dblite/DBLiteDesc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QFile>

#include "lib/CharCrypt.h"
#include "lib/FileCompare.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenUsersRights.h"
#include "platform/ExceptionEx.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/SystemPath.h"
#include "platform/ThreadId.h"

namespace {

const QString kUnit = QStringLiteral("DBLiteDesc");

// Column names are kept scrambled; columns that hold the same thing in
// several tables share a name.
template <std::size_t N>
constexpr DBLiteFieldDesc Column(const char (&name)[N], std::uint32_t classWord, std::uint32_t type,
                                 std::uint32_t size, std::uint32_t indexKind = 0, std::uint32_t autoIncrement = 0)
{
    DBLiteFieldDesc column{};
    const auto scrambled = CharCrypt::ScrambleConst(name, static_cast<std::uint8_t>(N * 31 + size));
    for (std::size_t k = 0; k < scrambled.size(); ++k)
        column.name[k] = scrambled[k];
    column.classWord = classWord;
    column.type = type;
    column.size = size;
    column.indexKind = indexKind;
    column.autoIncrement = autoIncrement;
    return column;
}

// The administration table: thirteen 64-bit values for the program's own
// bookkeeping, then the kind of the row and the data version. The admin row
// is the row of kind 32.
constexpr DBLiteFieldDesc kTA[15] = {
    Column("Value0", 1, 0x1208, 8),  Column("Value1", 1, 0x1208, 8),   Column("Value2", 1, 0x1208, 8),
    Column("Value3", 1, 0x1208, 8),  Column("Value4", 1, 0x1208, 8),   Column("Value5", 1, 0x1208, 8),
    Column("Value6", 1, 0x1208, 8),  Column("Value7", 1, 0x1208, 8),   Column("Value8", 1, 0x1208, 8),
    Column("Value9", 1, 0x1208, 8),  Column("Value10", 1, 0x1208, 8),  Column("Value11", 1, 0x1208, 8),
    Column("Value12", 1, 0x1208, 8), Column("RowKind", 1, 0x1202, 2),  Column("DataVersion", 1, 0x1202, 2),
};

constexpr DBLiteFieldDesc kTF[25] = {
    Column("ItemKey", 2, 0x1410, 16, 1),
    Column("F1", 1, 0x1208, 8),
    Column("F2", 2, 0x1208, 8),
    Column("F3", 2, 0x1208, 8),
    Column("F4", 2, 0x1208, 8, 3),
    Column("F5", 2, 0x1208, 8),
    Column("F6", 1, 0x1201, 1),
    Column("F7", 1, 0x1201, 1),
    Column("F8", 2, 0x1201, 1),
    Column("F9", 2, 0x1201, 1),
    Column("F10", 2, 0x1201, 1),
    Column("F11", 2, 0x1201, 1),
    Column("F12", 2, 0x1201, 1),
    Column("F13", 1, 0x1201, 1),
    Column("F14", 1, 0x1102, 2),
    Column("Code", 1, 0x1201, 1),
    Column("F16", 1, 0x1201, 1),
    Column("F17", 1, 0x1102, 2),
    Column("F18", 1, 0x1102, 2),
    Column("F19", 1, 0x1104, 4),
    Column("F20", 1, 0x1104, 4),
    Column("F21", 1, 0x1204, 4),
    Column("F22", 1, 0x1204, 4),
    Column("F23", 1, 0x1204, 4),
    Column("FileNo", 1, 0x1204, 4, 0, 4),
};

constexpr DBLiteFieldDesc kTISH[3] = {
    Column("FileNo", 1, 0x1204, 4, 2),
    Column("Code", 1, 0x1204, 4),
    Column("Hash", 2, 0x1208, 8),
};

constexpr DBLiteFieldDesc kTVSH[6] = {
    Column("FileNo", 1, 0x1204, 4, 2), Column("Code", 1, 0x1202, 2), Column("V2", 1, 0x1201, 1),
    Column("V3", 1, 0x1201, 1),        Column("V4", 1, 0x1204, 4),   Column("Hash", 2, 0x1204, 4),
};

constexpr DBLiteFieldDesc kTASH[2] = {
    Column("FileNo", 1, 0x1204, 4, 2),
    Column("Hash", 2, 0x1204, 4),
};

constexpr DBLiteFieldDesc kTM[15] = {
    Column("FileNo", 1, 0x1204, 4, 1), Column("M1", 1, 0x1204, 4),    Column("M2", 1, 0x1304, 4),
    Column("M3", 1, 0x1304, 4),        Column("M4", 1, 0x1102, 2),    Column("Code", 1, 0x1202, 2),
    Column("M6", 1, 0x1202, 2),        Column("M7", 1, 0x1202, 2),    Column("M8", 1, 0x4201, 100),
    Column("M9", 1, 0x4201, 100),      Column("M10", 1, 0x4201, 100), Column("M11", 1, 0x4201, 100),
    Column("M12", 1, 0x4201, 100),     Column("M13", 1, 0x4201, 100), Column("M14", 1, 0x4201, 100),
};

// The admin row of TA.
constexpr int kAdminKindColumn = 13;
constexpr int kAdminVersionColumn = 14;
constexpr std::uint64_t kAdminKind = 32;

bool SameFile(const QString& a, const QString& b)
{
    struct stat first;
    struct stat second;
    QByteArray bytesA;
    QByteArray bytesB;
    return EncodePath(a, bytesA) && EncodePath(b, bytesB) && ::stat(bytesA.constData(), &first) == 0
           && ::stat(bytesB.constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

// The folder of a file path, for syncing a rename in it.
QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
}

// Copies a table file to a temporary file beside target and syncs it, so
// that once renamed over target, target is the old file or the whole copy
// after a power cut. Never copies a file onto itself: an open table would
// lose its file under its mapping. The temporary's path, empty on failure
// (nothing left behind).
// unsynced: the copy is left to the system's own writing (a table made
// empty at this start, whose backup guards nothing a search cannot make
// again); a killed process loses nothing either way.
QString CopyTableFileAside(const QString& source, const QString& target, bool unsynced = false)
{
    if (source == target || SameFile(source, target))
        return QString();
    const QString temporary = target + QStringLiteral(".tmp");
    if (!CopyFileW(source, temporary, false))
        return QString();
    if (!unsynced && !FlushFileBuffers(temporary)) {
        DeleteFileW(temporary);
        return QString();
    }
    return temporary;
}

// Puts the synced copy in place of target; the folder is synced by the caller.
bool RenameOver(const QString& temporary, const QString& target)
{
    QByteArray from;
    QByteArray to;
    if (!EncodePath(temporary, from) || !EncodePath(target, to) || std::rename(from.constData(), to.constData()) != 0) {
        DeleteFileW(temporary);
        return false;
    }
    return true;
}

// Copies a table file over target through a synced temporary file beside
// it, then syncs the folder: a failed copy leaves target as it was.
bool CopyTableFile(const QString& source, const QString& target)
{
    const QString temporary = CopyTableFileAside(source, target);
    if (temporary.isEmpty() || !RenameOver(temporary, target))
        return false;
    FlushFileBuffers(FolderOf(target)); // the rename itself
    return true;
}

// Whether target already holds source's bytes: its backup needs no new copy.
bool SameTableBytes(const QString& source, const QString& target)
{
    const std::int64_t size = GetFileInfos(source, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (size < 0 || GetFileInfos(target, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != size)
        return false;
    try {
        return CompareFileBytes(source, target, std::uint64_t(size), nullptr) == eSameBytes::Same;
    } catch (const std::exception&) {
        return false; // copied as before, which reports what fails
    }
}

} // namespace

// --- The database object -------------------------------------------------------------

TDBLiteDesc::TDBLiteDesc(const QString& databaseFolder, std::int32_t version)
    : TDBLite(databaseFolder)
    , dataVersion(version)
{
    TA = AddTable(folder, QStringLiteral("TA"), kTA, 15, 11, 1);
    TF = AddTable(folder, QStringLiteral("TF"), kTF, 25, 9, 0);
    TISH = AddTable(folder, QStringLiteral("TISH"), kTISH, 3, 2, 0);
    TVSH = AddTable(folder, QStringLiteral("TVSH"), kTVSH, 6, 4, 0);
    TASH = AddTable(folder, QStringLiteral("TASH"), kTASH, 2, 2, 0);
    TM = AddTable(folder, QStringLiteral("TM"), kTM, 15, 4, 0);
}

TDBLiteDesc::~TDBLiteDesc()
{
    // An index build in progress ends at its next row, and closing leaves
    // the indexes to the heaps.
    for (TDBLiteTable* table : DataTables())
        table->SetStop();
    std::vector<TThread::Ptr<TOpenDBTableTh>> finished;
    {
        // The last finishing step of a batch carries on until it hands over
        // to the next batch (in one step under the lock) or ends the
        // procedure: no count and no carrier is the end of the procedure.
        std::unique_lock<std::mutex> hold(lock);
        threadsDone.wait(hold, [this] { return runningThreads == 0 && !carrying; });
        finished.swap(threads);
    }
    // Past their finishing step the threads still give up their views: they
    // are joined before the tables go.
    finished.clear();
}

std::vector<TDBLiteTable*> TDBLiteDesc::DataTables() const
{
    std::vector<TDBLiteTable*> out;
    for (std::size_t k = static_cast<std::size_t>(firstThreadTable); k < tables.size(); ++k)
        out.push_back(tables[k].get());
    return out;
}

bool TDBLiteDesc::DataTablesAt(int state) const
{
    const std::vector<TDBLiteTable*> data = DataTables();
    return std::all_of(data.begin(), data.end(), [state](const TDBLiteTable* t) { return t->State() == state; });
}

void TDBLiteDesc::CloseDataTables()
{
    for (TDBLiteTable* table : DataTables()) {
        try {
            table->CloseTable();
        } catch (const std::exception& e) {
            LogAdd(kUnit, __LINE__, QStringLiteral("CloseTable"), e, eLogLevel::Error); // closed either way
        }
    }
}

void TDBLiteDesc::RegisterThread(std::uint32_t threadId)
{
    for (TDBLiteTable* table : DataTables())
        table->RegisterThread(threadId);
}

void TDBLiteDesc::UnregisterThread(std::uint32_t threadId)
{
    for (TDBLiteTable* table : DataTables())
        table->UnregisterThread(threadId);
}

void TDBLiteDesc::ClearCache()
{
    for (TDBLiteTable* table : DataTables())
        table->ClearTable();
}

QString TDBLiteDesc::GetBackupFileName(const TDBLiteTable& table) const
{
    // The database folder is the one right before the file name: a folder
    // named "DB" higher up the path is not it.
    QString path = table.GetFileName();
    const QString from = QStringLiteral("/DB/");
    const qsizetype at = path.lastIndexOf(from);
    if (at >= 0)
        path.replace(at, from.size(), QStringLiteral("/DB_BCK/"));
    return path;
}

// --- Opening -----------------------------------------------------------------------------

std::int32_t TDBLiteDesc::Open(std::int32_t value, bool taOnly)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        openingValue = value;
        opening = true;
        openerThread = GetCurrentThreadId();
        taMadeNow = false;
        dataMadeNow = false;
    }
    std::int32_t result = eDBLiteResult::Failure;
    try {
        result = CheckVERSION_DBDATA();
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("CheckVERSION_DBDATA"), e, eLogLevel::Error);
    }
    if (result == eDBLiteResult::Ok && !taOnly)
        StartThreadsOTHERS(1);
    else if (result != eDBLiteResult::Ok)
        OpenDbFinished(result); // no opening thread will end the procedure: it ends here
    return result;
}

std::int32_t TDBLiteDesc::GetOpenState()
{
    std::lock_guard<std::mutex> hold(lock);
    if (opening)
        return 1;
    for (const auto& table : tables)
        if (table->State() != eDBLiteState::Level2)
            return 2;
    return 0;
}

std::int32_t TDBLiteDesc::CheckVERSION_DBDATA()
{
    const int opened = TA->OpenTable(2);
    QString reason;
    switch (opened) {
    case eDBLiteResult::Ok:
        MakeAdminRow();
        if (CheckDataVersion() == eDBLiteResult::Ok)
            return eDBLiteResult::Ok;
        TA->CloseTable();
        reason = QStringLiteral("Another data version");
        break;
    case eDBLiteResult::Missing:
        return CreateTA(false);
    case eDBLiteResult::BadMagic:
    case eDBLiteResult::BadLetter:
    case eDBLiteResult::BadVersion:
    case eDBLiteResult::BadLayout:
    case eDBLiteResult::Failure:
        reason = QStringLiteral("TA failed its check, error ") + QString::number(opened);
        break;
    default:
        return opened; // held by another program: nothing is touched
    }
    // The cache only holds what a search computes again: a sound backup of
    // this version is taken back, else the whole database is set aside and
    // started empty, and the start goes on either way.
    if (RestoreTA())
        return eDBLiteResult::Ok;
    SetDatabaseAside(reason);
    return CreateTA(true);
}

std::int32_t TDBLiteDesc::CreateTA(bool overwrite)
{
    int code = TA->CreateTable(overwrite);
    if (code != eDBLiteResult::Ok)
        return code;
    code = TA->OpenTable(2);
    if (code != eDBLiteResult::Ok)
        return code;
    // A new table has only the admin row just made: no version to check.
    MakeAdminRow();
    taMadeNow = true;
    return eDBLiteResult::Ok;
}

bool TDBLiteDesc::RestoreTA()
{
    const QString backup = GetBackupFileName(*TA);
    if (backup == TA->GetFileName() || !QFile::exists(backup))
        return false;
    {
        // The backup passes the full check and holds this data version
        // before it is copied back.
        const QString backupFolder = backup.left(backup.lastIndexOf(u'/'));
        TDBLiteTable copy(backupFolder, TA->Name(), TA->Fields(), TA->FieldCount(), TA->Schema(), TA->SearchFlag());
        if (copy.OpenTable(2) != eDBLiteResult::Ok)
            return false;
        std::uint64_t version = 0;
        {
            std::shared_lock<TSrwLock> reader(copy.RowLock());
            const std::uint8_t* row = copy.FindNextRowScan(kAdminKindColumn, kAdminKind, nullptr);
            version = row == nullptr ? 0 : copy.GetFieldInt(row, kAdminVersionColumn);
        }
        copy.CloseTable();
        if (static_cast<std::uint32_t>(version) != std::uint32_t(kDBLiteDataVersion))
            return false;
    }
    if (!CopyTableFile(backup, TA->GetFileName()))
        return false;
    ExtendUsersGroupRights(TA->GetFileName());
    if (TA->OpenTable(2) != eDBLiteResult::Ok)
        return false;
    MakeAdminRow();
    if (CheckDataVersion() != eDBLiteResult::Ok) {
        TA->CloseTable();
        return false;
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("CheckVERSION_DBDATA"), QStringLiteral("DBLite: TA restored from backup"),
           eLogLevel::Warning, backup);
    return true;
}

void TDBLiteDesc::SetDatabaseAside(const QString& reason)
{
    // The backups go along: they hold the same data, and a later recovery
    // must not bring it back.
    const QString stamp = u'_' + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    const QString backup = GetBackupFileName(*TA);
    const QString folders[2] = {TA->GetFileName().left(TA->GetFileName().lastIndexOf(u'/')),
                                backup.left(backup.lastIndexOf(u'/'))};
    QString details = reason;
    bool moved = true;
    for (const QString& from : folders) {
        QByteArray source;
        QByteArray target;
        if (!EncodePath(from, source) || !EncodePath(from + stamp, target) || ::access(source.constData(), F_OK) != 0)
            continue;
        if (std::rename(source.constData(), target.constData()) != 0) {
            moved = false;
            continue;
        }
        details += QStringLiteral(". Moved to ") + from + stamp;
        ::mkdir(source.constData(), 0777);
        if (folders[1] == folders[0])
            break;
    }
    if (!moved)
        details += QStringLiteral(". Could not move it all; its tables are overwritten");
    LogAdd(kUnit, __LINE__, QStringLiteral("CheckVERSION_DBDATA"),
           QStringLiteral("DBLite: cache database set aside and created empty"), eLogLevel::Error, details);
}

void TDBLiteDesc::MakeAdminRow()
{
    TDBLiteWriteGuard writer(*TA);
    if (TA->FindNextRowScan(kAdminKindColumn, kAdminKind, nullptr) != nullptr)
        return;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::abs(TA->MaxDataSize())), 0);
    const std::int16_t kind = static_cast<std::int16_t>(kAdminKind);
    const std::int16_t version = kDBLiteDataVersion;
    std::memcpy(data.data() + TA->FieldOffset(kAdminKindColumn) - kDBLiteRowHeaderSize, &kind, 2);
    std::memcpy(data.data() + TA->FieldOffset(kAdminVersionColumn) - kDBLiteRowHeaderSize, &version, 2);
    TA->InsertRow(data.data(), 0, false);
}

std::int32_t TDBLiteDesc::CheckDataVersion()
{
    std::uint64_t version = 0;
    {
        std::shared_lock<TSrwLock> reader(TA->RowLock());
        const std::uint8_t* row = TA->FindNextRowScan(kAdminKindColumn, kAdminKind, nullptr);
        version = TA->GetFieldInt(row, kAdminVersionColumn);
    }
    if (static_cast<std::uint32_t>(version) == std::uint32_t(kDBLiteDataVersion))
        return eDBLiteResult::Ok;
    LogAdd(kUnit, __LINE__, QStringLiteral("CheckVERSION_DBDATA"), QStringLiteral("DBLite failed! Bad Version DB Data"),
           eLogLevel::Error,
           QStringLiteral("Version=") + QString::number(version) + QStringLiteral(" Expected=")
               + QString::number(kDBLiteDataVersion));
    return eDBLiteResult::BadVersion;
}

void TDBLiteDesc::StartThreadsOTHERS(std::int32_t level)
{
    LogAdd(kUnit, __LINE__, QStringLiteral("StartThreadsOTHERS"),
           QStringLiteral("DbLite: Open Level ") + QString::number(level), eLogLevel::Init);
    bool none = false;
    {
        // The whole batch is counted before any of its threads can reach its
        // finishing step, which waits for this lock; the step that started
        // the batch hands over to it here.
        std::lock_guard<std::mutex> hold(lock);
        // Threads of an earlier batch that have ended are joined now; the one
        // running this (the last of the first batch) has not ended.
        std::erase_if(threads, [](const TThread::Ptr<TOpenDBTableTh>& t) { return t->Finished(); });
        const std::vector<TDBLiteTable*> data = DataTables();
        threads.reserve(threads.size() + data.size());
        for (TDBLiteTable* table : data) {
            ++runningThreads;
            try {
                threads.push_back(TThread::Create<TOpenDBTableTh>(this, table, level, openingValue));
            } catch (const std::exception& e) {
                // The table stays where it was; the batch ends without it.
                --runningThreads;
                LogAdd(kUnit, __LINE__, QStringLiteral("StartThreadsOTHERS"), e, eLogLevel::Error);
            }
        }
        none = runningThreads == 0;
        carrying = none; // without a batch the caller ends the procedure
        threadsDone.notify_all();
    }
    if (none)
        OpenDbFinished(eDBLiteResult::Failure);
}

bool TDBLiteDesc::OpenThreadFinished(std::int32_t level)
{
    enum class eNext { Backup, InUse, Recover, Register, Fail };
    eNext next = eNext::Fail;
    {
        // Decided under the lock; done outside it, so that neither the copies
        // of the backup nor the tables' locks keep GetOpenState waiting, and
        // no table lock is ever taken while this one is held.
        std::lock_guard<std::mutex> hold(lock);
        --runningThreads;
        threadsDone.notify_all();
        if (runningThreads != 0)
            return false;
        carrying = true;
        const std::vector<TDBLiteTable*> data = DataTables();
        if (level == 1 && DataTablesAt(eDBLiteState::Level1))
            next = eNext::Backup;
        else if (level == 1
                 && std::any_of(data.begin(), data.end(),
                                [](const TDBLiteTable* t) { return t->LastResult() == eDBLiteResult::InUse; }))
            next = eNext::InUse; // a table that another program holds is neither restored nor recreated
        else if (level == 1)
            next = eNext::Recover;
        else
            next = DataTablesAt(eDBLiteState::Level2) ? eNext::Register : eNext::Fail;
    }
    bool openedHere = false;
    try {
        switch (next) {
        case eNext::Backup:
            MakeTableBackup();
            StartThreadsOTHERS(2);
            return false;
        case eNext::InUse:
            OpenDbFinished(eDBLiteResult::InUse);
            return false;
        case eNext::Fail:
            OpenDbFinished(eDBLiteResult::Failure);
            return false;
        case eNext::Recover:
            if (IsNewDatabase()) {
                CloseDataTables();
                CreateOTHERS();
                dataMadeNow = true;
                StartThreadsOTHERS(1);
                return false;
            }
            CloseDataTables();
            openedHere = true;
            if (BackupRecovery() != eDBLiteResult::Ok || OpenOTHERS(2) != eDBLiteResult::Ok) {
                const std::int32_t code = RecreateOTHERS();
                if (code != eDBLiteResult::Ok) {
                    OpenDbFinished(code);
                    return openedHere;
                }
            }
            break;
        case eNext::Register:
            break;
        }
        // The main thread uses the rows from now on.
        for (TDBLiteTable* table : DataTables())
            table->RegisterThread(openerThread);
        OpenDbFinished(eDBLiteResult::Ok);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("OpenThreadFinished"), e, eLogLevel::Error);
        OpenDbFinished(eDBLiteResult::Failure);
    } catch (...) {
        OpenDbFinished(eDBLiteResult::Failure);
    }
    return openedHere;
}

void TDBLiteDesc::OpenDbFinished(std::int32_t code)
{
    // Logged first: once the state has changed, the entry is there.
    LogAdd(kUnit, __LINE__, QStringLiteral("OpenDbFinished"), QStringLiteral("DBLite:DBLite starting procedure finished"),
           eLogLevel::Init, QStringLiteral("Error=") + QString::number(code));
    std::lock_guard<std::mutex> hold(lock);
    opening = false;
    carrying = false;
    threadsDone.notify_all();
}

// --- Backup and recovery ----------------------------------------------------------------

bool TDBLiteDesc::MakeTableBackup()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("MakeTableBackup"), QStringLiteral("DbLite: Start DB backup"),
           eLogLevel::Init, QStringLiteral("DB->DB_BCK"));
    // A backup that holds its table's bytes already stays as it is. The
    // others are copied and synced first, then renamed into place together,
    // and each folder is synced once after its renames: at every moment a
    // backup is the old copy or the whole new one.
    // The tables are compared and copied each on a thread of its own: the
    // file system commits the copies' syncs together instead of one after
    // another. Nothing else runs on the tables meanwhile.
    // A database made empty by this opening has nothing to lose: its first
    // backups are neither synced nor is their folder (a power cut may then
    // leave them short, and a start after it makes the tables empty again,
    // which is what the backups hold).
    const bool unsynced = taMadeNow && dataMadeNow;
    struct sCopy
    {
        QString table;
        QString backup;
        QString temporary;
        bool same = false;
    };
    std::vector<sCopy> work;
    work.reserve(tables.size());
    for (const auto& table : tables)
        work.push_back({table->GetFileName(), GetBackupFileName(*table), QString(), false});
    const auto copy = [unsynced](sCopy& one) {
        try {
            one.same = SameTableBytes(one.table, one.backup);
            if (!one.same)
                one.temporary = CopyTableFileAside(one.table, one.backup, unsynced);
        } catch (...) {
            one.temporary.clear(); // the earlier backup of the table stays
        }
    };
    std::vector<std::thread> copiers;
    for (std::size_t i = 1; i < work.size(); ++i) {
        try {
            copiers.emplace_back(copy, std::ref(work[i]));
        } catch (const std::system_error&) {
            copy(work[i]); // no thread to be had: copied here
        }
    }
    if (!work.empty())
        copy(work[0]);
    for (std::thread& copier : copiers)
        copier.join();
    bool failed = false;
    std::vector<std::pair<QString, QString>> copies; // temporary, backup
    for (const sCopy& one : work) {
        if (one.same)
            ExtendUsersGroupRights(one.backup);
        else if (one.temporary.isEmpty())
            failed = true; // the earlier backup of the table stays
        else
            copies.emplace_back(one.temporary, one.backup);
    }
    std::vector<QString> folders;
    for (const auto& [temporary, backup] : copies) {
        if (!RenameOver(temporary, backup)) {
            failed = true;
            continue;
        }
        ExtendUsersGroupRights(backup);
        const QString folder = FolderOf(backup);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    for (const QString& folder : folders)
        if (!unsynced)
            FlushFileBuffers(folder); // the renames themselves
    LogAdd(kUnit, __LINE__, QStringLiteral("MakeTableBackup"), QStringLiteral("DbLite: End DB backup"),
           eLogLevel::Init);
    return failed;
}

std::int32_t TDBLiteDesc::BackupRecovery()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("BackupRecovery"), QStringLiteral("DbLite: Start DB Backup Recovery"),
           eLogLevel::Init, QStringLiteral("DB_BCK->DB"));
    const QString failed = QStringLiteral("DbLite: DB Backup Recovery failed!");
    const std::vector<TDBLiteTable*> data = DataTables();
    // Every backup must pass the full check before any is copied back.
    for (TDBLiteTable* table : data) {
        const QString backup = GetBackupFileName(*table);
        if (!QFile::exists(backup)) {
            LogAdd(kUnit, __LINE__, QStringLiteral("BackupRecovery"), failed, eLogLevel::Init,
                   QStringLiteral("Missing file ") + backup);
            return eDBLiteResult::Missing;
        }
        int code = eDBLiteResult::Failure;
        {
            const QString backupFolder = backup.left(backup.lastIndexOf(u'/'));
            TDBLiteTable copy(backupFolder, table->Name(), table->Fields(), table->FieldCount(), table->Schema(), 0);
            code = copy.OpenTable(1);
            copy.CloseTable();
        }
        if (code != eDBLiteResult::Ok) {
            LogAdd(kUnit, __LINE__, QStringLiteral("BackupRecovery"), failed, eLogLevel::Init,
                   QStringLiteral("OjectError=") + QString::number(code) + u' ' + backup);
            return code;
        }
    }
    for (TDBLiteTable* table : data) {
        const QString backup = GetBackupFileName(*table);
        if (!CopyTableFile(backup, table->GetFileName())) {
            LogAdd(kUnit, __LINE__, QStringLiteral("BackupRecovery"), failed, eLogLevel::Init,
                   QStringLiteral("File copy failed:") + backup);
            return eDBLiteResult::Failure;
        }
        ExtendUsersGroupRights(table->GetFileName());
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("BackupRecovery"), QStringLiteral("DbLite: DB Backup Recovery succeed!"),
           eLogLevel::Init);
    return eDBLiteResult::Ok;
}

bool TDBLiteDesc::IsNewDatabase()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        if (newDatabaseAsked)
            return false;
        newDatabaseAsked = true;
    }
    for (TDBLiteTable* table : DataTables())
        if (table->LastResult() != eDBLiteResult::Missing || QFile::exists(GetBackupFileName(*table)))
            return false;
    return true;
}

void TDBLiteDesc::CreateOTHERS()
{
    QString names;
    for (TDBLiteTable* table : DataTables()) {
        // A table that cannot be made fails its opening next, and the
        // recovery takes over.
        table->CreateTable(false);
        names += (names.isEmpty() ? QString() : QStringLiteral(" ")) + table->Name();
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("CreateOTHERS"), QStringLiteral("DbLite: New DB, empty tables created"),
           eLogLevel::Init, names);
}

std::int32_t TDBLiteDesc::OpenOTHERS(std::int32_t level)
{
    for (TDBLiteTable* table : DataTables()) {
        const int code = table->OpenTable(level);
        if (code != eDBLiteResult::Ok) {
            LogAdd(kUnit, __LINE__, QStringLiteral("OpenOTHERS"), QStringLiteral("DBLite failed! Cannot open table!"),
                   eLogLevel::Error, QStringLiteral("Table=") + table->Name());
            CloseDataTables();
            return code;
        }
    }
    return eDBLiteResult::Ok;
}

std::int32_t TDBLiteDesc::RecreateOTHERS()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("RecreateOTHERS"),
           QStringLiteral("DBLite. TFILES TISH TVSH TASH TMETA will be recreated."), eLogLevel::Warning);
    CloseDataTables();
    const std::vector<TDBLiteTable*> data = DataTables();
    for (TDBLiteTable* table : data)
        table->DeleteObject();
    for (TDBLiteTable* table : data)
        table->CreateTable(false);
    const std::int32_t code = OpenOTHERS(2);
    if (code != eDBLiteResult::Ok) {
        LogAdd(kUnit, __LINE__, QStringLiteral("RecreateOTHERS"),
               QStringLiteral("DBLite failed!. TFILES TISH TVSH TASH TMETA have NOT been opened on the second try."),
               eLogLevel::Error);
        return code;
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("RecreateOTHERS"),
           QStringLiteral("DBLite. TFILES TISH TVSH TASH TMETA have been opened on the second try."), eLogLevel::Info);
    return eDBLiteResult::Ok;
}

// --- Opening threads ---------------------------------------------------------------------

TOpenDBTableTh::TOpenDBTableTh(TDBLiteDesc* db, TDBLiteTable* t, std::int32_t lvl, std::int32_t openingValue)
    : TThread(false)
    , database(db)
    , table(t)
    , level(lvl)
    , value(openingValue)
{
}

void TOpenDBTableTh::Execute()
{
    const QString name = table->Name();
    int code = eDBLiteResult::Failure;
    try {
        LogAdd(kUnit, __LINE__, QStringLiteral("Execute"), QStringLiteral("Begin thread open DbLite"), eLogLevel::Init,
               QStringLiteral("Table=") + name + QStringLiteral(" Level ") + QString::number(level));
        code = table->OpenTable(level);
        if (code == eDBLiteResult::Ok && level == 2) {
            QStringList lines;
            table->StatisticsText(lines);
            QString details;
            for (const QString& line : lines)
                details += line + QStringLiteral("\r\n");
            LogAdd(kUnit, __LINE__, QStringLiteral("Execute"), QStringLiteral("DB ") + name + QStringLiteral(" info"),
                   eLogLevel::Init, details);
        } else if (code != eDBLiteResult::Ok && code != eDBLiteResult::Missing) {
            LogAdd(kUnit, __LINE__, QStringLiteral("Execute"), QStringLiteral("DbLite Failed!"), eLogLevel::Error,
                   QStringLiteral("Table=") + name + QStringLiteral(" eObjectError=") + QString::number(code));
        }
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("Execute"), e, eLogLevel::Error);
    } catch (...) {
    }
    // The view the opening gave this thread goes before the batch is counted
    // down: giving it up takes the table's lock, which sets the file's flag,
    // and the last thread of the batch may be copying the file to the backup.
    try {
        table->UnregisterThread(0);
    } catch (...) {
    }
    // Whatever happened above: the batch is counted down and carried on.
    if (database->OpenThreadFinished(level)) {
        // This thread opened the data tables itself in a recovery; the
        // procedure has ended, and it gives up those views too.
        for (TDBLiteTable* t : database->DataTables()) {
            try {
                t->UnregisterThread(0);
            } catch (...) {
            }
        }
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("Execute"), QStringLiteral("End thread open DbLite"), eLogLevel::Init,
           QStringLiteral("Table=") + name);
}

TDBLiteDesc* gDBLiteDesc = nullptr;
