#pragma once

// The analysis copy of one item (an archive member extracted, a
// portable-device file copied) made for a window on a thread of its own:
// the window's thread never runs the archive tool nor waits for it. The
// window shows that it waits and may cancel; the wait for an extraction
// slot behind a search is bounded (kSlotWaitMs).
//
// Thread safety: the window's thread alone; the end is told on it.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <QDialog>
#include <QObject>

class TMediaPlayerEx;
class TScanItem;

class TCopyFetch : public QObject
{
public:
    // The longest wait for an extraction slot.
    static constexpr int kSlotWaitMs = 10000;

    explicit TCopyFetch(QObject* parent = nullptr);
    // Cancels a running fetch and waits for its thread, which then ends at once.
    ~TCopyFetch() override;
    TCopyFetch(const TCopyFetch&) = delete;
    TCopyFetch& operator=(const TCopyFetch&) = delete;

    // Starts making the item's copy, after cancelling a fetch that runs.
    // done runs on this thread once the fetch has ended, copy made or not,
    // unless it was cancelled.
    void Start(TScanItem* item, std::function<void(TScanItem*)> done);
    // Stops the running fetch (its tool is ended); done is not called.
    void Cancel();
    bool Busy() const { return thread_.joinable(); }
    // The item of the running fetch; null when none runs.
    TScanItem* Item() const { return Busy() ? item_ : nullptr; }

private:
    struct sRun;
    void Ended(const std::shared_ptr<sRun>& run);

    std::shared_ptr<sRun> run_;
    std::thread thread_;
    TScanItem* item_ = nullptr;
    std::function<void(TScanItem*)> done_;
};

// A small window over the active one that says the file is being made ready
// (text 18200) with a Cancel button, while a fetch makes the copy; it closes
// itself and runs then(item) when the copy is there. Cancel, Esc or closing
// it stops the fetch. It deletes itself.
class TfCopyWait : public QDialog
{
public:
    // Shows the window over parent (may be null) and starts the fetch.
    static void Run(QWidget* parent, TScanItem* item, std::function<void(TScanItem*)> then);

private:
    TfCopyWait(QWidget* parent, TScanItem* item, std::function<void(TScanItem*)> then);

    TCopyFetch fetch_;
};
