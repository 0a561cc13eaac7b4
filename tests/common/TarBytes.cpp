#include "common/TarBytes.h"

#include <cstring>

namespace testutil {

namespace {

void PutOctal(char* field, int width, std::uint64_t value)
{
    // width - 1 digits and a NUL.
    for (int i = width - 2; i >= 0; --i) {
        field[i] = char('0' + (value & 7));
        value >>= 3;
    }
    field[width - 1] = '\0';
}

void PutText(char* field, int width, const QByteArray& text)
{
    std::memcpy(field, text.constData(), std::size_t(std::min<qsizetype>(text.size(), width)));
}

} // namespace

QByteArray MakeTar(const std::vector<sTarMember>& members)
{
    QByteArray tar;
    for (const sTarMember& member : members) {
        char header[512] = {};
        PutText(header, 100, member.name);
        PutOctal(header + 100, 8, member.type == '5' ? 0755 : 0644);
        PutOctal(header + 108, 8, 0);
        PutOctal(header + 116, 8, 0);
        const std::uint64_t size = member.type == '0' ? std::uint64_t(member.content.size()) : 0;
        PutOctal(header + 124, 12, size);
        PutOctal(header + 136, 12, std::uint64_t(member.mtime));
        header[156] = member.type;
        PutText(header + 157, 100, member.link);
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : header)
            sum += c;
        PutOctal(header + 148, 7, sum);
        header[155] = ' ';
        tar.append(header, 512);
        if (size > 0) {
            tar.append(member.content);
            tar.append(QByteArray(qsizetype((512 - size % 512) % 512), '\0'));
        }
    }
    tar.append(QByteArray(1024, '\0'));
    return tar;
}

} // namespace testutil
