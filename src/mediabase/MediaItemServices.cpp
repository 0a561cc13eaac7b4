#include "mediabase/MediaItemServices.h"

#include <mutex>

namespace {

std::mutex gWritersLock;
sThumbnailWriters gWriters;

} // namespace

void SetThumbnailWriters(const sThumbnailWriters& writers)
{
    std::lock_guard<std::mutex> lock(gWritersLock);
    gWriters = writers;
}

sThumbnailWriters GetThumbnailWriters()
{
    std::lock_guard<std::mutex> lock(gWritersLock);
    return gWriters;
}
