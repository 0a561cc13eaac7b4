// The room of the archive tool's copies in the cache, on its own: whatever
// rooms are taken, given back, recounted beside others, kept for a search or
// deleted to make room, the count is the bytes of the copies on disk plus
// the rooms taken and not given back, and neither the cap nor the volume's
// margin is passed.

#include "devices/ZipCopies.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/ForkedChild.h"
#include "common/TestUtil.h"
#include "devices/Zip.h"
#include "platform/SharedClaims.h"

namespace {

class ZipCopiesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString Folder() const { return root.path() + QStringLiteral("/ZIP"); }
    QString P(const QString& relative) const { return Folder() + u'/' + relative; }
    // A file of size bytes below the folder, made hoursAgo hours ago.
    void Write(const QString& relative, int size, int hoursAgo = 0)
    {
        QDir().mkpath(QFileInfo(P(relative)).path());
        ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(P(relative)), QByteArray(size, 'c')));
        if (hoursAgo == 0)
            return;
        QFile file(P(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 * hoursAgo),
                                     QFileDevice::FileModificationTime));
    }
    // The bytes of the copies on disk, the work folders of runs (directly
    // in the folder) left out.
    std::uint64_t OnDisk() const
    {
        std::uint64_t bytes = 0;
        for (QDirIterator it(Folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QFileInfo info = it.nextFileInfo();
            if (!info.filePath().mid(Folder().size() + 1).startsWith(QStringLiteral(".zip-")))
                bytes += std::uint64_t(info.size());
        }
        return bytes;
    }
    sCopyRoomAsk Ask(std::uint64_t least, std::uint64_t most, bool batch) const
    {
        sCopyRoomAsk ask;
        ask.least = least;
        ask.most = most;
        ask.leastOnVolume = CopyBlockBytes(least, block);
        ask.mostOnVolume = CopyBlockBytes(most, block);
        ask.block = block;
        ask.batch = batch;
        ask.cap = cap;
        ask.margin = margin;
        ask.freeSpace = freeSpace;
        return ask;
    }

    QTemporaryDir root;
    std::uint64_t cap = 10000;
    std::uint64_t block = 1;
    std::int64_t margin = 0;
    std::function<std::int64_t()> freeSpace;
};

// One thread's rooms, step by step: each step's room is taken (of the bytes
// given) or refused, the files left are those named, and after every step
// the count is the copies on disk plus the rooms still held. A room taken
// while others are held and counted again from the folder keeps them
// counted; the oldest copies go first and the copies kept for a search stay
// while others can go; a batch takes at most half the room with the kept
// copies and the rooms held, a room alone takes the kept copies' place only
// when nothing else is left.
TEST_F(ZipCopiesTest, TheCountIsTheCopiesOnDiskAndTheRoomsHeld)
{
    Write(QStringLiteral("H/1/o0"), 2000, 10);
    Write(QStringLiteral("H/1/o1"), 2000, 9);
    Write(QStringLiteral("H/1/o2"), 2000, 8);
    Write(QStringLiteral("H/1/o3"), 2000, 7);
    // A run writing now: neither counted among the copies nor deleted.
    Write(QStringLiteral(".zip-Ab12Cd/part"), 3000);
    TZipCopyKeep keep;
    std::vector<std::unique_ptr<TCopyRoom>> held;
    const auto heldBytes = [&] {
        std::uint64_t bytes = 0;
        for (const auto& room : held)
            bytes += room ? room->Bytes() : 0;
        return bytes;
    };
    std::uint64_t placed = 0; // of the rooms held, what their copies used
    struct sStep
    {
        const char* what;
        std::function<void()> act;
        std::uint64_t taken; // the last room's bytes, ~0 when none was asked for
        int state;
        QStringList files;
    };
    const auto take = [&](std::uint64_t least, std::uint64_t most, bool batch, TZipCopyKeep* with) {
        sCopyRoomAsk ask = Ask(least, most, batch);
        ask.keep = with;
        held.push_back(std::make_unique<TCopyRoom>(Folder(), ask));
    };
    const auto place = [&](const QString& relative, int size, bool kept) {
        const QString from = P(QStringLiteral(".zip-Ab12Cd/new"));
        ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(from), QByteArray(size, 'n')));
        QDir().mkpath(QFileInfo(P(relative)).path());
        TCopyRoom& room = *held.back();
        ASSERT_TRUE(room.Place(from, P(relative), std::uint64_t(size), kept ? std::uint64_t(size) : 0));
        placed += std::min<std::uint64_t>(std::uint64_t(size), room.Bytes() - std::min(room.Bytes(), placed));
    };
    const std::uint64_t none = ~std::uint64_t(0);
    const QString work = QStringLiteral(".zip-Ab12Cd/part");
    const sStep steps[] = {
        {"a room that fits", [&] { take(1500, 1500, false, nullptr); }, 1500, eCopyRoom::Taken,
         {work, "H/1/o0", "H/1/o1", "H/1/o2", "H/1/o3"}},
        // 8,000 + 1,500 held and 1,500 asked pass 10,000: counted again, the
        // first room still held, the oldest go until 7,500 hold all three.
        {"a room past the cap, another held", [&] { take(1500, 1500, false, nullptr); }, 1500, eCopyRoom::Taken,
         {work, "H/1/o2", "H/1/o3"}},
        {"a copy smaller than its room", [&] { place(QStringLiteral("H/1/c0"), 1000, false); }, none,
         eCopyRoom::Taken, {work, "H/1/c0", "H/1/o2", "H/1/o3"}},
        {"rooms given back", [&] {
             held.clear();
             placed = 0;
         }, none, eCopyRoom::Taken, {work, "H/1/c0", "H/1/o2", "H/1/o3"}},
        // Half of 10,000 for a batch: 5,000, of which it takes what it asks.
        {"a batch kept for a search", [&] { take(500, 4000, true, &keep); }, 4000, eCopyRoom::Taken,
         {work, "H/1/c0", "H/1/o2", "H/1/o3"}},
        {"its copies kept", [&] {
             place(QStringLiteral("K/1/k0"), 2000, true);
             place(QStringLiteral("K/1/k1"), 2000, true);
         }, none, eCopyRoom::Taken, {work, "H/1/c0", "H/1/o2", "H/1/o3", "K/1/k0", "K/1/k1"}},
        // 4,000 kept and 0 held leave 1,000 of the half.
        {"a second batch shrinks", [&] { take(500, 3000, true, &keep); }, 1000, eCopyRoom::Taken,
         {work, "H/1/c0", "H/1/o2", "H/1/o3", "K/1/k0", "K/1/k1"}},
        {"a third one finds none", [&] { take(500, 3000, true, &keep); }, 0, eCopyRoom::Full,
         {work, "H/1/c0", "H/1/o2", "H/1/o3", "K/1/k0", "K/1/k1"}},
        // 9,000 copies and 1,000 held: the copies not kept go, the kept stay.
        {"a room alone beside kept copies", [&] { take(4000, 4000, false, nullptr); }, 4000, eCopyRoom::Taken,
         {work, "K/1/k0", "K/1/k1"}},
        // Nothing left to go but the kept copies: they make the room.
        {"a room alone with only kept copies left", [&] { take(2000, 2000, false, nullptr); }, 2000,
         eCopyRoom::Taken, {work, "K/1/k1"}},
        {"a room past the cap itself", [&] { take(10001, 10001, false, nullptr); }, 0, eCopyRoom::Full,
         {work, "K/1/k1"}},
        {"everything given back", [&] {
             held.clear();
             placed = 0;
             keep.ReleaseAll();
         }, none, eCopyRoom::Taken, {work, "K/1/k1"}},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        if (step.taken != none) {
            EXPECT_EQ(held.back()->State(), step.state);
            EXPECT_EQ(held.back()->Bytes(), step.taken);
        }
        EXPECT_EQ(testutil::FilesBelow(Folder()), step.files);
        EXPECT_EQ(TCopyRoom::Count(Folder()), OnDisk() + heldBytes() - placed);
        EXPECT_LE(TCopyRoom::Count(Folder()), cap);
    }
}

// One thread asking room after room of 256 KiB and keeping every one, under
// a cap of 8 MiB: 32 are taken, the others refused, however often the copies
// are counted again.
TEST_F(ZipCopiesTest, RoomsHeldNeverPassTheCap)
{
    cap = std::uint64_t(8) << 20;
    Write(QStringLiteral("H/1/old"), 1 << 20, 5);
    std::vector<std::unique_ptr<TCopyRoom>> held;
    int taken = 0;
    for (int i = 0; i < 40; ++i) {
        held.push_back(std::make_unique<TCopyRoom>(Folder(), Ask(256 << 10, 256 << 10, false)));
        taken += held.back()->Taken() ? 1 : 0;
        ASSERT_LE(TCopyRoom::Count(Folder()), cap);
    }
    EXPECT_EQ(taken, 32);
    EXPECT_EQ(TCopyRoom::Count(Folder()), cap);
    EXPECT_TRUE(testutil::FilesBelow(Folder()).isEmpty());
}

// The volume keeps its margin free beyond every room held: a room that
// fits alone is refused beside another as the margin would be passed, the
// copies not kept having gone first to make room.
TEST_F(ZipCopiesTest, TheMarginHoldsAgainstEveryRoomHeld)
{
    margin = 50000000;
    cap = std::uint64_t(8) << 30;
    // A volume of 110 MiB, of which the files below the folder take their part.
    const std::int64_t volume = std::int64_t(110) << 20;
    freeSpace = [&] { return volume - std::int64_t(OnDisk()); };
    Write(QStringLiteral("H/1/old"), 10000000, 5);
    std::vector<std::unique_ptr<TCopyRoom>> held;
    // 105,343,360 free: a first room of 50,000,000 leaves 55,343,360
    // beyond the margin; a second as large, which fits alone, does not fit
    // beside it, even once the old copy went; what is left goes to a third.
    for (const auto& [bytes, state, files] :
         {std::tuple{std::uint64_t(50000000), int(eCopyRoom::Taken), QStringList{"H/1/old"}},
          std::tuple{std::uint64_t(50000000), int(eCopyRoom::LowSpace), QStringList{}},
          std::tuple{std::uint64_t(15000000), int(eCopyRoom::Taken), QStringList{}},
          std::tuple{std::uint64_t(400000), int(eCopyRoom::LowSpace), QStringList{}}}) {
        SCOPED_TRACE(bytes);
        held.push_back(std::make_unique<TCopyRoom>(Folder(), Ask(bytes, bytes, false)));
        EXPECT_EQ(held.back()->State(), state);
        EXPECT_EQ(testutil::FilesBelow(Folder()), files);
        std::uint64_t rooms = 0;
        for (const auto& room : held)
            rooms += room->Bytes();
        EXPECT_GE(freeSpace() - std::int64_t(rooms), margin);
    }
}

// The volume fills by blocks: many copies much smaller than a block, on a
// volume of blocks of 4 KiB with 1 MiB beyond its margin, take a block each,
// so a batch holds as many as half of those blocks and the volume keeps its
// margin once they are placed, while the cap still counts their bytes.
TEST_F(ZipCopiesTest, AVolumeFillsByBlocks)
{
    margin = 50000000;
    cap = std::uint64_t(8) << 30;
    const std::int64_t volume = margin + (std::int64_t(1) << 20);
    const struct
    {
        std::uint64_t block;
        int size;
        int fit; // members of a batch of 1,000
    } cases[] = {{4096, 32, 128}, {4096, 0, 128}, {4096, 4097, 64}, {1, 32, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.block) + " " + std::to_string(c.size));
        QDir(Folder()).removeRecursively();
        block = c.block;
        // The volume's free space as blocks leave it.
        freeSpace = [&] {
            std::int64_t used = 0;
            for (QDirIterator it(Folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
                used += std::int64_t(CopyBlockBytes(std::uint64_t(it.nextFileInfo().size()), c.block));
            return volume - used;
        };
        const std::uint64_t one = std::uint64_t(c.size);
        sCopyRoomAsk ask = Ask(one, one * 1000, true);
        ask.mostOnVolume = CopyBlockBytes(one, block) * 1000;
        TCopyRoom room(Folder() + QString::number(c.block) + QString::number(c.size), ask);
        ASSERT_TRUE(room.Taken());
        int fit = 0;
        std::uint64_t bytes = 0;
        std::uint64_t onVolume = 0;
        while (fit < 1000 && bytes + one <= room.Bytes() && onVolume + CopyBlockBytes(one, block) <= room.OnVolume()) {
            ++fit;
            bytes += one;
            onVolume += CopyBlockBytes(one, block);
        }
        EXPECT_EQ(fit, c.fit);
        EXPECT_GE(freeSpace() - std::int64_t(onVolume), margin);
    }
}

// Rooms never wait for this process's copies to be read: with 4,000 of the
// half of 10,000 kept for reading, a batch asking 3,000 takes the 1,000
// left at once, another batch finds none and is refused at once, and a
// room alone asking 6,000 takes the place of the kept copies.
TEST_F(ZipCopiesTest, ARoomShortOfKeptCopiesIsTakenOrRefusedAtOnce)
{
    TZipCopyKeep keep;
    {
        sCopyRoomAsk ask = Ask(4000, 4000, true);
        ask.keep = &keep;
        TCopyRoom room(Folder(), ask);
        ASSERT_TRUE(room.Taken());
        for (const char* name : {"K/1/a", "K/2/b"}) {
            const QString from = P(QStringLiteral(".zip-Ab12Cd/x"));
            QDir().mkpath(QFileInfo(from).path());
            ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(from), QByteArray(2000, 'k')));
            QDir().mkpath(QFileInfo(P(QLatin1String(name))).path());
            ASSERT_TRUE(room.Place(from, P(QLatin1String(name)), 2000, 2000));
        }
    }
    ASSERT_EQ(keep.Count(), 2u);
    sCopyRoomAsk ask = Ask(500, 3000, true);
    ask.keep = &keep;
    const TCopyRoom first(Folder(), ask);
    EXPECT_TRUE(first.Taken());
    EXPECT_EQ(first.Bytes(), 1000u);
    const TCopyRoom second(Folder(), ask);
    EXPECT_FALSE(second.Taken());
    EXPECT_EQ(second.State(), eCopyRoom::Full);
    const TCopyRoom alone(Folder(), Ask(6000, 6000, false));
    EXPECT_TRUE(alone.Taken());
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("K/1/a"))) && QFileInfo::exists(P(QStringLiteral("K/2/b"))));
    keep.ReleaseAll();
    EXPECT_EQ(keep.Count(), 0u);
}

// A copy in its reader's hands is never deleted to make room: a room alone
// takes the place of a kept copy that no reader holds, and is refused where
// only the held one could go. The held copy counts as room coming free for
// another thread, not for its holder, nor once its holder waits for room.
TEST_F(ZipCopiesTest, ACopyInItsReadersHandsIsNeverDeleted)
{
    TZipCopyKeep keep;
    const QString held = P(QStringLiteral("K/1/a"));
    const QString loose = P(QStringLiteral("K/2/b"));
    {
        sCopyRoomAsk ask = Ask(4000, 4000, true);
        ask.keep = &keep;
        TCopyRoom room(Folder(), ask);
        ASSERT_TRUE(room.Taken());
        for (const QString& to : {held, loose}) {
            const QString from = P(QStringLiteral(".zip-Ab12Cd/x"));
            QDir().mkpath(QFileInfo(from).path());
            ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(from), QByteArray(2000, 'k')));
            QDir().mkpath(QFileInfo(to).path());
            ASSERT_TRUE(room.Place(from, to, 2000, 2000));
        }
    }
    ASSERT_TRUE(keep.Hand(held));
    EXPECT_FALSE(keep.Hand(P(QStringLiteral("K/3/none"))));
    {
        // Its holder does not wait for its own copy: refused at once.
        std::optional<TCopyRoom> own;
        bool waited = false;
        ASSERT_TRUE(TakeCopyRoomAlone(Folder(), Ask(9000, 9000, false), true, own, [&] { waited = true; }));
        EXPECT_EQ(own->State(), eCopyRoom::Full);
        EXPECT_FALSE(waited);
        EXPECT_TRUE(QFileInfo::exists(held));
    }

    {
        const TCopyRoom alone(Folder(), Ask(7000, 7000, false));
        EXPECT_TRUE(alone.Taken());
        EXPECT_TRUE(QFileInfo::exists(held));
        EXPECT_FALSE(QFileInfo::exists(loose));
    }
    const TCopyRoom refused(Folder(), Ask(9000, 9000, false));
    EXPECT_EQ(refused.State(), eCopyRoom::Full);
    EXPECT_TRUE(QFileInfo::exists(held));
    // Read, it goes like any copy.
    keep.Read(held);
    const TCopyRoom after(Folder(), Ask(9000, 9000, false));
    EXPECT_TRUE(after.Taken());
    EXPECT_FALSE(QFileInfo::exists(held));
}

// Readers whose members each fit the cap alone but not two together get
// their rooms in turn: each waits while another holds its copy, and a
// reader that waited and then took its room counts, while it holds its
// copy, as room to come for the next one, which waits rather than being
// refused.
TEST_F(ZipCopiesTest, ReadersWhoseCopiesFitOnlyAloneTakeTheRoomInTurn)
{
    TZipCopyKeep keep;
    // A member's copy of 6,000 bytes placed at relative, in the hands of the
    // calling thread; false when its room was refused.
    const auto place = [&](const QString& relative, const std::function<void()>& onWait) {
        sCopyRoomAsk ask = Ask(6000, 6000, false);
        ask.keep = &keep;
        ask.hand = true;
        std::optional<TCopyRoom> room;
        if (!TakeCopyRoomAlone(Folder(), ask, true, room, onWait) || !room->Taken())
            return false;
        const QString from = P(QStringLiteral(".zip-") + relative.left(1) + QStringLiteral("b12Cd/x"));
        QDir().mkpath(QFileInfo(from).path());
        QDir().mkpath(QFileInfo(P(relative)).path());
        return testutil::WriteBytes(testutil::PathBytes(from), QByteArray(6000, 'k'))
               && room->Place(from, P(relative), 6000, 6000);
    };
    // The same, waits told: waits is set as it first waits, or once it
    // placed without waiting.
    const auto placeTelling = [&](const QString& relative, std::promise<void>& waits) {
        bool told = false;
        const bool placed = place(relative, [&] {
            if (!std::exchange(told, true))
                waits.set_value();
        });
        if (!told)
            waits.set_value();
        return placed;
    };
    ASSERT_TRUE(place(QStringLiteral("A/1/a"), {}));

    // The second reader waits while this thread holds the first copy.
    std::promise<void> secondWaits;
    std::promise<void> secondHolds;
    std::promise<void> secondMayRead;
    bool secondPlaced = false;
    std::thread second([&] {
        secondPlaced = placeTelling(QStringLiteral("B/1/b"), secondWaits);
        secondHolds.set_value();
        secondMayRead.get_future().wait();
        keep.Read(P(QStringLiteral("B/1/b")));
    });
    secondWaits.get_future().wait();
    keep.Read(P(QStringLiteral("A/1/a")));
    secondHolds.get_future().wait();

    // The third waits while the second, which waited before, reads its copy.
    std::promise<void> thirdWaitsOrEnds;
    bool thirdPlaced = false;
    std::thread third([&] { thirdPlaced = placeTelling(QStringLiteral("C/1/c"), thirdWaitsOrEnds); });
    thirdWaitsOrEnds.get_future().wait();
    secondMayRead.set_value();
    second.join();
    third.join();
    EXPECT_TRUE(secondPlaced);
    EXPECT_TRUE(thirdPlaced);
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("C/1/c"))));
    keep.ReleaseAll();
}

// Readers on eight threads, each placing copies of members that fit the
// cap alone (and some that fit two or three together) and reading them,
// while the oldest copies are deleted and counted again beside them: no
// room that fits the cap is refused, and once all is read the count is the
// copies on disk.
TEST_F(ZipCopiesTest, ManyReadersMakingRoomBesideEachOtherAreNeverRefused)
{
    cap = 100000;
    TZipCopyKeep keep;
    constexpr int kThreads = 8;
    constexpr int kCopies = 60;
    std::atomic<int> refused{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t)
        readers.emplace_back([&, t] {
            const QString work = P(QStringLiteral(".zip-T%1abcd/x").arg(t));
            QDir().mkpath(QFileInfo(work).path());
            for (int i = 0; i < kCopies; ++i) {
                // 20,000 to 90,000 bytes, the same for every thread's i.
                const std::uint64_t size = 20000 + std::uint64_t((i * 7919) % 71) * 1000;
                sCopyRoomAsk ask = Ask(size, size, false);
                ask.keep = &keep;
                ask.hand = true;
                std::optional<TCopyRoom> room;
                if (!TakeCopyRoomAlone(Folder(), ask, true, room) || !room->Taken()) {
                    ++refused;
                    continue;
                }
                const QString to = P(QStringLiteral("R/%1/c%2").arg(t).arg(i % 5));
                QDir().mkpath(QFileInfo(to).path());
                if (!testutil::WriteBytes(testutil::PathBytes(work), QByteArray(int(size), 'r'))
                    || !room->Place(work, to, size, size))
                    ++refused;
                room.reset();
                keep.Read(to);
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(TCopyRoom::Count(Folder()), OnDisk());
    EXPECT_LE(OnDisk(), cap);
}

// A member's folder named as a run's work folder is a folder of copies like
// any other: counted, and its copies deleted oldest first to make room.
// Only the work folders directly in the copies' folder are the runs'.
TEST_F(ZipCopiesTest, AMembersFolderNamedLikeAWorkFolderIsCounted)
{
    Write(QStringLiteral(".zip-Ab12Cd/part"), 3000);
    Write(QStringLiteral("A/S/.zip-aaaaaa/m0"), 4000, 10);
    Write(QStringLiteral("A/.zip-bbbbbb/m1"), 4000, 9);
    Write(QStringLiteral("A/S/m2"), 1000, 8);
    EXPECT_EQ(TCopyRoom::Count(Folder()), 9000u);
    // 9,000 and 5,000 pass 10,000: the oldest go until 7,500 hold the room too.
    const TCopyRoom room(Folder(), Ask(5000, 5000, false));
    EXPECT_TRUE(room.Taken());
    EXPECT_EQ(testutil::FilesBelow(Folder()), (QStringList{".zip-Ab12Cd/part", "A/S/m2"}));
    EXPECT_EQ(TCopyRoom::Count(Folder()), 6000u);
    EXPECT_EQ(TCopyRoom::Count(Folder()), OnDisk() + room.Bytes());
}

// A run's batch room beside a member asked alone that fits the cap but not
// beside the batch: the member waits while the run is in flight, and as
// soon as the run places its copies (kept for their readers, in no reader's
// hands, a change of the counts) it takes their place, the batch's room
// still held.
TEST_F(ZipCopiesTest, AMemberAloneWaitsForABatchAndTakesThePlaceOfItsCopies)
{
    TZipCopyKeep keep;
    sCopyRoomAsk batchAsk = Ask(4000, 4000, true);
    batchAsk.keep = &keep;
    std::optional<TCopyRoom> batch;
    batch.emplace(Folder(), batchAsk);
    ASSERT_TRUE(batch->Taken());
    std::promise<void> waits;
    std::promise<void> done;
    int state = -1;
    std::thread alone([&] {
        const sCopyRoomAsk ask = Ask(7000, 7000, false);
        std::optional<TCopyRoom> room;
        bool told = false;
        EXPECT_TRUE(TakeCopyRoomAlone(Folder(), ask, true, room, [&] {
            if (!std::exchange(told, true))
                waits.set_value();
        }));
        state = room ? room->State() : -1;
        if (!told)
            waits.set_value();
        done.set_value();
    });
    waits.get_future().wait();
    for (const char* name : {"K/1/a", "K/2/b"}) {
        const QString from = P(QStringLiteral(".zip-Ab12Cd/x"));
        QDir().mkpath(QFileInfo(from).path());
        EXPECT_TRUE(testutil::WriteBytes(testutil::PathBytes(from), QByteArray(2000, 'k')));
        QDir().mkpath(QFileInfo(P(QLatin1String(name))).path());
        EXPECT_TRUE(batch->Place(from, P(QLatin1String(name)), 2000, 2000));
    }
    // Taken once the copies are placed, the batch's room still held: the
    // clock only bounds a wait that the placing ends.
    const bool takenBesideTheBatch = done.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    batch.reset();
    alone.join();
    EXPECT_TRUE(takenBesideTheBatch);
    EXPECT_EQ(state, eCopyRoom::Taken);
    EXPECT_EQ(testutil::FilesBelow(Folder()).filter(QStringLiteral("K/")).size(), 1);
    keep.ReleaseAll();
}

// The other processes' rooms on the volume, from their shared file: a
// claim no living process holds (a process id alone, with a count past any
// volume) keeps no room from being taken at once; a living process's claim
// keeps the volume's margin beyond it until it is killed, unless it is
// larger than the whole volume.
TEST_F(ZipCopiesTest, OnlyTheClaimsOfLivingProcessesHoldTheVolume)
{
    margin = 50000000;
    cap = std::uint64_t(8) << 30;
    freeSpace = [] { return std::int64_t(100000000); };
    const QString claims = root.path() + QStringLiteral("/claims");
    ASSERT_TRUE(testutil::WriteBytes(claims.toUtf8(), "1 900000000000000000 /elsewhere/ZIP\n", 0600));
    const auto ask = [&] {
        sCopyRoomAsk a = Ask(10000000, 10000000, false);
        a.shared = claims;
        a.waitMs = 100;
        return a;
    };
    EXPECT_EQ(TCopyRoom(Folder(), ask()).State(), eCopyRoom::Taken);

    testutil::TForkedChild child([&](int ready) {
        ClaimShared(claims, QStringLiteral("/elsewhere/ZIP"), 45000000);
        testutil::TForkedChild::Ready(ready);
    });
    ASSERT_GT(child.Pid(), 0);
    EXPECT_EQ(TCopyRoom(Folder(), ask()).State(), eCopyRoom::TimedOut);
    child.Kill();
    const TCopyRoom room(Folder(), ask());
    EXPECT_EQ(room.State(), eCopyRoom::Taken);
    // Its own room is in the file for the others, and leaves it with the room.
    EXPECT_EQ(OthersClaims(claims, QStringLiteral("/elsewhere/ZIP")), 10000000u);

    // A living process's claim past the whole volume is no room anyone
    // holds: not believed where the volume's size is known.
    testutil::TForkedChild liar([&](int ready) {
        ClaimShared(claims, QStringLiteral("/liar/ZIP"), 900000000000000000ULL);
        testutil::TForkedChild::Ready(ready);
    });
    ASSERT_GT(liar.Pid(), 0);
    sCopyRoomAsk sized = ask();
    sized.volume = 200000000;
    EXPECT_EQ(TCopyRoom(Folder(), sized).State(), eCopyRoom::Taken);
    EXPECT_EQ(TCopyRoom(Folder(), ask()).State(), eCopyRoom::TimedOut);
    liar.Kill();
}

// The room's decision from its counts alone, no file touched: a cap of
// 10,000 bytes, and where the volume is counted a margin of 1,000 bytes on
// blocks of 100. Each row: the counts, what is asked, and what the room does
// (deletes first down to within, takes, waits, or refuses saying which
// limit).
TEST(CopyRoomDecisionTest, TheCountsDecide)
{
    const std::uint64_t none = ~std::uint64_t(0);
    using eWait = sCopyRoomPlan::eWait;
    struct sRow
    {
        const char* what;
        bool batch = false;
        bool waitForRoom = false;
        std::uint64_t least = 0, most = 0, leastWhileHeld = 0; // bytes; on the volume rounded to blocks of 100
        sCopySize copies{}, taken{}, kept{}, handed{};
        std::int64_t free = -1; // -1: not known
        std::uint64_t others = 0;
        bool removable = true, removedLoose = false, removedKept = false, held = false, coming = false,
             othersOver = false;
        // What it does: deletes down to within (none: nothing), or else
        // takes, waits or refuses.
        std::uint64_t within = none;
        bool removeKept = false;
        int state = eCopyRoom::Full;
        sCopySize take{};
        eWait wait = eWait::None;
    };
    const sRow rows[] = {
        {.what = "a room that fits", .least = 1500, .copies = {2000, 2000}, .state = eCopyRoom::Taken,
         .take = {1500, 1500}},
        {.what = "nothing asked", .copies = {10000, 10000}, .free = 0, .state = eCopyRoom::Taken},
        {.what = "past the cap itself", .least = 10001},
        // 9,000 held and 1,500 asked: the oldest go down to 7,500 - 1,500.
        {.what = "past the cap: the oldest go", .least = 1500, .copies = {8000, 8000}, .taken = {1000, 1000},
         .within = 6000},
        // Nothing coming, the loose ones gone: the kept ones go, down to
        // 10,000 - 1,500.
        {.what = "alone, none coming: the kept ones go", .waitForRoom = true, .least = 1500, .copies = {8000, 8000},
         .taken = {1000, 1000}, .kept = {8000, 8000}, .removedLoose = true, .within = 8500, .removeKept = true},
        {.what = "alone, the kept ones gone too", .waitForRoom = true, .least = 1500, .copies = {8000, 8000},
         .taken = {1000, 1000}, .kept = {8000, 8000}, .removedLoose = true, .removedKept = true},
        // Room of this process is coming: a member alone that fits waits for
        // it rather than have the copies kept for reading go.
        {.what = "alone, room coming: it waits", .waitForRoom = true, .least = 1500, .copies = {8000, 8000},
         .taken = {1000, 1000}, .kept = {8000, 8000}, .removedLoose = true, .coming = true, .wait = eWait::Coming},
        {.what = "alone, room coming, loose ones first", .waitForRoom = true, .least = 1500, .copies = {8000, 8000},
         .taken = {1000, 1000}, .coming = true, .within = 6000},
        {.what = "alone past the cap does not wait", .waitForRoom = true, .least = 10001, .coming = true},
        // Half of 10,000 less 4,000 kept: 1,000 of the 3,000 asked (the
        // volume not known, its blocks as asked).
        {.what = "a batch shrinks to the half", .batch = true, .least = 500, .most = 3000, .copies = {4000, 4000},
         .kept = {4000, 4000}, .state = eCopyRoom::Taken, .take = {1000, 3000}},
        {.what = "a batch finds no half", .batch = true, .least = 500, .most = 3000, .copies = {4600, 4600},
         .kept = {4600, 4600}},
        // Copies in their readers' hands come free as they are read: the
        // half is for the batches' copies not yet read.
        {.what = "a batch beside copies in hand", .batch = true, .least = 500, .most = 3000,
         .copies = {4600, 4600}, .kept = {4600, 4600}, .handed = {4000, 4000}, .state = eCopyRoom::Taken,
         .take = {3000, 3000}},
        // While room is held elsewhere a batch takes no less than asked.
        {.what = "a batch beside room held", .batch = true, .least = 500, .most = 3000, .leastWhileHeld = 2000,
         .copies = {4000, 4000}, .kept = {4000, 4000}, .held = true},
        {.what = "a batch beside room held, enough", .batch = true, .least = 500, .most = 3000,
         .leastWhileHeld = 2000, .copies = {2000, 2000}, .kept = {2000, 2000}, .held = true,
         .state = eCopyRoom::Taken, .take = {3000, 3000}},
        {.what = "a batch never takes the kept copies' place", .batch = true, .least = 500, .most = 3000,
         .copies = {9800, 9800}, .kept = {1000, 1000}, .removedLoose = true},
        {.what = "a batch never waits for this process", .batch = true, .least = 500, .most = 3000,
         .copies = {9800, 9800}, .kept = {1000, 1000}, .removedLoose = true, .coming = true},
        // 3,000 free beyond the margin on the volume: half of it for a batch.
        {.what = "a batch shrinks to the volume", .batch = true, .least = 500, .most = 4000, .free = 4000,
         .state = eCopyRoom::Taken, .take = {4000, 1500}},
        {.what = "the volume short", .least = 3500, .free = 4000, .state = eCopyRoom::LowSpace},
        {.what = "the volume short by the others' rooms: it waits", .least = 2500, .free = 4000, .others = 1000,
         .state = eCopyRoom::Others, .wait = eWait::Others},
        {.what = "a batch waits for the others too", .batch = true, .least = 2500, .most = 2500,
         .copies = {6000, 6000}, .free = 6000, .others = 3000, .removedLoose = true, .state = eCopyRoom::Others,
         .wait = eWait::Others},
        {.what = "the others' wait over", .least = 2500, .free = 4000, .others = 1000, .othersOver = true,
         .state = eCopyRoom::Others},
        {.what = "the volume short, others or not", .least = 3500, .free = 4000, .others = 1000,
         .state = eCopyRoom::LowSpace},
        {.what = "this process's rooms keep it short", .least = 2500, .taken = {1000, 1000}, .free = 4000,
         .others = 1, .removable = false, .state = eCopyRoom::LowSpace},
        {.what = "the others' rooms and the cap", .least = 2500, .copies = {9000, 9000}, .kept = {9000, 9000},
         .free = 4000, .others = 1000, .removable = false, .removedKept = true, .state = eCopyRoom::LowSpace},
        // Blocks of 100: a room of 150 bytes takes 200 on the volume.
        {.what = "the volume counts blocks", .least = 150, .free = 1150, .state = eCopyRoom::LowSpace},
        {.what = "a block's worth left", .least = 150, .free = 1200, .state = eCopyRoom::Taken, .take = {150, 200}},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.what);
        sCopyRoomAsk ask;
        ask.batch = row.batch;
        ask.waitForRoom = row.waitForRoom;
        ask.least = row.least;
        ask.most = row.batch ? row.most : row.least;
        ask.leastWhileHeld = row.leastWhileHeld;
        ask.block = 100;
        ask.leastOnVolume = CopyBlockBytes(ask.least, 100) * (ask.least > 0 ? 1 : 0);
        ask.mostOnVolume = CopyBlockBytes(ask.most, 100) * (ask.most > 0 ? 1 : 0);
        ask.cap = 10000;
        ask.margin = 1000;
        sCopyRoomCounts counts;
        counts.copies = row.copies;
        counts.taken = row.taken;
        counts.kept = row.kept;
        counts.handed = row.handed;
        counts.free = row.free;
        counts.others = row.others;
        counts.removable = row.removable;
        counts.removedLoose = row.removedLoose;
        counts.removedKept = row.removedKept;
        counts.held = row.held;
        counts.coming = row.coming;
        counts.othersOver = row.othersOver;
        const sCopyRoomPlan plan = DecideCopyRoom(ask, counts);
        if (row.within != none) {
            EXPECT_TRUE(plan.remove);
            EXPECT_EQ(plan.removeKept, row.removeKept);
            EXPECT_EQ(plan.within.bytes, row.within);
            continue;
        }
        EXPECT_FALSE(plan.remove);
        EXPECT_EQ(plan.state, row.state);
        EXPECT_EQ(plan.take.bytes, row.take.bytes);
        EXPECT_EQ(plan.take.onVolume, row.take.onVolume);
        EXPECT_EQ(int(plan.wait), int(row.wait));
    }
}

} // namespace
