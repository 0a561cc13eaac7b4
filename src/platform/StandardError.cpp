#include "platform/StandardError.h"

#include <unistd.h>

#include "platform/FileAccess.h"

void WriteStandardErrorLine(const QByteArray& line)
{
    QByteArray whole = line;
    whole.append('\n');
    WriteAll(STDERR_FILENO, whole.constData(), std::size_t(whole.size()));
}
