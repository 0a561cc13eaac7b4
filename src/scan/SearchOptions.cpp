#include "scan/SearchOptions.h"

#include "devices/SysInfoVolumes.h"
#include "scan/OptionTable.h"

void MakeScanRecords(const sSearchOptions& o, std::int32_t searchId, std::int32_t threadOverride, sScanParams& p,
                     sCriteria& c)
{
    c.Clear();
    p.SearchId = searchId;
    // Each option as its row carries it into the records, in the table's order.
    for (const sOptionRow& row : OptionRows()) {
        if (row.field != nullptr && row.field->apply != nullptr)
            row.field->apply(o, p, c);
    }
    c.CalculateConstants();

    if (o.DebugMode)
        p.NumMaxThread = 1;
    else if (threadOverride != 0)
        p.NumMaxThread = threadOverride;
    else if (o.MaxThreadsIndex > 0)
        p.NumMaxThread = o.MaxThreadsIndex;
    else
        p.NumMaxThread = GetNumLogicalProcessors();

    // Media Not Similar Content: a media kind's sub-groups of same content
    // are not identified when no criterion could tell its items apart.
    if (c.Mode == 2 && o.NoIdentifySubGroupsIfMNSC) {
        const bool properties = c.FileName == -1 && c.FileExt == -1 && c.FilePath == -1 && c.FileDay == -1
                                && !c.FileDateTime.IsOn() && !c.FileSize.IsOn();
        const bool images = !c.bImages
                            || (!c.ImageProportion.IsOn() && !c.ImageDimension.IsOn() && c.ImageOrientation == -1
                                && c.ImageMetadataDeviceName == -1 && c.ImageMetadataDay == -1
                                && !c.ImageMetadataDateTime.IsOn() && !c.ImageMetadataGPS.IsOn());
        const bool videos = !c.bVideos
                            || (c.VideoFPS == -1 && c.VideoBitrate == -1 && !c.VideoProportion.IsOn()
                                && !c.VideoDimension.IsOn() && c.VideoOrientation == -1 && !c.VideoDuration.IsOn()
                                && !c.bVideoCodec);
        const bool audios = !c.bAudios
                            || (c.AudioSampleRate == -1 && c.AudioBitrate == -1 && c.AudioMetadataArtist == -1
                                && c.AudioMetadataGenre == -1 && c.AudioMetadataTitle == -1
                                && c.AudioMetadataAlbum == -1 && !c.AudioDuration.IsOn()
                                && c.AudioMetadataYear == -1 && c.AudioMetadataComment == -1 && !c.bAudioCodec);
        if (properties && images)
            p.IdentifySubGroupsSameContentImage = false;
        if (properties && videos)
            p.IdentifySubGroupsSameContentVideo = false;
        if (properties && audios)
            p.IdentifySubGroupsSameContentAudio = false;
    }
}
