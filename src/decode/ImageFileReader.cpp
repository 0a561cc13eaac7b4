#include "decode/ImageFileReader.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include "mediabase/DecoderSettings.h"
#include "mediabase/FileFormat.h"
#include "platform/FileAccess.h"

namespace {

// Files larger than this are not read whole to be shown.
constexpr qint64 kShowWholeFileMax = qint64(1) << 30;

// Decodes the reader's picture into image with its size in result; on
// failure image is null and result holds the reader's message.
bool ReadPicture(QImageReader& reader, QImage& image, sImageRead& result)
{
    if (!reader.read(&image) || image.isNull()) {
        image = QImage();
        result.Message = reader.errorString();
        return false;
    }
    result.Width = image.width();
    result.Height = image.height();
    return true;
}

} // namespace

bool IsImageRefused(std::int32_t width, std::int32_t height, const sImageLimits& limits)
{
    return IsImageTooSmall(width, height, limits.SizeMin) || IsImageTooLarge(width, height, limits.ResolutionMax);
}

void FitImageAllocationLimit(const sImageLimits& limits)
{
    constexpr std::int64_t kCapMegabytes = std::int64_t(kMaxDecoderAllocation / (1024 * 1024));
    const std::int64_t bytes = std::max<std::int64_t>(limits.ResolutionMax, 0) * 8;
    const std::int64_t megabytes = std::min(bytes / (1024 * 1024) + 1, kCapMegabytes);
    // Qt keeps the limit in one plain variable: workers raise it one at a time.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    // No limit at all (0) or one beyond the program's cap comes down to it.
    const std::int64_t current = QImageReader::allocationLimit();
    const std::int64_t limit = current == 0 ? megabytes : std::min(std::max(current, megabytes), kCapMegabytes);
    if (limit != current)
        QImageReader::setAllocationLimit(int(limit));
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
    if (!ReadPicture(reader, image, result))
        return result;
    if (limits != nullptr && IsImageRefused(result.Width, result.Height, *limits)) {
        image = QImage();
        result.Result = eImageRead::BadDimension;
        return result;
    }
    result.Result = eImageRead::Read;
    return result;
}

sImageRead ReadImageToShow(const QString& path, std::int64_t resolutionMax, const std::function<QSize(QSize)>& sizeFor,
                           QImage& image)
{
    sImageRead result;
    image = QImage();
    int code = 0;
    QByteArray bytes = ReadFileStart(path, kShowWholeFileMax + 1, code);
    if (code != 0) {
        result.Message = QStringLiteral("The file cannot be read (error %1).").arg(code);
        return result;
    }
    if (bytes.size() > kShowWholeFileMax) {
        result.Message = QStringLiteral("The file is too large.");
        return result;
    }
    const std::uint32_t head = IdentifyFileFormat(bytes.constData(), std::uint64_t(bytes.size()), false);
    if ((FormatCodeOf(head) == ffJPEG || FormatCodeOf(head) == ffPNG)
        && IdentifyFileFormat(bytes.constData(), std::uint64_t(bytes.size()), true) == 0) {
        result.Message = QStringLiteral("The picture is cut.");
        return result;
    }
    // Readers that allocate before they know a size meet Qt's own bound,
    // raised (never lowered: the comparison's workers share it) to fit.
    sImageLimits limits;
    limits.ResolutionMax = resolutionMax;
    FitImageAllocationLimit(limits);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        result.Width = stored.width();
        result.Height = stored.height();
        if (IsImageTooLarge(stored.width(), stored.height(), resolutionMax)) {
            result.Result = eImageRead::BadDimension;
            result.Message = QStringLiteral("Image too large! %1x%2").arg(stored.width()).arg(stored.height());
            return result;
        }
        if (sizeFor) {
            const QSize wanted = sizeFor(stored);
            if (wanted.isValid() && !wanted.isEmpty() && wanted != stored)
                reader.setScaledSize(wanted);
        }
    }
    if (!ReadPicture(reader, image, result))
        return result;
    if (IsImageTooLarge(image.width(), image.height(), resolutionMax)) {
        image = QImage();
        result.Result = eImageRead::BadDimension;
        result.Message = QStringLiteral("Image too large! %1x%2").arg(result.Width).arg(result.Height);
        return result;
    }
    result.Result = eImageRead::Read;
    return result;
}
