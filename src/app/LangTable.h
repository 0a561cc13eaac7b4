#pragma once

// The string tables of the program and of its language libraries, as the
// build makes them (data/lang): "QLNG", a 32-bit block count, an index of
// (block number, offset) pairs of 32 bits each, then the blocks. A block holds
// the 16 strings of ids 16 n to 16 n + 15, each a 16-bit length in UTF-16
// units followed by its units. Numbers are little-endian. A table is bytes of
// a loaded library: every offset and length is checked before use. Pure
// functions, callable from any thread.

#include <cstddef>

#include <QString>

// The accessor each language library exports (and the program's own table
// under its own name): the table's first byte, its size in *size.
using TLangTableAccessor = const unsigned char* (*)(std::size_t* size);
constexpr const char* kLangTableSymbol = "QuenloweLangTable";

// The longest text a lookup returns (units beyond it are cut).
constexpr int kLangTextMax = 4096;

// True when the id's block is in the table, text then holding its string
// (empty for an empty entry of a present block). False when the block is
// absent or the table is damaged where the lookup leads.
bool FindLangString(const unsigned char* table, std::size_t size, int id, QString& text);
