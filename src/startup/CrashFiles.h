#pragma once

// The crash bookkeeping: keeps files that crashed a worker thread or the whole
// program, and files the user excluded, out of later searches, across runs.
// Everything lives in the subkey "Crash" of the program key: the crash mode's
// end ("CrashModeUntil", UTC seconds since 1970), the running-search marker
// ("ScanRunning"), the parameters of the last search started
// ("LastScanParams") and three lists: "CrashFiles", "ProcessingFiles" (files
// under analysis; an entry stays only when the process dies meanwhile) and
// "BlackList". A list entry is written before the risky work it guards
// starts; the store commits it at once, so it survives the process being
// killed the next moment.
//
// List entries keep the path exactly as given: on Linux two paths that differ
// only in case are two files. The store compares value names without case, so
// an entry's value name is a digest of its exact text (32 hexadecimal
// digits), and the value (REG_BINARY) holds the entry stamp (32 bits, little
// endian) followed by the entry text in UTF-16: the path as given, or the
// path, "\tSize=" and the size in bytes (every "BlackList" entry, and the
// files that workers record with their size). The skip set keeps the path
// alone.
//
// Thread safety: every method may be called from any thread. The skip set
// and the reports are guarded by a reader/writer lock (IsListed only reads);
// the three list keys stay open and are reopened only by ClearLists, under a
// lock of their own; a further lock orders additions against reloads.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

#include <QString>

class TRegistry;

class TCrashFiles
{
public:
    // Bits of ClearLists.
    static constexpr int kCrashFiles = 1;
    static constexpr int kProcessingFiles = 2;
    static constexpr int kBlackList = 4;
    // Seconds of crash mode after a crash was detected.
    static constexpr std::uint32_t kCrashModeSeconds = 7200;

    // Creates the missing keys, loads the lists and detects a search that was
    // running when the previous run died (crash mode for kCrashModeSeconds,
    // the marker cleared). Store failures raise ERegistryException.
    TCrashFiles();
    ~TCrashFiles();
    TCrashFiles(const TCrashFiles&) = delete;
    TCrashFiles& operator=(const TCrashFiles&) = delete;

    // The file a crashed worker thread was processing.
    void AddCrashFile(const QString& path);
    // A file the user excluded; nothing when its size cannot be read.
    void AddToBlackList(const QString& path);
    // Around the decoding of a file: recorded in crash mode or when forced.
    // Remove deletes what this object recorded for the path, whatever the
    // crash mode is by then.
    void AddProcessingFile(const QString& path, bool force);
    void RemoveProcessingFile(const QString& path, bool force);

    // True for a path (exact text) of any of the three lists as last loaded,
    // or added since to the crash list or the black list. No store access.
    bool IsListed(const QString& path) const;

    // The full or the short report (file names only) of the three lists, as
    // loaded last; with reload they are loaded again first.
    QString GetReport(bool reload, bool shortReport);

    // A search starts: new entry stamp, "ScanRunning" 1 and its parameters.
    void SetScanRunning(const QString& scanParams);

    // Switching off also ends the stored crash-mode period.
    void SetCrashMode(bool on);

    // Empties the lists whose bits are set (kCrashFiles, kProcessingFiles,
    // kBlackList), then loads all three again.
    void ClearLists(int lists);

    std::atomic<bool> CrashModeOn{false};
    // The previous run died during a search. Set by the constructor only.
    bool CrashDetected = false;

private:
    void ReloadLists();
    void ReloadListsLocked();
    void OpenListKeys(int lists);

    std::atomic<std::uint32_t> stamp_{0};

    // Orders the additions to the skip set against reloads and clearing, so
    // that a reload never drops an entry added meanwhile. Taken first.
    std::mutex updateLock_;

    // Guards the three objects against ClearLists reopening them.
    mutable std::shared_mutex keysLock_;
    std::unique_ptr<TRegistry> crashFilesReg_;
    std::unique_ptr<TRegistry> processingFilesReg_;
    std::unique_ptr<TRegistry> blackListReg_;

    mutable std::shared_mutex listsLock_;
    std::set<QString> skipSet_;
    QString reportFull_;
    QString reportShort_;

    // Paths this object has recorded as in process, with their count.
    std::mutex processingLock_;
    std::map<QString, int> processing_;
};

// The main window's crash bookkeeping; null before it is made and after it
// is destroyed.
extern TCrashFiles* gCrashFiles;

// A search ended normally: "ScanRunning" 0, "LastScanParams" empty.
void ClearScanRunning();
// "LastScanParams"; empty when it cannot be read.
QString GetLastScanParams();
