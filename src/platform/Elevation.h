#pragma once

// Whether the program runs with the administrator's rights: on Linux, as
// root. Nothing here asks for elevation.
//
// Thread safety: no state; any thread.

bool IsUserAnAdmin();
