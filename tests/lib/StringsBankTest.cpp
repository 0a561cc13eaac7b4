#include "lib/LibClassStringsBank.h"

#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>


namespace {

TEST(StringsBank, EqualTextsShareOneCopyAndCaseCounts)
{
    TStringsBank bank(true);
    QString name = QStringLiteral("Photo");
    const QString* a = bank.Intern(name);
    const QString* b = bank.Intern(QStringLiteral("Pho") + QStringLiteral("to"));
    const QString* lower = bank.Intern(QStringLiteral("photo"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, lower);
    EXPECT_EQ(*a, QStringLiteral("Photo"));
    EXPECT_EQ(*lower, QStringLiteral("photo"));

    // The pooled text is a copy of its own.
    name[0] = u'X';
    EXPECT_EQ(*a, QStringLiteral("Photo"));
    EXPECT_NE(a->constData(), name.constData());

    // The empty text (and the null one) is pooled once, like any other.
    const QString* empty = bank.Intern(QString());
    EXPECT_EQ(bank.Intern(QStringLiteral("")), empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(bank.Count(), 3u);
}

// A text given up keeps its buffer when nothing else holds it; one that
// shares its buffer, or only points at the caller's bytes, is copied.
TEST(StringsBank, GivenUpTextsArePooledWithoutACopyOnlyWhenUnshared)
{
    TStringsBank bank(true);
    QString own = QStringLiteral("own name ") + QString::number(1);
    const QChar* ownBytes = own.constData();
    const QString* pooled = bank.Intern(std::move(own));
    EXPECT_EQ(pooled->constData(), ownBytes);
    EXPECT_EQ(*pooled, QStringLiteral("own name 1"));
    EXPECT_EQ(bank.Intern(QStringLiteral("own name 1")), pooled);

    QString shared = QStringLiteral("shared name ") + QString::number(2);
    const QString keeper = shared;
    const QString* copied = bank.Intern(std::move(shared));
    EXPECT_NE(copied->constData(), keeper.constData());

    QChar raw[] = {u'r', u'a', u'w'};
    const QString* fromRaw = bank.Intern(QString::fromRawData(raw, 3));
    raw[0] = u'X';
    EXPECT_EQ(*fromRaw, QStringLiteral("raw"));
    EXPECT_EQ(bank.Count(), 3u);
}

// The table grows several times under many texts: every pointer handed out
// earlier stays where it was and is found again.
TEST(StringsBank, PointersSurviveTheTableGrowing)
{
    TStringsBank bank(false);
    constexpr int kTexts = 5000;
    std::vector<const QString*> first;
    for (int i = 0; i < kTexts; ++i)
        first.push_back(bank.Intern(QStringLiteral("/data/folder %1").arg(i)));
    EXPECT_EQ(bank.Count(), std::size_t(kTexts));
    for (int i = 0; i < kTexts; ++i) {
        ASSERT_EQ(*first[std::size_t(i)], QStringLiteral("/data/folder %1").arg(i));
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
    EXPECT_EQ(*bank.Intern(QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(bank.Count(), 1u);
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
    std::vector<const QString*> first;
    for (const QString& t : texts)
        first.push_back(bank.Intern(t));
    EXPECT_EQ(bank.Count(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(bank.Intern(texts[i]), first[i]) << i;
        EXPECT_EQ(*first[i], texts[i]) << i;
    }
}

TEST(StringsBank, ThreadsInterningTheSameTextsGetTheSamePointers)
{
    constexpr int kThreads = 8;
    constexpr int kTexts = 400;
    TStringsBank bank(true);
    std::vector<std::vector<const QString*>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i) {
                // Each thread walks the texts in its own order.
                const int n = (i * (2 * t + 1)) % kTexts;
                const QString* p = bank.Intern(QStringLiteral("C:/Photos/%1.jpg").arg(n));
                got[t].push_back(p);
                (void)p->size(); // read while others insert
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

} // namespace
