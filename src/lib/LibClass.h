#pragma once

// The small classes shared by every subsystem (masks, dates, colours, the
// string pool, pointer arrays). Each lives in its own LibClass*.h; including
// this header gives them all.

#include "lib/LibClassColorHSL.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibClassPtrArray.h"
#include "lib/LibClassStringsBank.h"
#include "lib/LibClassWildcards.h"
