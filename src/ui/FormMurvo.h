#pragma once

// The hidden form that holds the image lists several windows share: menu
// icons, tree icons, hint icons and a few pictures of thumbnail size. The
// entry function makes it before the start-up and frees it at the end; it is
// never shown and nothing changes its lists after the construction. Users pick
// a picture by its index. Main thread only.

#include <QWidget>

#include "platform/ImageList.h"

class TfFormMurvo : public QWidget
{
public:
    explicit TfFormMurvo(QWidget* parent = nullptr);

    TImageList ilPopupMenuGrid{16, 16, dsNormal};        // 67 pictures
    TImageList ilCellHint{16, 16, dsTransparent};        // 17
    TImageList ilHelpIcons{27, 27, dsTransparent};       // 2
    TImageList ilScanThumbnailsMasked{256, 256, dsNormal}; // 5, 24-bit colour
    TImageList ilTreeExArrow{15, 15, dsTransparent};     // 4
    TImageList ilTreeExDirs{16, 16, dsTransparent};      // 31, no mask
    TImageList ilPopupSelectParams{16, 16, dsNormal};    // 5
    TImageList ilPopupFiles{16, 16, dsNormal};           // 3
    TImageList ilPopupDirs{16, 16, dsNormal};            // 8

    // Grey-scale factor of ilPopupSelectParams's disabled items.
    static constexpr int kSelectParamsGrayFactor = 200;

    // The nine lists in the order of the form description.
    struct sListInfo
    {
        const char* name;
        TImageList TfFormMurvo::*list;
        int count;
    };
    static const sListInfo kLists[9];
};

// Null outside the entry function's span.
extern TfFormMurvo* fFormMurvo;
