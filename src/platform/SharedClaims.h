#pragma once

// Figures the processes of one user claim together in one file, such as the
// room on a volume each has taken and not given back: each process keeps its
// own figures in the file (one per key of its own), written and read under an
// exclusive lock of the file, and reads the sum of all the others' figures.
// The figures of a process that is gone (ended, or killed) count no more and
// leave the file when it is next written.
//
// Thread safety: any thread; the file's lock orders the processes, a lock of
// the unit the threads of this one.

#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QString>

// The folder of the user's shared-claims files: the system's temporary
// folder's "quenlowe-claims-" + the user's id, made private on first use.
// Empty when it cannot be made.
QString SharedClaimsFolder();

// The file at path opened and locked while the object lives, so that what
// is read of the others' figures and this process's own set stand together:
// no other process changes the file meanwhile. Nothing is shared when path
// is empty or the file cannot be read or written.
class TSharedClaims
{
public:
    explicit TSharedClaims(const QString& path);
    // Writes what was set, and lets the file go.
    ~TSharedClaims();
    TSharedClaims(const TSharedClaims&) = delete;
    TSharedClaims& operator=(const TSharedClaims&) = delete;

    // The sum of every figure but this process's for key.
    std::uint64_t Others(const QString& key) const;
    // This process's figure for key (0 takes the key out).
    void Set(const QString& key, std::uint64_t value);

private:
    struct sClaim
    {
        long pid = 0;
        std::uint64_t value = 0;
        QByteArray key;
    };
    int fd_ = -1;
    bool changed_ = false;
    QList<sClaim> claims_;
};

// Sets this process's figure for key in the file at path to value (0 takes
// the key out) and gives the sum of every other figure in the file: the
// other keys of this process and those of other processes still running.
// The file is made when missing. 0, with nothing shared, when path is empty
// or the file cannot be read or written.
std::uint64_t ClaimShared(const QString& path, const QString& key, std::uint64_t value);

// The sum of the figures in the file at path but this process's for key,
// without changing any. 0 when path is empty or the file cannot be read.
std::uint64_t OthersClaims(const QString& path, const QString& key);
