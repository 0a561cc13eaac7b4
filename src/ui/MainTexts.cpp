// The texts of the main window's controls in the chosen language: every
// caption, hint, edit label, menu entry, header cell and list of the window,
// written again whole on each run (construction, a change of theme, a change
// of language); the language switch while the program runs, the Start
// button's caption and hint, the tab font kept readable for scripts the
// theme's font cannot show, and the counters in the captions of the Criteria
// and Filters tabs.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "devices/SysInfo.h"
#include "widgets/LibGenControls.h"
#include "lib/LibGenEnclosed.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibSpec.h"
#include "widgets/PageControl.h"
#include "widgets/PaintBox.h"
#include "widgets/PopupMenu.h"
#include "platform/ExceptionEx.h"
#include "platform/Font.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ShellOpen.h"
#include "startup/Settings.h"
#include "startup/WebLinks.h"
#include "themes/Themes.h"
#include "ui/TreeEx.h"
#include "ui/Main.h"

namespace {

const QString kUnit = QStringLiteral("Main");

// Every language library's file name ends in "x32.dll".
constexpr int kLangFileSuffix = 7;
// Room for the Start button's picture, in pixels.
constexpr int kStartPictureRoom = 30;
// Primary language ids whose script the theme's tab fonts may lack.
constexpr int kLangJapanese = 0x11;
constexpr int kLangRussian = 0x19;
// Space between the widest mode label and the end of the mode highlight
// frames.
constexpr int kModeFrameMargin = 20;
// The most blanks a tab caption gets on one side: a damaged language
// library's margin of two thousand million blanks stays a margin.
constexpr std::int64_t kMaxTabMargin = 40;

// The ownership line of the about page.
const QString kOwnership = QStringLiteral("\u00A9 2026 Quenlowe");
const QString kEllipsis = QStringLiteral("\u2026");
// The logo colours, red in the high byte; GetLogoIndex picks one.
constexpr QRgb kLogoColors[] = {0xAB570B, 0x218B1F, 0xA40C9E, 0x2179B1, 0x0B3554};
// The archive kinds read as they are and those read by extraction.
const QString kRegularArchives = QStringLiteral(".7z|.tar|.xz|.wim|.zip|.cb7|.cbt|.cbz|");
const QString kUnalterableArchives = QStringLiteral(".ar|.arj|.gz|.bz2|.cab|.dmg|.iso|.lzh|.lzma|.msi|.rar|.cbr|");
// The orientation criteria after the three language texts.
const char* const kFixedOrientations[] = {"°A = °B", "0°", "+90°", "180°", "-90°", "[0° 180°]", "[-90 +90]",
                                          "[0° 180°] [±90°]"};

// count blanks; none for a count below 1.
QString Blanks(int count)
{
    return RepeatChar(QLatin1Char(' '), count);
}

// One side's margin: the theme's value and the language's, at most
// kMaxTabMargin.
int Margin(std::int32_t theme, std::int32_t language)
{
    return int(std::min(kMaxTabMargin, std::int64_t(theme) + language));
}

// A tab caption between the blanks of its theme pair and the language's own
// widening (leftId and leftId + 1).
QString Trimmed(const TThemePair& pair, int leftId, const QString& text)
{
    return Blanks(Margin(pair.Before, GetLangInt(leftId, 0))) + text
           + Blanks(Margin(pair.After, GetLangInt(leftId + 1, 0)));
}

void SetTabCaption(QTabWidget& control, QWidget* tab, const QString& caption)
{
    const int index = control.indexOf(tab);
    if (index >= 0)
        control.setTabText(index, caption);
}

// The caption of a label, a button or a group box.
void SetCaption(QWidget* control, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
}

// The items of a list replaced, the chosen index kept when the new list has
// it; the control's change handlers are not run. Without a text (no language
// source at all) the list stays as it is.
void ReplaceItems(QComboBox& box, const QStringList& items)
{
    if (items.join(QString()).isEmpty())
        return;
    const QSignalBlocker quiet(&box);
    const int index = box.currentIndex();
    box.clear();
    box.addItems(items);
    box.setCurrentIndex(index < box.count() ? index : -1);
}

// An invisible run as wide as text in metrics: hair spaces, one per pixel of
// the width, when the font draws them so; otherwise the run of blanks whose
// width comes closest.
QString InvisibleRunAsWideAs(const QFontMetrics& metrics, const QString& text)
{
    const int width = metrics.horizontalAdvance(text);
    QString hairs;
    AppendHairSpaces(hairs, width);
    if (metrics.horizontalAdvance(hairs) == width)
        return hairs;
    const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
    if (blank <= 0)
        return QString();
    const int fewer = width / blank;
    const int more = fewer + 1;
    const int fewerMiss = std::abs(width - metrics.horizontalAdvance(Blanks(fewer)));
    const int moreMiss = std::abs(metrics.horizontalAdvance(Blanks(more)) - width);
    return Blanks(moreMiss < fewerMiss ? more : fewer);
}

// The mark of a configuration tab's count, or of none.
QString CountMark(int count)
{
    return QLatin1Char(' ') + IntToEnclosedNumber(count, 0, true);
}

} // namespace

void TfMain::AttachEditLabels()
{
    const std::pair<QWidget*, QLabel*> bonds[] = {
        {lFileSizeMin, lFileSizeMinLabel},
        {lFileSizeMax, lFileSizeMaxLabel},
        {leDateFrom, leDateFromLabel},
        {leDateTo, leDateToLabel},
        {leSleepModeThresholdDuration, leSleepModeThresholdDurationLabel},
        {leCsvSeparator, leCsvSeparatorLabel},
        {leDeleteCacheTooOldDays, leDeleteCacheTooOldDaysLabel},
        {leArchivesSizeMax, leArchivesSizeMaxLabel},
        {leArchivesFileSizeMax, leArchivesFileSizeMaxLabel},
        {leSelectionOpenMaxFiles, leSelectionOpenMaxFilesLabel},
        {leImageMargin100Value, leImageMargin100ValueLabel},
        {leAutoPurgeCacheFileSize, leAutoPurgeCacheFileSizeLabel},
        {leAutoPurgeCacheFileDays, leAutoPurgeCacheFileDaysLabel},
    };
    for (const auto& [edit, label] : bonds)
        AttachEditLabel(*edit, *label);
}

void TfMain::ApplyTexts()
{
    const auto text = [](int id) { return GetLangText(id); };

    // The window's caption.
    UpdateCaption();

    // The languages found, the loaded one chosen.
    {
        const QSignalBlocker quiet(cbLang);
        cbLang->clear();
        if (gLang != nullptr) {
            for (int i = 0; i < gLang->GetLangCount(); ++i)
                cbLang->addItem(gLang->GetLangName(i));
            cbLang->setCurrentIndex(gLang->GetLangIndex());
        }
    }

    // The sources' heading and the tree's fixed nodes.
    pSelectDirs->setText(text(10590));
    if (DiskView != nullptr)
        DiskView->SetCaptions();
    if (TreeEx != nullptr)
        TreeEx->Refresh(true);

    // The main tabs.
    const TThemePair& mainTrims = gTheme.TabMainTrims;
    SetTabCaption(*pcMain, tsScanConfig, Trimmed(mainTrims, 250, text(10000)));
    SetTabCaption(*pcMain, tsScanResult, Trimmed(mainTrims, 250, text(10001)));
    SetTabCaption(*pcMain, tsParams, Trimmed(mainTrims, 250, text(10002)));
    SetTabCaption(*pcMain, tsHelp, Trimmed(mainTrims, 250, text(10004)));
    SetTabCaption(*pcMain, tsAbout, Trimmed(mainTrims, 250, text(10013)));
    // The developer's page, in English in every language.
    SetTabCaption(*pcMain, tsDebug, QStringLiteral("Debug"));
    lLang->setText(text(10800));

    // The about page's heading.
    lAboutLeft->setText(pcMain->tabText(pcMain->indexOf(tsAbout)));
    lVersionAppli->setText(GetVersionBanner(0, false, QStringLiteral(" "), 0, 0, 0, true));
    QLabel* const logos[] = {imAboutVrx0, imAboutVrx1, imAboutVrx2, imAboutVrx3, imAboutVrx4};
    const int logo = std::clamp(GetLogoIndex(), 0, int(std::size(logos)) - 1);
    imAboutVrx->setPixmap(logos[logo]->pixmap());
    TFont versionFont = TFont::FromWidget(*lVersionAppli);
    versionFont.Color = QColorToColor(QColor::fromRgb(kLogoColors[logo]));
    versionFont.ApplyTo(*lVersionAppli);
    // What the language file tells of itself.
    lVersionLang->setText(QStringLiteral("v") + text(5) + QStringLiteral(" Rev.") + text(6) + QStringLiteral("  ")
                          + text(7) + QStringLiteral("  (") + text(4) + QLatin1Char(')'));
    bProxy->setText(text(11850));
    bProxy->setToolTip(text(11851));
    llBlabla->setText(kOwnership);
    // The site's address as its own link; a program built without a web
    // site shows none.
    const QString site = GetWebSiteUrl(false, false);
    llWebSite->setText(IsWebAddress(site) ? QStringLiteral("<a href=\"%1\">%1</a>").arg(site) : QString());
    OpenLinkByKeyboard(*llWebSite);

    // The settings tabs.
    const TThemePair& paramsTrims = gTheme.TabParamsTrims;
    SetTabCaption(*pcParams, tsParamsGeneral, Trimmed(paramsTrims, 256, text(10200)));
    SetTabCaption(*pcParams, tsParamsSearch, Trimmed(paramsTrims, 256, text(10202)));
    SetTabCaption(*pcParams, tsParamsAdvanced, Trimmed(paramsTrims, 256, text(10204)));
    SetTabCaption(*pcParams, tsParamsClouds, Trimmed(paramsTrims, 256, text(10208)));
    SetTabCaption(*pcParams, tsParamsExpert, Trimmed(paramsTrims, 256, text(10206)));

    // The caches; the shortcut is the same in every language.
    bClearCacheAll->setText(text(10840));
    bClearCacheAll->setToolTip(QStringLiteral("Ctrl+Del"));
    miClearCacheDbLite->setText(GetLangText1(10844, text(10846)));
    miClearCacheForceSimilarity->setText(GetLangText1(10844, text(11520)));
    miClearCacheExcludedFiles->setText(GetLangText1(10844, text(10848)));

    // The date formats, the chosen one kept.
    lDateFormat->setText(text(10860));
    ReplaceItems(*cbDateFormat, text(10862).split(QStringLiteral("\r\n")));

    lThemes->setText(text(10810));
    lThemes->setToolTip(text(10811));
    cbThemes->setToolTip(text(10811));
    gbTrash->setTitle(text(10866));
    eTrash->setToolTip(text(10867));
    bTrashEmpty->setText(text(10896));
    bTrashEmpty->setToolTip(text(10897));

    // The configuration tabs; the modes tab is as wide as a tab with a
    // count of 0.
    const QString modes = text(10506) + InvisibleRunAsWideAs(QFontMetrics(pcConfig->tabBar()->font()), CountMark(0));
    SetTabCaption(*pcConfig, tsMode, Trimmed(gTheme.TabConfigTrims, 252, modes));
    UpdateCriteriaTabCaption();
    UpdateFiltersTabCaption();

    // The criteria and filter tabs.
    const TThemePair& criteriaTrims = gTheme.TabCriteriaTrims;
    SetTabCaption(*pcCriteria, tsFileX, Trimmed(criteriaTrims, 254, text(10508)));
    SetTabCaption(*pcCriteria, tsProperties, Trimmed(criteriaTrims, 254, text(10592)));
    SetTabCaption(*pcCriteria, tsImage, Trimmed(criteriaTrims, 254, text(10594)));
    SetTabCaption(*pcCriteria, tsVideo, Trimmed(criteriaTrims, 254, text(10596)));
    SetTabCaption(*pcCriteria, tsAudio, Trimmed(criteriaTrims, 254, text(10598)));
    SetTabCaption(*pcFilters, tfFilters01, Trimmed(criteriaTrims, 254, text(10402) + QStringLiteral(" 1 ")));
    SetTabCaption(*pcFilters, tfFilters02, Trimmed(criteriaTrims, 254, text(10402) + QStringLiteral(" 2 ")));

    // The pages' captions and hints, each text by its id (0: none).
    struct sRow
    {
        QWidget* control;
        int caption;
        int hint;
    };
    const sRow rows[] = {
        // The search tab.
        {lModeFileX, 10500, 10501},
        {lModeMediaSimilarContent, 10504, 10505},
        {lModeMediaNotSimilarContent, 10522, 10523},
        {lImages, 10510, 0},
        {lVideos, 10524, 0},
        {lAudios, 10530, 0},
        {lSensibility, 10540, 10541},
        {lSensibilityMax, 10542, 10543},
        {lSensibilityNormal, 10548, 10549},
        {lSensibilityMin, 10554, 10555},
        // The criteria tabs.
        {cbAllFilesCRC, 10534, 10535},
        {gbFilesProperties, 10560, 0},
        {cbFileName, 10562, 10563},
        {cbFileExt, 10564, 10565},
        {cbFilePath, 10570, 10571},
        {cbFileDay, 10573, 10574},
        {lFileDateDays, 12230, 0},
        {cbFileDateTime, 10614, 0},
        {cbFileSize, 10568, 10569},
        {cbImageProportion, 10512, 10513},
        {cbImageDimension, 10514, 10515},
        {cbImageRotSym, 10516, 10517},
        {cbImageNegative, 10518, 10519},
        {cbImageMetadataDeviceName, 10610, 0},
        {cbImageMetadataDay, 10573, 0},
        {lImageMetadataDateDays, 12230, 0},
        {cbImageMetadataDateTime, 10614, 10615},
        {cbImageMetadataGPS, 10616, 10617},
        {cbImageOrientation, 10651, 0},
        {cbVideoProportion, 10512, 0},
        {cbVideoDimension, 10514, 10529},
        {cbVideoOrientation, 10651, 0},
        {cbVideoDuration, 10630, 0},
        {cbVideoCodec, 10632, 0},
        {cbVideoFPS, 10628, 10629},
        {cbAudioDuration, 10630, 0},
        {cbAudioCodec, 10632, 0},
        {cbAudioMetadataYear, 10636, 0},
        {lAudioMetadataYear2, 12229, 0},
        {cbAudioMetadataTitle, 10620, 0},
        {cbAudioMetadataAlbum, 10622, 0},
        {cbAudioMetadataArtist, 10624, 0},
        {cbAudioMetadataGenre, 10638, 0},
        {cbAudioMetadataComment, 10639, 0},
        {cbAudioSampleRate, 0, 10627},
        {cbAudioBitrate, 0, 10635},
        // The filter tabs.
        {gbFilters01, 10404, 0},
        {gbFilters02, 10404, 0},
        {lMinMaxFileDate, 11628, 0},
        {leDateFromLabel, 12200, 0},
        {leDateToLabel, 12202, 0},
        {lMinMaxFileSize, 11630, 0},
        {lFileSizeMinLabel, 12200, 0},
        {lFileSizeMaxLabel, 12202, 0},
        {lMinMaxFileDateInv, 11278, 0},
        {cbMinMaxFileDateInv, 0, 11279},
        {lMinMaxFileSizeInv, 11278, 0},
        {cbMinMaxFileSizeInv, 0, 11279},
        {lFilenameWildcards, 11632, 0},
        {lFilenameWildcardsInv, 11278, 0},
        {cbFilenameWildcardsInv, 0, 11279},
        {lPathWildcards, 11614, 0},
        {cbPathWildcardsKeepTreeStruct, 11620, 0},
        {lPathWildcardsInv, 11278, 0},
        // The left panels' titles.
        {lScanResultLeft, 10001, 0},
        {lParamsLeft, 10002, 0},
        {lHelpLeft, 10004, 0},
        // The general settings.
        {cbNoSoundEffects, 10878, 0},
        {cbShowHint, 10874, 0},
        {cbShowCellHint, 10872, 10873},
        {cbRibbonVisible, 10876, 0},
        {cbCheckNewVersion, 10958, 10959},
        {cbAutoHideEmptyGroups, 10968, 10969},
        {gbSleepMode, 10960, 0},
        {leSleepModeThresholdDurationLabel, 10962, 0},
        {leSleepModeThresholdDuration, 0, 10963},
        {cbKeepSystemAwake, 10964, 10965},
        // The search settings.
        {gbParamsSearch, 10202, 0},
        {cbScanHiddenFolders, 10886, 10887},
        {cbScanHiddenFiles, 10888, 10889},
        {cbScanSystemFolders, 10890, 10891},
        {cbFollowJunctionPoints, 10904, 10905},
        {cbScanArchives, 0, 10909},
        {gbModeMediaSimilarContent, 10504, 0},
        {gbIdentifySubGroups, 10160, 0},
        {cbIdentifySubGroupsSameContentFileX, 0, 10163},
        {cbIdentifySubGroupsSameContentImage, 10510, 10163},
        {cbIdentifySubGroupsSameContentVideo, 0, 10163},
        {cbIdentifySubGroupsSameContentAudio, 10530, 10163},
        {cbCompareDurationVideo, 0, 10181},
        {cbCompareDurationAudio, 0, 10181},
        // The advanced settings.
        {cbIgnoreReadOnly, 10906, 10907},
        {cbShowParamsExpert, 10956, 10957},
        {cbSpeedVsAccuracy, 10986, 10987},
        {cbDisplayGroupsWith1Item, 10988, 0},
        {cbShowExif, 10990, 10991},
        {leCsvSeparatorLabel, 10802, 0},
        {leCsvSeparator, 0, 10803},
        {bParamsDefault, 10582, 10583},
        {bTrashOpenExplorer, 10868, 0},
        {leDeleteCacheTooOldDaysLabel, 10982, 0},
        {leDeleteCacheTooOldDays, 0, 10983},
    };
    for (const sRow& row : rows) {
        if (row.caption != 0)
            SetCaption(row.control, text(row.caption));
        if (row.hint != 0)
            row.control->setToolTip(text(row.hint));
    }
    // Each of the three options marked (*) lengthens the search, as the
    // line below them says.
    const QString slow = QStringLiteral(" (*)");
    const QString colon = text(213) + QLatin1Char(' ');
    gbSP_OptionsFileX->setTitle(QString());
    cbVideoBitrate->setText(text(10634) + QStringLiteral(" (") + text(11041) + QStringLiteral("/s)"));
    cbAudioBitrate->setText(cbVideoBitrate->text());
    cbAudioSampleRate->setText(text(10626) + QStringLiteral(" (Hz)"));
    // The size filter's units: the language's byte unit after the prefixes
    // the size texts use.
    for (QComboBox* units : {cbFileSizeMinUnit, cbFileSizeMaxUnit}) {
        const QString byte = text(11041);
        const QString prefixes[] = {QString(), QStringLiteral("K"), QStringLiteral("M"), QStringLiteral("G")};
        for (int i = 0; i < units->count() && i < 4; ++i)
            units->setItemText(i, prefixes[i] + byte);
    }
    const QString wildcards = QLatin1Char('(') + text(11633) + QStringLiteral(" * ?)");
    cobFilenameWildcards->setToolTip(wildcards);
    lPathWildcardsSupported->setText(wildcards);
    mPathWildcards->setToolTip(text(15033) + text(213) + QStringLiteral("\r\n/Folder1/Folder2/   \r\n/*1/Folder?/   "));
    cbScanArchives->setText(text(10908) + slow);
    cbIdentifySubGroupsSameContentFileX->setText(GetLangText1(10174, text(10500)) + slow);
    cbIdentifySubGroupsSameContentVideo->setText(text(10524) + slow);
    lSlowParam->setText(QStringLiteral("(*)  ") + text(10168));
    cbCompareDurationVideo->setText(text(10596) + colon + text(10180));
    cbCompareDurationAudio->setText(text(10598) + colon + text(10180));
    cbDisplayGroupsWith1Item->setToolTip(GetLangText1(10989, text(10522)));
    cbScanHiddenFolders->setEnabled(gSettings.SkipHiddenDir.load() == 0);

    // The three mode frames end together, 20 pixels right of the widest
    // label, each label as wide as its text: one width whichever row the
    // pointer is on.
    int right = 0;
    for (QLabel* label : {lModeFileX, lModeMediaSimilarContent, lModeMediaNotSimilarContent}) {
        label->resize(label->sizeHint().width(), label->height());
        right = std::max(right, label->x() + label->width() + kModeFrameMargin);
    }
    for (QLabel* frame : {lModeFileXRollover, lModeMediaSimilarContentRollover, lModeMediaNotSimilarContentRollover})
        frame->resize(right - frame->x(), frame->height());

    // The menus.
    miScanConfigDefault->setText(text(10580));
    miProfiles->setTitle(text(12002));
    miProfilesLoad->setTitle(text(12004));
    miProfilesManage->setText(text(12000) + kEllipsis + QStringLiteral("  [Ctrl+P]"));
    miProfileCurrentUpdate->setText(text(12005) + QStringLiteral("  [Ctrl+U]"));
    miCriteriaFiltersUnselectAll->setText(text(11225));
    miPathWildcardsAddFolders->setText(text(11530) + kEllipsis);
    miHideRibbon->setText(text(10884));
    SetDirsMenuTexts();

    // The orientation lists, the chosen items kept.
    QStringList orientations{text(10652), text(10653), text(10654)};
    for (const char* fixed : kFixedOrientations)
        orientations << QString::fromUtf8(fixed);
    ReplaceItems(*cmbImageOrientation, orientations);
    ReplaceItems(*cmbVideoOrientation, orientations);

    // The file grid's header and menu.
    SetFilesGridTexts();

    // The Start button.
    SetStartTexts();
    // The result pages' templates, which every open page takes.
    ApplyResultTemplateTexts();

    // The archive kinds of the expert settings, in capitals whatever the
    // language.
    const auto capitals = [](QString list) { return list.replace(QLatin1Char('|'), QLatin1Char(' ')).toUpper(); };
    lArchivesScanRegularArchives->setText(capitals(kRegularArchives));
    lArchivesScanUnalterableArchives->setText(capitals(kUnalterableArchives));
    // Two expert hints, in English in every language.
    leImageMargin100Value->setToolTip(
        QStringLiteral("Edge thickness which will not be analyzed\r\nIf modified, cache will be cleared"));
    lVideoAnalysisMode->setToolTip(
        QStringLiteral("Scan mode for searching similar videos\r\nIf modified, cache will be cleared"));

    // Last, once every caption is set.
    FixTabFontForLanguage();
    // The results name a tab in a warning.
    ResultsOptionChange();
}

void TfMain::cbLangChange()
{
    const int loaded = gLang != nullptr ? gLang->GetLangIndex() : -1;
    const int chosen = cbLang->currentIndex();
    if (chosen == loaded || gLang == nullptr)
        return;
    if (!gLang->LoadDll(chosen)) {
        ShowMsgDlg(QStringLiteral("Error in loading dll language."), eMsgDlgKind::Error);
        const QSignalBlocker quiet(cbLang);
        cbLang->setCurrentIndex(loaded);
        return;
    }
    gSettings.LangDll = gLang->GetLangFileName().chopped(kLangFileSuffix);
    // A text step that fails leaves the texts it already wrote; the error is
    // logged and shown once, and the window goes on.
    try {
        if (LanguageTextStep)
            LanguageTextStep();
        else
            ApplyTexts();
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        ShowMsgDlg(e.Message, eMsgDlgKind::Error);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("cbLangChange"), e, eLogLevel::Error);
        ShowMsgDlg(QString::fromUtf8(e.what()), eMsgDlgKind::Error);
    }
}

void TfMain::SetStartTexts()
{
    TFont font = TFont::FromWidget(*pbImages);
    ApplyThemeFont(font, gTheme.StartFont, kThemeFontAll, 1.0f);
    font.ApplyTo(*pbImages);
    const int blank = QFontMetrics(pbImages->font()).horizontalAdvance(QLatin1Char(' '));
    const int count = blank > 0 ? kStartPictureRoom / blank : 0;
    bStart->setText(Blanks(count) + GetLangText(11180));
    bStart->setToolTip(GetLangText(11181) + QStringLiteral("  [F4]"));
}

void TfMain::FixTabFontForLanguage()
{
    if (gLang == nullptr)
        return;
    const int language = gLang->GetPrimaryLanguage();
    const QString& name = gTheme.TabFont.Name;
    const bool fix = (language == kLangJapanese && name == QLatin1String("Segoe Print"))
                     || (language == kLangRussian
                         && (name == QLatin1String("Wind Sans Serif") || name == QLatin1String("Segoe Print")));
    if (!fix)
        return;
    gTheme.TabFont.Name = QStringLiteral("Arial");
    gTheme.TabFont.Size = 0;
    // A page control's font is its tab strip's.
    for (QTabWidget* control : {static_cast<QTabWidget*>(pcMain), static_cast<QTabWidget*>(pcConfig),
                                static_cast<QTabWidget*>(pcCriteria)}) {
        TFont font = TFont::FromWidget(*control->tabBar());
        ApplyThemeFont(font, gTheme.TabFont, kThemeFontAll, 1.0f);
        font.ApplyTo(*control->tabBar());
    }
}

void TfMain::SetConfigTabCaption(QWidget* tab, int textId, int count)
{
    QString caption = GetLangText(textId);
    if (count > 0)
        caption += CountMark(count);
    else
        caption += InvisibleRunAsWideAs(QFontMetrics(pcConfig->tabBar()->font()), CountMark(0));
    SetTabCaption(*pcConfig, tab, Trimmed(gTheme.TabConfigTrims, 252, caption));
}

void TfMain::UpdateCriteriaTabCaption()
{
    int count = CountCheckedControls(FilesPropertiesBoxes, true);
    if (GetScanMode() != 0) {
        count += CountCheckedControls(ImageCriteriaBoxes, true);
        count += CountCheckedControls(VideoCriteriaBoxes, true);
        count += CountCheckedControls(AudioCriteriaBoxes, true);
    }
    SetConfigTabCaption(tsCriteria, 10507, count);
}

void TfMain::UpdateFiltersTabCaption()
{
    SetConfigTabCaption(tsFilters, 10402, CountCheckedControls(FilterSwitches, true));
}

void TfMain::UpdateCaption()
{
    const QString banner = GetVersionBanner(2, false, QStringLiteral("  "), 0, 0, 0, true);
    setWindowTitle(DebugModeOn ? QStringLiteral("<Debug mode set> ") + banner : banner);
}
