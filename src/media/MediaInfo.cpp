#include "media/MediaInfo.h"

// The initial values are the members' own.
TMediaInfo::TMediaInfo() = default;

TMediaInfo::~TMediaInfo() = default;
