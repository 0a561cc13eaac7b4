#pragma once

// Folders of a walk read ahead on helper threads: while the walk makes the
// items of one folder, the helpers list the folders it enters next and look
// at their entries, so that the walk finds them read. The walk itself stays
// one thread and meets the entries in the same order with the same facts:
// only the system calls are made earlier, on other threads.
//
// The walk asks for the sub-folders of each folder it lists, in the order
// it will enter them; those asked last are read first (it goes deeper
// first). At most `window` folders are read and not yet taken, each of at
// most `maxEntries` entries: a larger folder is left to the walk.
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
    // Folders read and waiting for the walk (for tests).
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

    const std::size_t window_;
    const std::size_t maxEntries_;
    mutable std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<QString> waiting_; // read from the front
    QHash<QString, std::shared_ptr<sSlot>> slots_;
    std::size_t busy_ = 0; // slots reading or read and not taken
    bool stop_ = false;
    std::vector<std::thread> helpers_;
};
