#include "common/JournalBytes.h"

namespace testutil {

namespace {

constexpr qsizetype kHeaderSize = 32;
constexpr qsizetype kFrameHeaderSize = 24;

std::uint32_t Get32(const QByteArray& b, qsizetype at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}

void Put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

void Checksum(bool bigEndian, const QByteArray& b, qsizetype from, qsizetype to, std::uint32_t& s1,
              std::uint32_t& s2)
{
    const auto word = [&](qsizetype at) {
        const std::uint32_t v = Get32(b, at);
        return bigEndian ? v : (v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24);
    };
    for (qsizetype at = from; at + 8 <= to; at += 8) {
        s1 += word(at) + s2;
        s2 += word(at + 4) + s1;
    }
}

} // namespace

sJournalHeader JournalHeaderOf(const QByteArray& journal)
{
    sJournalHeader header;
    header.bigEndian = (Get32(journal, 0) & 1u) != 0;
    header.version = Get32(journal, 4);
    header.pageSize = Get32(journal, 8);
    header.sequence = Get32(journal, 12);
    header.salt1 = Get32(journal, 16);
    header.salt2 = Get32(journal, 20);
    return header;
}

std::vector<sJournalFrame> JournalFramesOf(const QByteArray& journal)
{
    std::vector<sJournalFrame> frames;
    const qsizetype pageSize = JournalHeaderOf(journal).pageSize;
    for (qsizetype at = kHeaderSize; at + kFrameHeaderSize + pageSize <= journal.size();
         at += kFrameHeaderSize + pageSize)
        frames.push_back({Get32(journal, at), Get32(journal, at + 4), journal.mid(at + kFrameHeaderSize, pageSize)});
    return frames;
}

QByteArray MakeJournal(const sJournalHeader& header, const std::vector<sJournalFrame>& frames, char fill)
{
    QByteArray journal(kHeaderSize, '\0');
    Put32(journal, 0, 0x377F0682u | (header.bigEndian ? 1u : 0u));
    Put32(journal, 4, header.version);
    Put32(journal, 8, header.pageSize);
    Put32(journal, 12, header.sequence);
    Put32(journal, 16, header.salt1);
    Put32(journal, 20, header.salt2);
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;
    Checksum(header.bigEndian, journal, 0, 24, s1, s2);
    Put32(journal, 24, s1);
    Put32(journal, 28, s2);
    for (const sJournalFrame& frame : frames) {
        const qsizetype at = journal.size();
        QByteArray page = frame.bytes.left(qsizetype(header.pageSize));
        page.append(QByteArray(qsizetype(header.pageSize) - page.size(), fill));
        journal.append(QByteArray(kFrameHeaderSize, '\0'));
        Put32(journal, at, frame.page);
        Put32(journal, at + 4, frame.dbPages);
        Put32(journal, at + 8, header.salt1);
        Put32(journal, at + 12, header.salt2);
        journal.append(page);
        Checksum(header.bigEndian, journal, at, at + 8, s1, s2);
        Checksum(header.bigEndian, journal, at + kFrameHeaderSize, journal.size(), s1, s2);
        Put32(journal, at + 16, s1);
        Put32(journal, at + 20, s2);
    }
    return journal;
}

} // namespace testutil
