#pragma once

// Files a fake search's pools record as a search would (a name, a size, a
// folder, searched or a member of an archive), and the batch of groups a
// search hands to its observers, for the fixtures of the results and of the
// grid that shows them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/Lang.h"
#include "devices/Zip.h"
#include "platform/FileSystem.h"
#include "platform/WinMessages.h"
#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"

class TGroopPoolDevice;
class TGroupItems;
class TGroupPool;
class TScan;
class TScanItem;
struct TCommandLineParams;

namespace scantest {

// An item of the pool's device pool (device, made "d" in the pool when null
// or of another pool) named name (f<n> when empty, n the count of data) in
// the folder; its find data is kept in data. searched: of the "Search for
// files" list; archiveLength (not 0): a member of the archive whose path is
// the folder's first archiveLength characters.
TScanItem* AddFakeItem(TGroupPool& pool, TGroopPoolDevice*& device, std::vector<std::unique_ptr<WIN32_FIND_DATAW>>& data,
                       std::uint64_t size, bool searched, const QString& name, const QString& folder,
                       std::int16_t archiveLength);
// Queues a batch of the pool kind with the groups and the updated items to
// the search, which counts it and hands it to its observers.
void QueueFakeBatch(TScan& scan, int kind, const std::vector<TGroupItems*>& groups,
                    const std::vector<TScanItem*>& added);

// What a fixture's next search is made with (a test sets these before its
// Make), the searches' journal and thumbnail cache, and the program's texts
// while a test asks for them.
class FakeSearchSetup
{
public:
    // The program's own texts (English) until DropTexts.
    void UseTexts();
    void DropTexts();
    // A search on the criteria over the fixtures' fake pools, telling the
    // main window of the handle.
    std::unique_ptr<TScan> MakeFakeSearch(sCriteria criteria, const sScanParams& params, HWND mainWindow);

    // The main window's cbAutoHideEmptyGroups as the next search reads it.
    std::atomic<bool> autoHideEmptyGroups{false};
    // The next search was started by the command line's automatic start.
    bool automaticStart = false;
    // The command-line options the next search's end-of-scan automation
    // reads (none when null).
    TCommandLineParams* commandLine = nullptr;
    // The next search starts its pairs never similar from the store.
    bool forceSimilarityStore = false;
    // Whether the next search sees a path on a volume that folds case
    // (none when empty).
    std::function<bool(const QString&)> caseFolding;
    // The folders the next search was started on.
    QStringList folders;
    // The next search's archives and cache folder (none, and the
    // program's, when empty).
    TZipFactory zipFactory;
    QString cacheFolder;
    std::vector<std::string> journal;
    std::unique_ptr<QTemporaryDir> langDir;
    // The program's thumbnail cache of the test's searches.
    QTemporaryDir thumbnails;
    std::unique_ptr<TLang> lang;
};

} // namespace scantest
