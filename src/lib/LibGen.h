#pragma once

// The general helpers: free functions shared by every subsystem. Each topic
// lives in its own LibGen*.h; including this header gives them all.

#include "lib/LibGenMarkers.h"
#include "lib/LibGenSysMessages.h"
#include "lib/LibGenUsersRights.h"
