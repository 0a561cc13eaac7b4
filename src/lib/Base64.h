#pragma once

// Base64 of RFC 4648 with "=" padding, written as one unbroken line. The
// decoder never fails: it stops at the first "=" or at the first character
// outside the alphabet and returns what it decoded up to there. The URL-safe
// form has no decoder of its own. Every operation may run on any thread.

#include <cstddef>
#include <string>

#include <QByteArray>

extern const std::string Base64Alphabet;

std::string Base64Encode(const void* bytes, std::size_t count);
std::string Base64Decode(const char* text, std::size_t count);
std::string Base64Decode(const std::string& text);

// 8-bit string wrappers; every byte counts, zero bytes included.
QByteArray Base64EncodeStr(const QByteArray& bytes);
QByteArray Base64DecodeStr(const QByteArray& text);
// "+" -> "-", "/" -> "_", and every "=" removed; the argument is not changed.
QByteArray Base64UrlSafe(const QByteArray& text);
