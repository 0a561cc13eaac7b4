#include "app/LangTable.h"

#include <cstdint>

namespace {

std::uint32_t Read32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Read16(const unsigned char* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

} // namespace

bool FindLangString(const unsigned char* table, std::size_t size, int id, QString& text)
{
    text.clear();
    if (table == nullptr || id < 0 || size < 8 || Read32(table) != Read32(reinterpret_cast<const unsigned char*>("QLNG")))
        return false;
    const std::uint64_t count = Read32(table + 4);
    if (8 + 8 * count > size)
        return false;
    const std::uint32_t block = std::uint32_t(id) >> 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* entry = table + 8 + 8 * i;
        if (Read32(entry) != block)
            continue;
        std::uint64_t at = Read32(entry + 4);
        for (int k = 0;; ++k) {
            if (at + 2 > size)
                return false;
            const std::uint64_t length = Read16(table + at);
            at += 2;
            if (at + 2 * length > size)
                return false;
            if (k == (id & 15)) {
                const qsizetype kept = qsizetype(length < kLangTextMax ? length : kLangTextMax);
                text.resize(kept);
                for (qsizetype u = 0; u < kept; ++u)
                    text[u] = QChar(Read16(table + at + 2 * u));
                return true;
            }
            at += 2 * length;
        }
    }
    return false;
}
