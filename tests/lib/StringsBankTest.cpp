#include "lib/LibClassStringsBank.h"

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

} // namespace
