#include "startup/Http.h"

THttp* gHttp = nullptr;

THttp::THttp(const QString& baseAddress)
    : baseAddress_(baseAddress)
{
}

THttp::~THttp() = default;
