#pragma once

// An identical-files search as the program makes one, on the files of a
// scratch tree: the cache database in root/DB, the files below root/tree
// (written by their bytes, names that are not UTF-8 included, and removed
// with the search), compared by content on one thread.

#include <atomic>
#include <memory>

#include <QByteArray>
#include <QString>

#include "common/ScanFakes.h"
#include "scan/ScansManager.h"

class TDBLiteDesc;

namespace scantest {

class TIdenticalFilesSearch
{
public:
    explicit TIdenticalFilesSearch(const QString& root);
    ~TIdenticalFilesSearch();
    TIdenticalFilesSearch(const TIdenticalFilesSearch&) = delete;
    TIdenticalFilesSearch& operator=(const TIdenticalFilesSearch&) = delete;

    // Writes root/tree/relative (its folders made); false when it failed.
    bool Write(const QByteArray& relative, const QByteArray& content) const;
    // Opens the database and makes the search of the manager (null when
    // either failed); autoHide: the main window's cbAutoHideEmptyGroups.
    TScan* Create(const QString& thumbnails, const std::atomic<bool>* autoHide = nullptr);

private:
    QString root_;
    QByteArray tree_;
    std::unique_ptr<TDBLiteDesc> db_;
    TDeviceList devices_;
    // Its searches go before the database.
    TScansManager manager_;
};

} // namespace scantest
