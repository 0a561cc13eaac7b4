#pragma once

// Journals of the settings store (SQLite's "-wal" files) taken apart and
// made again by a test: frames kept, moved or widened, headers of another
// version, byte order or page size, every checksum made to hold.

#include <cstdint>
#include <vector>

#include <QByteArray>

namespace testutil {

constexpr std::uint32_t kJournalVersion = 3007000u;

struct sJournalHeader
{
    std::uint32_t version = kJournalVersion;
    std::uint32_t pageSize = 4096;
    std::uint32_t sequence = 0;
    std::uint32_t salt1 = 0x01020304u;
    std::uint32_t salt2 = 0x0A0B0C0Du;
    bool bigEndian = false; // the byte order of the words the checksums add
};

struct sJournalFrame
{
    std::uint32_t page = 0;
    std::uint32_t dbPages = 0; // not 0: a commit frame
    QByteArray bytes;          // the page's, cut or padded to the header's page size
};

// The header a journal of 32 bytes or more starts with.
sJournalHeader JournalHeaderOf(const QByteArray& journal);
// Every frame the journal holds whole, sound or not.
std::vector<sJournalFrame> JournalFramesOf(const QByteArray& journal);
// A journal of the header and the frames, padded with fill, each frame
// carrying the header's salts and the checksums running over it.
QByteArray MakeJournal(const sJournalHeader& header, const std::vector<sJournalFrame>& frames, char fill = 0);

} // namespace testutil
