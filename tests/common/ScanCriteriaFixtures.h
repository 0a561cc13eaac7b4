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

// A search for similar images (mode 1) at the level, without property,
// image-fact or metadata criteria.
inline sCriteria SimilarImagesCriteria(std::int32_t level, bool rotSym = false, bool negative = false)
{
    sCriteria criteria = IdenticalFilesCriteria();
    criteria.Mode = 1;
    criteria.bImages = true;
    criteria.Sensibility = level;
    criteria.bImageRotSym = rotSym;
    criteria.bImageNegative = negative;
    criteria.FileDay = criteria.ImageOrientation = criteria.ImageMetadataDay = -1;
    for (sCriterionValue* off : {&criteria.ImageProportion, &criteria.ImageDimension,
                                 &criteria.ImageMetadataDateTime, &criteria.ImageMetadataGPS, &criteria.FileDateTime})
        off->Value = -1;
    criteria.FileSize.Value = -1;
    criteria.CalculateConstants();
    return criteria;
}

// A search for similar audio recordings (mode 1) at the level, without
// property, audio-fact or metadata criteria.
inline sCriteria SimilarAudioCriteria(std::int32_t level)
{
    sCriteria criteria = IdenticalFilesCriteria();
    criteria.Mode = 1;
    criteria.bAudios = true;
    criteria.Sensibility = level;
    criteria.FileDay = criteria.AudioSampleRate = criteria.AudioBitrate = criteria.AudioMetadataYear = -1;
    criteria.AudioDuration.Value = -1;
    criteria.FileDateTime.Value = -1;
    criteria.FileSize.Value = -1;
    criteria.CalculateConstants();
    return criteria;
}

} // namespace testutil
