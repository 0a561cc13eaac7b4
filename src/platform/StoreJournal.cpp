#include "platform/StoreJournal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <sys/stat.h>

#include "platform/FileAccess.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

using Byte = unsigned char;

constexpr std::uint32_t kJournalMagic = 0x377F0682u; // the low bit: checksums of big-endian words
constexpr std::uint32_t kJournalVersion = 3007000u;
constexpr qsizetype kJournalHeaderSize = 32;
constexpr std::uint32_t kFrameHeaderSize = 24;
// The file header starts page 1.
constexpr qsizetype kFileHeaderSize = 100;
// SQLite's page size when the file header gives none.
constexpr std::uint32_t kDefaultPageSize = 4096;

std::uint32_t Get32(const Byte* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t Get32Le(const Byte* p)
{
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

bool IsPageSize(std::uint64_t size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The page size a file header gives (its two bytes, 1 standing for 65536);
// 0 when it gives none.
std::uint32_t HeaderPageSize(const Byte* header)
{
    const std::uint32_t size = std::uint32_t(header[16]) << 8 | std::uint32_t(header[17]) << 16;
    return IsPageSize(size) ? size : 0;
}

// The journal's running checksum over 8-byte units, continued from s1 and s2.
template <bool BigEndian>
void ChecksumOf(const Byte* p, std::size_t size, std::uint32_t& s1, std::uint32_t& s2)
{
    std::uint32_t a = s1;
    std::uint32_t b = s2;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        a += (BigEndian ? Get32(p + i) : Get32Le(p + i)) + b;
        b += (BigEndian ? Get32(p + i + 4) : Get32Le(p + i + 4)) + a;
    }
    s1 = a;
    s2 = b;
}

void JournalChecksum(bool bigEndian, const Byte* p, std::size_t size, std::uint32_t& s1, std::uint32_t& s2)
{
    if (bigEndian)
        ChecksumOf<true>(p, size, s1, s2);
    else
        ChecksumOf<false>(p, size, s1, s2);
}

// One file of the store as it stands, at most maxBytes of it: Absent when
// nothing is there, Refused with why when something is and cannot be read
// as a file.
eStoreFiles ReadStoreFile(const QString& path, QByteArray& bytes, QString& why,
                          qint64 maxBytes = kLargestStoreBytes)
{
    bytes.clear();
    QByteArray native;
    if (!EncodePath(path, native)) {
        why = WinErrorText(GetLastError());
        return eStoreFiles::Refused;
    }
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        if (errno == ENOENT)
            return eStoreFiles::Absent;
        why = ErrnoReason(errno);
        return eStoreFiles::Refused;
    }
    if (S_ISDIR(st.st_mode)) {
        why = QStringLiteral("a folder, not a file");
        return eStoreFiles::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("not a regular file");
        return eStoreFiles::Refused;
    }
    if (st.st_size > kLargestStoreBytes) {
        why = QStringLiteral("larger than %1 MiB, more than a settings store holds").arg(kLargestStoreBytes >> 20);
        return eStoreFiles::Refused;
    }
    int error = 0;
    bytes = ReadFileStart(path, maxBytes, error);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return eStoreFiles::Absent;
    if (error != 0) {
        why = error == ERROR_ACCESS_DENIED ? ErrnoReason(EACCES) : WinErrorText(error);
        return eStoreFiles::Refused;
    }
    return eStoreFiles::Read;
}

// The frames of a journal whose header checks out, from offset at on, with
// the running checksums s1 and s2 of all before at: each whose salts and
// checksums hold is handed to frame(page, offset of its bytes, the store's
// pages when it is a commit frame, else 0, offset of its end), until the
// first that does not.
template <class Frame>
void WalkFrames(const Byte* w, std::size_t size, std::size_t at, std::uint32_t s1, std::uint32_t s2, Frame frame)
{
    const bool bigEndian = (Get32(w) & 1u) != 0;
    const std::uint32_t pageSize = Get32(w + 8);
    const std::size_t frameSize = kFrameHeaderSize + pageSize;
    for (; at <= size && size - at >= frameSize; at += frameSize) {
        const Byte* f = w + at;
        const std::uint32_t page = Get32(f);
        if (page == 0 || Get32(f + 8) != Get32(w + 16) || Get32(f + 12) != Get32(w + 20))
            return;
        JournalChecksum(bigEndian, f, 8, s1, s2);
        JournalChecksum(bigEndian, f + kFrameHeaderSize, pageSize, s1, s2);
        if (s1 != Get32(f + 16) || s2 != Get32(f + 20))
            return;
        frame(page, at + kFrameHeaderSize, Get32(f + 4), at + frameSize);
    }
}

// Whether the first of two readings of a journal with the same header holds
// the second one's frames as far as both reach, up to the second one's last
// commit (which ends at end): the last frame both hold whole is the same in
// both. Its salts name the journal's generation and its checksums run over
// every frame before it, and SQLite writes over a frame before the last
// commit only in a new generation: that frame the same stands for all.
bool SameFramesAsFar(const QByteArray& first, const QByteArray& second, std::size_t end)
{
    if (end == 0)
        return true;
    const auto* w = reinterpret_cast<const Byte*>(second.constData());
    const std::size_t frameSize = kFrameHeaderSize + Get32(w + 8);
    const std::size_t frames = (std::min(std::size_t(first.size()), end) - kJournalHeaderSize) / frameSize;
    if (frames == 0)
        return true;
    const std::size_t at = kJournalHeaderSize + (frames - 1) * frameSize;
    return std::memcmp(first.constData() + at, second.constData() + at, kFrameHeaderSize) == 0;
}

// Whether a journal that holds the same frames as one read up to that one's
// last commit, which ends at end (0: it has none), holds a later commit.
bool CommitsPast(const QByteArray& bytes, std::size_t end)
{
    if (end == 0)
        return ReadJournal(bytes).committedEnd != 0;
    const auto* w = reinterpret_cast<const Byte*>(bytes.constData());
    const std::size_t frameSize = kFrameHeaderSize + Get32(w + 8);
    // A frame's checksums are the running ones of all up to its end.
    const Byte* last = w + end - frameSize;
    bool later = false;
    WalkFrames(w, std::size_t(bytes.size()), end, Get32(last + 16), Get32(last + 20),
               [&later](std::uint32_t, std::size_t, std::uint32_t dbPages, std::size_t) {
                   later = later || dbPages != 0;
               });
    return later;
}

// The store the file and its journal make (the journal read already).
eStoreImage ImageOf(const QByteArray& file, const QByteArray& journalBytes, const sStoreJournal& journal,
                    QByteArray& image)
{
    image.clear();
    // SQLite drops the journal of an empty file unread.
    if (file.isEmpty())
        return eStoreImage::Empty;
    if (journal.state == eStoreJournal::OtherVersion)
        return eStoreImage::OtherVersion;
    const bool fromJournal = journal.state == eStoreJournal::Read && journal.dbPages != 0;
    const auto fileSize = std::uint64_t(file.size());

    // Page n's bytes in a page of pageSize: the journal's committed copy,
    // else the file's; where they end, zeros.
    const auto copyPage = [&](std::uint32_t n, std::uint32_t pageSize, char* to) {
        std::size_t copied = 0;
        const auto frame = fromJournal ? journal.frames.find(n) : journal.frames.end();
        const std::uint64_t start = std::uint64_t(n - 1) * pageSize;
        if (frame != journal.frames.end()) {
            copied = std::min(pageSize, journal.pageSize);
            std::memcpy(to, journalBytes.constData() + frame->second, copied);
        } else if (start < fileSize) {
            copied = std::size_t(std::min<std::uint64_t>(pageSize, fileSize - start));
            std::memcpy(to, file.constData() + start, copied);
        }
        std::memset(to + copied, 0, pageSize - copied);
    };

    // The file header's page size reads page 1, whose own header gives the
    // page size the store is read with.
    Byte header[kFileHeaderSize] = {};
    std::memcpy(header, file.constData(), std::size_t(std::min<qsizetype>(file.size(), kFileHeaderSize)));
    const std::uint32_t fileHeaderSize = HeaderPageSize(header);
    QByteArray first(qsizetype(fileHeaderSize != 0 ? fileHeaderSize : kDefaultPageSize), '\0');
    copyPage(1, std::uint32_t(first.size()), first.data());
    std::uint32_t pageSize = HeaderPageSize(reinterpret_cast<const Byte*>(first.constData()));
    // Without one the bytes are no store, which opening them says.
    if (pageSize == 0)
        pageSize = std::uint32_t(first.size());

    const std::uint64_t pages = fromJournal ? journal.dbPages : (fileSize + pageSize - 1) / pageSize;
    if (fromJournal && pages * pageSize > std::uint64_t(kLargestStoreBytes))
        return eStoreImage::TooLarge;
    image.resize(qsizetype(pages * pageSize));
    for (std::uint64_t n = 1; n <= pages; ++n)
        copyPage(std::uint32_t(n), pageSize, image.data() + (n - 1) * pageSize);

    // The header's write and read versions: 2 marks a store with a journal,
    // which SQLite reads as it reads one without (1).
    if (image.size() >= kFileHeaderSize) {
        for (const qsizetype at : {18, 19}) {
            if (image[at] == 2)
                image[at] = 1;
        }
    }
    return eStoreImage::Image;
}

// ReadStoreFiles, with the second journal read in journal.
eStoreFiles ReadTogether(const QString& path, sStoreBytes& out, sStoreJournal& journal, QString& why,
                         const TStoreReadHook& hook)
{
    const QString journalPath = path + QStringLiteral("-wal");
    const auto step = [&hook](eStoreReadStep done) {
        if (hook)
            hook(done);
    };
    QString failed;
    const auto journalRefused = [&] {
        why = QStringLiteral("its journal ") + journalPath + QStringLiteral(": ") + failed;
        return eStoreFiles::Refused;
    };
    for (int reading = 0; reading < kStoreReadings; ++reading) {
        if (reading >= 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QByteArray first;
        const eStoreFiles firstJournal = ReadStoreFile(journalPath, first, failed);
        step(eStoreReadStep::Journal);
        // The file's own failure is the one named.
        const eStoreFiles file = ReadStoreFile(path, out.file, why);
        if (file != eStoreFiles::Read)
            return file;
        if (firstJournal == eStoreFiles::Refused)
            return journalRefused();
        step(eStoreReadStep::File);
        if (ReadStoreFile(journalPath, out.journal, failed) == eStoreFiles::Refused)
            return journalRefused();
        step(eStoreReadStep::JournalAgain);
        QByteArray header;
        if (ReadStoreFile(journalPath, header, failed, kJournalHeaderSize) == eStoreFiles::Refused)
            return journalRefused();
        if (first.left(kJournalHeaderSize) != out.journal.left(kJournalHeaderSize)
            || header != out.journal.left(kJournalHeaderSize))
            continue;
        // The second journal holds the first one's frames up to its last
        // commit: the same frames as far as both reach, and no later commit
        // in the first.
        journal = ReadJournal(out.journal);
        const std::size_t end = journal.committedEnd;
        if (!SameFramesAsFar(first, out.journal, end) || (std::size_t(first.size()) > end && CommitsPast(first, end)))
            continue;
        first.clear();
        if (end == 0) {
            // Nothing in the journal stands for the file's pages: the file
            // itself must have held still.
            QByteArray again;
            const eStoreFiles fileAgain = ReadStoreFile(path, again, why);
            if (fileAgain != eStoreFiles::Read)
                return fileAgain;
            step(eStoreReadStep::FileAgain);
            if (again != out.file)
                continue;
        }
        return eStoreFiles::Read;
    }
    out = sStoreBytes();
    journal = sStoreJournal();
    why = QStringLiteral("it kept changing while it was read");
    return eStoreFiles::Refused;
}

} // namespace

sStoreJournal ReadJournal(const QByteArray& bytes)
{
    sStoreJournal journal;
    const auto* w = reinterpret_cast<const Byte*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    // A journal of no more than its header holds nothing, whatever it says.
    if (size <= std::size_t(kJournalHeaderSize))
        return journal;
    if ((Get32(w) & ~1u) != kJournalMagic || !IsPageSize(Get32(w + 8)))
        return journal;
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;
    JournalChecksum((Get32(w) & 1u) != 0, w, 24, s1, s2);
    if (s1 != Get32(w + 24) || s2 != Get32(w + 28))
        return journal;
    journal.version = Get32(w + 4);
    if (journal.version != kJournalVersion) {
        journal.state = eStoreJournal::OtherVersion;
        return journal;
    }
    journal.state = eStoreJournal::Read;
    journal.pageSize = Get32(w + 8);
    // Frames of a transaction count once its commit frame (the one that
    // gives the store's size) has been read.
    std::unordered_map<std::uint32_t, std::size_t> pending;
    WalkFrames(w, size, kJournalHeaderSize, s1, s2,
               [&](std::uint32_t page, std::size_t offset, std::uint32_t dbPages, std::size_t end) {
                   pending[page] = offset;
                   if (dbPages == 0)
                       return;
                   for (const auto& [number, at] : pending) {
                       journal.frames[number] = at;
                       journal.highestPage = std::max(journal.highestPage, number);
                   }
                   pending.clear();
                   journal.dbPages = dbPages;
                   journal.committedEnd = end;
               });
    return journal;
}

eStoreImage StoreImage(const QByteArray& file, const QByteArray& journal, QByteArray& image)
{
    return ImageOf(file, journal, ReadJournal(journal), image);
}

eStoreFiles ReadStoreFiles(const QString& path, sStoreBytes& out, QString& why, const TStoreReadHook& hook)
{
    sStoreJournal journal;
    return ReadTogether(path, out, journal, why, hook);
}

eStoreFiles ReadStoreImage(const QString& path, sStoreBytes& bytes, QByteArray& image, QString& why,
                           const TStoreReadHook& hook)
{
    image.clear();
    sStoreJournal journal;
    const eStoreFiles state = ReadTogether(path, bytes, journal, why, hook);
    if (state != eStoreFiles::Read)
        return state;
    const QString named = QStringLiteral("its journal ") + path + QStringLiteral("-wal: ");
    switch (ImageOf(bytes.file, bytes.journal, journal, image)) {
    case eStoreImage::Image: return eStoreFiles::Read;
    case eStoreImage::Empty: return eStoreFiles::Absent;
    case eStoreImage::OtherVersion:
        why = named + QStringLiteral("of another format version (%1)").arg(journal.version);
        return eStoreFiles::Refused;
    case eStoreImage::TooLarge:
        why = named + QStringLiteral("makes the store larger than %1 MiB, more than a settings store holds")
                          .arg(kLargestStoreBytes >> 20);
        return eStoreFiles::Refused;
    }
    return eStoreFiles::Refused;
}
