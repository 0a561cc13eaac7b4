#pragma once

// Names a server, a tool or the network may give, as servers and shares:
// names that only Unicode's case folding makes another's ("naſ" with a long
// s is "nas", a Kelvin sign is a "k"), names in other scripts and their
// punycode forms, names the resolver would read as an address of another
// form, and names whose format or separator characters show another text.
// The checks, the resolver and the tree each go through the one table.

#include <QByteArray>
#include <QString>

#include "platform/FileNameCodec.h"

namespace testutil {

struct sNetworkNameCase
{
    const char* name; // UTF-8
    bool host;        // a host name (IsHostName)
    bool share;       // a share's name (IsShareName)
    // The ASCII name it passes for under Unicode's case folding; null: none.
    const char* passesFor;

    // As the file-name codec decodes it: a leading byte order mark stays.
    QString Name() const { return DecodeFileName(QByteArray(name)); }
};

inline constexpr sNetworkNameCase kNetworkNames[] = {
    {"nas", true, true, nullptr},
    {"NAS", true, true, nullptr},
    {"files.local", true, true, nullptr},
    {"192.168.1.10", true, true, nullptr},
    {"xn--caf-dma", true, true, nullptr},     // punycode of "café"
    {"xn--80ak6aa92e.com", true, true, nullptr},
    // Look-alikes by case folding.
    {"na\xC5\xBF", false, true, "nas"},        // long s
    {"NA\xC5\xBF", false, true, "nas"},
    {"\xE2\x84\xAAodak", false, true, "kodak"}, // Kelvin sign
    {"\xC5\xBFnas", false, true, "snas"},
    // Other scripts.
    {"caf\xC3\xA9", false, true, nullptr},
    {"\xD0\xBD\xD0\xB0\xD1\x81", false, true, nullptr}, // Cyrillic
    {"\xEF\xBD\x8E\xEF\xBD\x81\xEF\xBD\x93", false, true, nullptr}, // full-width "nas"
    // Addresses of another form.
    {"0x7f.1", false, true, nullptr},
    {"127.1", false, true, nullptr},
    {"010.0.0.1", false, true, nullptr},
    {"2130706433", false, true, nullptr},
    {"nas.0x7f", false, true, nullptr},
    // Format and separator characters.
    {"na\xE2\x80\xAEs", false, false, nullptr},     // right-to-left override
    {"na\xE2\x80\x8Bs", false, false, nullptr},     // zero-width space
    {"\xEF\xBB\xBFnas", false, false, nullptr},     // byte order mark
    {"na\xE2\x80\xA8s", false, false, nullptr},     // line separator
    {"nas\xF3\xA0\x81\x81", false, false, nullptr}, // a tag beyond the first plane
    {"My Music", false, true, nullptr},
};

} // namespace testutil
