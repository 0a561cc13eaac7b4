#include "lib/LibClassWildcards.h"

#include <ostream>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <gtest/gtest.h>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

std::string Trace(const QString& masks, const QString& separator, const QString& name = QString())
{
    return QStringLiteral("masks [%1] separator [%2] name [%3]").arg(masks, separator, name).toStdString();
}

const QString kLoneHigh = QString(QChar(0xD800));
const QString kLoneLow = QString(QChar(0xDC00));

} // namespace

TEST(Wildcards, MaskTranslation)
{
    const struct
    {
        QString mask;
        QString expression;
    } cases[] = {
        {"*.jp?", R"(^.*\.jp[^\.]$)"},
        {"*.*", R"(^.*\..*$)"},
        {"", "^$"},
        {"a+b (1).txt", R"(^a\+b \(1\)\.txt$)"},
        // Every metacharacter but "|" is escaped; backslashes added by the
        // escapes are not doubled again.
        {R"([]{}#!^$\)", R"(^\[\]\{\}\#\!\^\$\\$)"},
        {R"(\?\*)", R"(^\\[^\.]\\.*$)"},
        {"A|B", "^a|b$"},
        {"ÉTÉ 2023.JPG", R"(^été 2023\.jpg$)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask.toStdString());
        EXPECT_EQ(TDosWidecards::MaskToRegEx(c.mask), c.expression);
    }
}

TEST(Wildcards, MasksTextSplitIntoExpressions)
{
    const struct
    {
        QString masks;
        QString separator;
        QStringList expressions;
        bool matchAll;
    } cases[] = {
        {"*.*", "", {R"(^.*\..*$)"}, true},
        {"*", "|", {"^.*$"}, true},
        {"*.jpg|*.*", "|", {R"(^.*\.jpg$)", R"(^.*\..*$)"}, false},
        {"*.jpg|*.png", "|", {R"(^.*\.jpg$)", R"(^.*\.png$)"}, false},
        {"*.jpg||*.png", "|", {R"(^.*\.jpg$)", "^$", R"(^.*\.png$)"}, false},
        {"*.jpg|", "|", {R"(^.*\.jpg$)"}, false},
        {"|", "|", {"^$"}, false},
        {"*.jpg; *.png", ";", {R"(^.*\.jpg$)", R"(^ .*\.png$)"}, false},
        {"a, b", ", ", {"^a$", "^b$"}, false},
        {"", "|", {}, false},
        {"", "", {"^$"}, false},
        // Line breaks split the list whatever the separator.
        {"a\r\nb|c", "|", {"^a$", "^b$", "^c$"}, false},
        {"a\n\rb", "|", {"^a$", "^$", "^b$"}, false},
        {"*.JPG\r\n*.png\r\n", "\r\n", {R"(^.*\.jpg$)", R"(^.*\.png$)"}, false},
        {"a|b", "\r\n", {"^a|b$"}, false},
        {"a\nb", "", {"^a", "b$"}, false},
        // Only the whole text sets matchAll.
        {"*.* ", "", {R"(^.*\..* $)"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Trace(c.masks, c.separator));
        const TDosWidecards masks(c.masks, c.separator);
        EXPECT_EQ(masks.Expressions(), c.expressions);
        EXPECT_EQ(masks.MatchesAll(), c.matchAll);
    }
}

TEST(Wildcards, NamesMatchedAgainstMasks)
{
    const struct
    {
        QString masks;
        QString separator;
        QString name;
        bool matches;
    } cases[] = {
        {"*.*", "", "noext", true},
        {"*.*", "", "", true},
        {"*", "", "", true},
        {"*", "|", "anything.at.all", true},
        {"*.jpg|*.*", "|", "noext", false},
        {"*.jpg|*.*", "|", "a.b", true},
        {"*.jpg|*.*", "|", "", false},
        {"*.jpg", "", "Photo.JPG", true},
        {"*.jpg", "", "a.b.jpg", true},
        {"*.jpg", "", ".jpg", true},
        {"*.jpg", "", "jpg", false},
        {"*.jpg", "", "photo.jpeg", false},
        {"*.jpg", "", "photo.jpg.bak", false},
        {"file?.txt", "", "file1.txt", true},
        {"file?.txt", "", "FILEX.TXT", true},
        {"file?.txt", "", "file.txt", false},
        {"file?.txt", "", "file..txt", false},
        {"file?.txt", "", "file12.txt", false},
        {"a+b (1).txt", "", "a+b (1).txt", true},
        {"a+b (1).txt", "", "aab (1).txt", false},
        {"a+b (1).txt", "", "a+b 1.txt", false},
        {"a+b (1).txt", "", "a+b (1)xtxt", false},
        {R"([x]{2}#!^$\.txt)", "", R"([X]{2}#!^$\.TXT)", true},
        {R"([x]{2}#!^$\.txt)", "", "xx.txt", false},
        {R"([x]{2}#!^$\.txt)", "", "x.txt", false},
        // "|" reaches the engine as an alternation of the two anchored halves.
        {"a|b", "\r\n", "abc", true},
        {"a|b", "\r\n", "xyb", true},
        {"a|b", "\r\n", "ba", false},
        {"a|b", "\r\n", "a|b", true},
        {"*.jpg||*.png", "|", "", true},
        {"*.jpg||*.png", "|", "x.png", true},
        {"*.jpg||*.png", "|", "x.gif", false},
        {"*.jpg; *.png", ";", "x.png", false},
        {"*.jpg; *.png", ";", " x.png", true},
        {"", "|", "", false},
        {"", "|", "x", false},
        {"", "", "", true},
        {"", "", "x", false},
        // Case folds beyond ASCII; "?" is one character, also outside the BMP.
        {"ÉTÉ*", "", "été 2023.jpg", true},
        {"a?b", "", "a\U0001F600b", true},
        {"a??b", "", "a\U0001F600b", false},
        // A Linux name may hold a line break: "*" runs across it, and "$"
        // does not accept a name that merely ends in one.
        {"*.jpg", "", "a\nb.jpg", true},
        {"*.jpg", "", "a.jpg\n", false},
        {"?", "", "\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Trace(c.masks, c.separator, c.name));
        TDosWidecards masks(c.masks, c.separator);
        EXPECT_EQ(masks.Match(c.name), c.matches);
    }
}

TEST(Wildcards, LoneSurrogatesNeitherFailNorBlockMatching)
{
    TDosWidecards jpg(QStringLiteral("*.jpg"), QString());
    EXPECT_TRUE(jpg.Match("a" + kLoneHigh + ".jpg"));
    EXPECT_TRUE(jpg.Match(kLoneLow + kLoneHigh + ".JPG"));
    EXPECT_FALSE(jpg.Match(kLoneHigh + ".png"));

    TDosWidecards one(QStringLiteral("a?b"), QString());
    EXPECT_TRUE(one.Match("a" + kLoneLow + "b"));
    EXPECT_FALSE(one.Match("a" + kLoneLow + kLoneLow + "b"));

    // A mask holding one compiles and matches the same broken name.
    std::unique_ptr<TDosWidecards> broken;
    ASSERT_NO_THROW(broken = std::make_unique<TDosWidecards>("x" + kLoneHigh + "*", QStringLiteral("|")));
    EXPECT_EQ(broken->Expressions(), QStringList{"^x" + kLoneHigh + ".*$"});
    EXPECT_TRUE(broken->Match("X" + kLoneHigh + "1"));
    EXPECT_FALSE(broken->Match("x1"));
}

TEST(Wildcards, MatchAllMatcherAndReuse)
{
    std::unique_ptr<TDosWidecards> masks = TDosWidecards::CreateMatchAll();
    EXPECT_TRUE(masks->MatchesAll());
    EXPECT_TRUE(masks->Expressions().isEmpty());
    EXPECT_TRUE(masks->Match(QString()));
    EXPECT_TRUE(masks->Match(QStringLiteral("no.mask/matters")));

    masks->SetMasks(QStringLiteral("*.jpg|*.png"), QStringLiteral("|"));
    EXPECT_FALSE(masks->MatchesAll());
    EXPECT_TRUE(masks->Match(QStringLiteral("a.PNG")));
    EXPECT_FALSE(masks->Match(QStringLiteral("a.gif")));

    masks->SetMasks(QStringLiteral("*.gif"), QString());
    EXPECT_EQ(masks->Expressions(), QStringList{R"(^.*\.gif$)"});
    EXPECT_TRUE(masks->Match(QStringLiteral("a.gif")));
    EXPECT_FALSE(masks->Match(QStringLiteral("a.png")));

    masks->SetMasks(QStringLiteral("*"), QString());
    EXPECT_TRUE(masks->Match(QStringLiteral("a.png")));
}

TEST(Wildcards, EngineRefusalThrowsAndKeepsThePreviousMasks)
{
    // Only a build of the engine with 16-bit links has a size limit that a
    // long literal mask reaches.
    std::uint32_t linkSize = 0;
    pcre2_config(PCRE2_CONFIG_LINKSIZE, &linkSize);
    if (linkSize != 2)
        GTEST_SKIP() << "the engine accepts expressions of any practical size";

    const QString huge(100000, u'a');
    TDosWidecards masks(QStringLiteral("*.jpg"), QString());
    try {
        masks.SetMasks(huge, QStringLiteral("|"));
        FAIL() << "no exception";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.SourceFile, "LibClass.cpp");
        EXPECT_EQ(e.Level, eLogLevel::Error);
        EXPECT_TRUE(e.Message.startsWith("Invalid regular expression")) << e.Message.toStdString();
        EXPECT_EQ(e.Details, "^" + huge + "$");
    }
    EXPECT_EQ(masks.Expressions(), QStringList{R"(^.*\.jpg$)"});
    EXPECT_TRUE(masks.Match(QStringLiteral("a.jpg")));
    EXPECT_FALSE(masks.Match(huge));

    EXPECT_THROW(TDosWidecards(huge, QString()), ExceptionEx);
}

TEST(Wildcards, HasDosWildcards)
{
    const struct
    {
        QString text;
        bool has;
    } cases[] = {
        {"", false}, {"/photos/2023", false}, {"a.b[1]|c", false}, {"*", true}, {"?", true}, {"/photos/20??", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasDosWildcards(c.text), c.has) << c.text.toStdString();
}

TEST(Wildcards, PathSplitIntoLevels)
{
    const struct
    {
        QString text;
        QStringList levels;
    } cases[] = {
        {"", {}},
        {"/", {}},
        {"/photos/20??", {"", "photos", "20??"}},
        {R"(/photos/20??/)", {"", "photos", "20??"}},
        {"a//b", {"a", "", "b"}},
        {"a//", {"a", ""}},
        {"//", {"", ""}},
        {"my photos/a b", {"my photos", "a b"}},
        {"relative", {"relative"}},
        {R"(c:\photos)", {R"(c:\photos)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList levels{"left", "over"};
        TDosWidecardsPath::SplitPath(levels, c.text);
        EXPECT_EQ(levels, c.levels);
    }
}

TEST(Wildcards, FolderPatternsMatchedLevelByLevel)
{
    const struct
    {
        QString pattern;
        QString path;
        bool exact;  // allowDeeper false
        bool deeper; // allowDeeper true
    } cases[] = {
        {"/Photos/20??", "/photos/2023", true, true},
        {"/Photos/20??", "/PHOTOS/2023/", true, true},
        {"/Photos/20??", "/Photos/2023/Trip", false, true},
        {"/Photos/20??", "/Photos", false, false},
        {"/Photos/20??", "/", false, false},
        {"/Photos/20??", "/photos/202", false, false},
        {"/Photos/20??", "/photos/2023x", false, false},
        {"/Photos/20??", "/photos/20.3", false, false},
        {"/Photos/20??", "/other/2023", false, false},
        {"/Photos/20??", "photos/2023", false, false},
        {R"(/Photos/20??/)", "/photos/2023", true, true},
        {R"(/Photos/20??/)", "/Photos/2023/Trip/Day 1", false, true},
        // A level "*" matches any single level, also an empty one.
        {"/data/*/raw", "/data/x.y/raw", true, true},
        {"/data/*/raw", "/data//raw", true, true},
        {"/data/*/raw", "/data/raw", false, false},
        {"/data/*.*/raw", "/data//raw", true, true},
        {"*", "relative", true, true},
        {"*", "/home", false, true},
        {"*", "", false, false},
        {"/home/*", "/home/ann", true, true},
        {"/home/*", "/home", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pattern + " vs " + c.path).toStdString());
        TDosWidecardsPath pattern;
        pattern.SetPath(c.pattern);
        ASSERT_TRUE(pattern.HasMasks());
        EXPECT_EQ(pattern.Match(c.path, false), c.exact);
        EXPECT_EQ(pattern.Match(c.path, true), c.deeper);
    }
}

TEST(Wildcards, FolderPatternWithoutWildcardHasNoMasks)
{
    TDosWidecardsPath pattern;
    EXPECT_FALSE(pattern.HasMasks());

    pattern.SetPath(QStringLiteral("/photos/20??"));
    EXPECT_TRUE(pattern.HasMasks());

    // Reuse: a plain pattern drops the earlier levels.
    for (const QString& plain : {QStringLiteral("/photos/2023"), QStringLiteral("/"), QString()}) {
        pattern.SetPath(plain);
        EXPECT_FALSE(pattern.HasMasks()) << plain.toStdString();
    }
}
