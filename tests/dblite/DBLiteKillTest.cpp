// A program killed while it writes to the cache database: a child process
// opens the database, writes rows and is killed with SIGKILL between two
// changes, while it holds a table for writing, or in the middle of inserting
// rows (file growth included). The next start must recover without a crash
// and leave no damaged table behind.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <shared_mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/DBLiteWait.h"
#include "DBLiteFixture.h"
#include "app/Logs.h"
#include "dblite/DBLiteDesc.h"

namespace {

using namespace dbltest;

constexpr std::uint64_t kBackedUp = 10; // TF rows in the backup the child's start takes
constexpr std::uint64_t kCommitted = 500; // rows the child commits one by one
constexpr std::uint64_t kInside = 3000; // rows it writes under one hold before it is killed (the file grows)

using testutil::WaitOpened;

// The kernel may drop a killed process's last file references a moment after
// the process is reaped (when another task held its memory map): waits until
// no process holds the table files' locks any more, at most 10 s.
bool WaitReleased(const QString& folder)
{
    for (const char* name : {"TA", "TF", "TISH", "TVSH", "TASH", "TM"}) {
        const QByteArray path = QFile::encodeName(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".dbl"));
        bool free = false;
        for (int k = 0; k < 5000 && !free; ++k) {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!free)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!free)
            return false;
    }
    return true;
}

bool InsertFile(TDBLiteTable& tf, std::uint64_t key)
{
    std::uint8_t data[96] = {};
    std::memcpy(data, &key, 8);
    std::memset(data + 16, 0x5A, 40);
    return tf.InsertRow(data, 0, false) != nullptr;
}

bool InsertHash(TDBLiteTable& tish, std::int32_t file)
{
    std::uint8_t data[16] = {};
    std::memcpy(data, &file, 4);
    return tish.InsertRow(data, 0, false) != nullptr;
}

void Tell(int fd, char c)
{
    if (write(fd, &c, 1) != 1) {
        // The parent sees the child end without a word.
    }
}

enum class eKilled { BetweenChanges, HoldingATable, WhileWriting };

// The child's whole life: it never returns into the test runner.
[[noreturn]] void ChildWrites(const QString& folder, int toParent, eKilled when)
{
    gLogs = nullptr; // the parent's logger is not the child's
    {
        TDBLiteDesc db(folder, 7);
        if (db.Open(0, false) != eDBLiteResult::Ok || WaitOpened(db) != 0) {
            Tell(toParent, 'F');
            _exit(1);
        }
        for (std::uint64_t key = kBackedUp + 1; key <= kBackedUp + kCommitted; ++key) {
            TDBLiteWriteGuard files(*db.TF);
            TDBLiteWriteGuard hashes(*db.TISH);
            if (!InsertFile(*db.TF, key) || !InsertHash(*db.TISH, static_cast<std::int32_t>(key))) {
                Tell(toParent, 'F');
                _exit(1);
            }
        }
        if (when == eKilled::BetweenChanges) {
            Tell(toParent, 'C');
            for (;;)
                pause();
        }
        TDBLiteWriteGuard files(*db.TF);
        for (std::uint64_t key = 1000000;; ++key) {
            InsertFile(*db.TF, key);
            if (key != 1000000 + kInside)
                continue;
            Tell(toParent, 'W');
            if (when == eKilled::HoldingATable) {
                for (;;)
                    pause();
            }
            // WhileWriting: still inserting when the signal comes.
        }
    }
}

class DBLiteKillTest : public ::testing::TestWithParam<eKilled>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("DB")));
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("DB_BCK")));
    }

    QString Db() const { return root.filePath(QStringLiteral("DB")); }

    QTemporaryDir root;
};

TEST_P(DBLiteKillTest, NextStartRecoversFromAKilledWriter)
{
    const eKilled when = GetParam();
    const bool killedInside = when != eKilled::BetweenChanges;
    {
        TDBLiteDesc db(Db(), 7);
        ASSERT_EQ(db.Open(0, false), eDBLiteResult::Ok);
        ASSERT_EQ(WaitOpened(db), 0);
        TDBLiteWriteGuard writer(*db.TF);
        for (std::uint64_t key = 1; key <= kBackedUp; ++key)
            ASSERT_TRUE(InsertFile(*db.TF, key));
    }

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        ChildWrites(Db(), pipeFds[1], when);
    }
    ::close(pipeFds[1]);
    pollfd wait{pipeFds[0], POLLIN, 0};
    char said = 0;
    const bool heard = poll(&wait, 1, 60000) == 1 && read(pipeFds[0], &said, 1) == 1;
    ::close(pipeFds[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(heard) << "the child never reached its writes";
    ASSERT_EQ(said, killedInside ? 'W' : 'C');
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(WaitReleased(Db()));

    TLogCapture log;
    {
        TDBLiteDesc db(Db(), 7);
        ASSERT_EQ(db.Open(0, false), eDBLiteResult::Ok);
        ASSERT_EQ(WaitOpened(db), 0) << "every table open at level 2";
        const std::uint64_t files = killedInside ? kBackedUp : kBackedUp + kCommitted;
        QString steps;
        for (const sLogged& e : log.Entries(QStringLiteral("DBLiteDesc")))
            steps += e.description + QStringLiteral(" | ") + e.details + u'\n';
        for (const sLogged& e : log.Entries())
            steps += e.description + QStringLiteral(" | ") + e.details + u'\n';
        SCOPED_TRACE(steps.toStdString());
        EXPECT_EQ(db.TF->Header()->iRowCount, files);
        EXPECT_EQ(db.TISH->Header()->iRowCount, killedInside ? 0 : kCommitted);
        {
            std::shared_lock<TSrwLock> reader(db.TF->RowLock());
            for (std::uint64_t key = 1; key <= files; ++key) {
                sDBLiteKey128 k;
                k.lo = key;
                ASSERT_NE(db.TF->FindRow128(0, k), nullptr) << key;
            }
            EXPECT_EQ(db.TF->GetFieldInt(db.TF->FindRow128(0, sDBLiteKey128{files, 0}), 24), files)
                << "the row numbers go on from the last one written";
        }
        TDBLiteWriteGuard writer(*db.TF);
        EXPECT_TRUE(InsertFile(*db.TF, 5000000)) << "the database takes new rows";
    }

    // TF was refused at the next opening: for a hold that never ended by its
    // flag, for a change cut short by whatever it left half done.
    const std::vector<QString> checks = log.Descriptions();
    const bool flagged = std::find(checks.begin(), checks.end(),
                                   QStringLiteral("DBLite integrity error: ReadWrite flag set to Write! Expected Read."))
                         != checks.end();
    const bool refused = std::any_of(checks.begin(), checks.end(), [](const QString& entry) {
        return entry.startsWith(QStringLiteral("DBLite integrity error: "));
    });
    if (when == eKilled::HoldingATable) {
        EXPECT_TRUE(flagged);
    }
    EXPECT_EQ(refused, killedInside);
    const std::vector<QString> steps = log.Descriptions(QStringLiteral("DBLiteDesc"));
    const bool recovered =
        std::find(steps.begin(), steps.end(), QStringLiteral("DbLite: DB Backup Recovery succeed!")) != steps.end();
    EXPECT_EQ(recovered, killedInside);

    // Closed cleanly now: a further start finds every table sound.
    TLogCapture again;
    TDBLiteDesc db(Db(), 7);
    ASSERT_EQ(db.Open(0, false), eDBLiteResult::Ok);
    ASSERT_EQ(WaitOpened(db), 0);
    for (const QString& entry : again.Descriptions())
        EXPECT_FALSE(entry.startsWith(QStringLiteral("DBLite integrity error"))) << entry.toStdString();
    for (const QString& entry : again.Descriptions(QStringLiteral("DBLiteDesc")))
        EXPECT_NE(entry, QStringLiteral("DbLite: Start DB Backup Recovery"));
}

std::string MomentName(const ::testing::TestParamInfo<eKilled>& info)
{
    switch (info.param) {
    case eKilled::BetweenChanges: return "BetweenChanges";
    case eKilled::HoldingATable: return "HoldingATable";
    default: return "WhileWriting";
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, DBLiteKillTest,
                         ::testing::Values(eKilled::BetweenChanges, eKilled::HoldingATable, eKilled::WhileWriting),
                         MomentName);

} // namespace
