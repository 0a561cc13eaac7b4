#include "devices/Wpd.h"

bool IsWpdPath(const QString& path)
{
    return !path.isEmpty() && path.front() == QChar(kWpdPathMarker);
}
