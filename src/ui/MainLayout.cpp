// The main window in the current theme: fonts, colours, tab heights and
// pictures, the highlight frames of the mode panel, the window's icon and the
// templates the result pages copy. Every run starts again from the sizes and
// places the window was designed with, so a theme applied after another looks
// as it does applied first.

#include <algorithm>
#include <array>
#include <utility>

#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include "widgets/Align.h"
#include "widgets/FocusMark.h"
#include "lib/LibClassColorHSL.h"
#include "widgets/LibGenControls.h"
#include "lib/LibSpec.h"
#include "widgets/PageControl.h"
#include "widgets/PaintBox.h"
#include "widgets/Shape.h"
#include "platform/Font.h"
#include "platform/ImageList.h"
#include "themes/ThemeDraw.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/Main.h"
#include "ui/ScanPages.h"
#include "ui/SensibilitySlider.h"

namespace {

// A tab height travels in one byte: more than that is the most it holds.
constexpr int kMaxTabHeight = 255;

// How far inside the Start button its focus mark runs, clear of the
// picture's rounded edge.
constexpr int kStartFocusInset = 4;

// The six page controls whose tab font the theme sets, in this order; the
// first three take the high-dpi reduction.
constexpr int kTabControls = 6;

// The design size of each page control's tab font, taken at the first run of
// the program and kept for its whole life.
struct sDesignTabSize
{
    bool recorded = false;
    int size = 0;
};
std::array<sDesignTabSize, kTabControls> gDesignTabSizes;

// How far the filter labels move up for a default font that draws its
// letters higher than others; 0 for every other family.
int DecorativeFontOffset(const QString& family)
{
    if (family == QLatin1String("Segoe Print"))
        return -4;
    if (family == QLatin1String("Comic Sans MS") || family == QLatin1String("Monotype Corsiva"))
        return -2;
    return 0;
}

void ApplyFont(QWidget& control, const TThemeFont& value, int parts, float factor)
{
    TFont font = TFont::FromWidget(control);
    ApplyThemeFont(font, value, parts, factor);
    font.ApplyTo(control);
}

// Every picture the icon file holds, each size its own; a null icon when none
// reads (no file, a damaged or cut one).
QIcon ReadIcon(const QString& path)
{
    QImageReader reader(path);
    QIcon icon;
    for (int i = 0, count = std::max(1, reader.imageCount()); i < count; ++i) {
        if (i > 0 && !reader.jumpToNextImage())
            break;
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The Start button drawn as the picture of its state from the theme's list
// (0 disabled, 1 under the mouse, 2 at rest, 3 pressed), its caption over it
// and, while the keyboard's focus shows, the focus mark; without the four
// pictures the style draws it.
class TStartButtonLook : public QObject
{
public:
    TStartButtonLook(QPushButton& button, const TImageList& images)
        : QObject(&button), button_(button), images_(images)
    {
        setObjectName(QStringLiteral("StartButtonLook"));
        button.setAttribute(Qt::WA_Hover);
        button.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &button_)
            return false;
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            button_.update();
            return false;
        }
        if (event->type() != QEvent::Paint || images_.Count() < 4)
            return false;
        int index = 2;
        if (!button_.isEnabled())
            index = 0;
        else if (button_.isDown())
            index = 3;
        else if (button_.underMouse())
            index = 1;
        QPainter canvas(&button_);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(button_.rect(), images_.Image(index));
        canvas.setFont(button_.font());
        canvas.setPen(button_.palette().color(QPalette::WindowText));
        canvas.drawText(button_.rect(), Qt::AlignCenter, button_.text());
        if (ShowsFocusMark(button_))
            DrawFocusMark(canvas, button_.rect().adjusted(kStartFocusInset, kStartFocusInset, -kStartFocusInset,
                                                          -kStartFocusInset));
        return true;
    }

private:
    QPushButton& button_;
    const TImageList& images_;
};

// The ribbon's picture from the left, as wide as it is; a window wider than
// the picture carries its last column on to the right edge, so the ribbon
// spans every width the window takes.
class TRibbonFill : public QObject
{
public:
    explicit TRibbonFill(QLabel& ribbon) : QObject(&ribbon), ribbon_(ribbon)
    {
        setObjectName(QStringLiteral("RibbonFill"));
        ribbon.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &ribbon_ || event->type() != QEvent::Paint)
            return false;
        const QPixmap picture = ribbon_.pixmap();
        const qreal ratio = picture.devicePixelRatio();
        const qreal width = picture.width() / ratio;
        const qreal height = picture.height() / ratio;
        if (picture.isNull() || width >= ribbon_.width())
            return false;
        QPainter canvas(&ribbon_);
        canvas.drawPixmap(QPointF(0, 0), picture);
        canvas.drawPixmap(QRectF(width, 0, ribbon_.width() - width, height), picture,
                          QRectF(picture.width() - ratio, 0, ratio, picture.height()));
        return true;
    }

private:
    QLabel& ribbon_;
};

} // namespace

void TfMain::ApplyThemeLayout()
{
    const TTheme& theme = gTheme;

    // 1: the filter labels keep their design tops in their Tags; a
    // decorative default font moves them up from there, any other puts them
    // back.
    QLabel* const filterLabels[] = {lFilenameWildcards, lMinMaxFileDate, lMinMaxFileSize};
    if (lFilenameWildcards->property("Tag").toInt() == 0) {
        for (QLabel* label : filterLabels)
            label->setProperty("Tag", label->y());
    }
    const int offset = DecorativeFontOffset(theme.DefaultFont.Name);
    for (QLabel* label : filterLabels)
        label->move(label->x(), label->property("Tag").toInt() + offset);

    // 2
    pcMain->SetTabHeight(std::clamp(theme.PcMainTabHeight, 0, kMaxTabHeight));
    pcConfig->SetTabHeight(std::clamp(theme.PcSelectParamsTabHeight, 0, kMaxTabHeight));

    // 3
    for (TPageControl* control : {pcMain, pcParams, pcParamsExpert, pcConfig, pcCriteria, pcFilters})
        control->SetOwnerDraw(theme.PcSelectParamsOwnerDraw);

    // 4
    for (QLabel* label : {lModeFileX, lModeMediaSimilarContent, lModeMediaNotSimilarContent})
        ApplyFont(*label, theme.TabConfigFont, kThemeFontAll, 1.0f);

    // 5: the tab fonts, each from its design size, so that a relative size
    // never adds up over runs. A page control's font is its tab strip's: the
    // pages keep theirs.
    const std::pair<TPageControl*, float> tabs[kTabControls] = {
        {pcMain, 0.9f}, {pcConfig, 0.9f}, {pcCriteria, 0.9f}, {pcParams, 1.0f}, {pcParamsExpert, 1.0f}, {pcFilters, 1.0f}};
    for (int i = 0; i < kTabControls; ++i) {
        QTabBar& strip = *tabs[i].first->tabBar();
        sDesignTabSize& design = gDesignTabSizes[std::size_t(i)];
        if (!design.recorded) {
            design.size = strip.font().pointSize();
            design.recorded = true;
        }
        QFont font = strip.font();
        if (design.size > 0)
            font.setPointSize(design.size);
        strip.setFont(font);
        ApplyFont(strip, theme.TabFont, kThemeFontAll, tabs[i].second);
    }

    // 6
    for (QLabel* label : {lImages, lVideos, lAudios})
        ApplyFont(*label, theme.GroupPoolFont, kThemeFontAll, 1.0f);
    QWidget* const defaultFontControls[] = {
        tsProperties,    tsFileX,          tsImage,          tsVideo,          tsAudio,         tfFilters01,
        tfFilters02,     tsParamsGeneral,  tsParamsSearch,   tsParamsAdvanced, tsParamsClouds,  tsParamsExpert,
        tsParamsExpert0, tsParamsExpert1,  tsParamsExpert2,  tsParamsExpert3,  pFilters,        pParams,
        pScanConfigRight, pAbout};
    for (QWidget* control : defaultFontControls)
        ApplyFont(*control, theme.DefaultFont, kThemeFontAll, 1.0f);
    for (QWidget* control : {static_cast<QWidget*>(sbHelp), static_cast<QWidget*>(lScanResultLeft)})
        ApplyFont(*control, theme.DefaultFont, kThemeFontName | kThemeFontColor | kThemeFontStyle, 1.0f);
    const TFont title = TFont::FromWidget(*lScanResultLeft);
    for (QLabel* label : {lParamsLeft, lAboutLeft, lHelpLeft})
        title.ApplyTo(*label);
    ApplyFont(*bStart, theme.StartFont, kThemeFontAll, 0.9f);
    ApplyFont(*lSensibility, theme.SensibilityFont, kThemeFontAll, 1.0f);
    for (QLabel* label : {lSensibilityMax, lSensibilityNormal, lSensibilityMin})
        ApplyFont(*label, theme.SensibilityLevelsFont, kThemeFontAll, 1.0f);

    // 7
    if (SensibilitySlider != nullptr)
        SensibilitySlider->SetColors(theme.ColorSensibilityCursor, theme.ColorSensibilityVert,
                                     theme.ColorSensibilityDisabled);

    // 8
    ApplyStatsTemplateFonts();

    // 9
    SetTextColor(*lProgressRef, theme.ColorProgressBarFont);
    SetBackgroundColor(*pProgressRef, theme.ColorProgressBarBack);
    for (QLabel* caption : {lNumFiles2ScanRef, lNumGroupsFilesRef, lNumFilesDuplRef, lVolumeFilesDuplRef,
                            lVolumeRecovRef, lDurationFilesRef, lNumFolders2ScanRef, lNumGroupsFoldersRef,
                            lNumFoldersDuplRef, lVolumeFoldersDuplRef, lDurationFoldersRef})
        SetBackgroundColor(*caption, theme.ColorStatsBack);
    for (QLabel* label : {lScanResultLeft, lParamsLeft, lAboutLeft, lHelpLeft})
        SetTextColor(*label, theme.ColorTitle2Font);
    SetBackgroundColor(*pSelectDirs, theme.ColorSelectDirs);
    SetBackgroundColor(*sSelectDirs, theme.ColorSelectDirs);
    SetBackgroundColor(*pJobRunningRef, theme.ColorMsgBoxTopBack);
    SetBackgroundColor(*pJobRunningRightRef, theme.ColorMsgBoxBottomBack);
    SetTextColor(*lJobRunningRef, theme.ColorMsgBoxBottomFont);

    // 10: the frames light up only under the mouse, as before; the three
    // mode frames keep the width the texts gave them.
    const std::pair<QLabel*, const TThemeRect*> frames[] = {
        {lModeFileXRollover, &theme.ModeFileXRollover},
        {lModeMediaSimilarContentRollover, &theme.ModeMediaSimilarContentRollover},
        {lModeMediaNotSimilarContentRollover, &theme.ModeMediaNotSimilarContentRollover},
        {lImagesRollover, &theme.ImagesRollover},
        {lVideosRollover, &theme.VideosRollover},
        {lAudiosRollover, &theme.AudiosRollover},
        {lSensibilityRollover, &theme.SensibilityRollover}};
    for (const auto& [frame, rect] : frames) {
        const bool transparent = frame->property("Transparent").toBool();
        const bool keepWidth = frame == lModeFileXRollover || frame == lModeMediaSimilarContentRollover
                               || frame == lModeMediaNotSimilarContentRollover;
        const int width = frame->width();
        ApplyThemeRect(*frame, *rect);
        if (keepWidth)
            frame->resize(width, frame->height());
        SetTransparent(*frame, transparent);
    }

    // 11: the scroll bars' handles stand out from their grooves, as on the
    // result grids.
    const QString scrollBars = ThemedScrollBarSheet();
    for (QScrollBar* bar : findChildren<QScrollBar*>())
        bar->setStyleSheet(scrollBars);
    SetBackgroundColor(*sbDirs, theme.ColorTreeExCaptionBack);
    sgFiles->resize(sgFiles->width(), theme.SgFilesHeight);
    sSelectDirs->setFrameStyle(theme.SelectDirsBeveled ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
    AlignControls(*pScanConfigRight);

    // 12: the mode pictures of the new theme.
    SetScanMode(GetScanMode());

    // 13
    SetStartTexts();

    // 14
    if (bStart->findChild<TStartButtonLook*>(QStringLiteral("StartButtonLook"), Qt::FindDirectChildrenOnly) == nullptr)
        new TStartButtonLook(*bStart, gTheme.ilStart);
    bStart->update();
    pcMain->SetImages(&gTheme.ilMainTabs);
    pcConfig->SetImages(&gTheme.ilMainTabs);
    pcStatsRef->SetImages(&gTheme.ilStatsTabs);

    // 15
    SetBackgroundColor(*sbStatsHistoRef, theme.ColorStatsHistoBack);
    SetTextColor(*lHistoTitleRef, theme.ColorStatsHistoFont);
    SetTextColor(*lHistoExtRef, theme.ColorStatsHistoFont);
    SetTextColor(*lHistoValRef, ShiftColorHSL(theme.ColorStatsHistoFont, -0.05f, 0.0f, -0.04f));

    // 16: a missing or damaged file leaves the icon the window has.
    const QIcon icon = ReadIcon(GetMisc1Dir() + QLatin1Char('/') + GetBuildFolderName() + QStringLiteral("/IconForm.ico"));
    if (!icon.isNull())
        setWindowIcon(icon);

    // 17
    SetBackgroundColor(*this, theme.ColorMainBack);
    SetBackgroundColor(*pRibbon, theme.ColorRibbonBack);
    if (imgRibbon->findChild<TRibbonFill*>(QStringLiteral("RibbonFill"), Qt::FindDirectChildrenOnly) == nullptr)
        new TRibbonFill(*imgRibbon);
    SetBackgroundColor(*pLeftRef, theme.ColorPanelResultLeftBack);
    for (QWidget* panel : {pScanConfigLeft, pMode})
        SetBackgroundColor(*panel, theme.ColorPanelMainLeftBack);
    for (QWidget* panel : {pScanEmptyLeft, pParamsLeft, pAboutLeft, pHelpLeft})
        SetBackgroundColor(*panel, theme.ColorPanelLeftBack);
    cbShowHintClick();
    QWidget* const rightPanels[] = {pParams,         pAbout,          pAboutVrx,       pScanResultRight, pHelp,
                                    pParamsGeneral,  pParamsClouds,   pParamsSearch,   pParamsAdvanced,  pParamsExpert0,
                                    pParamsExpert1,  pParamsExpert2,  pParamsExpert3,  pFilters,         pProperties1,
                                    pFileX,          sbCriteriaImage, sbCriteriaVideo, sbCriteriaAudio};
    for (QWidget* panel : rightPanels)
        SetBackgroundColor(*panel, theme.ColorPanelRightBack);

    // 18: the open result pages take their templates again.
    if (ScanPages != nullptr)
        ScanPages->RefreshAllPageTexts();

    // 19
    FixTabFontForLanguage();
}
