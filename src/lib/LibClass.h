#pragma once

// The small classes shared by every subsystem (masks, dates, colours). Each
// lives in its own LibClass*.h; including this header gives them all.

#include "lib/LibClassColorHSL.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibClassWildcards.h"
