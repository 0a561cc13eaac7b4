#pragma once

// The machine's identifiers for logs and crash reports (part of the unit
// SysInfo): each is a salted MD5 of one hardware fact, so a machine gives the
// same identifiers on every run and nothing is stored. MAC: the base board's
// product and version; IDS: the descriptor of the disk that holds the
// working folder; MAC2: the first physical network adapter's address; MBSN:
// the base board's serial number; WTG stays empty. Texts are hashed in
// Windows-1252.
//
// Thread safety: no state; any thread.

#include <cstdint>

#include <QByteArray>
#include <QString>

// 48 bits (the top 16 of the digest value cleared).
std::uint64_t GetIdMAC();
std::uint64_t GetIdIDS();
// 12 upper-case hexadecimal digits: the adapter's address itself, or salted
// the first 12 digits of the digest of that text and the salt.
QByteArray GetIdMAC2(bool salted);
// 16 upper-case hexadecimal digits; "0000000000000000" without a serial.
// The base board's query is not caught.
QByteArray GetIdMBSN();
// 0 without a serial.
std::uint64_t HashBaseBoardSerial();

// value as digits upper-case hexadecimal digits, zeros in front.
QString IdHexText(std::uint64_t value, int digits);
