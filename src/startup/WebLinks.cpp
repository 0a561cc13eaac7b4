#include "startup/WebLinks.h"

#include "app/Lang.h"
#include "lib/CharCrypt.h"
#include "lib/LibGenPaths.h"
#include "startup/Settings.h"

namespace {

constexpr auto kSite = CharCrypt::ScrambleConst(QUENLOWE_WEB_SITE, 0x3C);
constexpr auto kService1 = CharCrypt::ScrambleConst(QUENLOWE_WEB_SERVICE_1, 0x71);
constexpr auto kService2 = CharCrypt::ScrambleConst(QUENLOWE_WEB_SERVICE_2, 0xA6);
constexpr auto kReleaseNote = CharCrypt::ScrambleConst(QUENLOWE_WEB_RELEASE_NOTE, 0x5D);

} // namespace

QString ComposeWebUrl(const QString& site, const QString& path, bool withQuery)
{
    return JoinUrl(site, path) + (withQuery ? QStringLiteral("?ot=vrx") : QString());
}

QString ChooseWebServiceAddress(int eapihh, const QString& first, const QString& second)
{
    // 2 and any other value: the second, as on Windows 10 and later.
    return eapihh == 1 ? first : second;
}

QString GetWebSiteUrl(bool withLangRoot, bool withQuery)
{
    return ComposeWebUrl(CharCrypt::DecodeText(kSite.data()), withLangRoot ? GetLangText(50) : QString(), withQuery);
}

QString GetPresentationPageUrl(bool withQuery)
{
    return ComposeWebUrl(CharCrypt::DecodeText(kSite.data()), GetLangText(51), withQuery);
}

QString GetHelpPageUrl(bool withQuery)
{
    return ComposeWebUrl(CharCrypt::DecodeText(kSite.data()), GetLangText(53), withQuery);
}

QString GetReleaseNoteUrl()
{
    return CharCrypt::DecodeText(kReleaseNote.data());
}

QString GetWindowsVersionTag()
{
    return ChooseWebServiceAddress(gSettings.EAPIHH, CharCrypt::DecodeText(kService1.data()), CharCrypt::DecodeText(kService2.data()));
}
