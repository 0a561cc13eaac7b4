#pragma once

// Criteria that tests and benchmarks of a search share.

#include "scan/ScanCriteria.h"

namespace testutil {

// Every criterion off, the media kinds on.
inline sCriteria AllOff(std::int32_t mode)
{
    sCriteria c;
    c.Mode = mode;
    for (std::int32_t* n :
         {&c.FileName, &c.FileExt, &c.FilePath, &c.FileDay, &c.ImageOrientation, &c.ImageMetadataDeviceName,
          &c.ImageMetadataDay, &c.VideoFPS, &c.VideoBitrate, &c.VideoOrientation, &c.AudioSampleRate, &c.AudioBitrate,
          &c.AudioMetadataYear, &c.AudioMetadataTitle, &c.AudioMetadataAlbum, &c.AudioMetadataArtist,
          &c.AudioMetadataGenre, &c.AudioMetadataComment})
        *n = -1;
    for (sCriterionValue* v : {&c.FileDateTime, &c.ImageProportion, &c.ImageDimension, &c.ImageMetadataDateTime,
                               &c.ImageMetadataGPS, &c.VideoProportion, &c.VideoDimension, &c.VideoDuration,
                               &c.AudioDuration})
        v->Value = -1;
    c.FileSize.Value = -1;
    c.bImages = c.bVideos = c.bAudios = true;
    return c;
}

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

// A search for similar videos (mode 1) at the level, without property,
// video-fact or metadata criteria.
inline sCriteria SimilarVideosCriteria(std::int32_t level)
{
    sCriteria criteria = IdenticalFilesCriteria();
    criteria.Mode = 1;
    criteria.bVideos = true;
    criteria.Sensibility = level;
    criteria.FileDay = criteria.VideoFPS = criteria.VideoBitrate = criteria.VideoOrientation = -1;
    for (sCriterionValue* off :
         {&criteria.VideoProportion, &criteria.VideoDimension, &criteria.VideoDuration, &criteria.FileDateTime})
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
