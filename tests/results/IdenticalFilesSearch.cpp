#include "results/IdenticalFilesSearch.h"

#include <QDir>

#include "common/EventWait.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/TestUtil.h"
#include "dblite/DBLiteDesc.h"
#include "platform/FileNameCodec.h"

namespace scantest {

TIdenticalFilesSearch::TIdenticalFilesSearch(const QString& root)
    : root_(root)
{
    EncodeFileName(root + QStringLiteral("/tree"), tree_);
}

TIdenticalFilesSearch::~TIdenticalFilesSearch()
{
    // By its bytes: Qt's removal would lose the names that are not UTF-8.
    testutil::RemoveBytesTree(tree_);
}

bool TIdenticalFilesSearch::Write(const QByteArray& relative, const QByteArray& content) const
{
    const QByteArray path = tree_ + '/' + relative;
    return QDir().mkpath(DecodeFileName(path.left(path.lastIndexOf('/')))) && testutil::WriteBytes(path, content);
}

TScan* TIdenticalFilesSearch::Create(const QString& thumbnails, const std::atomic<bool>* autoHide)
{
    if (!QDir().mkpath(root_ + QStringLiteral("/DB")))
        return nullptr;
    db_ = std::make_unique<TDBLiteDesc>(root_ + QStringLiteral("/DB"), kDBLiteDataVersion);
    if (db_->Open(0, false) != 0
        || !testutil::ProcessEventsUntil([this] { return db_->GetOpenState() != 1; }, 20000))
        return nullptr;
    devices_ = LocalDeviceOf(root_);
    sScanServices services = TestServices();
    services.database = db_.get();
    services.devices = &devices_;
    services.thumbnailFolder = thumbnails;
    services.autoHideEmptyGroups = autoHide;
    sIdentifySources sources;
    sources.checkedPaths = {root_ + QStringLiteral("/tree")};
    sScanParams params;
    params.NumMaxThread = 1;
    sCriteria criteria = testutil::IdenticalFilesCriteria();
    criteria.bSameContent = true;
    criteria.FileDay = -1;
    criteria.FileDateTime.Value = -1;
    criteria.CalculateConstants();
    return manager_.CreateScan(services, sources, params, criteria, false);
}

} // namespace scantest
