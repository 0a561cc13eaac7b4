#pragma once

// Whether the image, video and audio pools compare their items. Until they
// do, the windows start identical-files searches only; tests that drive a
// media search switch it on. Main thread only.

inline bool MediaComparisonsExist = false;
