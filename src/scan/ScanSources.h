#pragma once

// The sources of a search: what file identification takes from the source
// tree, and how far it has come. Then the portable-device operations a
// search uses to reach files that are not plain files: finding and opening a
// portable device and one of its objects, which the portable-device layer
// provides; a search is handed its portable-device manager. Archives are
// reached through the archive objects of devices/Zip.h.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <QHash>
#include <QString>
#include <QStringList>

#include "devices/Zip.h"

// What identification takes from the source tree and the main window, read
// on the main thread when the identification starts.
struct sIdentifySources
{
    QStringList checkedPaths;  // ticked paths, none covered by a ticked parent
    QStringList searchFiles;   // the "Search for files" list
    QStringList compareFiles;  // the "Compare files" list
    // The object id of each portable-device path's node under "External
    // devices" (paths with a "/" after the device name); a missing path has
    // no node.
    QHash<QString, QString> wpdObjectIds;
};

// The totals of an identification, and where one of its threads was at its
// last report (empty once the thread has ended).
struct sIdentifyProgress
{
    std::int32_t files = 0;
    std::int32_t folders = 0;
    std::int32_t items = 0;
    QString folder;
    QString name;
};

// One object of a portable device, opened to read its values.
class TWpdObject
{
public:
    virtual ~TWpdObject() = default;
    // Reads the object's values; negative on failure.
    virtual int Open(const bool* cancel) = 0;
    // Copies the opened object's content into a new file at path; 0 on
    // success. cancel (may be null) stops the copy. An object that cannot
    // copy answers ERROR_NOT_SUPPORTED.
    virtual int Copy(const QString& path, const std::atomic<bool>* cancel)
    {
        (void)path;
        (void)cancel;
        return 50;
    }
    std::int64_t size = -1;
    std::uint64_t modificationTime = 0; // FILETIME
    QString deviceName;
    QString objectId;
    QString objectPath;
};

struct WIN32_FIND_DATAW;

// The side of file identification that a portable-device walk reports to,
// on the walking thread.
class TWpdWalker
{
public:
    virtual ~TWpdWalker() = default;
    // Asked to stop: the walk returns at its next object.
    virtual bool WalkTerminated() const = 0;
    // Between two objects: waits while a pause is asked.
    virtual void WalkPausePoint() = 0;
    // Visible names are wanted (Verbose logging).
    virtual bool WalkVerbose() const = 0;
    virtual void ReportFileInProgress(const QString& folder, const QString& name) = 0;
    // A file object, its values in the entry (size all bits set when the
    // device gives none); the object stays the walk's.
    virtual void WalkFile(const QString& folder, const WIN32_FIND_DATAW& entry, TWpdObject* object) = 0;
    // A folder object was walked.
    virtual void WalkFolder(const QString& folder) = 0;
};

class TWpdDevice
{
public:
    virtual ~TWpdDevice() = default;
    // Opens the device once and keeps the result; negative on failure.
    virtual int Open() = 0;
    // A new object for the id and path, not opened yet.
    virtual std::unique_ptr<TWpdObject> MakeObject(const QString& objectId, const QString& objectPath) = 0;
    // The shell's name of the computer, the device name and the item path.
    virtual QString GetWpdDisplayPath(const QString& itemPath) const = 0;
    // Walks every object below the object, handing each file to the walker;
    // nothing by default (a device without content walk).
    virtual void EnumerateAllContent(TWpdWalker& walker, const QString& objectId, const QString& path)
    {
        (void)walker;
        (void)objectId;
        (void)path;
    }
};

// The portable devices of one search.
class TWpd
{
public:
    virtual ~TWpd() = default;
    // The device of that name, null when it is not connected.
    virtual TWpdDevice* FindDevice(const QString& deviceName) = 0;
};
