#include "platform/FileNameCodec.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QProcess>
#include <QStringDecoder>

#include "common/TestUtil.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

QString Units(std::initializer_list<char16_t> units)
{
    QString text;
    for (char16_t u : units)
        text.append(QChar(u));
    return text;
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QString UnitsHex(const QString& text)
{
    QString out;
    for (QChar c : text)
        out += QString::number(c.unicode(), 16) + u' ';
    return out;
}

struct sDecodeCase
{
    const char* what;
    QByteArray bytes;
    QString text;
};

TEST(FileNameCodec, DecodesValidUtf8AsUsualAndEachInvalidByteToOneEscape)
{
    const sDecodeCase cases[] = {
        {"empty", "", QString()},
        {"ASCII", "photo-01.jpg", QStringLiteral("photo-01.jpg")},
        {"two-byte", "caf\xC3\xA9", QStringLiteral("caf\u00E9")},
        {"three-byte", "\xE2\x82\xAC", QStringLiteral("\u20AC")},
        {"four-byte", "\xF0\x9F\x93\xB7", QString::fromUcs4(U"\U0001F4F7")},
        {"byte order mark", "\xEF\xBB\xBFx", QStringLiteral("\uFEFFx")},
        {"Latin-1", "caf\xE9.jpg", Units({u'c', u'a', u'f', 0xDCE9, u'.', u'j', u'p', u'g'})},
        {"lone 0xFF", "\xFF", Units({0xDCFF})},
        {"stray trail byte", "a\x80", Units({u'a', 0xDC80})},
        {"cut sequence", "\xE2\x82x", Units({0xDCE2, 0xDC82, u'x'})},
        {"cut at the end", "\xF0\x9F\x93", Units({0xDCF0, 0xDC9F, 0xDC93})},
        {"overlong slash", "\xC0\xAF", Units({0xDCC0, 0xDCAF})},
        {"overlong three-byte", "\xE0\x80\xAF", Units({0xDCE0, 0xDC80, 0xDCAF})},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", Units({0xDCF0, 0xDC8F, 0xDCBF, 0xDCBF})},
        // An encoded surrogate must not decode to the text of an escaped byte.
        {"encoded surrogate", "\xED\xB3\xA9", Units({0xDCED, 0xDCB3, 0xDCA9})},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", Units({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},
        {"lead byte then valid", "\xE9\xC3\xA9", Units({0xDCE9, 0x00E9})},
        {"valid after a long ASCII run", "abcdefghijklmnop\xC3\xA9q", QStringLiteral("abcdefghijklmnop\u00E9q")},
        {"invalid inside a long ASCII run", "abcdefg\xFFhijklmnop", Units({u'a', u'b', u'c', u'd', u'e', u'f', u'g', 0xDCFF,
                                                                          u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o', u'p'})},
    };
    for (const sDecodeCase& c : cases) {
        const QString text = DecodeFileName(c.bytes);
        EXPECT_EQ(text, c.text) << c.what << ": " << UnitsHex(text).toStdString();
        QByteArray back;
        EXPECT_TRUE(EncodeFileName(text, back)) << c.what;
        EXPECT_EQ(back, c.bytes) << c.what << ": " << Hex(back).toStdString();
    }
}

TEST(FileNameCodec, RefusesATextThatNoNameDecodesTo)
{
    const struct
    {
        const char* what;
        QString text;
    } refused[] = {
        {"NUL (the system would cut the name there)", Units({u'a', 0, u'b'})},
        {"lone high surrogate", Units({u'a', 0xD800})},
        {"high surrogate before a plain character", Units({0xD83D, u'x'})},
        {"low surrogate below the escapes (an ASCII byte)", Units({0xDC41})},
        {"escapes that make a two-byte character", Units({u'c', u'a', u'f', 0xDCC3, 0xDCA9})},
        {"escapes that make a three-byte character", Units({0xDCE9, 0xDC80, 0xDC80})},
        {"escapes that make a four-byte character", Units({0xDCF0, 0xDC9F, 0xDC93, 0xDCB7})},
    };
    for (const auto& r : refused) {
        QByteArray bytes("stale");
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(EncodeFileName(r.text, bytes)) << r.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << r.what;
        EXPECT_TRUE(bytes.isEmpty()) << r.what;
    }

    // A surrogate pair is a character, even when its low half is in the escape range.
    QByteArray bytes;
    ASSERT_TRUE(EncodeFileName(Units({0xD83D, 0xDCE9}), bytes));
    EXPECT_EQ(bytes, QByteArray("\xF0\x9F\x93\xA9"));
    ASSERT_TRUE(EncodeFileName(Units({0xDCC3, u'x'}), bytes));
    EXPECT_EQ(bytes, QByteArray("\xC3x"));

    EXPECT_FALSE(EncodePath(QString(), bytes));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(EncodeFileName(QString(), bytes));
    EXPECT_TRUE(bytes.isEmpty());
}

// Names built from pieces that stress the decoder: ASCII runs, valid
// characters of every length, their cuts, lone lead and trail bytes, the
// bytes around the forbidden ranges.
QByteArray RandomName(std::mt19937& rng)
{
    static const char* const kPieces[] = {
        "a", "Z", ".", "/", "\\", "\n", "-", "abcdefgh12345678",
        "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\xB7", "\xEF\xBF\xBD", "\xEF\xBB\xBF", "\xF4\x8F\xBF\xBF",
        "\xC3", "\xE2\x82", "\xF0\x9F\x93", "\x80", "\xBF", "\xC0", "\xC1", "\xF5", "\xFF", "\xFE",
        "\xED\xA0\x80", "\xED\xB3\xA9", "\xED\x9F\xBF", "\xE0\x9F\xBF", "\xE0\xA0\x80", "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xC2\x85", "\xC2\x80", "\xC2\x9F", "\xE2\x80\xA8", "\xE2\x80\xA9", "\r", "\x0B",
        "\xE2\x80\xAE", "\xC2\xAD", "\xF3\xA0\x81\x81", "\xF3\xA0\x80\x80",
    };
    std::uniform_int_distribution<int> count(0, 12);
    std::uniform_int_distribution<int> piece(0, int(std::size(kPieces)));
    std::uniform_int_distribution<int> byte(1, 255);
    QByteArray name;
    for (int n = count(rng); n > 0; --n) {
        const int p = piece(rng);
        if (p == int(std::size(kPieces)))
            name.append(char(byte(rng))); // any byte but NUL
        else
            name.append(kPieces[p]);
    }
    return name;
}

TEST(FileNameCodec, EveryByteStringComesBackAndValidUtf8DecodesAsQtDoes)
{
    std::mt19937 rng(20240516);
    for (int i = 0; i < 200000; ++i) {
        const QByteArray bytes = RandomName(rng);
        const QString text = DecodeFileName(bytes);
        QByteArray back;
        ASSERT_TRUE(EncodeFileName(text, back)) << Hex(bytes).toStdString();
        ASSERT_EQ(back, bytes) << Hex(bytes).toStdString();
        const bool valid = QByteArrayView(bytes).isValidUtf8();
        ASSERT_EQ(HasEscapedBytes(text), !valid) << Hex(bytes).toStdString();
        if (valid) {
            // fromUtf8 itself would drop a leading U+FEFF, as a byte order mark.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            ASSERT_EQ(text, QString(utf8(bytes))) << Hex(bytes).toStdString();
        }
    }
}

TEST(FileNameCodec, EveryTextItAcceptsComesBack)
{
    std::mt19937 rng(7);
    // Units of every kind: ASCII, BMP, both surrogate halves, the escapes.
    const char16_t kUnits[] = {u'a', u'/', 0x00E9, 0x20AC, 0xFFFD, 0xFEFF, 0xD83D, 0xDCB7, 0xDCE9,
                               0xDC80, 0xDCC3, 0xDCA9, 0xDCFF, 0xDC41, 0xDBFF, 0xDFFF, 0xDCF0, 0xDC9F};
    std::uniform_int_distribution<int> count(0, 8);
    std::uniform_int_distribution<int> unit(0, int(std::size(kUnits)) - 1);
    int accepted = 0;
    for (int i = 0; i < 200000; ++i) {
        QString text;
        for (int n = count(rng); n > 0; --n)
            text.append(QChar(kUnits[unit(rng)]));
        QByteArray bytes;
        if (!EncodeFileName(text, bytes))
            continue;
        ++accepted;
        ASSERT_EQ(DecodeFileName(bytes), text) << UnitsHex(text).toStdString();
    }
    EXPECT_GT(accepted, 10000);
}

TEST(FileNameCodec, ShownAndLoggedForms)
{
    const struct
    {
        QString text;
        QString shown;
        QString logged;
    } cases[] = {
        {QStringLiteral("caf\u00E9.jpg"), QStringLiteral("caf\u00E9.jpg"), QStringLiteral("caf\u00E9.jpg")},
        {Units({u'c', 0xDCE9, u'x'}), QStringLiteral("c\uFFFDx"), QStringLiteral("c\\xE9x")},
        {Units({0xDC80, 0xDCFF}), QStringLiteral("\uFFFD\uFFFD"), QStringLiteral("\\x80\\xFF")},
        {Units({0xD83D, 0xDCE9}), Units({0xD83D, 0xDCE9}), Units({0xD83D, 0xDCE9})}, // a pair is a character
        {Units({u'a', 0xD800}), QStringLiteral("a\uFFFD"), QStringLiteral("a\\uD800")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayFileName(c.text), c.shown) << UnitsHex(c.text).toStdString();
        EXPECT_EQ(FileNameForLog(c.text), c.logged) << UnitsHex(c.text).toStdString();
    }
}

// Every name stands on one line of valid UTF-8 that reads back to its bytes
// and holds no character that shows another text; a name without a control
// character, a format character, a backslash or a byte that is not UTF-8
// stands as it is.
TEST(FileNameCodec, EveryNameStandsOnOneLineThatReadsBackToItsBytes)
{
    const struct
    {
        QByteArray bytes;
        const char* line;
    } forms[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC.jpg", "caf\xC3\xA9 \xE2\x82\xAC.jpg"},
        {"a\nb", "a\\nb"},
        {"a\rb\tc\x7F\x01", "a\\x0db\\x09c\\x7f\\x01"},
        {"back\\slash\\n", "back\\\\slash\\\\n"},
        {"\xE9\xFF\xC3", "\\xe9\\xff\\xc3"},
        {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"}, // a character beyond the first plane
        // The next line, the C1 controls and the line and paragraph
        // separators, which a reader of Unicode lines ends a line at, are
        // characters; a byte 0x85 alone is no UTF-8.
        {"a\xC2\x85" "b\x85", "a\\u0085b\\x85"},
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},
        {"p\xE2\x80\xA8q\xE2\x80\xA9r\xE2\x80\xA7", "p\\u2028q\\u2029r\xE2\x80\xA7"},
        {"\x0B\x0C\x1C\x1D\x1E", "\\x0b\\x0c\\x1c\\x1d\\x1e"},
        // The format characters, which make a line show another text: the
        // right-to-left override, the zero-width space, the byte order
        // mark, an isolate, the right-to-left and Arabic letter marks, the
        // soft hyphen; beyond the first plane the tags (their block whole)
        // and a musical format character, but not what follows the tags.
        {"a\xE2\x80\xAEgpj.exe", "a\\u202egpj.exe"},
        {"\xE2\x80\x8B\xEF\xBB\xBF\xE2\x81\xA6\xE2\x80\x8F\xD8\x9C\xC2\xAD",
         "\\u200b\\ufeff\\u2066\\u200f\\u061c\\u00ad"},
        {"\xF3\xA0\x80\x80\xF3\xA0\x80\x81t\xF3\xA0\x81\x81\xF3\xA0\x81\xBF",
         "\\U000e0000\\U000e0001t\\U000e0041\\U000e007f"},
        {"\xF0\x9D\x85\xB3\xF3\xA0\x82\x80", "\\U0001d173\xF3\xA0\x82\x80"},
    };
    for (const auto& f : forms) {
        EXPECT_EQ(OneLineName(DecodeFileName(f.bytes)).toUtf8(), QByteArray(f.line)) << Hex(f.bytes).toStdString();
        EXPECT_EQ(testutil::ReadOneLineName(f.line), f.bytes) << f.line;
    }
    EXPECT_EQ(OneLineName(Units({u'a', 0xD800})), QStringLiteral("a\\ud800")); // no name decodes to it

    std::mt19937 rng(176);
    for (int i = 0; i < 100000; ++i) {
        const QByteArray bytes = RandomName(rng);
        const QByteArray line = OneLineName(DecodeFileName(bytes)).toUtf8();
        ASSERT_TRUE(QByteArrayView(line).isValidUtf8()) << Hex(bytes).toStdString();
        ASSERT_FALSE(std::any_of(line.begin(), line.end(), [](char c) { return c >= 0 && c < 0x20; }))
            << Hex(bytes).toStdString();
        ASSERT_LE(testutil::UnicodeLines(QString::fromUtf8(line)).size(), 1) << Hex(bytes).toStdString();
        const QList<uint> characters = QString::fromUtf8(line).toUcs4();
        ASSERT_FALSE(std::any_of(characters.begin(), characters.end(), [](uint c) {
            return QChar::category(c) == QChar::Other_Format || (c >= 0xE0000 && c <= 0xE007F);
        }))
            << Hex(bytes).toStdString();
        ASSERT_EQ(testutil::ReadOneLineName(line), bytes) << Hex(bytes).toStdString();
    }
}

TEST(FileNameCodec, FileUrlsCarryTheBytes)
{
    // Each URL names its file.
    for (const QString& path : {QStringLiteral("/tmp/a b!$&'()*+,;=:@[]#?%~\u00E9\\.jpg"),
                                QStringLiteral("/home/ann/Photos/IMG 1.jpg"), QStringLiteral("relative/x.txt")})
        EXPECT_EQ(LocalFileUrl(path).toLocalFile(), path) << path.toStdString();
    const QString latin = QStringLiteral("/tmp/caf") + QChar(0xDCE9) + QStringLiteral(" x.jpg");
    EXPECT_EQ(LocalFileUrl(latin).toString(QUrl::FullyEncoded), QStringLiteral("file:///tmp/caf%E9%20x.jpg"));
    EXPECT_EQ(LocalFileUrl(latin).toEncoded(), QByteArray("file:///tmp/caf%E9%20x.jpg"));
    EXPECT_TRUE(LocalFileUrl(QString()).isEmpty());
    EXPECT_TRUE(LocalFileUrl(Units({u'/', 0xDCC3, 0xDCA9})).isEmpty());
}

// A dropped item's URI gives back the path whose URL it is, bytes kept; a
// share keeps its network name.
TEST(FileNameCodec, PathsOfDroppedUris)
{
    const QString latin = QStringLiteral("/tmp/caf") + QChar(0xDCE9) + QStringLiteral(" x.jpg");
    struct sCase
    {
        QByteArray uri;
        QString path;
    };
    const sCase cases[] = {
        {"file:///tmp/caf%E9%20x.jpg", latin},
        {"file://localhost/tmp/a%20b", QStringLiteral("/tmp/a b")},
        {"FILE:///tmp/crlf\r", QStringLiteral("/tmp/crlf")},
        {"  file:///tmp/%23hash%3F  ", QStringLiteral("/tmp/#hash?")},
        {"file:///tmp/x?query#fragment", QStringLiteral("/tmp/x")},
        {"file:/tmp/short", QStringLiteral("/tmp/short")},
        {"file:///", QStringLiteral("/")},
        {"smb://nas/Photos/", QStringLiteral("smb://nas/Photos")},
        {"smb://nas/My%20Share/caf%E9", QStringLiteral("smb://nas/My Share/caf") + QChar(0xDCE9)},
        {"smb://ann@nas/Photos/a@b", QStringLiteral("smb://nas/Photos/a@b")},
        {"smb://ann@nas", QStringLiteral("smb://nas")},
        {"file://otherhost/tmp/x", QString()},
        {"file://", QString()},
        {"file:relative/x", QString()},
        {"http://example.com/x", QString()},
        {"smb://", QString()},
        {"/tmp/no-scheme", QString()},
        {"", QString()},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(PathFromUri(c.uri), c.path) << c.uri.toStdString();
    // Every path the program makes a URL of comes back.
    for (const QString& path : {latin, QStringLiteral("/tmp/a b!$&'()*+,;=:@[]#?%~\u00E9\\.jpg")})
        EXPECT_EQ(PathFromUri(LocalFileUrl(path).toEncoded()), path);
}

// The desktop's thumbnail cache names a picture by the MD5 of its URI as GLib
// writes it: the program's URL of every name is GLib's, byte for byte.
TEST(FileNameCodec, FileUrlsAreGLibsUris)
{
    const QByteArray names[] = {
        "/tmp/plain.jpg",
        "/home/ann/Photos/IMG 1.jpg",
        "/tmp/x;y.jpg",
        "/tmp/[1] copy.png",
        "/tmp/a]b[c",
        "/tmp/100%.txt",
        "/tmp/what?.txt",
        "/tmp/#1 hash",
        "/tmp/!$&'()*+,=:@ kept",
        "/tmp/\"<>\\^`{|} escaped",
        "/tmp/~ann/.hidden-_.x",
        "/tmp/tab\tand\nnew line\x7f\x01",
        "/tmp/caf\xe9 latin.jpg",
        "/tmp/\xc3\xa9t\xc3\xa9 utf8.jpg",
        "/tmp/\xff\xfe\x80 bytes",
        "/tmp/half \xc3 sequence",
        "/tmp/emoji \xf0\x9f\x98\x80.png",
        "/",
    };
    QByteArray input;
    for (const QByteArray& name : names)
        input += name + '\0';
    QProcess glib;
    glib.start(QStringLiteral(GLIB_FILE_URI), QStringList());
    ASSERT_TRUE(glib.waitForStarted());
    glib.write(input);
    glib.closeWriteChannel();
    ASSERT_TRUE(glib.waitForFinished(20000));
    ASSERT_EQ(glib.exitCode(), 0);
    const QList<QByteArray> uris = glib.readAllStandardOutput().split('\n');
    ASSERT_EQ(uris.size(), qsizetype(std::size(names)) + 1); // the last line ends too
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const QString path = DecodeFileName(names[i]);
        EXPECT_EQ(LocalFileUrl(path).toEncoded(), uris[qsizetype(i)]) << Hex(names[i]).toStdString();
        EXPECT_EQ(LocalFileUrl(path).toString(QUrl::FullyEncoded).toLatin1(), uris[qsizetype(i)]);
    }
}

} // namespace
