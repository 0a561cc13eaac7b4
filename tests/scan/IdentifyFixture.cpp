#include "IdentifyFixture.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "common/FixedPerceivedTypes.h"
#include "common/ScanCriteriaFixtures.h"
#include "platform/FileNameCodec.h"
#include "platform/SystemPath.h"

namespace scantest {

namespace {

class TListedZip : public TZip
{
public:
    explicit TListedZip(const sFakeArchive* archive) : archive_(archive) {}
    int List(int) override
    {
        listed_ = true;
        return 0;
    }
    const TZipEntry* FindEntry(const QString&) const override { return nullptr; }
    int GetNumEntries() const override { return listed_ ? int(archive_->entries.size()) : 0; }
    int MembersPastCap() const override { return listed_ ? archive_->pastCap : 0; }
    const TZipEntry& GetEntry(int index) const override { return archive_->entries[std::size_t(index)]; }

private:
    const sFakeArchive* archive_;
    bool listed_ = false;
};

} // namespace

void IdentifyTest::SetUp()
{
    ASSERT_TRUE(root.isValid());
    bank = std::make_unique<TStringsBank>(true);
    cards = std::make_unique<TIdCardsExt>(sDarkExtLists{}, testutil::TFixedPerceivedTypes());

    auto local = std::make_unique<TDevice>();
    local->kind = 0;
    const QString mount = local->GetPathRoot(root.path());
    ASSERT_FALSE(mount.isEmpty());
    local->AddPath(mount);
    devices.push_back(std::move(local));
    auto phone = std::make_unique<TDevice>();
    phone->kind = 2;
    phone->AddPath(QStringLiteral("#Phone"));
    devices.push_back(std::move(phone));
}

void IdentifyTest::TearDown()
{
    engine.reset();
    pools.clear();
    scan.reset();
    // Give the test's locked folders back their rights, so the tree goes.
    // Names that are no UTF-8 are beyond the temporary folder's own removal.
    for (const QByteArray& path : rawFiles)
        ::unlink(path.constData());
    QFile::setPermissions(P(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

sCriteria IdentifyTest::FileXCriteria()
{
    return testutil::IdenticalFilesCriteria();
}

sCriteria IdentifyTest::MediaCriteria()
{
    sCriteria criteria = FileXCriteria();
    criteria.Mode = 1;
    criteria.bImages = criteria.bVideos = criteria.bAudios = true;
    criteria.CalculateConstants();
    return criteria;
}

sCriteria IdentifyTest::MediaAsFilesCriteria()
{
    sCriteria criteria = MediaCriteria();
    criteria.Mode = 2;
    criteria.CalculateConstants();
    return criteria;
}

sScanParams IdentifyTest::OpenParams()
{
    sScanParams params;
    params.ArchivesSizeMax = 1000000000;
    params.ArchivesFileSizeMax = 1000000000;
    return params;
}

void IdentifyTest::Make(const sCriteria& criteria, const sScanParams& params, sIdentifySources sources)
{
    engine.reset();
    pools.clear();
    sScanServices services;
    services.stringsBank = bank.get();
    services.cards = cards.get();
    services.devices = &devices;
    services.settings.ImageFileSizeMax = imageFileSizeMax;
    services.processExcludedFiles = &processExcluded;
    services.crashFiles = crashFiles;
    services.caseFolding = caseFolding;
    services.wpd = wpd;
    services.zipFactory = [this](const QString& path) -> std::unique_ptr<TZip> {
        const auto found = archives.find(path);
        if (found == archives.end())
            return nullptr;
        return std::make_unique<TListedZip>(&found->second);
    };
    scan = std::make_unique<TScanRecord>(criteria, params, services);
    std::array<TGroupPool*, 4> byKind{};
    for (int kind = 0; kind < 4; ++kind) {
        pools.push_back(std::make_unique<TGroupPool>(scan.get(), kind));
        for (std::size_t d = 0; d < devices.size(); ++d)
            pools.back()->AddDevicePool(QString::number(d), 1, false);
        byKind[std::size_t(kind)] = pools.back().get();
    }
    engine = std::make_unique<TFileIdentification>(scan.get(), params, criteria, std::move(sources), byKind, &devices);
}

WIN32_FIND_DATAW IdentifyTest::Entry(const QString& name, std::uint64_t size)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    attributes.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    attributes.nFileSizeHigh = std::uint32_t(size >> 32);
    attributes.nFileSizeLow = std::uint32_t(size);
    WIN32_FIND_DATAW data;
    MakeFindData(data, attributes, reinterpret_cast<const char16_t*>(name.utf16()));
    return data;
}

void IdentifyTest::RunHere()
{
    engine->CreateDevicesPath();
    bool first = true;
    for (const auto& thread : engine->Threads()) {
        if (thread->paths.isEmpty() && thread->files.isEmpty())
            continue;
        thread->first = first;
        first = false;
        thread->Run();
    }
}

QStringList IdentifyTest::Items(int kind) const
{
    QStringList list;
    for (const auto& device : pools[std::size_t(kind)]->devicePools)
        for (const auto& item : device->items)
            list.append(item->GetItemPathFilename());
    list.sort();
    return list;
}

const TScanItem* IdentifyTest::ItemOf(const QString& path, int kind) const
{
    for (const auto& device : pools[std::size_t(kind)]->devicePools)
        for (const auto& item : device->items)
            if (item->GetItemPathFilename() == path)
                return item.get();
    return nullptr;
}

QString IdentifyTest::P(const QString& relative) const
{
    return relative.isEmpty() ? root.path() : root.path() + u'/' + relative;
}

void IdentifyTest::WriteFile(const QString& relative, qint64 size)
{
    QByteArray path;
    ASSERT_TRUE(EncodePath(P(relative), path));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << relative.toStdString();
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

QString IdentifyTest::WriteRawName(const QByteArray& name, qint64 size)
{
    QByteArray path;
    EXPECT_TRUE(EncodePath(root.path(), path));
    path += '/' + name;
    rawFiles.push_back(path);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return root.path() + u'/' + DecodeFileName(name);
}

void IdentifyTest::MakeDir(const QString& relative)
{
    ASSERT_TRUE(QDir(root.path()).mkpath(relative));
}

void IdentifyTest::Link(const QString& relative, const QString& target)
{
    QByteArray link;
    QByteArray to;
    ASSERT_TRUE(EncodePath(P(relative), link));
    ASSERT_TRUE(EncodePath(target, to));
    ASSERT_EQ(::symlink(to.constData(), link.constData()), 0);
}

} // namespace scantest
