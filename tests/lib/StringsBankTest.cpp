#include "lib/LibClassStringsBank.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>


namespace {

TEST(StringsBank, EqualTextsShareOneCopyAndCaseCounts)
{
    TStringsBank bank(true);
    QString name = QStringLiteral("Photo");
    const TPooledText a = bank.Intern(name);
    const TPooledText b = bank.Intern(QStringLiteral("Pho") + QStringLiteral("to"));
    const TPooledText lower = bank.Intern(QStringLiteral("photo"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, lower);
    EXPECT_EQ(a.ToString(), QStringLiteral("Photo"));
    EXPECT_EQ(lower.View(), QStringLiteral("photo"));

    // The pooled text is a copy of its own.
    name[0] = u'X';
    EXPECT_EQ(a.View(), QStringLiteral("Photo"));
    EXPECT_NE(a.View().data(), name.constData());

    // The empty text (and the null one) is pooled once, like any other.
    const TPooledText empty = bank.Intern(QString());
    EXPECT_EQ(bank.Intern(QStringLiteral("")), empty);
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(bank.Count(), 3u);

    // A default handle holds no text and reads as empty.
    const TPooledText none;
    EXPECT_TRUE(none.IsNull());
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(none.ToString().isEmpty());
    EXPECT_NE(none, empty);
}

// A text is copied whatever holds its bytes: a string that shares its
// buffer, or one that only points at the caller's bytes; a string made from
// a pooled text is a copy of its own too.
TEST(StringsBank, TextsAreCopiedAndStringsMadeFromThemOutliveTheBank)
{
    auto bank = std::make_unique<TStringsBank>(true);
    QString shared = QStringLiteral("shared name ") + QString::number(2);
    const QString keeper = shared;
    const TPooledText copied = bank->Intern(shared);
    EXPECT_NE(copied.View().data(), keeper.constData());

    QChar raw[] = {u'r', u'a', u'w'};
    const TPooledText fromRaw = bank->Intern(QString::fromRawData(raw, 3));
    raw[0] = u'X';
    EXPECT_EQ(fromRaw.View(), QStringLiteral("raw"));
    EXPECT_EQ(bank->Count(), 2u);

    const QString kept = fromRaw.ToString();
    bank.reset();
    EXPECT_EQ(kept, QStringLiteral("raw"));
}

// Texts of odd and even lengths lie side by side in a block, and texts
// longer than a block get blocks of their own between them: each reads
// back whole and is found again.
TEST(StringsBank, LongTextsTakeBlocksOfTheirOwn)
{
    TStringsBank bank(false);
    std::vector<QString> texts;
    for (int i = 0; i < 40000; ++i) {
        texts.push_back(QString(i % 7 + 1, QChar(u'a' + i % 26)) + QString::number(i));
        if (i % 10000 == 5)
            texts.push_back(QString(200000 + i, QChar(u'0' + i % 10))); // 400 KB and more
    }
    std::vector<TPooledText> first;
    for (const QString& t : texts)
        first.push_back(bank.Intern(t));
    EXPECT_EQ(bank.Count(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(first[i].View(), texts[i]) << i;
        ASSERT_EQ(bank.Intern(texts[i]), first[i]) << i;
    }
}

// A length of 0xFFFF units or more is written apart from the units' first
// unit: texts on either side of it, and one whose length has a high half,
// read back whole and are found again, before and after the lookups are
// let go.
TEST(StringsBank, LengthsAroundTheLongMarkReadBackWhole)
{
    const qsizetype lengths[] = {0, 1, 0xFFFE, 0xFFFF, 0x10000, 0x12345};
    TStringsBank bank(false);
    std::vector<QString> texts;
    std::vector<TPooledText> first;
    for (qsizetype length : lengths) {
        texts.push_back(QString(length, QChar(u'a' + int(length % 26))));
        first.push_back(bank.Intern(texts.back()));
        bank.Intern(QStringLiteral("short %1").arg(length)); // a neighbour in the blocks
    }
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "length " << lengths[i] << " round " << round);
            EXPECT_EQ(first[i].Size(), lengths[i]);
            EXPECT_EQ(first[i].IsEmpty(), lengths[i] == 0);
            EXPECT_EQ(first[i].View(), texts[i]);
            EXPECT_EQ(bank.Intern(texts[i]), first[i]);
            EXPECT_EQ(bank.Intern(QStringLiteral("short %1").arg(lengths[i])).View(),
                      QStringLiteral("short %1").arg(lengths[i]));
        }
        bank.ReleaseLookups();
    }
    EXPECT_EQ(bank.Count(), 2 * std::size(lengths));
}

// The table grows several times under many texts: every pointer handed out
// earlier stays where it was and is found again.
TEST(StringsBank, PointersSurviveTheTableGrowing)
{
    TStringsBank bank(false);
    constexpr int kTexts = 5000;
    std::vector<TPooledText> first;
    for (int i = 0; i < kTexts; ++i)
        first.push_back(bank.Intern(QStringLiteral("/data/folder %1").arg(i)));
    EXPECT_EQ(bank.Count(), std::size_t(kTexts));
    for (int i = 0; i < kTexts; ++i) {
        ASSERT_EQ(first[std::size_t(i)].ToString(), QStringLiteral("/data/folder %1").arg(i));
        ASSERT_EQ(bank.Intern(QStringLiteral("/data/folder %1").arg(i)), first[std::size_t(i)]);
    }
    EXPECT_EQ(bank.Count(), std::size_t(kTexts));
}

TEST(StringsBank, ClearEmptiesThePoolAndTextsComeBackAsNewEntries)
{
    TStringsBank bank(false);
    bank.Intern(QStringLiteral("a"));
    bank.Intern(QStringLiteral("b"));
    EXPECT_EQ(bank.Count(), 2u);
    bank.Clear();
    EXPECT_EQ(bank.Count(), 0u);
    EXPECT_EQ(bank.Intern(QStringLiteral("a")).ToString(), QStringLiteral("a"));
    EXPECT_EQ(bank.Count(), 1u);
}

// The table that finds texts is let go and built again from the texts at
// the next interning: every text handed out before, in shared blocks, in
// blocks of its own and the empty one, is found again as the same handle,
// and a new text is added once, whatever the table looked like when let go.
TEST(StringsBank, TextsAreFoundAgainAfterTheLookupsAreReleased)
{
    struct sCase
    {
        const char* what;
        int texts;
        bool withLong;
    };
    const sCase cases[] = {
        {"empty bank", 0, false},
        {"the empty text only", 1, false},
        {"one block", 300, false},
        {"several blocks, one of them a long text's own", 60000, true},
    };
    for (const sCase& c : cases) {
        TStringsBank bank(true);
        bank.ReleaseLookups(); // nothing to let go yet
        std::vector<QString> texts;
        for (int i = 0; i < c.texts; ++i) {
            texts.push_back(i == 0 ? QString() : QString(i % 5, QChar(u'k')) + QString::number(i));
            if (c.withLong && i == c.texts / 2)
                texts.push_back(QString(150000, QChar(u'L')));
        }
        std::vector<TPooledText> first;
        for (const QString& t : texts)
            first.push_back(bank.Intern(t));
        const std::size_t count = bank.Count();
        ASSERT_EQ(count, texts.size()) << c.what;
        for (int round = 0; round < 2; ++round) {
            bank.ReleaseLookups();
            bank.ReleaseLookups(); // twice in a row changes nothing more
            EXPECT_EQ(bank.Count(), count) << c.what;
            // Interned in reverse, so that the table is built by another
            // text than the first.
            for (std::size_t i = texts.size(); i-- > 0;) {
                ASSERT_EQ(bank.Intern(texts[i]), first[i]) << c.what << " " << i;
                ASSERT_EQ(first[i].View(), texts[i]) << c.what << " " << i;
            }
            EXPECT_EQ(bank.Count(), count) << c.what;
        }
        bank.ReleaseLookups();
        const TPooledText added = bank.Intern(QStringLiteral("new after release"));
        EXPECT_EQ(bank.Count(), count + 1) << c.what;
        bank.ReleaseLookups();
        EXPECT_EQ(bank.Intern(QStringLiteral("new after release")), added) << c.what;
        EXPECT_EQ(bank.Count(), count + 1) << c.what;
    }
}

// Texts that share prefixes, differ only past a surrogate pair, or only in
// units above the surrogates: each finds its own entry again.
TEST(StringsBank, OrderedByCodeUnitsEveryTextFindsItsEntry)
{
    const QString texts[] = {
        QStringLiteral("Folder"),
        QStringLiteral("Folder2"),
        QStringLiteral("Folde"),
        QString::fromUtf16(u"\U0001F600a"),
        QString::fromUtf16(u"\U0001F600b"),
        QString::fromUtf16(u"\uFFFD"),
        QString::fromUtf16(u"\uE000"),
        QString::fromUtf16(u"e\u0301"),
        QString::fromUtf16(u"\u00E9"),
    };
    TStringsBank bank(true);
    std::vector<TPooledText> first;
    for (const QString& t : texts)
        first.push_back(bank.Intern(t));
    EXPECT_EQ(bank.Count(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(bank.Intern(texts[i]), first[i]) << i;
        EXPECT_EQ(first[i].View(), texts[i]) << i;
    }
}

TEST(StringsBank, ThreadsInterningTheSameTextsGetTheSamePointers)
{
    constexpr int kThreads = 8;
    constexpr int kTexts = 400;
    TStringsBank bank(true);
    std::vector<std::vector<TPooledText>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i) {
                // Each thread walks the texts in its own order.
                const int n = (i * (2 * t + 1)) % kTexts;
                const TPooledText p = bank.Intern(QStringLiteral("C:/Photos/%1.jpg").arg(n));
                got[t].push_back(p);
                ASSERT_EQ(p.View(), QStringLiteral("C:/Photos/%1.jpg").arg(n)); // read while others insert
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(bank.Count(), std::size_t(kTexts));
    for (int t = 1; t < kThreads; ++t) {
        for (int i = 0; i < kTexts; ++i) {
            const int n = (i * (2 * t + 1)) % kTexts;
            const int j = n; // thread 0 interned text n at position n
            ASSERT_EQ(got[t][i], got[0][j]) << t << " " << i;
        }
    }
}

// A thread lets the lookups go again and again while others intern: each
// text still has one handle.
TEST(StringsBank, LookupsReleasedWhileThreadsInternKeepOneHandleAText)
{
    constexpr int kThreads = 4;
    constexpr int kTexts = 2000;
    TStringsBank bank(true);
    std::vector<std::vector<TPooledText>> got(kThreads);
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i)
                got[t].push_back(bank.Intern(QStringLiteral("/walk/%1").arg((i * (2 * t + 1)) % kTexts)));
            done.fetch_add(1);
        });
    }
    std::thread releaser([&] {
        while (done.load() < kThreads)
            bank.ReleaseLookups();
    });
    for (std::thread& th : threads)
        th.join();
    releaser.join();
    EXPECT_EQ(bank.Count(), std::size_t(kTexts));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kTexts; ++i) {
            const int n = (i * (2 * t + 1)) % kTexts;
            ASSERT_EQ(got[t][std::size_t(i)], got[0][std::size_t(n)]) << t << " " << i;
            ASSERT_EQ(got[t][std::size_t(i)].View(), QStringLiteral("/walk/%1").arg(n));
        }
}

} // namespace
