#pragma once

// Criteria that tests and benchmarks of a search share.

#include "scan/ScanCriteria.h"

namespace testutil {

// A search for identical files without text criteria, so its items carry no
// compare texts.
inline sCriteria IdenticalFilesCriteria()
{
    sCriteria criteria;
    for (std::int32_t* n : {&criteria.FileName, &criteria.FileExt, &criteria.FilePath,
                            &criteria.ImageMetadataDeviceName, &criteria.AudioMetadataTitle,
                            &criteria.AudioMetadataAlbum, &criteria.AudioMetadataArtist, &criteria.AudioMetadataGenre,
                            &criteria.AudioMetadataComment})
        *n = -1;
    criteria.CalculateConstants();
    return criteria;
}

} // namespace testutil
