#pragma once

// Small tar archives made byte for byte by a test, for member names the
// archive tool will not store from a folder (".." parts, absolute paths,
// bytes that are not UTF-8) and for links and devices among the members.

#include <cstdint>
#include <utility>
#include <vector>

#include <QByteArray>

namespace testutil {

struct sTarMember
{
    sTarMember(QByteArray name, QByteArray content, char type = '0', QByteArray link = QByteArray())
        : name(std::move(name)), content(std::move(content)), type(type), link(std::move(link))
    {
    }
    QByteArray name; // at most 100 bytes
    QByteArray content;
    char type = '0'; // '0' file, '2' symbolic link, '5' folder, '6' FIFO
    QByteArray link; // the target of a link
    std::int64_t mtime = 1700000000;
};

// A ustar archive of the members, in their order.
QByteArray MakeTar(const std::vector<sTarMember>& members);

} // namespace testutil
