#pragma once

// The identical-files comparison: files that are the same by their
// properties, their metadata, their media facts and, when the criteria ask
// for it, their content.

#include <atomic>

class TScanItem;

// The pair test of the identical-files pool. Two paths of one file (a link
// counts as its target) are never a pair. Whatever the test throws (a file
// that cannot be read, a file changed during the search) is logged and the
// pair counts as different; cancel stops the content comparison, and the pair
// then counts as different too.
bool Test2Items(TScanItem* a, TScanItem* b, const std::atomic<bool>* cancel);
