// MD5 digests and identifiers, Base64, text markers and the XOR helper.

#include <gtest/gtest.h>

#include "lib/Base64.h"
#include "lib/LibGen.h"
#include "lib/MD5.h"
#include "platform/ExceptionEx.h"

namespace {

TEST(MD5, Rfc1321Suite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(MD5String(QByteArray(text)), QByteArray(digest)) << text;
    const char zeros[3] = {0, 0, 0};
    EXPECT_EQ(MD5Digest(zeros, 3), MD5String(QByteArray(zeros, 3)));
}

TEST(MD5, DigestTo64ReadsTwoSignedGroups)
{
    const QByteArray digest = "0123456789abcdeffedcba9876543210";
    EXPECT_EQ(MD5DigestTo64(digest, true), 0x0123456689ABCDEFull); // low group >= 0x80000000 borrows one
    EXPECT_EQ(MD5DigestTo64(digest, false), 0xFEDCBA9876543210ull);
    EXPECT_EQ(MD5DigestTo64("0000000100000002", true), 0x0000000100000002ull);
    EXPECT_EQ(MD5DigestTo64("80000000ffffffff", true), 0x7FFFFFFFFFFFFFFFull);

    // A short text or a group that is no hexadecimal reads that group as 0.
    EXPECT_EQ(MD5DigestTo64("0123456789abcdef", false), 0u);
    EXPECT_EQ(MD5DigestTo64("01234567x9abcdef", true), 0x0123456700000000ull);
    EXPECT_EQ(MD5DigestTo64("0123456", true), 0u);
    EXPECT_EQ(MD5StringTo64("abc", true), MD5DigestTo64("900150983cd24fb0d6963f7d28e17f72", true));
}

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64EncodeStr(QByteArray(plain)), QByteArray(encoded)) << plain;
        EXPECT_EQ(Base64DecodeStr(QByteArray(encoded)), QByteArray(plain)) << encoded;
    }
    const QByteArray withZeros("\0\xff\0\x01", 4);
    EXPECT_EQ(Base64DecodeStr(Base64EncodeStr(withZeros)), withZeros);
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(Base64DecodeStr(Base64EncodeStr(all)), all);
}

TEST(Base64, DecoderStopsWhereTheTextStopsBeingBase64)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Zg==Zm9v", "f"},          // nothing after "=" counts, not even a full group
        {"Zm9v\r\nYmFy", "foo"},     // a line break ends the text
        {"Zm9vY", "foo"},           // one character left over gives nothing
        {"Zm9vYm", "foob"},         // two give one byte
        {"Zm9vYmE", "fooba"},       // three give two
        {"=Zm9v", ""},              // starts with "="
        {"*Zm9v", ""},              // starts outside the alphabet
        {"Pz8-Pz8_", "??"},         // URL-safe text stops at its first "-" (Pz8 = "??")
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(Base64DecodeStr(QByteArray(text)), QByteArray(plain)) << text;
    EXPECT_EQ(Base64Decode(std::string("Zm9v")), "foo");
}

TEST(Base64, UrlSafeForm)
{
    EXPECT_EQ(Base64UrlSafe("+/+/Zg=="), QByteArray("-_-_Zg"));
    const QByteArray text = Base64EncodeStr(QByteArray("\xfb\xff\xbf", 3));
    EXPECT_EQ(text, QByteArray("+/+/"));
    EXPECT_EQ(Base64UrlSafe(text), QByteArray("-_-_"));
    EXPECT_EQ(text, QByteArray("+/+/")); // the argument is unchanged
}

TEST(Markers, EncloseAndExtract)
{
    EXPECT_EQ(EncloseInTag(QStringLiteral("12"), QStringLiteral("[n]")), QStringLiteral("[n]12[/n]"));
    EXPECT_EQ(EncloseInTag(QStringLiteral("12"), QStringLiteral("{a}"), QStringLiteral("{b}")),
              QStringLiteral("{a}12{b}"));

    const std::pair<const char*, const char*> found[] = {
        {"x[v]42[/v]y", "42"},
        {"[v][/v]", ""},
        {"[v]1[/v][v]2[/v]", "1"},
    };
    for (const auto& [text, value] : found)
        EXPECT_EQ(ExtractValueStr(QString::fromUtf8(text), QStringLiteral("[v]")), QString::fromUtf8(value));

    const std::pair<const char*, int> missing[] = {
        {"abc", 3160},
        {"[V]1[/V]", 3160}, // case matters
        {"", 3160},
        {"[v]42", 3167},
        {"[/v][v]42", 3167}, // the closing marker is looked for after the opening one
    };
    for (const auto& [text, line] : missing) {
        try {
            ExtractValueStr(QString::fromUtf8(text), QStringLiteral("[v]"));
            ADD_FAILURE() << text;
        } catch (const ExceptionEx& e) {
            EXPECT_EQ(e.Message, "No Match");
            EXPECT_EQ(e.Line, line) << text;
            EXPECT_EQ(e.SourceFile, "LibGen.cpp");
            EXPECT_EQ(e.Function, "ExtractValueStr");
            EXPECT_EQ(e.Details, "[v]...[/v]");
            EXPECT_EQ(e.Level, 2);
            EXPECT_EQ(e.Code, -1);
        }
    }
}

TEST(Markers, XorWithKeyStartsAtTheOffset)
{
    QByteArray data("\0\0\0\0\0", 5);
    XorWithKey(data, QByteArray("\x01\x02", 2), 0);
    EXPECT_EQ(data, QByteArray("\x01\x02\x01\x02\x01", 5));

    QByteArray three("\0\0\0", 3);
    const QByteArray shared = three; // another holder of the same text is not changed
    XorWithKey(three, QByteArray("\x01\x02", 2), 3);
    EXPECT_EQ(three, QByteArray("\x02\x01\x02", 3));
    EXPECT_EQ(shared, QByteArray("\0\0\0", 3));
    XorWithKey(three, QByteArray("\x01\x02", 2), 3);
    EXPECT_EQ(three, shared);

    QByteArray empty;
    XorWithKey(empty, QByteArray("k"), 0);
    EXPECT_TRUE(empty.isEmpty());
}

} // namespace
