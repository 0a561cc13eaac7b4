#pragma once

// The settings store's file read page by page, for the salvage of a damaged
// store: every b-tree page of the SQLite database file that still parses
// gives its cells, whatever the file's header, its first page or the pages
// above it in its trees say. Nothing here knows the store's tables: the
// caller tells its rows by their columns.
//
// - The page size is the journal's when the journal's header checks out,
//   else the one under which most pages of the file parse (the header's on a
//   tie), so a damaged header does not hide the pages.
// - The journal's committed frames stand in for the pages they hold, as
//   SQLite reads them (platform/StoreJournal.h).
// - A page's b-tree header is looked for where its number puts it (after the
//   file header on page 1), then at the other place, so a first page moved
//   elsewhere in the file is still read.
// - A last page cut short by the file's end gives the cells that lie whole
//   in what is left of it.
// - A table leaf whose cell pointers do not all lead to cells that read
//   (pointers overwritten, a page cut short) is also scanned, within its
//   cell content area, for cells its pointers no longer lead to: at each
//   offset not inside a cell already read, a cell whose sizes, record and
//   overflow chain hold and that the caller takes for one of its rows.
//   Without the caller's test nothing is scanned.
// - Every offset, length and page number is checked against the input: a
//   damaged cell, record or overflow chain gives a cell that is not read,
//   never a read outside the input, and a damaged page loses its own cells
//   only. A page whose cell pointers are not all sound reports only the
//   cells that read whole: a row id read through a stray pointer tells
//   nothing.
//
// However the input is made, the reading ends in time and memory bounded by
// its size:
// - an overflow chain is followed to its end before it is copied, and one
//   that names a page twice is not read; each page is followed once in all;
// - an overflow page belongs to the first cell read whole that holds it (as
//   each belongs to one cell in a store): no other cell reads it again, so
//   the cells kept hold no more bytes than the input;
// - a cell that would overlap one read whole before it on its page is not
//   read, so a page gives no more cells than its bytes hold;
// - the work (bytes of pages looked at, of record headers tried while
//   scanning, of payloads followed and copied) has a budget of
//   kSalvageWorkFloor (32 MiB) and kSalvageWorkPerByte (4) for each byte of
//   the file and journal; once it is spent no further cell is read and the
//   answer says so (stopped). A sound settings store (well under 1 MB) needs
//   a few times its size; a store of 64 MiB with its journal of 64 MiB, the
//   largest read, ends after at most about 550 MB of work.
//
// Thread safety: no state; any thread.

#include <cstdint>
#include <functional>
#include <vector>

#include <QByteArray>

enum class eStoreColumn : std::uint8_t { Null, Integer, Real, Blob, Text };

struct sStoreColumn
{
    eStoreColumn kind = eStoreColumn::Null;
    std::int64_t integer = 0; // Integer; Real: the bits of the double
    QByteArray bytes;         // Blob and Text
};

struct sStoreCell
{
    std::uint32_t page = 0; // 1-based
    bool index = false;     // a cell of an index page (leaf or interior); else of a table leaf
    std::int64_t rowid = 0; // table cells
    bool read = false;      // false: the record (or, for an index cell, the cell) could not be read whole
    bool scanned = false;   // found by scanning its page, not through a cell pointer
    std::vector<sStoreColumn> columns;
};

// Whether a table cell read whole, met while scanning a page, is one of the
// caller's rows.
using TStoreRowTest = std::function<bool(const sStoreCell& cell)>;

// B-tree page types as the file stores them.
constexpr std::uint8_t kStoreIndexInterior = 0x02;
constexpr std::uint8_t kStoreTableInterior = 0x05;
constexpr std::uint8_t kStoreIndexLeaf = 0x0A;
constexpr std::uint8_t kStoreTableLeaf = 0x0D;

struct sStorePage
{
    std::uint8_t type = 0; // 0: not a b-tree page that parses (or missing from the file)
    // Interior pages: the child pages their cells and header name, unchecked.
    std::vector<std::uint32_t> children;
};

// The work a reading may do: a floor, and so much for each byte of input.
constexpr std::uint64_t kSalvageWorkFloor = std::uint64_t(32) << 20;
constexpr std::uint64_t kSalvageWorkPerByte = 4;

struct sStorePages
{
    std::uint32_t pageSize = 0;
    std::uint32_t usableSize = 0;
    std::vector<sStorePage> pages; // page n at n - 1
    std::vector<sStoreCell> cells; // by page, then in each page's cell order
    std::uint64_t work = 0;        // bytes looked at or copied
    bool stopped = false;          // the work's budget was spent: cells may be left unread
};

enum class eStoreRead {
    Read,    // pages found: what they hold is in the answer
    NoPages, // no page size under which any page parses (an empty file too)
};

// Reads the database file's bytes and its journal's (empty when there is
// none). isRow, when given, lets the pages whose pointers fail be scanned.
eStoreRead ReadStorePages(const QByteArray& file, const QByteArray& journal, sStorePages& out,
                          const TStoreRowTest& isRow = {});
