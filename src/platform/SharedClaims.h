#pragma once

// Figures the processes of one user claim together in one file, such as the
// room on a volume each has taken and not given back: each process keeps its
// own figures in the file (one per key of its own), written and read under an
// exclusive lock of the file, and reads the sum of all the others' figures.
// A figure lasts while its process lives: beside the file each process that
// claims holds a lock on a file of its own ("life-" and a name no other
// process takes, its id among it), which the system lets go when the process
// ends however it ends. A figure whose process's lock is free (ended, killed,
// or gone with the PID namespace it ran in) counts no more and leaves the
// file when it is next written; a process id alone proves nothing.
// The file's lock is waited for a few seconds at most: a file whose lock is
// held longer, or that is not a regular file of the user (a pipe, a folder,
// a link, a file of another user), is set aside under another name, logged,
// and a new file takes its place.
//
// Thread safety: any thread; the file's lock orders the processes, a lock of
// the unit the threads of this one.

#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QString>

// The folder of the user's shared-claims files: the system's temporary
// folder's "quenlowe-claims-" + the user's id, made private on first use.
// Empty when it cannot be made or cannot be trusted (another user's, open to
// others' writing, a link), said once in the log: each process then keeps
// its own count alone.
QString SharedClaimsFolder();
// The same below parent, looked at again at each call (and logged each time
// it cannot be trusted).
QString SharedClaimsFolderIn(const QString& parent);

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
    // Whether the file is open and locked: false when nothing is shared.
    bool Shared() const { return fd_ >= 0; }

private:
    struct sClaim
    {
        QByteArray holder; // the process's life name
        std::uint64_t value = 0;
        QByteArray key;
    };
    // The claims read from bytes whose holders live, into claims_.
    void ReadClaims(const QByteArray& bytes);

    QByteArray folder_; // the file's folder, encoded
    QByteArray self_;   // this process's life name there, empty until it claims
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
