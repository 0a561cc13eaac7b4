#include "platform/RegistryPages.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>

#include "platform/StoreJournal.h"

namespace {

using Byte = unsigned char;

constexpr std::uint32_t kSmallestPage = 512;
constexpr std::uint32_t kLargestPage = 65536;
// SQLite keeps at least this much of each page for its own layout.
constexpr std::uint32_t kSmallestUsable = 480;
// The longest record SQLite writes with its default limits.
constexpr std::uint64_t kLongestRecord = 1000000000;
// The file header starts page 1; the page's b-tree header follows it.
constexpr std::uint32_t kFileHeaderSize = 100;

std::uint32_t Get16(const Byte* p)
{
    return std::uint32_t(p[0]) << 8 | p[1];
}

std::uint32_t Get32(const Byte* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A variable-length integer at at, read no further than end; at moves past
// it. False when it would run past end.
bool GetVarint(const Byte* data, std::size_t end, std::size_t& at, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 8; ++i) {
        if (at >= end)
            return false;
        const Byte b = data[at++];
        value = value << 7 | (b & 0x7F);
        if ((b & 0x80) == 0)
            return true;
    }
    if (at >= end)
        return false;
    value = value << 8 | data[at++]; // the ninth byte gives all its eight bits
    return true;
}

// ---------------------------------------------------------------------------
// Pages.

// The pages of the file, each as the journal has it when it holds a copy.
class TPageSource
{
public:
    TPageSource(const QByteArray& file, const QByteArray& journalBytes, const sStoreJournal& journal,
                std::uint32_t pageSize, std::uint32_t count)
        : file_(reinterpret_cast<const Byte*>(file.constData())), fileSize_(std::uint64_t(file.size())),
          journal_(reinterpret_cast<const Byte*>(journalBytes.constData())), frames_(journal.frames),
          pageSize_(pageSize), count_(count)
    {
    }

    std::uint32_t Count() const { return count_; }

    // Page n's bytes and how many of them the input holds in size: the
    // page size, less for the file's last page when the file ends inside
    // it. Null when neither the file nor the journal holds any of it.
    const Byte* Page(std::uint32_t n, std::uint32_t& size) const
    {
        size = 0;
        if (n == 0 || n > count_)
            return nullptr;
        const auto it = frames_.find(n);
        if (it != frames_.end()) {
            size = pageSize_;
            return journal_ + it->second;
        }
        const std::uint64_t start = std::uint64_t(n - 1) * pageSize_;
        if (start >= fileSize_)
            return nullptr;
        size = std::uint32_t(std::min<std::uint64_t>(pageSize_, fileSize_ - start));
        return file_ + start;
    }

private:
    const Byte* file_;
    std::uint64_t fileSize_;
    const Byte* journal_;
    const std::unordered_map<std::uint32_t, std::size_t>& frames_;
    std::uint32_t pageSize_;
    std::uint32_t count_;
};

struct sHead
{
    Byte type = 0;
    std::uint32_t at = 0;       // of the b-tree header in the page
    std::uint32_t cells = 0;
    std::uint32_t pointers = 0; // where the cell pointers start
    std::uint32_t content = 0;  // where the cell content area starts
    std::uint32_t freeBlock = 0; // the first free block, 0 for none
    bool strict = false;        // every cell pointer was read and lies in the content area
};

// The b-tree header at offset at of a page, of which the input holds the
// first present bytes, parses within the usable bytes: a page type, a cell
// count whose pointers fit before the content area, a content area and
// first free block inside the page. Strictly also every cell pointer is
// held by the input and lies inside the content area, and an empty page's
// content area is empty (as SQLite leaves it).
bool ParseHead(const Byte* page, std::uint32_t usable, std::uint32_t present, std::uint32_t at, bool strict,
               sHead& head)
{
    if (std::uint64_t(at) + 12 > std::min(usable, present))
        return false;
    const Byte type = page[at];
    if (type != kStoreIndexInterior && type != kStoreTableInterior && type != kStoreIndexLeaf &&
        type != kStoreTableLeaf)
        return false;
    const std::uint32_t headerSize = (type & 0x08) != 0 ? 8 : 12;
    const std::uint32_t cells = Get16(page + at + 3);
    std::uint32_t content = Get16(page + at + 5);
    if (content == 0)
        content = 65536;
    const std::uint64_t pointersEnd = std::uint64_t(at) + headerSize + 2ull * cells;
    if (pointersEnd > usable || content < pointersEnd || content > usable)
        return false;
    const std::uint32_t freeBlock = Get16(page + at + 1);
    if (freeBlock != 0 && (freeBlock < content || std::uint64_t(freeBlock) + 4 > usable))
        return false;
    if (strict) {
        if (cells == 0 && content != usable)
            return false;
        if (pointersEnd > present)
            return false;
        for (std::uint32_t i = 0; i < cells; ++i) {
            const std::uint32_t pointer = Get16(page + at + headerSize + 2 * i);
            if (pointer < content || pointer >= usable)
                return false;
        }
    }
    head.type = type;
    head.at = at;
    head.cells = cells;
    head.pointers = at + headerSize;
    head.content = content;
    head.freeBlock = freeBlock;
    head.strict = strict;
    return true;
}

// The b-tree header of page n: where its number puts it (after the file
// header on page 1), else at the other place (a first page moved in the
// file, or another page moved to the front), strictly; a header whose cell
// pointers are partly damaged or cut off only where its number puts it.
bool FindHead(std::uint32_t n, const Byte* page, std::uint32_t usable, std::uint32_t present, sHead& head)
{
    const std::uint32_t own = n == 1 ? kFileHeaderSize : 0;
    const std::uint32_t other = n == 1 ? 0 : kFileHeaderSize;
    return ParseHead(page, usable, present, own, true, head) || ParseHead(page, usable, present, other, true, head) ||
           ParseHead(page, usable, present, own, false, head);
}

// The pages of the file that parse strictly with the page size and usable
// bytes given.
std::uint64_t CountPages(const QByteArray& file, std::uint32_t pageSize, std::uint32_t usable)
{
    const auto* f = reinterpret_cast<const Byte*>(file.constData());
    const std::uint64_t pages = std::uint64_t(file.size()) / pageSize;
    std::uint64_t count = 0;
    for (std::uint64_t n = 1; n <= pages; ++n) {
        sHead head;
        const Byte* page = f + (n - 1) * pageSize;
        const std::uint32_t own = n == 1 ? kFileHeaderSize : 0;
        const std::uint32_t other = n == 1 ? 0 : kFileHeaderSize;
        if (ParseHead(page, usable, pageSize, own, true, head) || ParseHead(page, usable, pageSize, other, true, head))
            ++count;
    }
    return count;
}

// The page size of the file: the one under which most pages parse strictly
// (the header's on a tie, else the smaller). 0 when no page parses under any.
std::uint32_t VotePageSize(const QByteArray& file, std::uint32_t headerPageSize)
{
    std::uint32_t best = 0;
    std::uint64_t bestVotes = 0;
    const std::uint64_t size = std::uint64_t(file.size());
    for (std::uint32_t pageSize = kSmallestPage; pageSize <= kLargestPage && pageSize <= size; pageSize *= 2) {
        const std::uint64_t votes = CountPages(file, pageSize, pageSize);
        if (votes > bestVotes || (votes > 0 && votes == bestVotes && pageSize == headerPageSize)) {
            best = pageSize;
            bestVotes = votes;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Cells and records.

// The body length that a serial type announces; false for the two types
// SQLite keeps for its own use, never in a file.
bool SerialLength(std::uint64_t serial, std::uint64_t& length)
{
    switch (serial) {
    case 0: case 8: case 9: length = 0; return true;
    case 1: case 2: case 3: case 4: length = serial; return true;
    case 5: length = 6; return true;
    case 6: case 7: length = 8; return true;
    case 10: case 11: return false;
    default: length = (serial - 12) / 2; return true;
    }
}

// Whether a record of size bytes whose first available bytes are at p has a
// header of at least one column that lies in them and announces bodies that
// fill the record exactly: the test of a place met while scanning, before
// anything is copied. examined receives how many bytes it looked at.
bool RecordHeaderHolds(const Byte* p, std::size_t available, std::uint64_t size, std::size_t& examined)
{
    std::size_t at = 0;
    examined = 0;
    const auto holds = [&] {
        std::uint64_t headerSize = 0;
        if (!GetVarint(p, available, at, headerSize) || headerSize <= at || headerSize > available ||
            headerSize > size)
            return false;
        std::uint64_t body = 0;
        while (at < headerSize) {
            std::uint64_t serial = 0;
            std::uint64_t length = 0;
            if (!GetVarint(p, std::size_t(headerSize), at, serial) || !SerialLength(serial, length) ||
                length > size - headerSize - body)
                return false;
            body += length;
        }
        return headerSize + body == size;
    };
    const bool held = holds();
    examined = at;
    return held;
}

// A record's columns; false unless the header and the bodies it announces
// fill the payload exactly.
bool ParseRecord(const QByteArray& payload, std::vector<sStoreColumn>& columns)
{
    const auto* p = reinterpret_cast<const Byte*>(payload.constData());
    const std::size_t size = std::size_t(payload.size());
    std::size_t at = 0;
    std::uint64_t headerSize = 0;
    if (!GetVarint(p, size, at, headerSize) || headerSize < at || headerSize > size)
        return false;
    std::size_t body = std::size_t(headerSize);
    while (at < headerSize) {
        std::uint64_t serial = 0;
        if (!GetVarint(p, std::size_t(headerSize), at, serial))
            return false;
        sStoreColumn column;
        std::uint64_t length = 0;
        if (!SerialLength(serial, length))
            return false;
        if (serial == 8 || serial == 9) {
            column.kind = eStoreColumn::Integer;
            column.integer = serial == 9 ? 1 : 0;
        }
        if (length > size - body)
            return false;
        if (serial >= 1 && serial <= 7) {
            std::uint64_t value = 0;
            for (std::uint64_t i = 0; i < length; ++i)
                value = value << 8 | p[body + i];
            const std::uint64_t bits = 8 * length;
            if (serial != 7 && bits < 64 && ((value >> (bits - 1)) & 1u) != 0)
                value |= ~std::uint64_t(0) << bits; // negative: extend the sign
            column.kind = serial == 7 ? eStoreColumn::Real : eStoreColumn::Integer;
            column.integer = static_cast<std::int64_t>(value);
        } else if (serial >= 12) {
            column.kind = serial % 2 == 0 ? eStoreColumn::Blob : eStoreColumn::Text;
            column.bytes = QByteArray(reinterpret_cast<const char*>(p + body), qsizetype(length));
        }
        body += std::size_t(length);
        columns.push_back(std::move(column));
    }
    return body == size;
}

// The salvage's work, in bytes looked at or copied, against its budget.
class TWork
{
public:
    explicit TWork(std::uint64_t budget) : budget_(budget) {}
    // Counts n bytes more; false once the budget is spent, and from then on.
    bool Spend(std::uint64_t n)
    {
        spent_ += n;
        return spent_ <= budget_;
    }
    bool Spent() const { return spent_ > budget_; }
    std::uint64_t Total() const { return spent_; }

private:
    std::uint64_t budget_;
    std::uint64_t spent_ = 0;
};

class TCellReader
{
public:
    TCellReader(const TPageSource& source, std::uint32_t usable, TWork& work)
        : source_(source), usable_(usable), work_(work), lengths_(std::size_t(source.Count()) + 1, 0),
          claimed_(std::size_t(source.Count()) + 1, false)
    {
    }

    // The part of a payload of size bytes that its page holds.
    std::uint64_t LocalSize(std::uint64_t size, bool index) const
    {
        const std::uint64_t u = usable_;
        const std::uint64_t maxLocal = index ? (u - 12) * 64 / 255 - 23 : u - 35;
        const std::uint64_t minLocal = (u - 12) * 32 / 255 - 23;
        if (size <= maxLocal)
            return size;
        const std::uint64_t k = minLocal + (size - minLocal) % (u - 4);
        return k <= maxLocal ? k : minLocal;
    }

    // Where the cell whose payload of size bytes starts at at ends in its
    // page: after its local part, and the first overflow page's number when
    // the payload goes on.
    std::uint64_t CellEnd(std::size_t at, std::uint64_t size, bool index) const
    {
        const std::uint64_t local = LocalSize(size, index);
        return at + local + (local < size ? 4 : 0);
    }

    // The payload of size bytes whose local part starts at at, read no
    // further than limit in its page: the local part, then the overflow
    // pages it names, chained to the end of the payload and no further; end
    // receives where the cell ends in its page. The chain is known to hold
    // before anything of it is copied. False for any part outside its page
    // or the input, a page number outside the file, a chain that names a
    // page twice, ends early or goes on, an overflow page a cell read
    // before holds (Claim), and once the work's budget is spent.
    bool Payload(const Byte* page, std::size_t limit, std::size_t at, std::uint64_t size, bool index,
                 QByteArray& out, std::size_t& end)
    {
        const std::uint64_t u = usable_;
        chain_.clear();
        if (size > kLongestRecord || size > std::uint64_t(source_.Count()) * u)
            return false;
        const std::uint64_t local = LocalSize(size, index);
        if (at > limit || local > limit - at || !work_.Spend(local))
            return false;
        end = at + std::size_t(local);
        if (local < size) {
            if (limit - end < 4)
                return false;
            std::uint32_t next = Get32(page + end);
            end += 4;
            if (ChainLength(next) != (size - local + u - 5) / (u - 4))
                return false;
            for (std::uint64_t left = size - local; left > 0;) {
                const std::uint64_t chunk = std::min<std::uint64_t>(left, u - 4);
                std::uint32_t held = 0;
                const Byte* over = source_.Page(next, held);
                if (!over || claimed_[next] || chunk + 4 > held || !work_.Spend(chunk))
                    return false;
                chain_.emplace_back(next, over);
                left -= chunk;
                next = Get32(over);
            }
        }
        out = QByteArray(reinterpret_cast<const char*>(page + at), qsizetype(local));
        out.reserve(qsizetype(size));
        std::uint64_t left = size - local;
        for (const auto& [number, over] : chain_) {
            const std::uint64_t chunk = std::min<std::uint64_t>(left, u - 4);
            out.append(reinterpret_cast<const char*>(over + 4), qsizetype(chunk));
            left -= chunk;
        }
        return true;
    }

    // The overflow pages of the payload read last belong to its cell, taken:
    // no other cell reads them (each overflow page of a store belongs to one
    // cell).
    void Claim()
    {
        for (const auto& [number, over] : chain_)
            claimed_[number] = true;
        chain_.clear();
    }

    // The cells of page n (its header parsed), of which the input holds the
    // first present bytes, and an interior page's children. A cell that
    // would overlap one read whole before it on the page is not read: the
    // page's bytes hold each cell once. A table leaf whose pointers do not
    // all lead to cells that read is scanned for the caller's rows when
    // isRow is given.
    void Read(std::uint32_t n, const Byte* page, std::uint32_t present, const sHead& head, sStorePage& info,
              std::vector<sStoreCell>& cells, const TStoreRowTest& isRow)
    {
        const std::size_t limit = std::min<std::size_t>(usable_, present);
        const bool interior = (head.type & 0x08) == 0;
        const bool index = head.type == kStoreIndexInterior || head.type == kStoreIndexLeaf;
        if (interior)
            info.children.push_back(Get32(page + head.at + 8));
        // The cells read whole: their ranges of the page by where they start.
        std::map<std::size_t, std::size_t> whole;
        const auto overlaps = [&whole](std::size_t start, std::uint64_t end) {
            const auto after = whole.lower_bound(start);
            if (after != whole.end() && after->first < end)
                return true;
            return after != whole.begin() && std::prev(after)->second > start;
        };
        bool allRead = true;
        for (std::uint32_t i = 0; i < head.cells && !work_.Spent(); ++i) {
            const std::size_t slot = head.pointers + 2 * std::size_t(i);
            if (slot + 2 > present) { // the page ends inside its pointers
                allRead = false;
                break;
            }
            std::size_t at = Get16(page + slot);
            // A pointer damaged where the header is sound loses its own cell.
            if (at < head.content || at >= limit || overlaps(at, at + 1)) {
                allRead = false;
                continue;
            }
            const std::size_t start = at;
            if (interior) {
                if (limit - at < 4)
                    continue;
                info.children.push_back(Get32(page + at));
                at += 4;
                if (!index)
                    continue; // a table's interior cell holds a row id only
            }
            std::uint64_t size = 0;
            sStoreCell cell;
            cell.page = n;
            cell.index = index;
            if (!GetVarint(page, limit, at, size)) {
                allRead = false;
                continue;
            }
            if (!index) {
                std::uint64_t rowid = 0;
                if (!GetVarint(page, limit, at, rowid)) {
                    allRead = false;
                    continue;
                }
                cell.rowid = static_cast<std::int64_t>(rowid);
            }
            // A cell that runs into one read before it does not read.
            QByteArray payload;
            std::size_t end = 0;
            cell.read = !overlaps(start, CellEnd(at, size, index)) &&
                        Payload(page, limit, at, size, index, payload, end) && ParseRecord(payload, cell.columns);
            if (!cell.read) {
                cell.columns.clear();
                allRead = false;
            } else if (!index && isRow && !isRow(cell)) {
                allRead = false; // a pointer off its cell may still lead to a record
            } else {
                whole.emplace(start, end);
                Claim();
            }
            // An index cell that does not read tells nothing; a table cell
            // still tells which row was there, when its pointer is sound.
            if (cell.read || (!index && head.strict))
                cells.push_back(std::move(cell));
        }
        if (isRow && head.type == kStoreTableLeaf && !allRead && !work_.Spent())
            Scan(n, page, limit, head, std::vector<std::pair<std::size_t, std::size_t>>(whole.begin(), whole.end()),
                 cells, isRow);
    }

private:
    // The free blocks of the page, as ranges, while their chain holds.
    void FreeBlocks(const Byte* page, std::size_t limit, const sHead& head,
                    std::vector<std::pair<std::size_t, std::size_t>>& ranges) const
    {
        std::size_t at = head.freeBlock;
        for (std::uint32_t steps = 0; at != 0 && steps < head.cells + 1024u; ++steps) {
            if (at < head.content || at + 4 > limit)
                return;
            const std::size_t next = Get16(page + at);
            const std::size_t size = Get16(page + at + 2);
            if (size < 4 || at + size > limit || (next != 0 && next < at + size))
                return;
            ranges.emplace_back(at, at + size);
            at = next;
        }
    }

    // A table leaf cell whose record reads whole at at, no further than
    // limit; end receives where it ends.
    bool CellAt(std::uint32_t n, const Byte* page, std::size_t limit, std::size_t at, sStoreCell& cell,
                std::size_t& end)
    {
        std::uint64_t size = 0;
        std::uint64_t rowid = 0;
        if (!GetVarint(page, limit, at, size) || size == 0 || !GetVarint(page, limit, at, rowid) || at >= limit)
            return false;
        const std::uint64_t local = LocalSize(size, false);
        std::size_t examined = 0;
        const bool holds =
            RecordHeaderHolds(page + at, std::size_t(std::min<std::uint64_t>(local, limit - at)), size, examined);
        if (!work_.Spend(examined) || !holds)
            return false;
        QByteArray payload;
        if (!Payload(page, limit, at, size, false, payload, end) || !ParseRecord(payload, cell.columns)) {
            cell.columns.clear();
            return false;
        }
        cell.page = n;
        cell.rowid = static_cast<std::int64_t>(rowid);
        cell.read = true;
        cell.scanned = true;
        return true;
    }

    // The content area of a table leaf, outside the caller's rows read
    // through their pointers and its free blocks, offset by offset: a cell
    // that reads whole, ends before the next of those rows and is one of the
    // caller's rows is taken, and the scan goes on after it.
    void Scan(std::uint32_t n, const Byte* page, std::size_t limit, const sHead& head,
              std::vector<std::pair<std::size_t, std::size_t>> taken, std::vector<sStoreCell>& cells,
              const TStoreRowTest& isRow)
    {
        FreeBlocks(page, limit, head, taken);
        std::sort(taken.begin(), taken.end());
        std::size_t next = 0;
        for (std::size_t at = head.content; at < limit && work_.Spend(1);) {
            while (next < taken.size() && taken[next].second <= at)
                ++next;
            if (next < taken.size() && taken[next].first <= at) {
                at = taken[next].second;
                continue;
            }
            const std::size_t bound = next < taken.size() ? taken[next].first : limit;
            sStoreCell cell;
            std::size_t end = 0;
            if (CellAt(n, page, limit, at, cell, end) && end <= bound && isRow(cell)) {
                Claim();
                cells.push_back(std::move(cell));
                at = end;
                continue;
            }
            ++at;
        }
    }

    // How many pages the overflow chain that starts at page first has, to
    // the page that names none (0) after it; kBroken when it names a page
    // outside the input, or one twice. Each page is followed once in all.
    std::uint64_t ChainLength(std::uint32_t first)
    {
        std::uint32_t at = first;
        std::uint32_t tail = 0; // the chain's length from at on
        path_.clear();
        for (;;) {
            if (at == 0)
                break;
            if (at >= lengths_.size() || lengths_[at] == kWalking) {
                tail = kBroken;
                break;
            }
            if (lengths_[at] != 0) {
                tail = lengths_[at];
                break;
            }
            std::uint32_t held = 0;
            const Byte* over = source_.Page(at, held);
            work_.Spend(1);
            if (!over || held < 4) {
                tail = kBroken;
                break;
            }
            lengths_[at] = kWalking;
            path_.push_back(at);
            at = Get32(over);
        }
        for (std::size_t i = path_.size(); i-- > 0;) {
            if (tail != kBroken)
                ++tail;
            lengths_[path_[i]] = tail;
        }
        return first == 0 ? kBroken : tail;
    }

    static constexpr std::uint32_t kBroken = 0xFFFFFFFFu;
    static constexpr std::uint32_t kWalking = 0xFFFFFFFEu;

    const TPageSource& source_;
    std::size_t usable_;
    TWork& work_;
    // Per page: the length of the overflow chain from it (0: not followed
    // yet), and whether a cell taken holds it.
    std::vector<std::uint32_t> lengths_;
    std::vector<bool> claimed_;
    std::vector<std::uint32_t> path_;
    // The overflow pages of the payload read last: numbers and bytes.
    std::vector<std::pair<std::uint32_t, const Byte*>> chain_;
};

} // namespace

eStoreRead ReadStorePages(const QByteArray& file, const QByteArray& journalBytes, sStorePages& out,
                          const TStoreRowTest& isRow)
{
    out = sStorePages();
    const auto* f = reinterpret_cast<const Byte*>(file.constData());
    const sStoreJournal journal = ReadJournal(journalBytes);
    const bool journalRead = journal.state == eStoreJournal::Read;

    // What the file header says, when it is still the header.
    const bool header = file.size() >= qsizetype(kFileHeaderSize) && std::memcmp(f, "SQLite format 3", 16) == 0;
    std::uint32_t headerPageSize = 0;
    std::uint32_t reserved = 0;
    if (header) {
        headerPageSize = Get16(f + 16) == 1 ? kLargestPage : Get16(f + 16);
        reserved = f[20];
    }

    // A journal whose header checks out knows the page size; else the pages
    // vote.
    const std::uint32_t pageSize = journalRead ? journal.pageSize : VotePageSize(file, headerPageSize);
    if (pageSize == 0)
        return eStoreRead::NoPages;
    // The bytes the header keeps at the end of each page, while as many
    // pages parse with them as without.
    if (pageSize != headerPageSize || pageSize - reserved < kSmallestUsable ||
        (reserved != 0 && CountPages(file, pageSize, pageSize - reserved) < CountPages(file, pageSize, pageSize)))
        reserved = 0;
    const std::uint32_t usable = pageSize - reserved;

    // A last page cut short counts: its cells that lie whole are read.
    const std::uint64_t filePages = (std::uint64_t(file.size()) + pageSize - 1) / pageSize;
    std::uint64_t count = std::max<std::uint64_t>(filePages, journal.highestPage);
    if (journal.dbPages != 0)
        count = std::min<std::uint64_t>(count, journal.dbPages);
    // A page past the file's end is in the journal or nowhere.
    count = std::min<std::uint64_t>({count, filePages + journal.frames.size(), 0xFFFFFFFEu});

    out.pageSize = pageSize;
    out.usableSize = usable;
    out.pages.resize(std::size_t(count));
    const TPageSource source(file, journalBytes, journal, pageSize, std::uint32_t(count));
    TWork work(kSalvageWorkFloor + kSalvageWorkPerByte * std::uint64_t(file.size() + journalBytes.size()));
    TCellReader reader(source, usable, work);
    bool any = false;
    for (std::uint32_t n = 1; n <= count && work.Spend(pageSize); ++n) {
        std::uint32_t present = 0;
        const Byte* page = source.Page(n, present);
        sHead head;
        if (!page || !FindHead(n, page, usable, present, head))
            continue;
        any = true;
        sStorePage& info = out.pages[n - 1];
        info.type = head.type;
        reader.Read(n, page, present, head, info, out.cells, isRow);
    }
    out.work = work.Total();
    out.stopped = work.Spent();
    return any ? eStoreRead::Read : eStoreRead::NoPages;
}
