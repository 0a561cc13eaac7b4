#pragma once

// Folders of a walk read ahead on helper threads: while the walk makes the
// items of one folder, the helpers list the folders it enters next and look
// at their entries, so that the walk finds them read. The walk itself stays
// one thread and meets the entries in the same order with the same facts:
// only the system calls are made earlier, on other threads.
//
// The walk asks for the sub-folders of each folder it lists, in the order
// it will enter them; those asked last are read first (it goes deeper
// first). A folder of more than `maxEntries` entries is left to the walk.
// What is read ahead is bounded by entries, not by folders: the folders read
// and not yet taken, each counting its entries and one, and those being
// read, each counting `maxEntries` and one, stay within `window` times
// `maxEntries` and one. A count of folders would let the siblings asked for
// higher up fill the window while the walk, deeper down, finds its next
// folders unread; many small folders fit where a few large ones would.
//
// Thread safety: Want, Take and Drop come from the walk's thread; the
// helpers are the object's own.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QHash>
#include <QString>

#include "platform/FolderFacts.h"

class TFolderPrefetch
{
public:
    TFolderPrefetch(int helpers, std::size_t window, std::size_t maxEntries);
    ~TFolderPrefetch(); // stops the helpers and waits for them
    TFolderPrefetch(const TFolderPrefetch&) = delete;
    TFolderPrefetch& operator=(const TFolderPrefetch&) = delete;

    // Folders the walk enters next, in its order.
    void Want(const std::vector<QString>& folders);
    // The entries of a folder read ahead, as ReadFolderFacts gives them.
    // False when it was not read (not asked, not begun, or failed): the
    // walk reads it itself. Waits for a reading under way.
    bool Take(const QString& folder, std::vector<sFolderEntryFacts>& entries);
    // Folders asked for that the walk will not take: forgotten, their
    // entries freed.
    void Drop(const std::vector<QString>& folders);
    // What the folders read and waiting for the walk count (for tests).
    std::size_t Held() const;

private:
    enum class eSlot { Waiting, Reading, Read, Failed };
    struct sSlot
    {
        eSlot state = eSlot::Waiting;
        bool dropped = false;
        std::vector<sFolderEntryFacts> entries;
    };

    void Run();

    // The bound, and what a folder being read counts.
    const std::size_t budget_;
    const std::size_t maxEntries_;
    mutable std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<QString> waiting_; // read from the front
    QHash<QString, std::shared_ptr<sSlot>> slots_;
    std::size_t busy_ = 0; // what the slots reading or read and not taken count
    bool stop_ = false;
    std::vector<std::thread> helpers_;
};
