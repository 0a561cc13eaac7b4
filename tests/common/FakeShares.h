#pragma once

// Shares "mounted" on temporary folders: a mount table naming them as CIFS
// mounts and a gvfs folder, set as the sources of the share mounts
// (platform/ShareMounts.h) while the object lives. Nothing is mounted and no
// packet is sent: the folders are ordinary ones.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

class TFakeShares
{
public:
    TFakeShares();
    // The share mounts' sources of the system again.
    ~TFakeShares();
    TFakeShares(const TFakeShares&) = delete;
    TFakeShares& operator=(const TFakeShares&) = delete;

    // A CIFS mount of "//server/share" (source may carry deeper folders:
    // "//nas/photos/2024") on a new folder; its mount point.
    QString Mount(const QString& source);
    // The desktop's mount of the share: a gvfs folder; its path.
    QString MountGvfs(const QString& server, const QString& share);
    // Drops the mount of that source (or gvfs folder) from the table; the
    // folder stays unless removeFolder.
    void Unmount(const QString& source, bool removeFolder = false);

    QString MountInfo() const;
    QString GvfsFolder() const;
    // A scratch folder beside the mounts.
    QString Path(const QString& name) const;

private:
    void WriteTable();

    QTemporaryDir dir_;
    QStringList lines_;
    QStringList sources_;
    QStringList points_;
    int next_ = 100;
};

} // namespace testutil
