#pragma once

// The general helpers: free functions shared by every subsystem. Each topic
// lives in its own LibGen*.h; including this header gives them all.

#include "lib/LibGenConversions.h"
#include "lib/LibGenInput.h"
#include "lib/LibGenMarkers.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibGenSystemFolders.h"
