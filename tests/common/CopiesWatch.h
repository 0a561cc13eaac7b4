#pragma once

// While it lives, a thread watches what a run of the headless driver keeps
// in the cache: the most bytes the files below a folder held at once, and
// the least free space the volume of another folder had (when one is given).

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>

namespace testutil {

class TCopiesWatch
{
public:
    explicit TCopiesWatch(const QString& folder, const QString& volume = QString())
        : thread_([this, folder, volume] {
              while (!stop_.load()) {
                  // A file moved out of a run's work folder while the walk
                  // goes on is met twice: it counts once, by its inode.
                  QHash<quint64, std::uint64_t> files;
                  for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                       it.hasNext();) {
                      const QFileInfo info = it.nextFileInfo();
                      struct stat file;
                      if (::lstat(QFile::encodeName(info.filePath()).constData(), &file) != 0)
                          continue;
                      std::uint64_t& size = files[quint64(file.st_ino)];
                      size = std::max(size, std::uint64_t(file.st_size));
                  }
                  std::uint64_t held = 0;
                  for (const std::uint64_t size : std::as_const(files))
                      held += size;
                  peak_ = std::max(peak_, held);
                  struct statvfs space;
                  if (!volume.isEmpty() && ::statvfs(volume.toUtf8().constData(), &space) == 0) {
                      const std::int64_t free = std::int64_t(space.f_bavail) * std::int64_t(space.f_frsize);
                      lowestFree_ = lowestFree_ < 0 ? free : std::min(lowestFree_, free);
                  }
              }
          })
    {
    }
    ~TCopiesWatch() { Stop(); }
    TCopiesWatch(const TCopiesWatch&) = delete;
    TCopiesWatch& operator=(const TCopiesWatch&) = delete;

    // Ends the watch; what it saw is final.
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Once stopped: the most the folder held, the least the volume had free
    // (-1 when not watched).
    std::uint64_t Peak() const { return peak_; }
    std::int64_t LowestFree() const { return lowestFree_; }

private:
    std::atomic<bool> stop_{false};
    std::uint64_t peak_ = 0;
    std::int64_t lowestFree_ = -1;
    std::thread thread_; // last: it starts once the rest is made
};

} // namespace testutil
