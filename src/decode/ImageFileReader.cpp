#include "decode/ImageFileReader.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include <QFile>
#include <QImageReader>

#include "mediabase/DecoderSettings.h"
#include "platform/FileAccess.h"

bool IsImageRefused(std::int32_t width, std::int32_t height, const sImageLimits& limits)
{
    return IsImageTooSmall(width, height, limits.SizeMin) || IsImageTooLarge(width, height, limits.ResolutionMax);
}

void FitImageAllocationLimit(const sImageLimits& limits)
{
    const std::int64_t bytes = std::max<std::int64_t>(limits.ResolutionMax, 0) * 8;
    const std::int64_t megabytes = std::min<std::int64_t>(bytes / (1024 * 1024) + 1, std::numeric_limits<int>::max());
    // Qt keeps the limit in one plain variable: workers raise it one at a time.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < megabytes)
        QImageReader::setAllocationLimit(int(megabytes));
}

sImageRead ReadImageFile(const QString& path, const char* format, const sImageLimits* limits, QImage& image)
{
    sImageRead result;
    image = QImage();
    TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    QFile file;
    if (!fd.IsOpen() || !file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        result.Message = QStringLiteral("Cannot open the file");
        return result;
    }
    QImageReader reader(&file, format != nullptr ? QByteArray(format) : QByteArray());
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid()) {
        result.Width = size.width();
        result.Height = size.height();
        if (limits != nullptr && IsImageRefused(result.Width, result.Height, *limits)) {
            result.Result = eImageRead::BadDimension;
            return result;
        }
    }
    if (!reader.read(&image) || image.isNull()) {
        image = QImage();
        result.Message = reader.errorString();
        return result;
    }
    result.Width = image.width();
    result.Height = image.height();
    if (limits != nullptr && IsImageRefused(result.Width, result.Height, *limits)) {
        image = QImage();
        result.Result = eImageRead::BadDimension;
        return result;
    }
    result.Result = eImageRead::Read;
    return result;
}
