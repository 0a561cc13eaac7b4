// Portable devices over folders that stand for them: the device list, the
// values of objects, busy devices, copies, the device's lock, and the walks.

#include <sys/resource.h>

#include <csignal>
#include <future>
#include <mutex>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/FixedPerceivedTypes.h"
#include "common/FolderPhones.h"
#include "common/TestUtil.h"
#include "devices/Wpd.h"
#include "media/IdCards.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

// The device layer's entries as "function|description|level|details|code".
class TWpdLog : public TLogSink
{
public:
    void Add(const QString&, int, const QString& function, const QString& description, int level,
             const QString& details, int code, bool) override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        entries.push_back(function + u'|' + description + u'|' + QString::number(level) + u'|' + details + u'|'
                          + QString::number(code));
    }
    void AddFromThread(const QString& source, int line, const QString& function, const QString& description,
                       int level, const QString& details, int code, bool defer, int) override
    {
        Add(source, line, function, description, level, details, code, defer);
    }
    // The entries whose description is the text, in order.
    std::vector<QString> With(const QString& description) const
    {
        const std::lock_guard<std::mutex> guard(lock_);
        std::vector<QString> out;
        for (const QString& e : entries)
            if (e.section(u'|', 1, 1) == description)
                out.push_back(e);
        return out;
    }
    // The entries above Verbose ("function|description").
    std::vector<QString> Serious() const
    {
        const std::lock_guard<std::mutex> guard(lock_);
        std::vector<QString> out;
        for (const QString& e : entries)
            if (e.section(u'|', 2, 2).toInt() < eLogLevel::Verbose)
                out.push_back(e.section(u'|', 0, 1));
        return out;
    }
    std::vector<QString> entries;

private:
    mutable std::mutex lock_;
};

// What a walk hands on.
struct sWalked
{
    QString path;
    std::uint32_t attributes;
    std::uint64_t size;
    QString objectId;
    bool open;
};

class TWalker : public TWpdWalker
{
public:
    bool WalkTerminated() const override { return stopAfter >= 0 && std::int32_t(files.size()) >= stopAfter; }
    void WalkPausePoint() override { ++pauses; }
    bool WalkVerbose() const override { return verbose; }
    void ReportFileInProgress(const QString&, const QString&) override {}
    void WalkFile(const QString& folder, const WIN32_FIND_DATAW& entry, TWpdObject* object) override
    {
        files.push_back({folder + u'/' + FindDataName(entry), entry.dwFileAttributes, FindDataSize(entry),
                         object->usObjectID, object->IsOpen()});
    }
    void WalkFolder(const QString& folder) override { folders.push_back(folder); }
    QStringList Paths() const
    {
        QStringList out;
        for (const sWalked& f : files)
            out.push_back(f.path);
        return out;
    }

    std::int32_t stopAfter = -1;
    bool verbose = false;
    int pauses = 0;
    std::vector<sWalked> files;
    QStringList folders;
};

class WpdTest : public ::testing::Test
{
protected:
    // The devices over the phones, logging here, on a clock that each wait
    // moves on.
    std::unique_ptr<TWpd> Make(std::int32_t retrySeconds = 2)
    {
        sWpdSetup setup;
        setup.manager = phones.Manager();
        setup.log = &log;
        setup.cards = &cards;
        setup.retryDurationOnBusy = retrySeconds;
        setup.clock = [this] { return now; };
        setup.sleep = [this](int ms) {
            sleeps.push_back(ms);
            now += std::uint64_t(ms);
            if (onSleep)
                onSleep();
        };
        return std::make_unique<TWpd>(std::move(setup));
    }
    // Changes the values of the named object (its last path part) as the
    // device reads them.
    void EditValues(std::function<void(const QString& name, sWpdValues& values)> edit,
                    std::int32_t answer = eWpdResult::Ok)
    {
        phones.hooks->onValues = [edit, answer](const QString& id, sWpdValues& values) {
            edit(id.mid(id.lastIndexOf(u'/') + 1), values);
            return answer;
        };
    }
    QByteArray Read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    testutil::TFolderPhones phones;
    TWpdLog log;
    TIdCardsExt cards{sDarkExtLists{}, testutil::TFixedPerceivedTypes()};
    std::uint64_t now = 1000000;
    std::vector<int> sleeps;
    std::function<void()> onSleep;
    QTemporaryDir out;
};

TEST(WpdPaths, DeviceNamesOfPaths)
{
    const std::pair<const char*, const char*> cases[] = {
        {"#Phone/DCIM/a.jpg", "Phone"}, {"#Phone", "Phone"}, {"#", ""}, {"/a.jpg", ""}, {"", ""}, {"Phone/#x", ""}};
    for (const auto& [path, device] : cases)
        EXPECT_EQ(ExtractWpdDeviceName(QString::fromUtf8(path)), QString::fromUtf8(device)) << path;
    EXPECT_EQ(StripWpdPrefix(QStringLiteral("#Phone")), QStringLiteral("Phone"));
    EXPECT_EQ(StripWpdPrefix(QStringLiteral("Phone")), QStringLiteral("Phone"));
    EXPECT_EQ(StripWpdPrefix(QStringLiteral("##Phone")), QStringLiteral("#Phone"));
}

TEST(WpdContentTypes, CodesByTheTableInItsOrder)
{
    const TIdCardsExt cards(sDarkExtLists{}, testutil::TFixedPerceivedTypes());
    struct sCase
    {
        QString guid;
        bool nameRead;
        const char* name;
        std::int32_t code;
    };
    const sCase cases[] = {
        {eWpdContentGuid::Image, false, "", 1},
        {eWpdContentGuid::Video, false, "", 2},
        {eWpdContentGuid::Audio, false, "", 3},
        {eWpdContentGuid::Document, false, "", 4},
        {eWpdContentGuid::GenericFile, true, "clip.mp4", 5},
        {QStringLiteral("{9CD20ECF-3B50-414F-A641-E473FFE45751}"), false, "", 6},
        {QStringLiteral("{D269F96A-247C-4BFF-98FB-97F3C49220E6}"), false, "", 7},
        {eWpdContentGuid::Folder, true, "DCIM", 8},
        {eWpdContentGuid::FunctionalObject, false, "", 9},
        // The unspecified type goes by the original file name's kind.
        {eWpdContentGuid::Unspecified, true, "clip.MP4", 2},
        {eWpdContentGuid::Unspecified, true, "a.JPG", 1},
        {eWpdContentGuid::Unspecified, true, "song.mp3", 3},
        {eWpdContentGuid::Unspecified, true, "notes.txt", 5},
        {eWpdContentGuid::Unspecified, true, "noextension", 5},
        {eWpdContentGuid::Unspecified, false, "clip.MP4", 10},
        // The text is compared exactly.
        {eWpdContentGuid::Image.toLower(), false, "", 10},
        {QStringLiteral("EF2107D5-A52A-4243-A26B-62D4176D7603"), false, "", 10},
        {QString(), false, "", 10},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(WpdContentTypeCode(c.guid, c.nameRead, QString::fromUtf8(c.name), &cards), c.code)
            << c.guid.toStdString() << " " << c.name;
    // Without cards no name has a kind.
    EXPECT_EQ(WpdContentTypeCode(eWpdContentGuid::Unspecified, true, QStringLiteral("clip.mp4"), nullptr), 5);
}

TEST_F(WpdTest, DevicesListedOnceByNameAndBrokenOnesLeftOutSilently)
{
    QTemporaryDir folders;
    const auto made = [&](const char* name) {
        QDir(folders.path()).mkpath(QString::fromUtf8(name));
        return folders.path() + u'/' + QString::fromUtf8(name);
    };
    auto hooks = std::make_shared<TFolderDeviceHooks>();
    // The top object of "Hidden" is hidden, that of "Broken" cannot be read.
    hooks->onValues = [](const QString& id, sWpdValues& values) {
        if (id == kWpdDeviceObjectId && values.name.value == QStringLiteral("Hidden"))
            values.hidden.Set(true);
        return id == kWpdDeviceObjectId && values.name.value == QStringLiteral("Broken") ? eWpdResult::Fail
                                                                                          : eWpdResult::Ok;
    };
    sWpdSetup setup;
    setup.log = &log;
    setup.manager = MakeFolderWpdManager({{QStringLiteral("Phone"), made("one")},
                                          {QString(), made("Camera 2")},
                                          {QStringLiteral("Phone"), made("two")},
                                          {QStringLiteral("Hidden"), made("three")},
                                          {QStringLiteral("Broken"), made("four")},
                                          {QStringLiteral("Gone"), folders.path() + QStringLiteral("/missing")}},
                                         hooks);
    const TWpd wpd(std::move(setup));
    ASSERT_EQ(wpd.GetDeviceCount(), 2);
    // A device without a friendly name goes by its description.
    EXPECT_EQ(wpd.GetDevice(0)->DeviceName, QStringLiteral("Phone"));
    EXPECT_EQ(wpd.GetDevice(1)->DeviceName, QStringLiteral("Camera 2"));
    EXPECT_EQ(wpd.GetDevice(2), nullptr);
    EXPECT_EQ(wpd.GetDevice(-1), nullptr);
    // By name, exactly, with or without "#": the first of the name.
    EXPECT_EQ(wpd.FindDevice(QStringLiteral("#Phone")), wpd.GetDevice(0));
    EXPECT_EQ(wpd.FindDevice(QStringLiteral("Phone")), wpd.GetDevice(0));
    EXPECT_EQ(wpd.FindDevice(QStringLiteral("phone")), nullptr);
    EXPECT_EQ(wpd.FindDevice(QStringLiteral("#Phone/DCIM")), nullptr);
    EXPECT_EQ(wpd.FindDevice(QStringLiteral("#Camera 2")), wpd.GetDevice(1));
    EXPECT_EQ(wpd.GetDevice(0)->GetWpdDisplayPath(QStringLiteral("#Phone/DCIM/a.jpg")),
              folders.path() + QStringLiteral("/one/DCIM/a.jpg"));
    // Only the second of a name warns; the others' own failures are logged
    // where they happen (the openings), nothing more.
    EXPECT_EQ(log.With(QStringLiteral("There is already a device with the same name. This device will not be taken "
                                      "into account")),
              std::vector<QString>{QStringLiteral("EnumerateAllDevices|There is already a device with the same name. "
                                                  "This device will not be taken into account|2|Phone|-1")});
    EXPECT_EQ(log.Serious(),
              (std::vector<QString>{QStringLiteral("EnumerateAllDevices|There is already a device with the same name. "
                                                   "This device will not be taken into account"),
                                    QStringLiteral("Open|WPD failed!"), QStringLiteral("Open|WPD failed!"),
                                    QStringLiteral("Open|WPD failed! pPortableDeviceContent is NULL!")}));
}

TEST_F(WpdTest, ObjectValuesAndNamesThatCannotBeTaken)
{
    phones.Write(QStringLiteral("Card/.a.jpg"), "12345");
    const FILETIME time = UInt64ToFileTime(133537680000000000ull);
    ASSERT_TRUE(SetFileTime(phones.Folder() + QStringLiteral("/Card/.a.jpg"), nullptr, nullptr, &time));
    auto wpd = Make();
    TWpdDevice* device = wpd->FindDevice(QStringLiteral("Phone"));
    ASSERT_NE(device, nullptr);
    {
        TWpdObject object(device, QStringLiteral("Card/.a.jpg"), QStringLiteral("#Phone/Card"));
        EXPECT_EQ(object.GetName(), QString()) << "not read yet";
        ASSERT_EQ(object.Open(), 0);
        EXPECT_TRUE(object.IsOpen());
        EXPECT_EQ(object.GetName(), QStringLiteral(".a.jpg"));
        EXPECT_EQ(object.GetDeviceName(), QStringLiteral("Phone"));
        EXPECT_EQ(object.namesRead, 3);
        EXPECT_EQ(object.usContentType, eWpdContentGuid::Unspecified);
        EXPECT_EQ(object.eContentType, eWPD_CONTENT_TYPE::Image);
        EXPECT_EQ(object.iObjectSize, 5);
        EXPECT_EQ(object.ftDateModified, 133537680000000000ull);
        EXPECT_EQ(object.bHidden, 1);
        EXPECT_EQ(object.bCanDelete, 1);
        EXPECT_EQ(object.bSystem, 0);
        // Storages are functional objects, folders folders.
        TWpdObject storage(device, QStringLiteral("Card"), QStringLiteral("#Phone"));
        ASSERT_EQ(storage.Open(), 0);
        EXPECT_EQ(storage.eContentType, eWPD_CONTENT_TYPE::FunctionalObject);
        EXPECT_EQ(storage.GetName(), QStringLiteral("Card"));
        EXPECT_EQ(storage.namesRead, 2);
    }
    EXPECT_TRUE(log.Serious().empty());

    // Names that could not be read, or that would leave their folder, are
    // not taken: the object has no display name.
    struct sCase
    {
        const char* what;
        QString name;     // "-": not read
        QString original; // "-": not read
        QString shown;
        bool unsafeLogged;
    };
    const QString none = QStringLiteral("-");
    const sCase cases[] = {
        {"both unread", none, none, QString(), false},
        {"original unread", QStringLiteral("Shown"), none, QStringLiteral("Shown"), false},
        {"empty", QString(), QString(), QString(), true},
        {"dot", QStringLiteral("."), QStringLiteral("."), QString(), true},
        {"dot dot", QStringLiteral(".."), QStringLiteral(".."), QString(), true},
        {"slash", QStringLiteral("a/b"), QStringLiteral("../../x"), QString(), true},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), none, QString(), true},
        {"unsafe original, safe name", QStringLiteral("b.jpg"), QStringLiteral("../b.jpg"), QStringLiteral("b.jpg"),
         true},
    };
    for (const sCase& c : cases) {
        log.entries.clear();
        EditValues([&c, &none](const QString&, sWpdValues& values) {
            if (c.name == none)
                values.name.result = eWpdResult::Fail;
            else
                values.name.value = c.name;
            if (c.original == none)
                values.originalFileName.result = eWpdResult::Fail;
            else
                values.originalFileName.value = c.original;
        });
        TWpdObject object(device, QStringLiteral("Card/.a.jpg"), QStringLiteral("#Phone/Card"));
        ASSERT_EQ(object.Open(), 0) << c.what;
        EXPECT_EQ(object.GetName(), c.shown) << c.what;
        EXPECT_EQ(log.With(QStringLiteral("WPD unsafe object name skipped!")).empty(), !c.unsafeLogged) << c.what;
        EXPECT_EQ(log.With(QStringLiteral("WPD unrecovered ObjectNames!")).size(), c.shown.isEmpty() ? 1u : 0u)
            << c.what;
        if (c.shown.isEmpty()) {
            EXPECT_EQ(object.usObjectName, QStringLiteral("?/:<Unknown>")) << c.what;
            EXPECT_EQ(object.usObjectOriginalFileName, QStringLiteral("?/:<Unknown>")) << c.what;
            // Unnamed, the unspecified type has no kind.
            EXPECT_EQ(object.eContentType, eWPD_CONTENT_TYPE::Ignored) << c.what;
        }
        if (c.name == none && c.original == none) {
            EXPECT_EQ(log.With(QStringLiteral("WPD unrecovered ObjectNames!")),
                      std::vector<QString>{
                          QStringLiteral("RetrieveObjectNames|WPD unrecovered ObjectNames!|2|Path=\"#Phone/Card\" "
                                         "ObjectOriginalFileName=\"?/:<Unknown>\" ObjectName=\"?/:<Unknown>\" "
                                         "ObjectID=\"Card/.a.jpg\"|")
                          + QString::number(eWpdResult::Fail)});
        }
    }

    // Each value may fail alone; the others are read.
    phones.hooks->onValues = nullptr;
    phones.hooks->failingValues = eWpdValueBit::Size | eWpdValueBit::ContentType | eWpdValueBit::CanDelete;
    log.entries.clear();
    TWpdObject object(device, QStringLiteral("Card/.a.jpg"), QStringLiteral("#Phone/Card"));
    ASSERT_EQ(object.Open(), 0);
    EXPECT_EQ(object.iObjectSize, -1);
    EXPECT_EQ(object.eContentType, eWPD_CONTENT_TYPE::Unread);
    EXPECT_EQ(object.ftDateModified, 133537680000000000ull);
    EXPECT_EQ(object.bHidden, 1);
    EXPECT_EQ(object.GetName(), QStringLiteral(".a.jpg"));
    EXPECT_EQ(log.With(QStringLiteral("WPD unrecovered data!")).size(), 3u);

    // An object the device does not have cannot be opened and keeps its
    // first values.
    log.entries.clear();
    TWpdObject gone(device, QStringLiteral("Card/none.jpg"), QString());
    EXPECT_EQ(gone.Open(), eWpdResult::FileNotFound);
    EXPECT_FALSE(gone.IsOpen());
    EXPECT_EQ(gone.iObjectSize, -1);
    EXPECT_EQ(gone.eContentType, eWPD_CONTENT_TYPE::Unread);
    EXPECT_EQ(gone.GetName(), QString());
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_TRUE(log.entries[0].startsWith(QStringLiteral("Open|WPD failed!|4|"))) << log.entries[0].toStdString();
    // Identifiers that climb out of the device's folder name nothing.
    phones.Write(QStringLiteral("../outside.txt"), "x");
    for (const char* id : {"../outside.txt", "Card/../../outside.txt", "/etc/passwd", "Card//.a.jpg"}) {
        TWpdObject outside(device, QString::fromUtf8(id), QString());
        EXPECT_EQ(outside.Open(), eWpdResult::FileNotFound) << id;
    }
}

TEST_F(WpdTest, BusyDevicesAreAskedAgainUntilTheirTimeIsUp)
{
    phones.Write(QStringLiteral("Card/a.jpg"), "1234567");
    struct sCase
    {
        const char* what;
        std::int32_t seconds;
        std::int32_t busy;
        bool cancel;
        std::int32_t result;
        std::size_t sleeps;
        bool busyLogged;
    };
    const sCase cases[] = {
        {"no time: fails at once", 0, 1, false, eWpdResult::Busy, 0, true},
        {"free again in time", 2, 3, false, 0, 3, false},
        {"busy beyond the time", 2, 100, false, eWpdResult::Busy, 10, true},
        {"cancelled after the first wait", 2, 100, true, eWpdResult::Busy, 1, false},
    };
    for (const sCase& c : cases) {
        auto wpd = Make(c.seconds);
        TWpdDevice* device = wpd->FindDevice(QStringLiteral("Phone"));
        ASSERT_NE(device, nullptr);
        log.entries.clear();
        sleeps.clear();
        std::atomic<bool> cancel{false};
        onSleep = [&] { cancel = c.cancel; };
        phones.hooks->busyAnswers = c.busy;
        TWpdObject object(device, QStringLiteral("Card/a.jpg"), QStringLiteral("#Phone/Card"));
        EXPECT_EQ(object.Open(&cancel), c.result) << c.what;
        EXPECT_EQ(sleeps.size(), c.sleeps) << c.what;
        for (int ms : sleeps)
            EXPECT_EQ(ms, 200);
        EXPECT_EQ(log.With(QStringLiteral("WPD failed! Ressource busy!")).size(), c.busyLogged ? 1u : 0u) << c.what;
        if (c.busyLogged) {
            EXPECT_TRUE(log.With(QStringLiteral("WPD failed! Ressource busy!"))[0].startsWith(
                QStringLiteral("Open|WPD failed! Ressource busy!|64|Path=")));
        }
        EXPECT_EQ(log.With(QStringLiteral("WPD failed!")).size(), c.result == 0 ? 0u : 1u) << c.what;
        EXPECT_EQ(object.IsOpen(), c.result == 0);
        phones.hooks->busyAnswers = 0;
    }
    // A busy stream is asked again the same way.
    onSleep = nullptr;
    auto wpd = Make();
    TWpdObject object(wpd->FindDevice(QStringLiteral("Phone")), QStringLiteral("Card/a.jpg"), QString());
    ASSERT_EQ(object.Open(), 0);
    sleeps.clear();
    phones.hooks->busyAnswers = 2;
    EXPECT_EQ(object.Copy(out.path() + QStringLiteral("/a.jpg")), 0);
    EXPECT_EQ(sleeps.size(), 2u);
    EXPECT_EQ(Read(out.path() + QStringLiteral("/a.jpg")), QByteArray("1234567"));
}

TEST_F(WpdTest, CopiesAreWholeOrLeaveNothing)
{
    const QByteArray content = testutil::PseudoRandomBytes(50000, 3);
    phones.Write(QStringLiteral("Card/big.bin"), content);
    auto wpd = Make();
    TWpdDevice* device = wpd->FindDevice(QStringLiteral("Phone"));
    ASSERT_NE(device, nullptr);
    const QString target = out.path() + QStringLiteral("/sub/dir/big.bin");

    struct sCase
    {
        const char* what;
        std::int64_t announced; // -2: the device's own; -1: not read
        std::int64_t lossAfterReads; // -1: none
        bool cancel;
        std::uint32_t piece; // 0: the device's transfer size
        std::int32_t result;
        const char* logged; // a description that must be logged
    };
    const sCase cases[] = {
        {"whole", -2, -1, false, 4096, 0, nullptr},
        {"whole in one piece", -2, -1, false, 0, 0, nullptr},
        {"size never read", -1, -1, false, 4096, eWpdResult::Fail, "WPD failed! All bytes not read! (50000/-1)"},
        {"more bytes than the size", 40000, -1, false, 4096, eWpdResult::Fail,
         "WPD failed! All bytes not read! (40960/40000)"},
        {"fewer bytes than the size", 60000, -1, false, 4096, eWpdResult::Fail,
         "WPD failed! All bytes not read! (50000/60000)"},
        {"device lost on the way", -2, 3, false, 4096, eWpdResult::Fail,
         "WPD failed! All bytes not read! (12288/50000)"},
        {"cancelled on the way", -2, -1, true, 4096, eWpdResult::Fail, "WPD failed! All bytes not read! (4096/50000)"},
        {"cancelled with the last piece", -2, -1, true, 0, eWpdResult::Abort, nullptr},
    };
    for (const sCase& c : cases) {
        log.entries.clear();
        phones.hooks->readPiece = c.piece;
        EditValues([&c](const QString&, sWpdValues& values) {
            if (c.announced == -1)
                values.size.result = eWpdResult::Fail;
            else if (c.announced >= 0)
                values.size.value = c.announced;
        });
        TWpdObject object(device, QStringLiteral("Card/big.bin"), QStringLiteral("#Phone/Card"));
        ASSERT_EQ(object.Open(), 0) << c.what;
        if (c.lossAfterReads >= 0)
            phones.hooks->lossAfterCalls = phones.hooks->AllCalls() + 1 + c.lossAfterReads;
        std::atomic<bool> cancel{c.cancel};
        EXPECT_EQ(object.Copy(target, &cancel), c.result) << c.what;
        phones.hooks->lossAfterCalls = -1;
        if (c.result == 0) {
            EXPECT_EQ(Read(target), content) << c.what;
            EXPECT_TRUE(log.Serious().empty()) << c.what;
        } else {
            EXPECT_FALSE(QFileInfo::exists(target)) << c.what << ": nothing left behind";
        }
        if (c.logged != nullptr) {
            const auto entries = log.With(QString::fromUtf8(c.logged));
            ASSERT_EQ(entries.size(), 1u) << c.what;
            EXPECT_EQ(entries[0].section(u'|', 0, 0), QStringLiteral("Copy"));
            EXPECT_EQ(entries[0].section(u'|', 2, 2), QStringLiteral("4"));
        }
        if (c.lossAfterReads >= 0) {
            EXPECT_EQ(log.With(QStringLiteral("WPD failed!")).size(), 1u) << "the read's failure";
        }
        QFile::remove(target);
    }
    phones.hooks->onValues = nullptr;
    phones.hooks->readPiece = 4096;

    // A disk that takes fewer bytes than it is given fails the copy: here a
    // file size limit below the object's.
    {
        TWpdObject object(device, QStringLiteral("Card/big.bin"), QStringLiteral("#Phone/Card"));
        ASSERT_EQ(object.Open(), 0);
        log.entries.clear();
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        rlimit small = limit;
        small.rlim_cur = 10000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::int32_t result = object.Copy(target);
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(result, eWpdResult::Fail);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(log.With(QStringLiteral("WPD failed! Cannot write file:")).size(), 1u);
    }
    // A destination that cannot be made.
    {
        TWpdObject object(device, QStringLiteral("Card/big.bin"), QStringLiteral("#Phone/Card"));
        ASSERT_EQ(object.Open(), 0);
        log.entries.clear();
        const QString blocked = out.path() + QStringLiteral("/file");
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(object.Copy(blocked + QStringLiteral("/big.bin")), eWpdResult::Fail);
        EXPECT_EQ(log.With(QStringLiteral("WPD failed! Cannot create file:")),
                  std::vector<QString>{QStringLiteral("Copy|WPD failed! Cannot create file:|4|") + blocked
                                       + QStringLiteral("/big.bin|-1")});
        EXPECT_EQ(log.With(QStringLiteral("WPD failed! All bytes not read! (0/50000)")).size(), 1u);
    }
    // An object never opened has no device to read from.
    log.entries.clear();
    TWpdObject closed(device, QStringLiteral("Card/big.bin"), QString());
    EXPECT_EQ(closed.Copy(target), eWpdResult::Fail);
    EXPECT_EQ(log.With(QStringLiteral("WPD failed! pPortableDeviceContent is NULL!")).size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(WpdTest, AnOpenObjectHoldsItsDeviceAgainstOtherThreads)
{
    phones.Write(QStringLiteral("Card/a.jpg"), "a");
    phones.Write(QStringLiteral("Card/b.jpg"), "b");
    auto wpd = Make();
    TWpdDevice* device = wpd->FindDevice(QStringLiteral("Phone"));
    ASSERT_NE(device, nullptr);
    const auto openElsewhere = [device] {
        return std::async(std::launch::async, [device] {
            TWpdObject object(device, QStringLiteral("Card/b.jpg"), QString());
            return object.Open();
        });
    };
    // Two objects of one thread, both freed: the device is free.
    {
        TWpdObject a(device, QStringLiteral("Card/a.jpg"), QString());
        TWpdObject b(device, QStringLiteral("Card/b.jpg"), QString());
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(b.Open(), 0);
        // Opened again: still held once by it.
        ASSERT_EQ(b.Open(), 0);
    }
    auto free = openElsewhere();
    ASSERT_EQ(free.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(free.get(), 0);

    // While one is open, another thread waits for it; closed, the device is
    // free again (a failed opening holds nothing).
    TWpdObject held(device, QStringLiteral("Card/a.jpg"), QString());
    TWpdObject failed(device, QStringLiteral("Card/none.jpg"), QString());
    ASSERT_EQ(held.Open(), 0);
    EXPECT_LT(failed.Open(), 0);
    auto waiting = openElsewhere();
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    held.Close();
    held.Close(); // once only
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
}

TEST_F(WpdTest, WalksFetchTenObjectsAtATime)
{
    for (int i = 0; i < 25; ++i)
        phones.Write(QStringLiteral("Card/Many/f%1.jpg").arg(i, 2, 10, QLatin1Char('0')), "x");
    auto wpd = Make();
    TWpdDevice* device = wpd->FindDevice(QStringLiteral("Phone"));
    ASSERT_EQ(device->Open(), 0);
    struct sCase
    {
        const char* what;
        bool fullBatchFalse;
        std::int32_t stopAfter;
        std::size_t files;
        std::int64_t fetches;
        int pauses;
    };
    const sCase cases[] = {
        {"batches of 10, 10 and 5", false, -1, 25, 3, 3},
        {"a full batch that ends the folder", true, -1, 10, 1, 1},
        {"a stop ends the walk at the next object", false, 12, 12, 2, 2},
    };
    for (const sCase& c : cases) {
        phones.hooks->fullBatchFalse = c.fullBatchFalse;
        phones.hooks->ResetCounts();
        TWalker walker;
        walker.stopAfter = c.stopAfter;
        device->EnumerateAllContent(walker, QStringLiteral("Card/Many"), QStringLiteral("#Phone/Card/Many"));
        EXPECT_EQ(walker.files.size(), c.files) << c.what;
        EXPECT_EQ(phones.hooks->Calls(eWpdCall::Next), c.fetches) << c.what;
        EXPECT_EQ(walker.pauses, c.pauses) << c.what << ": a pause after each batch";
        EXPECT_EQ(phones.hooks->Calls(eWpdCall::GetValues), std::int64_t(c.files)) << c.what;
        EXPECT_EQ(walker.folders, QStringList{QStringLiteral("#Phone/Card/Many")}) << c.what;
        if (!walker.files.empty()) {
            EXPECT_EQ(walker.files[0].path, QStringLiteral("#Phone/Card/Many/f00.jpg"));
        }
    }
}

TEST_F(WpdTest, WhatTheWalkHandsOnAndWhatItLeavesOut)
{
    const QString longName = QString(300, u'n') + QStringLiteral(".jpg");
    for (const char* name : {"a.jpg", ".h.jpg", "sys.jpg", "untyped.jpg", "ignored.dat", "long.jpg", "unsafe.jpg"})
        phones.Write(QStringLiteral("Card/") + QString::fromUtf8(name), "12345");
    phones.Write(QStringLiteral("Card/sub/b.jpg"), "123");
    phones.MakeFolder(QStringLiteral("Card/empty"));
    EditValues([&longName](const QString& name, sWpdValues& values) {
        if (name == QStringLiteral("sys.jpg"))
            values.system.Set(true);
        else if (name == QStringLiteral("untyped.jpg"))
            values.contentType.result = eWpdResult::Fail;
        else if (name == QStringLiteral("ignored.dat"))
            values.originalFileName.result = eWpdResult::Fail;
        else if (name == QStringLiteral("long.jpg"))
            values.originalFileName.value = longName;
        else if (name == QStringLiteral("unsafe.jpg"))
            values.originalFileName.value = values.name.value = QStringLiteral("..");
    });
    auto wpd = Make();
    TWpdDevice* device = wpd->FindDevice(QStringLiteral("Phone"));
    ASSERT_EQ(device->Open(), 0);
    TWalker walker;
    walker.verbose = true;
    device->EnumerateAllContent(walker, kWpdDeviceObjectId, QStringLiteral("#Phone"));

    // Files in the device's order, depth first; hidden ones marked, a type
    // that could not be read taken as a file, names cut to 259 characters.
    const QString cut = longName.left(259);
    EXPECT_EQ(walker.Paths(), QStringList({QStringLiteral("#Phone/Card/.h.jpg"), QStringLiteral("#Phone/Card/a.jpg"),
                                           QStringLiteral("#Phone/Card/") + cut, QStringLiteral("#Phone/Card/sub/b.jpg"),
                                           QStringLiteral("#Phone/Card/untyped.jpg")}));
    EXPECT_EQ(walker.folders, QStringList({QStringLiteral("#Phone"), QStringLiteral("#Phone/Card"),
                                           QStringLiteral("#Phone/Card/empty"), QStringLiteral("#Phone/Card/sub")}));
    ASSERT_EQ(walker.files.size(), 5u);
    EXPECT_EQ(walker.files[0].attributes, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(walker.files[1].attributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(walker.files[1].size, 5u);
    EXPECT_EQ(walker.files[1].objectId, QStringLiteral("Card/a.jpg"));
    EXPECT_EQ(walker.files[3].size, 3u);
    for (const sWalked& f : walker.files)
        EXPECT_FALSE(f.open) << "the device is free while a file is admitted";
    // The visible names, once Verbose is logged.
    const auto visible = log.With(QStringLiteral("Device visible filenames"));
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0], QStringLiteral("EnumerateAllContent|Device visible filenames|1|\r\n#Phone/Card/.h.jpg\r\n"
                                         "#Phone/Card/a.jpg\r\n#Phone/Card/")
                              + cut + QStringLiteral("\r\n#Phone/Card/sub/b.jpg\r\n#Phone/Card/untyped.jpg\r\n|-1"));
    EXPECT_EQ(log.With(QStringLiteral("WPD unsafe object name skipped!")).size(), 2u);

    // The folder tree's listing keeps system objects and leaves the ignored
    // and the unnamed out; its objects stay open.
    std::vector<std::unique_ptr<TWpdObject>> folders;
    std::vector<std::unique_ptr<TWpdObject>> files;
    device->EnumerateObjectContent(QStringLiteral("Card"), QStringLiteral("#Phone/Card"), &folders, &files);
    QStringList names;
    for (const auto& f : folders)
        names.push_back(f->GetName() + u'/');
    for (const auto& f : files) {
        names.push_back(f->GetName().left(8));
        EXPECT_TRUE(f->IsOpen());
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("empty/"), QStringLiteral("sub/"), QStringLiteral(".h.jpg"),
                                  QStringLiteral("a.jpg"), QStringLiteral("nnnnnnnn"), QStringLiteral("sys.jpg"),
                                  QStringLiteral("untyped.")}));
    files.clear();
    device->EnumerateObjectContent(QStringLiteral("Card"), QStringLiteral("#Phone/Card"), nullptr, &files);
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(folders.size(), 2u);

    // A folder that cannot be listed is logged and walked no further.
    log.entries.clear();
    TWalker none;
    device->EnumerateAllContent(none, QStringLiteral("Card/nowhere"), QStringLiteral("#Phone/Card/nowhere"));
    EXPECT_TRUE(none.folders.isEmpty());
    EXPECT_EQ(log.With(QStringLiteral("WPD failed!")),
              std::vector<QString>{QStringLiteral("RecursiveEnumerate|WPD failed!|4||")
                                   + QString::number(eWpdResult::FileNotFound)});
}

TEST_F(WpdTest, ThePathsObjectIsFoundNameByName)
{
    phones.Write(QStringLiteral("Internal storage/DCIM/a.jpg"), "a");
    phones.Write(QStringLiteral("Internal storage/Music/DCIM"), "a file named as the folder");
    phones.Write(QStringLiteral("a.jpg"), "at the top");
    auto wpd = Make();
    TWpdDevice* device = wpd->FindDevice(QStringLiteral("Phone"));
    ASSERT_EQ(device->Open(), 0);
    struct sCase
    {
        const char* path;
        const char* id; // empty: nothing found
        const char* folder;
    };
    const sCase cases[] = {
        {"#Phone/Internal storage/DCIM", "Internal storage/DCIM", "Internal storage/DCIM"},
        {"#Phone/Internal storage", "Internal storage", "Internal storage"},
        {"#Phone/Internal storage/DCIM/a.jpg", "Internal storage/DCIM/a.jpg", "Internal storage/DCIM"},
        {"#Phone/a.jpg", "a.jpg", ""},
        // A file named as the last folder asked for is taken as it stands.
        {"#Phone/Internal storage/Music/DCIM", "Internal storage/Music/DCIM", "Internal storage/Music"},
        // A file before the end ends the search with it.
        {"#Phone/a.jpg/more", "a.jpg", ""},
        {"#Phone", "", ""},
        {"#Phone/", "", ""},
        {"#Phone/Internal storage/Nope", "", ""},
        {"#Phone/Nope/DCIM", "", ""},
        {"#Phone/internal storage/DCIM", "", ""},
    };
    for (const sCase& c : cases) {
        WpdObjectRef ref{QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"), 1};
        device->DetermineWpdObject(ref, QString::fromUtf8(c.path));
        EXPECT_EQ(ref.objectId, QString::fromUtf8(c.id)) << c.path;
        EXPECT_EQ(ref.objectPath, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(ref.deviceName, *c.id != 0 ? QStringLiteral("Phone") : QString()) << c.path;
        EXPECT_EQ(ref.flag, 0);
    }
    EXPECT_TRUE(log.With(QStringLiteral("WPD failed!")).empty());
}

// One enumeration a folder, one fetch per ten of its children (and the
// empty one that ends a full last batch), one values read an object.
TEST_F(WpdTest, AWalkAsksTheDeviceOncePerFolderBatchAndObject)
{
    for (int folder = 0; folder < 100; ++folder)
        for (int file = 0; file < 10; ++file)
            phones.Write(QStringLiteral("Card/d%1/f%2").arg(folder).arg(file), "x");
    auto wpd = Make();
    TWpdDevice* device = wpd->FindDevice(QStringLiteral("Phone"));
    ASSERT_EQ(device->Open(), 0);
    phones.hooks->ResetCounts();
    TWalker walker;
    device->EnumerateAllContent(walker, QStringLiteral("Card"), QStringLiteral("#Phone/Card"));
    EXPECT_EQ(walker.files.size(), 1000u);
    EXPECT_EQ(phones.hooks->Calls(eWpdCall::EnumObjects), 101);
    EXPECT_EQ(phones.hooks->Calls(eWpdCall::Next), 11 + 100 * 2);
    EXPECT_EQ(phones.hooks->Calls(eWpdCall::GetValues), 1100);
    EXPECT_EQ(phones.hooks->Calls(eWpdCall::GetStream), 0);
}

} // namespace
