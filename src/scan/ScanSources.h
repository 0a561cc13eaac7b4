#pragma once

// The sources of a search: what file identification takes from the source
// tree, and how far it has come. Archives are reached through the archive
// objects of devices/Zip.h, portable devices through the devices of
// devices/Wpd.h.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <QHash>
#include <QString>
#include <QStringList>

#include "devices/Wpd.h"
#include "devices/Zip.h"

// What identification takes from the source tree and the main window, read
// on the main thread when the identification starts.
struct sIdentifySources
{
    QStringList checkedPaths;  // ticked paths, none covered by a ticked parent
    // Folders inside the ticked paths that the user left out: their walk
    // does not enter them (a ticked path inside one is walked on its own).
    QStringList leftOutPaths;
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

