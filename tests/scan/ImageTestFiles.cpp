#include "ImageTestFiles.h"

#include <QFile>

#include "common/FfmpegMedia.h"
#include "mediabase/MediaItemServices.h"
#include "scan/ScanItem.h"

namespace scantest {

void ImageItemTest::SetUp()
{
    ScanItemTest::SetUp();
    ASSERT_TRUE(testutil::LoadSystemFfmpeg());
    InstallThumbnailWriters();
}

void ImageItemTest::TearDown()
{
    SetThumbnailWriters(sThumbnailWriters());
    ScanItemTest::TearDown();
}

QString ImageItemTest::Write(const QString& name, const QByteArray& bytes)
{
    const QString path = root.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

std::unique_ptr<TScanItem> ImageItemTest::ImageItem(const QString& name, FileFormatCode format, CodecChoice info,
                                                    CodecChoice hash)
{
    std::unique_ptr<TScanItem> item = Item(root.path(), name, std::uint64_t(QFile(root.filePath(name)).size()));
    ExtIdCard card{};
    card.FT = MediaKind::Image;
    card.FF = format;
    card.CodecInfo = info;
    card.CodecHash = hash;
    cards_.push_back(card);
    item->SetCard(&cards_.back());
    return item;
}

} // namespace scantest
