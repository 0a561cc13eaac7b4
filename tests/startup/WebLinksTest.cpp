#include "startup/WebLinks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/Lang.h"
#include "startup/Settings.h"

TEST(WebLinks, JoinsTheSiteWithTheLanguagesPaths)
{
    QTemporaryDir dir;
    TLang lang(dir.path(), QStringLiteral("<Quenlowe>"));
    ASSERT_TRUE(lang.SetLangSource(TLang::kLocalIfNotInDll));
    gLang = &lang;
    for (const QString& site : {QStringLiteral("https://site.test"), QStringLiteral("https://site.test/")}) {
        // The built-in language has no root path (text 50).
        EXPECT_EQ(ComposeWebUrl(site, GetLangText(50), true), site + QStringLiteral("?ot=vrx"));
        EXPECT_EQ(ComposeWebUrl(site, GetLangText(50), false), site);
        EXPECT_EQ(ComposeWebUrl(site, GetLangText(53), false), QStringLiteral("https://site.test/help.html"));
        EXPECT_EQ(ComposeWebUrl(site, GetLangText(51), true),
                  QStringLiteral("https://site.test/presentation.html?ot=vrx"));
    }
    // No address in this build: nothing but the query.
    EXPECT_EQ(GetHelpPageUrl(false), QString());
    EXPECT_EQ(GetWebSiteUrl(true, true), QStringLiteral("?ot=vrx"));
    gLang = nullptr;
}

TEST(WebLinks, WebServiceAddress)
{
    const QString first = QStringLiteral("http://127.0.0.1:1/a");
    const QString second = QStringLiteral("http://127.0.0.1:1/b");
    for (const auto& [eapihh, expected] : {std::pair{1, first}, std::pair{2, second}, std::pair{0, second},
                                           std::pair{3, second}, std::pair{-1, second}})
        EXPECT_EQ(ChooseWebServiceAddress(eapihh, first, second), expected) << eapihh;
    const int saved = gSettings.EAPIHH;
    gSettings.EAPIHH = 1;
    EXPECT_EQ(GetWindowsVersionTag(), QString()); // no address in this build
    gSettings.EAPIHH = saved;
}
