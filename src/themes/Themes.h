#pragma once

// The one program-wide theme: the image lists, pictures, colours, fonts,
// rectangles, pairs, sizes and flags that every window applies to its
// controls. Fields are named after the "Theme.ini" keys or the image files
// that fill them; the theme loader alone writes them, windows read them
// directly. gTheme exists from static initialisation to process exit, before
// any window (an image list needs no application object).
//
// Until a theme is loaded every field holds its default: colours black,
// flags false, sizes 0, pairs (0, 0), fonts with an empty name (which keeps
// a font's name), size 0 (which keeps a font's size), no style and black,
// rectangles of zeros, no pictures and empty image lists of their sizes.
//
// The image lists are created once and only ever cleared and refilled, so a
// control that holds a pointer to one shows a new theme's images without
// being assigned again. A picture is replaced on every load: windows copy it.
//
// Main thread only; no lock.

#include <cstdint>
#include <memory>

#include <QImage>
#include <QString>

#include "platform/Color.h"
#include "platform/ImageList.h"
#include "themes/ThemeValues.h"

class TTheme
{
public:
    TTheme() = default;
    TTheme(const TTheme&) = delete;
    TTheme& operator=(const TTheme&) = delete;

    TImageList ilStart{140, 47, dsNormal};
    TImageList ilMainTabs{24, 24, dsTransparent};
    TImageList ilTreeExCheckBox{15, 15, dsTransparent};
    TImageList ilStatsTabs{9, 8, dsTransparent};
    TImageList ilProgressCell{66, 66, dsTransparent};
    TImageList ilColumn0{18, 20, dsTransparent};
    std::unique_ptr<QImage> imFond;
    std::unique_ptr<QImage> imFondGrey;
    std::unique_ptr<QImage> ModeChecked;
    std::unique_ptr<QImage> ModeUnchecked;
    TColor ColorMainBack = 0;
    TColor ColorRibbonBack = 0;
    TColor ColorTitle2Font = 0;
    TColor ColorPanelMainLeftBack = 0;
    TColor ColorPanelResultLeftBack = 0;
    TColor ColorPanelLeftBack = 0;
    TColor ColorPanelRightBack = 0;
    TColor ColorSelectDirs = 0;
    std::int32_t SgFilesHeight = 0;
    bool SelectDirsBeveled = false;
    TThemeFont PrepareGroupPoolNumFont;
    bool MenuOwnerDraw = false;
    // The visual style the theme names (Common, VclStyle); empty: none, and
    // the menus are drawn by the theme.
    QString VclStyle;
    TThemeFont MenuFont;
    TColor MenuColorBack = 0;
    TColor MenuColorSelectedFont = 0;
    TColor MenuColorSelectedBack = 0;
    TColor MenuColorDisabledFont = 0;
    bool MenuLeftBorder = false;
    TThemeFont TreeExCaptionFont;
    TColor ColorTreeExCaptionBack = 0;
    TColor ColorTreeExCaptionSelectedFont = 0;
    TColor ColorTreeExCaptionSelectedBack = 0;
    TColor ColorTreeExCaptionRolloverFont = 0;
    TColor ColorTreeExCaptionRolloverBack = 0;
    TColor ColorTreeExCaptionRolloverSelectedFont = 0;
    TColor ColorTreeExCaptionRolloverSelectedBack = 0;
    std::int32_t PcMainTabHeight = 0;
    std::int32_t PcSelectParamsTabHeight = 0;
    bool PcSelectParamsOwnerDraw = false;
    TColor ColorTabSelectedFont = 0;
    TColor ColorTabSelectedMainBack = 0;
    TColor ColorTabSelectedParamsBack = 0;
    TColor ColorTabSelectedConfigBack = 0;
    TColor ColorTabSelectedCriteriaBack = 0;
    TColor ColorTabNotSelectedFont = 0;
    TColor ColorTabNotSelectedBack = 0;
    TColor ColorButtonFont = 0;
    TColor ColorButtonBack = 0;
    TColor ColorButtonRolloverBack = 0;
    TColor ColorLabelFont = 0;
    TColor ColorLabelOkFont = 0;
    TColor ColorLabelErrFont = 0;
    TThemeFont DefaultFont;
    TThemeFont TabFont;
    TThemePair TabMainTrims;
    TThemePair TabCriteriaTrims;
    TThemePair TabParamsTrims;
    TThemeFont StartFont;
    TThemeFont TabConfigFont;
    TThemePair TabConfigTrims;
    TThemeFont SensibilityFont;
    TThemeFont SensibilityLevelsFont;
    TColor ColorSensibilityCursor = 0;
    TColor ColorSensibilityVert = 0;
    TColor ColorSensibilityDisabled = 0;
    TThemeFont GroupPoolFont;
    TColor ColorMsgBoxTopBack = 0;
    TColor ColorMsgBoxBottomBack = 0;
    TColor ColorMsgBoxTopFont = 0;
    TColor ColorMsgBoxBottomFont = 0;
    TThemeRect ModeFileXRollover;
    TThemeRect ModeMediaSimilarContentRollover;
    TThemeRect ModeMediaNotSimilarContentRollover;
    TThemeRect ImagesRollover;
    TThemeRect VideosRollover;
    TThemeRect AudiosRollover;
    TThemeRect SensibilityRollover;
    std::int32_t AnimSearchingTimer = 0;
    TImageList ilIconGPNormal{48, 60, dsTransparent};
    TImageList ilIconGPSmall{24, 30, dsTransparent};
    TImageList ilTab{200, 40, dsTransparent};
    TImageList ilTabClose{18, 18, dsTransparent};
    TImageList ilIconCells{16, 16, dsTransparent};
    TThemeFont StatsValuesFont;
    TThemeFont StatsDescFont;
    std::int32_t StatsDurationFormat = 0;
    TColor ColorStatsBack = 0;
    TColor ColorGroupFont = 0;
    TColor ColorColumnFont = 0;
    TColor ColorColumnMasterFileFont = 0;
    TColor ColorExifFont = 0;
    TColor ColorExifBack = 0;
    TColor ColorExifFixedBack = 0;
    TColor ColorProgressTab = 0;
    TColor ColorProgressBarFont = 0;
    TColor ColorProgressBarBack = 0;
    TThemeFont CellsFixedRowFont;
    TThemeFont CellsFixedColGroupIdFont;
    TThemeFont CellsFixedColValuesFont;
    TThemeFont CellsFixedColDescFont;
    TThemeFont CellsMobileFont;
    TColor ColorDataPathFont = 0;
    TColor ColorDataFilenameFont = 0;
    TColor ColorDataSizeFont = 0;
    TColor ColorDataDateFont = 0;
    TColor ColorDataExtraFont = 0;
    TColor ColorDataBack = 0;
    bool ThumbnailDrawEdge = false;
    TColor ColorCellHintFont = 0;
    TColor ColorCellHintBack = 0;
    std::int32_t CellHintBorderStyle = 0;
    TColor ColorTopBack = 0;
    TColor ColorFixedBorder = 0;
    TColor ColorCellBorder = 0;
    TColor ColorCellFixedBack = 0;
    TColor ColorCellBack = 0;
    TColor ColorCellSelectedBack = 0;
    TColor ColorCellTargetSight = 0;
    TColor ColorFullScreenBack = 0;
    TColor ColorFullScreenFont = 0;
    TThemeFont MessageFont;
    TColor ColorStatsHistoBack = 0;
    TColor ColorStatsHistoFont = 0;
    TColor ColorStatsHistoA = 0;
    TColor ColorStatsHistoB = 0;
    TColor ColorStatsHistoC = 0;
    TColor ColorStatsHistoD = 0;
    TColor ColorStatsHistoE = 0;
    TColor ColorStatsHistoF = 0;
};

extern TTheme gTheme;
