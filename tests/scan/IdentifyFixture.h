#pragma once

// File identification over a folder tree made by the test: a search record
// whose services are a strings bank, a small extension catalogue and a
// device list of one local device (and a portable one), four pools of one
// device pool per device, and the identification engine. Walks run on the
// test's thread.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "devices/SysInfoVolumes.h"
#include "lib/LibClassStringsBank.h"
#include "media/IdCards.h"
#include "scan/FileIdentify.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace scantest {

// An archive listing given by the test.
struct sFakeArchive
{
    std::vector<TZipEntry> entries;
    int pastCap = 0; // members the listing left out past its cap
};

class IdentifyTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Criteria of mode 0 without text criteria; of mode 1 with the three kinds.
    static sCriteria FileXCriteria();
    static sCriteria MediaCriteria();
    // Media of the three kinds compared as files (mode 2), their facts read
    // during identification.
    static sCriteria MediaAsFilesCriteria();
    // Parameters that let every plain file through.
    static sScanParams OpenParams();

    // Remakes the search, its pools and the engine.
    void Make(const sCriteria& criteria, const sScanParams& params, sIdentifySources sources);
    // A plain file's find record.
    static WIN32_FIND_DATAW Entry(const QString& name, std::uint64_t size);
    // Distributes and runs every thread with work on this thread.
    void RunHere();
    // Paths of the items of a pool, sorted.
    QStringList Items(int kind = 0) const;
    const TScanItem* ItemOf(const QString& path, int kind = 0) const;

    // Under the tree's root ("" is the root itself).
    QString P(const QString& relative) const;
    void WriteFile(const QString& relative, qint64 size);
    // A file whose name is raw bytes; returns its decoded path.
    QString WriteRawName(const QByteArray& name, qint64 size);
    void MakeDir(const QString& relative);
    void Link(const QString& relative, const QString& target);

    QTemporaryDir root;
    std::unique_ptr<TStringsBank> bank;
    std::unique_ptr<TIdCardsExt> cards;
    TDeviceList devices;
    std::unique_ptr<TScanContext> scan;
    std::vector<std::unique_ptr<TGroupPool>> pools;
    std::unique_ptr<TFileIdentification> engine;
    std::map<QString, sFakeArchive> archives;
    // What the next Make hands the search as its services.
    std::atomic<bool> processExcluded{false};
    std::function<bool(const QString&)> caseFolding = [](const QString&) { return false; };
    TWpdMaker wpd;
    TCrashFiles* crashFiles = nullptr;
    std::int32_t imageFileSizeMax = 100000000;
    std::vector<QByteArray> rawFiles;
};

} // namespace scantest
