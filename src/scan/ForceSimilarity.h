#pragma once

// The list of pairs never reported similar: a registry key below the program
// key ("ForceSimilarity") whose value names are the pairs, each written with
// the integer 0. A search holds one, a snapshot of the key taken when it was
// made (sorted), with the pairs added and without those removed through it;
// a pair added through another search's list reaches this one only through
// a later search.
//
// Thread-safety: Contains runs on the pools' worker threads while the main
// thread may remove a pair; the list is guarded by a lock. The other calls
// belong to the main thread.

#include <atomic>
#include <shared_mutex>
#include <vector>

#include <QString>
#include <QStringList>

class TScanItem;

class TForceSimilarity
{
public:
    // Opens the key (creating it when missing) and, with load, reads its
    // value names into the sorted list.
    TForceSimilarity(const QString& name, bool load);
    // An empty list of the same key that opens nothing until a pair is
    // written or removed.
    TForceSimilarity();

    // Appends the value names of the key to list, in their stored order.
    void GetValueNames(QStringList& list) const;

    // The 64 upper-case hexadecimal digits of the pair: the larger item key
    // first (keys compared by their low, then their high 64 bits; on a tie
    // b's first), each written from its last byte down to its first. The
    // same whichever item is given first.
    static QString PairKey(const TScanItem* a, const TScanItem* b);
    // Whether the pair is in the list.
    bool Contains(const TScanItem* a, const TScanItem* b) const;
    // Whether the list holds no pair (the pair tests skip it then).
    bool IsEmpty() const;
    // Writes one value per pair (a[i], b[i]), puts the pairs in the list
    // and returns text with one line per pair ("A B -> key\r\n", the items'
    // log forms); lists of different lengths write nothing and return text
    // unchanged, and so does a key that cannot be opened.
    QString AddPairs(const QString& text, const std::vector<TScanItem*>& a, const std::vector<TScanItem*>& b);
    // Deletes the pair's value and takes it out of the list; returns its key.
    QString RemovePair(const TScanItem* a, const TScanItem* b);
    // Deletes the key and makes it again, empty; the list empties too.
    void Clear();

    const QString& KeyPath() const { return keyPath_; }

private:
    QString keyPath_;
    // The value names in the stored order, and sorted for lookups.
    QStringList names_;
    std::vector<QString> sorted_;
    // The size of sorted_, read without the lock by the pair tests.
    std::atomic<std::size_t> count_{0};
    mutable std::shared_mutex lock_;
};

// Whether the search of a keeps a list of pairs never reported similar that
// holds the pair; what the final pair tests ask first.
bool IsNeverSimilarPair(const TScanItem* a, const TScanItem* b);
