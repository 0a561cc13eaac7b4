#pragma once

// The general helpers: free functions shared by every subsystem. Each topic
// lives in its own LibGen*.h; including this header gives them all.

#include "lib/LibGenByteStrings.h"
#include "lib/LibGenDateTexts.h"
#include "lib/LibGenEnclosed.h"
#include "lib/LibGenFastTrigo.h"
#include "lib/LibGenMarkers.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSysMessages.h"
#include "lib/LibGenTextNormalize.h"
#include "lib/LibGenUsersRights.h"
