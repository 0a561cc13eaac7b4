#include "lib/LibGenPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, GetPathTail)
{
    const struct { const char* path; int n; const char* tail; } rows[] = {
        {"/a/b/c", 2, "b/c"}, {"/a/b/c", 3, "c"},   {"/a/b/c", 4, ""},
        {"/a/b/c", 0, "/a/b/c"}, {"/a/", 2, ""},     {"/a/b/c", -1, ""},
        {"#Phone/DCIM/a.jpg", 1, "DCIM/a.jpg"},     {"", 1, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(GetPathTail(QString::fromUtf8(r.path), r.n), QString::fromUtf8(r.tail)) << r.path << " " << r.n;
}

TEST(Paths, GetPathRoot)
{
    const struct { const char* path; const char* root; } rows[] = {
        {"/Data/a.jpg", "/"},
        {"/", "/"},
        {"smb://server/share/a.jpg", "smb://server"},
        {"smb://server", "smb://server"},
        {"smb://", "smb://"},
        {"#Phone/Internal storage/DCIM/a.jpg", "#Phone"},
        {"#Phone", "#Phone"},
        {"Data/a.jpg", ""},
        {"C:\\Data\\a.jpg", ""},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(GetPathRoot(QString::fromUtf8(r.path)), QString::fromUtf8(r.root)) << r.path;
}

TEST(Paths, ExtractLastPathName)
{
    const struct { const char* path; const char* name; } rows[] = {
        {"/a/b", "b"}, {"/a/b/", "b"}, {"/", ""}, {"/a//", ""},
        {"smb://server", "server"}, {"", ""}, {"name", "name"}, {"#Phone", "#Phone"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ExtractLastPathName(QString::fromUtf8(r.path)), QString::fromUtf8(r.name)) << r.path;
}

TEST(Paths, WithoutFinalDelimiter)
{
    const struct { const char* path; const char* result; } rows[] = {
        {"/a/b", "/a/b"}, {"/a/b/", "/a/b"}, {"/a//", "/a"}, {"/", "/"}, {"//", "/"}, {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(WithoutFinalDelimiter(QString::fromUtf8(r.path)), QString::fromUtf8(r.result)) << r.path;
}

TEST(Paths, ComparePathNesting)
{
    const struct { const char* a; const char* b; int result; } rows[] = {
        {"/Photos", "/Photos/2020/", -1},
        {"/Photos/2020", "/Photos", 1},
        {"/Photos/", "/Photos", 3},
        {"/Photo", "/Photos", 0},  // a sibling whose name only begins alike
        {"", "", 3},
        {"/photos", "/Photos/2020", 0}, // names differing in case are different folders
        {"/", "/a", -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ComparePathNesting(QString::fromUtf8(r.a), QString::fromUtf8(r.b)), r.result) << r.a << " " << r.b;
}

TEST(Paths, JoinUrl)
{
    const struct { const char* a; const char* b; const char* joined; } rows[] = {
        {"root/", "/page.html", "root/page.html"},
        {"root", "page", "root/page"},
        {"root//", "/page", "root//page"},
        {"", "page", ""},
        {"root", "", "root"},
        {"root/", "page", "root/page"},
        {"root", "/page", "root/page"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(JoinUrl(QString::fromUtf8(r.a), QString::fromUtf8(r.b)), QString::fromUtf8(r.joined)) << r.a;
    EXPECT_EQ(JoinWithSeparator(QStringLiteral("a|"), QStringLiteral("|b"), QLatin1Char('|')), QStringLiteral("a|b"));
}

TEST(Paths, IsWpdPath)
{
    EXPECT_TRUE(IsWpdPath(QStringLiteral("#Phone/DCIM/a.jpg")));
    EXPECT_TRUE(IsWpdPath(QStringLiteral("#")));
    EXPECT_FALSE(IsWpdPath(QString()));
    EXPECT_FALSE(IsWpdPath(QStringLiteral("/home/#ann")));
    EXPECT_FALSE(IsWpdPath(QStringLiteral(" #Phone")));
}

} // namespace
