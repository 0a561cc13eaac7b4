#pragma once

// The content hash of a scan item, kept in three levels in its cache row:
// level 1 over the first 4096 bytes, level 2 over the whole file (continued
// from level 1, so the first block is read once), level 3 over a sample of a
// given coverage percent. Levels are computed on demand, stored at once with
// the code of the search's algorithm, and reused by later comparisons and
// later searches. Level codes: 1, 2, 3, and 12 for levels 1 and 2 together;
// other codes do nothing.
//
// Thread-safety: any worker may call these on any item; RetreiveData holds
// the item's cache row locked while it computes, so a second thread (also of
// another search) meeting the same file waits and then reuses the level.
//
// Cancel flags: null, or a flag (usually the worker's terminated flag) whose
// raising stops the hashing; a level whose computation was cancelled is not
// stored, neither in the item nor in the row.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

class ExceptionEx;

class TScanItem;

// Hashes one stretch of the item's file with the search's algorithm,
// continuing from the value in hash: from offset to maximumSize (0: the whole
// file), at the coverage percent (1 to 100). A size of 0 gives 0 without
// opening the file. The file's size and write time are checked against the
// identified ones before and after reading: a mismatch throws ExceptionEx
// (level Warning); read errors throw ExceptionEx too.
void HashItemContent(TScanItem* item, std::uint64_t& hash, std::uint64_t offset, std::uint64_t maximumSize,
                     int coverage, const std::atomic<bool>* cancel);

// Computes the level(s) the item lacks and writes them to the item and to its
// cache row (with the algorithm's code in field 15; the row's levels of
// another code are replaced). A level 3 counts as known only when it was made
// in this run at the same percent.
void ComputeContentLevel(TScanItem* item, int level, int percent, const std::atomic<bool>* cancel);

// Makes a level available: from the row when another thread or search stored
// it meanwhile, else computed; under the item's row lock. On failure the item
// gets state 3 (this search only) and an ExceptionEx with the item's text in
// its details is thrown.
void RetreiveData(TScanItem* item, int level, int percent, const std::atomic<bool>* cancel);

// The whole-file levels of small files made with their level 1 from one
// reading (files above the first block up to 64 KiB), kept by the caller
// until it asks for the whole-file level: until then they are no level of
// the item or of its row. A level is handed out only while the item's level
// 1 is the one it was made with. Any thread may put and take.
class TPendingWholeLevels
{
public:
    void Put(const TScanItem* item, std::uint64_t first, std::uint64_t whole);
    // Takes the item's level out: true, with whole set, when it was made with
    // level 1 first.
    bool Take(const TScanItem* item, std::uint64_t first, std::uint64_t& whole);
    void Clear();

private:
    std::mutex lock_;
    std::unordered_map<const TScanItem*, std::pair<std::uint64_t, std::uint64_t>> levels_;
};

// RetreiveData of level 1, 2 or 12 for each of count items of one search, in
// their order, with the cache rows taken and given back in batches: one
// exclusive section of the table takes the rows of a batch, another stores
// their levels and gives them back, so that the readers of a search meet
// twice a batch on the table's lock instead of several times a file. An item
// whose row another thread holds is made one by one after its batch. Each
// failure goes to failed (the item then has state 3), as RetreiveData would
// have thrown it. With pending, level 1 of a small file reads it once and
// keeps its whole-file level there, and level 2 takes it from there.
void RetreiveDataBatch(TScanItem* const* items, std::size_t count, int level, const std::atomic<bool>* cancel,
                       const std::function<void(TScanItem*, const ExceptionEx&)>& failed,
                       TPendingWholeLevels* pending = nullptr);

// Whether the two items' files have the same content, reading only the levels
// needed (percent below 100: a sample, unless both whole-file levels are
// known). False when cancelled. True only while both files still match the
// size and write time they were identified with. Under a CRC algorithm the
// files' bytes are compared too before they count as the same (a pair that
// differs is logged at Verbose). Throws as RetreiveData.
bool CompareContent(TScanItem* a, TScanItem* b, int percent, const std::atomic<bool>* cancel);

// About the bytes that reading the level of the item takes from its file,
// for cutting readings into batches: for level 1 the first block, or the
// whole of a small file (read at once with it); for other levels the file.
std::uint64_t LevelReadingSize(const TScanItem* item, int level);

// Whether the level is known in the item's image (level 3 only at the
// percent it was made with in this run).
bool ContentLevelKnown(const TScanItem* item, int level, int percent);
