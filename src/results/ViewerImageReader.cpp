#include "results/ViewerImageReader.h"

#include <algorithm>
#include <limits>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "mediabase/BitmapEx.h"
#include "mediabase/FileFormat.h"
#include "platform/FileAccess.h"

namespace {

// Files larger than this are not read whole.
constexpr qint64 kWholeFileMax = qint64(1) << 30;

} // namespace

bool ReadPictureFile(const QString& path, std::int64_t resolutionMax, const std::function<QSize(QSize)>& sizeFor,
                     TBitmapEx& picture, QString& error)
{
    int code = 0;
    QByteArray bytes = ReadFileStart(path, kWholeFileMax + 1, code);
    if (code != 0) {
        error = QStringLiteral("The file cannot be read (error %1).").arg(code);
        return false;
    }
    if (bytes.size() > kWholeFileMax) {
        error = QStringLiteral("The file is too large.");
        return false;
    }
    // A JPEG or PNG without its end is cut: its readers would show the part
    // they got.
    const std::uint32_t head = IdentifyFileFormat(bytes.constData(), std::uint64_t(bytes.size()), false);
    if ((FormatCodeOf(head) == ffJPEG || FormatCodeOf(head) == ffPNG)
        && IdentifyFileFormat(bytes.constData(), std::uint64_t(bytes.size()), true) == 0) {
        error = QStringLiteral("The picture is cut.");
        return false;
    }
    // Qt's own bound, in MiB of 32-bit pixels, for readers that allocate
    // before they know a size.
    const std::int64_t megabytes =
        std::max<std::int64_t>(1, (std::max<std::int64_t>(resolutionMax, 0) * 4 + 0xFFFFF) >> 20);
    const int limit = int(std::min<std::int64_t>(megabytes, std::numeric_limits<int>::max()));
    if (QImageReader::allocationLimit() != limit)
        QImageReader::setAllocationLimit(limit);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (stored.isValid() && std::int64_t(stored.width()) * stored.height() > resolutionMax) {
        error = QStringLiteral("Image too large! %1x%2").arg(stored.width()).arg(stored.height());
        return false;
    }
    if (stored.isValid() && sizeFor) {
        const QSize wanted = sizeFor(stored);
        if (wanted.isValid() && !wanted.isEmpty() && wanted != stored)
            reader.setScaledSize(wanted);
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        error = reader.errorString();
        return false;
    }
    picture.Assign(image);
    return true;
}
