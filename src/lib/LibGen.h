#pragma once

// The general helpers: free functions shared by every subsystem. Each topic
// lives in its own LibGen*.h; including this header gives them all.

#include "lib/LibGenByteStrings.h"
#include "lib/LibGenCanvas.h"
#include "lib/LibGenConversions.h"
#include "lib/LibGenDateTexts.h"
#include "lib/LibGenDynFunctions.h"
#include "lib/LibGenEnclosed.h"
#include "lib/LibGenFastTrigo.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenInput.h"
#include "lib/LibGenMarkers.h"
#include "lib/LibGenNetServers.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibGenShell.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSysMessages.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/LibGenTextNormalize.h"
#include "lib/LibGenUsersRights.h"
