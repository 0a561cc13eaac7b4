#pragma once

// The folders a run of the driver is given to search: each one searched or
// refused by name before anything is searched, and those that a search lost
// on its way said once each.

#include <QString>
#include <QStringList>

// The one line that refuses a folder given to search (as given, relative
// to the current folder or not), or an empty text when it can be walked:
// "no such folder: D", "not a folder: D", "folder cannot be read: D
// (permission denied)", "folder cannot be reached: D (permission denied)".
// An empty text is no folder ("no such folder: "), never the current one.
QString FolderInputFault(const QString& given);

// The folders gone during a search of roots (absolute paths): each root no
// longer there, and for each file the search failed to read whose folder is
// no longer there, the highest folder on its way from its root that is gone.
// Each once, in the order of their paths.
QStringList GoneFolders(const QStringList& roots, const QStringList& failedFiles);
