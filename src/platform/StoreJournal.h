#pragma once

// The settings store's database file and its journal (the SQLite file beside
// it whose name ends in "-wal"), read as they stand together, without a lock
// and without SQLite, so that a reader makes nothing beside them: the bytes
// of both, and the database they make together as SQLite reads it.
//
// A journal as SQLite reads it (ReadJournal):
// - none when it is missing, no longer than its header, or its header has
//   another magic number, a page size that is not one, or a checksum that
//   fails: the file stands alone;
// - refused when its header checks out but is of another format version, as
//   SQLite refuses to open the store then;
// - else its frames up to its last commit whose salts and checksums hold,
//   the latest copy of each page standing for the file's.
//
// The store they make (StoreImage), as SQLite reads it:
// - an empty file is an empty store, whatever journal lies beside it;
// - the page size is the one page 1 gives, page 1 read with the file
//   header's page size (from the journal when it holds page 1);
// - a page the journal holds is its latest committed copy, as much of it as
//   the page and the journal's frame both hold (the rest zeros); any other
//   page is the file's (zeros past its end);
// - the store is as long as the journal's last commit says, else as the file.
//
// A reading is one commit's state. A writer may commit, copy its journal
// into the file, truncate the journal or start it anew (a new header, then
// frames overwritten from its start) at any moment, so a reading reads the
// journal, the file, the journal again and its header once more, and
// stands only when
// - the three headers are the same (a journal started anew, truncated or
//   made meanwhile changes it: its salts never repeat; and SQLite writes a
//   new header before any frame over the old ones, so the header the same
//   after the second journal was read means none of it was overwritten
//   while it was read);
// - the second journal holds the first one's frames up to the first one's
//   last commit (one that ends before them, or differs, was overwritten
//   meanwhile): the last frame both hold is the same in both, salts and
//   checksums, which run over every frame before it;
// - and, when the second journal holds no commit (none, empty, ignored or
//   without a commit frame), the file read once more is the same: a commit
//   copied into the file while it was read, its journal truncated since,
//   leaves no trace in the journal.
// Every page a copy into the file may have changed while it was read is
// then in the second journal, whose copy stands: the reading is the state
// of the second journal's last commit (or of the file alone), never older
// than the state when the reading began, so never older than a reading
// before it. Else the store is read again, up to kStoreReadings times, after
// the first ten each after a pause of 5 ms; a store that never holds still
// that long is refused ("it kept changing while it was read"), never taken
// torn.
//
// Limits (a settings store is well under 1 MB): a file or journal larger
// than kLargestStoreBytes (64 MiB) is refused by name, and so is a store the
// journal's commit makes larger. A reading holds at most the file
// and two copies of the journal, or of the file and the journal.
//
// Thread safety: no state; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include <QByteArray>
#include <QString>

// Largest file or journal of a store that is read, and largest store made.
constexpr qint64 kLargestStoreBytes = qint64(64) << 20;

// Readings of a store at most, while a writer keeps changing it.
constexpr int kStoreReadings = 200;

enum class eStoreJournal : std::uint8_t {
    None,         // no journal, or one SQLite does not read: the file stands alone
    Read,         // its header checks out: its committed frames stand for their pages
    OtherVersion, // its header checks out but for its format version: refused
};

struct sStoreJournal
{
    eStoreJournal state = eStoreJournal::None;
    std::uint32_t version = 0;  // the format version its header gives
    std::uint32_t pageSize = 0; // Read: the size of each frame's page
    std::uint32_t dbPages = 0;  // the store's pages at the last commit; 0 without a commit
    std::uint32_t highestPage = 0;
    // Bytes of the journal up to the end of its last commit frame (0 without
    // a commit).
    std::size_t committedEnd = 0;
    // Page -> offset of the bytes of its latest committed frame.
    std::unordered_map<std::uint32_t, std::size_t> frames;
};

sStoreJournal ReadJournal(const QByteArray& journal);

enum class eStoreImage : std::uint8_t {
    Image,        // the store's bytes
    Empty,        // an empty file: no store
    OtherVersion, // the journal is refused
    TooLarge,     // the journal's commit makes the store larger than kLargestStoreBytes
};

// The store the file and its journal (empty when there is none) make, as
// SQLite reads it (the rules above), in image; with the header's read and
// write versions that mark a store with a journal (2) marked as one without
// (1), so that the bytes open by themselves as a database in memory.
// Nothing is checked beyond the journal's own checksums: a damaged file
// gives a damaged image, which the database's checks find.
eStoreImage StoreImage(const QByteArray& file, const QByteArray& journal, QByteArray& image);

// The bytes of the store's file and of its journal, read together.
struct sStoreBytes
{
    QByteArray file;
    QByteArray journal;
    bool operator==(const sStoreBytes&) const = default;
};

enum class eStoreFiles : std::uint8_t {
    Absent,  // no file (or, for ReadStoreImage, an empty one): no store
    Read,
    Refused, // why tells
};

// The steps of a reading, each handed to a test's hook once done.
enum class eStoreReadStep : std::uint8_t { Journal, File, JournalAgain, FileAgain };
using TStoreReadHook = std::function<void(eStoreReadStep step)>;

// The store's file (path) and its journal (path + "-wal") read together by
// the rule above. Absent when the file is not there; Refused, with why
// naming the file that failed ("its journal PATH: a folder, not a file"),
// when the file or its journal is there and cannot be read, and when the
// store kept changing.
eStoreFiles ReadStoreFiles(const QString& path, sStoreBytes& out, QString& why,
                           const TStoreReadHook& hook = {});

// The same, and the store they make (StoreImage) in image: Absent also for
// an empty file; Refused also for a journal refused ("its journal PATH: of
// another format version (3007001)") or a store too large.
eStoreFiles ReadStoreImage(const QString& path, sStoreBytes& bytes, QByteArray& image, QString& why,
                           const TStoreReadHook& hook = {});
