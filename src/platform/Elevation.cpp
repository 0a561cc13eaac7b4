#include "platform/Elevation.h"

#include <unistd.h>

bool IsUserAnAdmin()
{
    return ::geteuid() == 0;
}
