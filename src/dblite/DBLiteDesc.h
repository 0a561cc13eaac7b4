#pragma once

// The program's cache database: six tables in the folder "DB" of the working
// folder, with their backups in "DB_BCK" beside it.
//   TA    administration; its admin row (column 13 holds 32) keeps the data
//         version in column 14
//   TF    one row per file, found by the file's 128-bit key (column 0);
//         column 24 is the row number the other tables refer to
//   TISH, TVSH, TASH  image, video and audio similarity hashes, runs of rows
//         per file number
//   TM    metadata of a file, texts included
//
// Open checks TA on the calling thread (restoring it, or setting the whole
// database aside when it cannot be restored) and opens the five data tables on one
// opening thread each, first at level 1; a clean first level is backed up and
// raised to level 2 by a second batch of threads, a failed one is restored
// from the backup or recreated empty. A new database (no data table and no
// backup of one) has nothing to restore: its tables are created empty and
// opened as a clean start opens them, backup included. GetOpenState tells
// when the procedure has ended and whether every table is ready.
//
// Thread-safety: the tables lock themselves, so RegisterThread and
// UnregisterThread may be called from any thread; Open, ClearCache and the
// destructor belong to the main thread; GetOpenState may be called from any
// thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <QString>

#include "dblite/DBLite.h"
#include "platform/RtlThread.h"

class TOpenDBTableTh;

// The data version the admin row must hold.
constexpr std::int32_t kDBLiteDataVersion = 7;

class TDBLiteDesc : public TDBLite
{
public:
    // folder: the database folder ("DB" under the working folder). No file
    // is touched.
    TDBLiteDesc(const QString& folder, std::int32_t dataVersion);
    // Stops index builds in progress and waits for the opening threads.
    ~TDBLiteDesc() override;

    // Opens TA and checks its data version; then, unless taOnly, starts the
    // opening threads of the data tables. A TA that fails its check or holds
    // another data version is restored from a sound backup of this version,
    // else the whole database (backups included) is set aside beside its
    // folder and started empty. 0 when TA is ready, else a table result code
    // (2: another program holds it). The data tables are ready only when
    // GetOpenState answers 0.
    std::int32_t Open(std::int32_t value, bool taOnly);
    // 1 while the start procedure runs (also after an Open that returned an
    // error or opened TA only); else 0 when every table is at level 2, 2 when
    // some table is not. Never waits for the procedure's work (a backup, a
    // recovery), so it may be called while holding a table's lock.
    std::int32_t GetOpenState();

    // Registers (unregisters) a thread, 0 the calling one, with the five data
    // tables; TA is left out.
    void RegisterThread(std::uint32_t threadId);
    void UnregisterThread(std::uint32_t threadId);
    // Empties the five data tables; TA and its admin row stay. No other thread
    // may use their rows meanwhile.
    void ClearCache();

    // The table's file path in the backup folder: its folder "DB" replaced
    // by "DB_BCK".
    QString GetBackupFileName(const TDBLiteTable& table) const;

    TDBLiteTable* TA = nullptr;
    TDBLiteTable* TF = nullptr;
    TDBLiteTable* TISH = nullptr;
    TDBLiteTable* TVSH = nullptr;
    TDBLiteTable* TASH = nullptr;
    TDBLiteTable* TM = nullptr;

private:
    friend class TOpenDBTableTh;

    std::int32_t CheckVERSION_DBDATA();
    // Creates (overwrite: over a damaged file), opens and fills TA with its
    // admin row.
    std::int32_t CreateTA(bool overwrite);
    // Copies the backup of TA back when it passes the check and holds this
    // data version, and opens it; false, with TA closed, otherwise.
    bool RestoreTA();
    // Renames the database folder beside itself with a time stamp, logs the
    // reason as an error and makes the folder again, empty.
    void SetDatabaseAside(const QString& reason);
    void MakeAdminRow();
    std::int32_t CheckDataVersion();
    void StartThreadsOTHERS(std::int32_t level);
    bool MakeTableBackup();
    std::int32_t BackupRecovery();
    std::int32_t OpenOTHERS(std::int32_t level);
    std::int32_t RecreateOTHERS();
    // True, once per opening, when no data table has a file or a backup: a
    // first start, not a loss.
    bool IsNewDatabase();
    // Creates the data tables of a new database, empty.
    void CreateOTHERS();
    void OpenDbFinished(std::int32_t code);
    // Run by every opening thread when its table is done; the last one of a
    // batch carries the procedure on, outside the lock. True when the calling
    // thread opened the data tables itself (a recovery) and holds views of
    // them.
    bool OpenThreadFinished(std::int32_t level);
    bool DataTablesAt(int state) const;
    void CloseDataTables();

    // TF to TM: the tables the opening threads handle.
    std::vector<TDBLiteTable*> DataTables() const;

    std::int32_t dataVersion;
    // Guards the members below: the opening flag and values, the counts and
    // the thread objects. Held only for short bookkeeping, never while a
    // table's lock is taken or a file is copied.
    std::mutex lock;
    std::condition_variable threadsDone;
    std::int32_t firstThreadTable = 1;
    bool opening = false;
    std::uint32_t openerThread = 0;
    // Threads of the current batch that have not reached their finishing step.
    std::int32_t runningThreads = 0;
    // The last thread of a batch is carrying the procedure on (a backup, a
    // recovery, registering the opener) until the next batch starts or the
    // procedure ends.
    bool carrying = false;
    // Only the first failed level-1 batch of an opening can be a new
    // database: after its tables were created, a failure is a recovery's case.
    bool newDatabaseAsked = false;
    // Every table of this opening was made empty by it (TA by CreateTA, the
    // data tables as a new database): their first backups hold nothing that
    // a search could not make again, so they are copied without syncing.
    bool taMadeNow = false;
    bool dataMadeNow = false;
    std::int32_t openingValue = 0;
    // Every opening thread made, joined by the destructor.
    std::vector<TThread::Ptr<TOpenDBTableTh>> threads;
};

// Opens one data table at one level on a thread of its own, logs its
// statistics at level 2, and runs the database's finishing step whatever
// happened. Started at construction; the database owns and joins it.
class TOpenDBTableTh : public TThread
{
public:
    TOpenDBTableTh(TDBLiteDesc* database, TDBLiteTable* table, std::int32_t level, std::int32_t value);

protected:
    void Execute() override;

private:
    TDBLiteDesc* database;
    TDBLiteTable* table;
    std::int32_t level;
    std::int32_t value;
};

// The program-wide cache database; the start-up sets it, tests set their own.
// Null until then.
extern TDBLiteDesc* gDBLiteDesc;
