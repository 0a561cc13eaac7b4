#pragma once

// The image facts and decoding tests: pictures written into the test's
// folder, and the scan items of such files with a card of the readers asked.

#include <deque>
#include <memory>

#include <QByteArray>
#include <QString>

#include "ScanItemFixture.h"
#include "media/IdCards.h"

namespace scantest {

class ImageItemTest : public ScanItemTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the bytes as name in the test's folder; its path.
    QString Write(const QString& name, const QByteArray& bytes);
    // An item of the file name in the test's folder with a card of the
    // format, reading facts through info and hashing through hash.
    std::unique_ptr<TScanItem> ImageItem(const QString& name, FileFormatCode format, CodecChoice info,
                                         CodecChoice hash = ccNone);

    std::deque<ExtIdCard> cards_;
};

} // namespace scantest
