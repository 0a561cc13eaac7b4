#include "dblite/DBLiteMap.h"

#include <cassert>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/LibGenUsersRights.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ThreadId.h"
#include "platform/WinError.h"

namespace {

const QString kUnit = QStringLiteral("DBLite");

// A window is ten allocation granules.
constexpr std::uint32_t kViewGranules = 10;

static_assert(sizeof(void*) == 8, "a table file is mapped whole: it needs a 64-bit address space");

[[noreturn]] void Raise(int line, const char* function, const QString& message, const QString& details, int code)
{
    throw ExceptionEx(kUnit, line, QString::fromLatin1(function), message, eLogLevel::Error, details, code);
}

std::uint8_t* MapBytes(int fd, std::uint64_t offset, std::uint64_t length)
{
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    return base == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(base);
}

QString Hex(std::uint64_t value)
{
    return QString::number(value, 16).toUpper();
}

} // namespace

TDBLiteMap::TDBLiteMap(const QString& path, std::uint32_t headerSize)
    : filePath(path)
    , headerViewSize(headerSize)
{
    assert(headerViewSize >= kDBLiteHeaderOffset + sizeof(sDBLiteTableHeader));
}

TDBLiteMap::~TDBLiteMap()
{
    ClearViews();
    try {
        CloseTableMap(-1);
    } catch (...) {
        CloseFileQuietly(); // nothing may leave a destructor
    }
}

void TDBLiteMap::GrowFile(int fd, std::uint64_t size, int line, const QString& function, const QString& message,
                          const QString& details)
{
    struct stat st;
    const std::uint64_t from = fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (size <= from)
        return;
    // The new bytes are allocated, not left as a hole: a full disk then fails
    // here, as a refused growth, instead of killing the program on its next
    // write into the mapping.
    const int err = posix_fallocate(fd, static_cast<off_t>(from), static_cast<off_t>(size - from));
    if (err == 0)
        return;
    if (ftruncate(fd, static_cast<off_t>(from)) != 0) {
        // The file keeps whatever length the failed allocation left.
    }
    throw ExceptionEx(kUnit, line, function, message, eLogLevel::Error, details, ErrnoToWinError(err));
}

void TDBLiteMap::CloseFileQuietly()
{
    fileHandle.Reset();
    mapped = false;
}

void TDBLiteMap::CreateTableMap(std::uint64_t size)
{
    assert(!IsOpen());
    // Held alone: the cache belongs to one running program. Until the table
    // is mapped, a failure closes the file as it leaves.
    TFileHandle file(OpenFileEx(filePath, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    if (!file.IsOpen())
        Raise(__LINE__, "CreateTableMap", QStringLiteral("Error creating table (CreateFile)"), QString(),
              GetLastError());
    ExtendUsersGroupRights(filePath);
    mappedSize = size;

    const QString mappingError = QStringLiteral("Error creating table (CreateFileMapping)");
    if (size < headerViewSize)
        Raise(__LINE__, "CreateTableMap", mappingError, QString(), ERROR_INVALID_PARAMETER);
    GrowFile(file.Get(), size, __LINE__, QStringLiteral("CreateTableMap"), mappingError, QString());

    headerView = MapBytes(file.Get(), 0, headerViewSize);
    if (headerView == nullptr)
        Raise(__LINE__, "CreateTableMap", QStringLiteral("Error creating table (MapViewOfFile)"), QString(),
              ErrnoToWinError(errno));
    fileHandle = std::move(file);
    mapped = true;
    header = reinterpret_cast<sDBLiteTableHeader*>(headerView + kDBLiteHeaderOffset);
}

void TDBLiteMap::OpenTableMap(std::uint64_t size)
{
    assert(!IsOpen());
    // Until the table is open, a failure closes the file as it leaves.
    TFileHandle file(OpenFileEx(filePath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
    if (!file.IsOpen())
        Raise(__LINE__, "OpenTableMap", QStringLiteral("DBlite error: Cannot open DB file."), filePath,
              GetLastError());
    struct stat st;
    const std::uint64_t fileSize = fstat(file.Get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::uint64_t length = fileSize;
    if (size != 0) {
        if (size < fileSize)
            LogAdd(kUnit, __LINE__, QStringLiteral("OpenTableMap"),
                   QStringLiteral("DBlite warning: Table mapped with smaller size than real file size!!"),
                   eLogLevel::Warning, filePath);
        length = size;
    }

    const QString mappingError = QStringLiteral("Error Opening table (CreateFileMapping)");
    const QString details = QStringLiteral("File=") + filePath;
    if (length == 0) // an empty file cannot be mapped
        Raise(__LINE__, "OpenTableMap", mappingError, details, ERROR_FILE_INVALID);
    GrowFile(file.Get(), length, __LINE__, QStringLiteral("OpenTableMap"), mappingError, details);
    fileHandle = std::move(file);
    mappedSize = length;
    mapped = true;

    AddView(0);
    MapAll();
}

void TDBLiteMap::GrowTableMap(std::uint64_t size)
{
    assert(IsOpen());
    const std::uint64_t previous = mappedSize;
    UnmapAll();
    try {
        GrowFile(fileHandle.Get(), size, __LINE__, QStringLiteral("GrowTableMap"),
                 QStringLiteral("Error Opening table (CreateFileMapping)"), QStringLiteral("File=") + filePath);
        mappedSize = size;
        MapAll();
    } catch (...) {
        // As it was: a larger file that cannot be mapped is mapped at its
        // old size, so the table keeps its header and rows.
        mappedSize = previous;
        MapAll();
        throw;
    }
}

void TDBLiteMap::CloseTableMap(std::int64_t length)
{
    UnmapAll();
    mapped = false;
    if (!fileHandle.IsOpen())
        return;
    if (length != -1) {
        if (length < 0)
            Raise(__LINE__, "CloseTableMap", QStringLiteral("SetFilePointer error"), QString(),
                  ERROR_INVALID_PARAMETER);
        if (ftruncate(fileHandle.Get(), static_cast<off_t>(length)) != 0)
            Raise(__LINE__, "CloseTableMap", QStringLiteral("SetEndOfFile error"), QString(),
                  ErrnoToWinError(errno));
    }
    // The descriptor is gone even when close reports an error.
    const bool closed = fileHandle.Close();
    const int code = closed ? 0 : ErrnoToWinError(errno);
    mappedSize = 0;
    if (!closed)
        Raise(__LINE__, "CloseTableMap", QStringLiteral("CloseHandle error"), QStringLiteral("hFile"), code);
}

void TDBLiteMap::MapAll()
{
    headerView = mapped ? MapBytes(fileHandle.Get(), 0, headerViewSize) : nullptr;
    if (headerView == nullptr)
        Raise(__LINE__, "MapAll", QStringLiteral("Map Error"), QString(), -1);
    header = reinterpret_cast<sDBLiteTableHeader*>(headerView + kDBLiteHeaderOffset);
    fileView = MapBytes(fileHandle.Get(), 0, mappedSize);
    if (fileView == nullptr) {
        munmap(headerView, headerViewSize);
        headerView = nullptr;
        header = nullptr;
        Raise(__LINE__, "MapAll", QStringLiteral("Map Error"), QString(), -1);
    }
    fileViewSize = mappedSize;

    viewSize = kViewGranules * kAllocationGranularity;
    const std::uint64_t count = mappedSize / viewSize;
    lastViewSize = static_cast<std::uint32_t>(mappedSize - count * viewSize);
    viewCount = static_cast<std::uint32_t>(count + (lastViewSize != 0 ? 1 : 0));
}

std::uint32_t TDBLiteMap::WindowLength(std::uint32_t index) const
{
    return index + 1 == viewCount && lastViewSize != 0 ? lastViewSize : viewSize;
}

DBLiteView* TDBLiteMap::MapView(std::uint32_t index, DBLiteView* view)
{
    if (view == nullptr)
        view = ThreadView(0);
    if (view->base != nullptr && view->windowIndex == index)
        return view;
    // A window past the end would name bytes the file does not have.
    view->base = nullptr;
    if (!mapped || index >= viewCount || fileView == nullptr)
        Raise(__LINE__, "MapView", QStringLiteral("Error mapping allocation"), QString(), -1);

    ++mapCount;
    const std::uint64_t offset = std::uint64_t(viewSize) * index;
    const std::uint32_t length = WindowLength(index);
    if (offset + length > fileViewSize)
        Raise(__LINE__, "MapView", QStringLiteral("Error mapping allocation"), QString(), -1);
    std::uint8_t* base = fileView + offset;
    view->windowIndex = index;
    view->windowOffset = offset;
    view->windowSize = length;
    view->base = base;

    // A window wholly past the last row starts with a blank link row, so a
    // walk that enters it finds a row header there.
    const std::uint32_t first = index == 0 ? headerViewSize : 0;
    if (header != nullptr && (header->tLastRowID == 0 || header->tLastRowID < offset)
        && std::uint64_t(first) + kDBLiteRowHeaderSize <= length) {
        std::uint8_t* row = base + first;
        dblrow::SetStatus(row, kDBLiteRowLink);
        dblrow::SetPrevOff(row, 0);
        dblrow::SetNextOff(row, 0);
        dblrow::SetFieldsSize(row, 0);
    }
    return view;
}

void TDBLiteMap::UnmapView(void* address, std::size_t size)
{
    if (munmap(address, size) != 0)
        Raise(__LINE__, "UnmapView", QStringLiteral("UnmapViewOfFile error"), QString(), ErrnoToWinError(errno));
}

void TDBLiteMap::UnmapAll()
{
    if (headerView != nullptr) {
        munmap(headerView, headerViewSize);
        headerView = nullptr;
        header = nullptr;
    }
    if (fileView != nullptr) {
        munmap(fileView, fileViewSize);
        fileView = nullptr;
        fileViewSize = 0;
    }
    for (auto& [thread, view] : views)
        view->base = nullptr;
}

void TDBLiteMap::ClearViews()
{
    views.clear(); // the windows are parts of the file's mapping
}

DBLiteView* TDBLiteMap::AddView(std::uint32_t threadId)
{
    if (threadId == 0)
        threadId = GetCurrentThreadId();
    std::unique_ptr<DBLiteView>& slot = views[threadId];
    if (!slot)
        slot = std::make_unique<DBLiteView>();
    return slot.get();
}

int TDBLiteMap::RemoveView(std::uint32_t threadId)
{
    if (threadId == 0)
        threadId = GetCurrentThreadId();
    const auto it = views.find(threadId);
    if (it == views.end())
        return 1;
    views.erase(it); // the window is a part of the file's mapping: nothing to unmap
    return 0;
}

DBLiteView* TDBLiteMap::ThreadView(std::uint32_t threadId) const
{
    if (threadId == 0)
        threadId = GetCurrentThreadId();
    const auto it = views.find(threadId);
    if (it == views.end())
        throw std::out_of_range("invalid map<K, T> key");
    return it->second.get();
}

RowId TDBLiteMap::RowIdOf(const std::uint8_t* row, const DBLiteView* view) const
{
    if (view == nullptr)
        view = ThreadView(0);
    return view->windowOffset + static_cast<std::uint64_t>(row - view->base);
}

std::uint8_t* TDBLiteMap::RowAddress(RowId row, DBLiteView* view)
{
    view = MapView(WindowOf(row), view);
    return view->base + (row - view->windowOffset);
}

std::uint8_t* TDBLiteMap::NextRow(std::uint8_t* row, bool cross)
{
    const std::uint16_t next = dblrow::NextOff(row);
    if (next != 0)
        return row + next;
    DBLiteView* view = ThreadView(0);
    if (RowIdOf(row, view) == header->tLastRowID)
        return nullptr;
    if (!cross || view->windowIndex + 1 >= viewCount)
        return nullptr;
    return MapView(view->windowIndex + 1, view)->base;
}

bool TDBLiteMap::ReadBytes(std::uint64_t offset, void* buffer, std::uint32_t size) const
{
    if (!fileHandle.IsOpen() || offset > mappedSize || size > mappedSize - offset)
        return false;
    return ReadAllAt(fileHandle.Get(), buffer, size, offset);
}

void TDBLiteMap::ReleasePages()
{
    if (fileView != nullptr)
        madvise(fileView, fileViewSize, MADV_DONTNEED);
}

QString& TDBLiteMap::Dump(QString& text) const
{
    text = QStringLiteral("MapViewSize=\t\t") + QString::number(viewSize) + QStringLiteral("  LastMapViewSize=")
           + QString::number(lastViewSize) + QStringLiteral("  # Views=") + QString::number(viewCount);
    text += QStringLiteral("\r\n# MapViewOfFile=\t") + QString::number(mapCount);
    text += QStringLiteral("\r\npMapH=\t\t\t0x") + Hex(reinterpret_cast<std::uintptr_t>(headerView));
    text += QStringLiteral("\r\n# Threads registered=\t") + QString::number(views.size());
    for (const auto& [thread, view] : views) {
        const std::uint64_t base = reinterpret_cast<std::uintptr_t>(view->base);
        text += QStringLiteral("\r\n# ThreadID \t\t0x:") + Hex(thread) + QStringLiteral(" ViewID=")
                + QString::number(view->windowIndex) + QStringLiteral(" BeginView=")
                + QString::number(view->windowOffset) + u'(' + QString::number(view->windowOffset / 65536)
                + QStringLiteral(") SizeView=") + QString::number(view->windowSize) + QStringLiteral(" EndView=")
                + QString::number(view->windowOffset + view->windowSize) + QStringLiteral(" pMap=0x") + Hex(base)
                + QStringLiteral(" -> 0x") + Hex(base + view->windowSize - 1);
    }
    return text;
}
