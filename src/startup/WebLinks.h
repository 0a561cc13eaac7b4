#pragma once

// The links of the program's web pages and the address of its web service.
// The site address, the two web-service addresses and the release notes'
// address are build settings (QUENLOWE_WEB_SITE, QUENLOWE_WEB_SERVICE_1,
// QUENLOWE_WEB_SERVICE_2, QUENLOWE_WEB_RELEASE_NOTE), kept
// scrambled in the program file and empty unless the build gives them (the
// program has no public address; a link joined to an empty site address is
// empty but for its query). Main thread, like the texts by id.

#include <QString>

// The site address, joined with the language's root path (text 50) when
// asked, then "?ot=vrx" when asked.
QString GetWebSiteUrl(bool withLangRoot, bool withQuery);
// The site address joined with text 51 (the presentation page).
QString GetPresentationPageUrl(bool withQuery);
// The site address joined with text 53 (the help page).
QString GetHelpPageUrl(bool withQuery);
// The address of the release notes of the newest version.
QString GetReleaseNoteUrl();

// The web service's address: the first with the setting EAPIHH 1, else the
// second (the system counts as Windows 10 or later).
QString GetWindowsVersionTag();

// What the functions above compose, with the addresses given: site and
// path joined with exactly one "/", then "?ot=vrx" when asked.
QString ComposeWebUrl(const QString& site, const QString& path, bool withQuery);
QString ChooseWebServiceAddress(int eapihh, const QString& first, const QString& second);
