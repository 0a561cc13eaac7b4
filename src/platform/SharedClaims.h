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
//
// The files live in a folder only the user can have made. The process opens
// each folder once, without following a link, checks it once (a folder of
// the user's that nobody else may write in) and from then on reaches every
// file in it through that descriptor: a folder swapped for a link after it
// was opened sends nothing elsewhere. A folder that cannot be made or
// trusted, or whose file system locks no file, shares nothing: each process
// then keeps its own figures alone, which is said once in the log and told
// once to the notice the program installs.
//
// The file's lock is waited for a few seconds at most: a file whose lock is
// held longer, or that is not a regular file of the user (a pipe, a folder,
// a link, a socket, a second name of a file, a file of another user), is set
// aside under another name, logged, and a new file takes its place. What was
// set aside an hour ago or more is removed when the folder is first opened
// and whenever a file is set aside.
//
// Thread safety: any thread. Each claims object opens the file anew, so the
// file's lock orders the threads of one process as it orders the
// processes; the process's tables (folders, locks of life, the notice) have
// a lock of their own, never held over the files' work.

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>

// Where a folder of shared claims may be made.
struct sClaimsPlaces
{
    // The user's runtime folder ($XDG_RUNTIME_DIR): the claims go to its
    // "quenlowe-claims" when it is an absolute path to a folder of the
    // user's that nobody else may write in. Empty: none.
    QString runtime;
    // Without such a runtime folder: a folder made in the temporary folder
    // with a random name ("quenlowe-claims-" and six characters), which the
    // file "folder" in keep names to the user's other processes. keep is
    // made the user's alone; its "folder.lock" orders the processes that
    // look for the folder or make it, so that they all end up sharing one.
    // A folder named that is gone or cannot be trusted is made anew.
    QString temp;
    QString keep;
};

// $XDG_RUNTIME_DIR; the system's temporary folder; $XDG_CACHE_HOME (else
// the home folder's ".cache") + "/quenlowe-claims".
sClaimsPlaces DefaultClaimsPlaces();

// The folder of the user's shared-claims files, found or made once per
// process from DefaultClaimsPlaces. Empty when it cannot be made or
// trusted: nothing is then shared (said once).
QString SharedClaimsFolder();
// The same from the places given, looked at again at each call; the folder
// is opened once per process all the same.
QString SharedClaimsFolderOf(const sClaimsPlaces& places);

// Told when the claims of a folder are found not to be shared: the folder
// (or the place that kept it from being made) and why, as a part of a line.
using TSharedClaimsNotice = std::function<void(const QString& folder, const QString& why)>;
// Installs the notice (empty: none). It is told at most once after it is
// installed, however many folders share nothing; the log says each folder.
void SetSharedClaimsNotice(TSharedClaimsNotice notice);

// For the tests: the call that locks the claims files and the locks of life,
// as flock (nullptr: flock itself).
using TClaimsLockCall = int (*)(int fd, int operation);
void SetSharedClaimsLockCall(TClaimsLockCall call);

// The file at path opened and locked while the object lives, so that what
// is read of the others' figures and this process's own set stand together:
// no other process or thread changes the file meanwhile. Nothing is shared
// when path is empty, its folder is not shared, or the file cannot be read
// or written.
class TSharedClaims
{
public:
    explicit TSharedClaims(const QString& path);
    // Writes what was set, and lets the file go.
    ~TSharedClaims();
    TSharedClaims(const TSharedClaims&) = delete;
    TSharedClaims& operator=(const TSharedClaims&) = delete;

    // The sum of every figure but this process's for key; a figure past
    // most is left out of it, and counted in disbelieved (may be null).
    std::uint64_t Others(const QString& key, std::uint64_t most = ~std::uint64_t(0),
                         int* disbelieved = nullptr) const;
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

    QByteArray folder_; // the file's folder, encoded, as the process's tables know it
    int folderFd_ = -1; // that folder, opened once for the process (not this object's)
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
