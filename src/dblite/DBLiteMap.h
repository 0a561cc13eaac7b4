#pragma once

// The mapping of one table file. The file is used in place: a header view over
// its first 608 bytes stays mapped while the table is open, and every thread
// that works on rows registers and holds one window of 640 KiB at a time, the
// window that holds its current row. A row offset becomes an address only
// through the calling thread's own window, and stays valid while the table's
// lock is held: growing the file unmaps every window.
//
// A 64-bit process has the address space to map the whole file at once, so it
// is mapped whole while the table is open and a thread's window is the part
// of that mapping it names: moving a window to another place of the file
// costs no system call, which keeps finding rows in any order cheap.
//
// The file is held exclusively: an advisory lock on it makes a second opener,
// in this process or another, fail with ERROR_SHARING_VIOLATION.
//
// Failures raise ExceptionEx (source "DBLite", the Windows error as code); an
// unregistered thread asking for its window gets std::out_of_range
// "invalid map<K, T> key".
//
// Thread-safety: AddView, RemoveView, ClearViews and the open, grow and close
// calls need the table's lock in exclusive mode (or the table busy under its
// mutex); MapView and NextRow need it at least shared and change only the
// calling thread's record.

#include <cstdint>
#include <map>
#include <memory>

#include <QString>

#include "dblite/DBLiteFile.h"
#include "platform/FileAccess.h"

// One registered thread's window.
struct DBLiteView
{
    std::uint32_t windowIndex = 0;
    std::uint64_t windowOffset = 0; // file offset of the window's first byte
    std::uint32_t windowSize = 0;   // bytes mapped at base
    std::uint8_t* base = nullptr;   // null while the record holds no window
};

class TDBLiteMap
{
public:
    TDBLiteMap(const QString& filePath, std::uint32_t headerViewSize);
    ~TDBLiteMap();
    TDBLiteMap(const TDBLiteMap&) = delete;
    TDBLiteMap& operator=(const TDBLiteMap&) = delete;

    // Creates the file (replacing one of that name) at size bytes, zero-filled
    // and allocated, and maps the header view. Windows stay unset.
    void CreateTableMap(std::uint64_t size);
    // Opens the existing file; size 0 maps the file as it is, a smaller size
    // maps only its first bytes (with a warning), a larger one grows it.
    // Registers the calling thread and maps the header view.
    void OpenTableMap(std::uint64_t size);
    // Unmaps everything; a length other than -1 becomes the file's length.
    void CloseTableMap(std::int64_t length = -1);
    // Grows the open file to size and maps it again, keeping the file and its
    // lock. Every window is unmapped; threads map again on their next access.
    // When the file system refuses the size, the file and mapping stay as they
    // were and ExceptionEx is raised; when the larger file cannot be mapped,
    // the mapping stays as it was (over the file's first bytes) and
    // ExceptionEx is raised.
    void GrowTableMap(std::uint64_t size);

    // Maps the header view and computes the windows.
    void MapAll();
    // Makes view (the calling thread's record when null) hold window index.
    DBLiteView* MapView(std::uint32_t index, DBLiteView* view = nullptr);
    void UnmapView(void* address, std::size_t size);
    // Unmaps the header view and every window; registrations stay.
    void UnmapAll();
    // Unmaps every window and removes every registration.
    void ClearViews();
    // threadId 0 = the calling thread. Returns the thread's record.
    DBLiteView* AddView(std::uint32_t threadId = 0);
    // 0 done, 1 failed (not registered, or unmapping failed).
    int RemoveView(std::uint32_t threadId = 0);
    // The row after row: in its window, or with cross the first byte of the
    // next window; null after the table's last row or the file's last window.
    std::uint8_t* NextRow(std::uint8_t* row, bool cross);
    // Replaces text with the mapping's description and returns it.
    QString& Dump(QString& text) const;
    // Reads size bytes at offset from the file itself rather than through the
    // mapping: false (nothing read) when they do not lie inside the mapped
    // size or the read fails. The mapping is shared, so the file's bytes are
    // the mapping's.
    bool ReadBytes(std::uint64_t offset, void* buffer, std::uint32_t size) const;
    // Drops the mapping's pages from the process: written pages keep their
    // bytes in the system's file cache (and reach the file as before), and
    // the next access maps them again. A walk over every row leaves the file
    // resident in the process otherwise, counted in its memory.
    void ReleasePages();

    // The calling thread's record (threadId 0) or another's; std::out_of_range
    // "invalid map<K, T> key" when the thread is not registered.
    DBLiteView* ThreadView(std::uint32_t threadId = 0) const;
    // A row's offset from its address in the calling thread's window.
    RowId RowIdOf(const std::uint8_t* row, const DBLiteView* view = nullptr) const;
    // A row's address, mapping its window for the calling thread.
    std::uint8_t* RowAddress(RowId row, DBLiteView* view = nullptr);
    std::uint32_t WindowOf(RowId row) const { return viewSize != 0 ? static_cast<std::uint32_t>(row / viewSize) : 0; }

    const QString& FilePath() const { return filePath; }
    bool IsOpen() const { return fileHandle.IsOpen(); }
    std::uint64_t MappedSize() const { return mappedSize; }
    std::uint32_t ViewSize() const { return viewSize; }
    std::uint32_t LastViewSize() const { return lastViewSize; }
    std::uint32_t ViewCount() const { return viewCount; }
    std::uint32_t MapCount() const { return mapCount; }
    std::uint8_t* HeaderView() const { return headerView; }
    sDBLiteTableHeader* Header() const { return header; }
    std::size_t ThreadCount() const { return views.size(); }
    // Bytes of window index: the view size, less for the last window.
    std::uint32_t WindowLength(std::uint32_t index) const;

private:
    static void GrowFile(int fd, std::uint64_t size, int line, const QString& function, const QString& message,
                         const QString& details);
    void CloseFileQuietly();

    std::uint32_t viewSize = 0;
    std::uint32_t lastViewSize = 0;
    std::uint32_t viewCount = 0;
    std::uint32_t mapCount = 0;
    QString filePath;
    TFileHandle fileHandle;
    bool mapped = false; // the file is prepared to its mapped size
    std::uint64_t mappedSize = 0;
    std::uint8_t* headerView = nullptr;
    std::uint32_t headerViewSize;
    // The whole mapped size, from MapAll to UnmapAll; the windows lie in it.
    std::uint8_t* fileView = nullptr;
    std::uint64_t fileViewSize = 0;
    std::map<std::uint32_t, std::unique_ptr<DBLiteView>> views;
    sDBLiteTableHeader* header = nullptr;
};
