#pragma once

// Waits for a cache database's start procedure, whose open state is the gate
// its opening threads move.

class TDBLiteDesc;

namespace testutil {

// The opening state once the start procedure has ended; 1 after 20 s.
int WaitOpened(TDBLiteDesc& db);

} // namespace testutil
