// The texts of the main window's controls in the chosen language: the
// language switch while the program runs, the Start button's caption and
// hint, the tab font kept readable for scripts the theme's font cannot show,
// and the counters in the captions of the Criteria and Filters tabs.

#include <cstdlib>

#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibGenControls.h"
#include "lib/LibGenEnclosed.h"
#include "lib/PageControl.h"
#include "lib/PaintBox.h"
#include "platform/Font.h"
#include "startup/Settings.h"
#include "themes/Themes.h"
#include "ui/TreeEx.h"
#include "ui/Main.h"

namespace {

// Every language library's file name ends in "x32.dll".
constexpr int kLangFileSuffix = 7;
// Room for the Start button's picture, in pixels.
constexpr int kStartPictureRoom = 30;
// Primary language ids whose script the theme's tab fonts may lack.
constexpr int kLangJapanese = 0x11;
constexpr int kLangRussian = 0x19;

// count blanks; none for a count below 1.
QString Blanks(int count)
{
    return count > 0 ? QString(count, QLatin1Char(' ')) : QString();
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

} // namespace

void TfMain::ApplyTexts()
{
    // The source tree's captions and the result page's templates.
    if (DiskView != nullptr)
        DiskView->SetCaptions();
    if (TreeEx != nullptr)
        TreeEx->Refresh(true);
    ApplyResultTemplateTexts();

    {
        const QSignalBlocker quiet(cbLang);
        cbLang->clear();
        if (gLang != nullptr) {
            for (int i = 0; i < gLang->GetLangCount(); ++i)
                cbLang->addItem(gLang->GetLangName(i));
            cbLang->setCurrentIndex(gLang->GetLangIndex());
        }
    }
    SetStartTexts();
    FixTabFontForLanguage();
    UpdateCriteriaTabCaption();
    UpdateFiltersTabCaption();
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
    ApplyTexts();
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
    for (QWidget* control : {static_cast<QWidget*>(pcMain), static_cast<QWidget*>(pcConfig),
                             static_cast<QWidget*>(pcCriteria)}) {
        TFont font = TFont::FromWidget(*control);
        ApplyThemeFont(font, gTheme.TabFont, kThemeFontAll, 1.0f);
        font.ApplyTo(*control);
    }
}

void TfMain::SetConfigTabCaption(QWidget* tab, int textId, int count)
{
    const QString mark = QLatin1Char(' ') + IntToEnclosedNumber(count, 0, true);
    QString caption = GetLangText(textId);
    if (count > 0)
        caption += mark;
    else
        caption += InvisibleRunAsWideAs(QFontMetrics(pcConfig->font()), mark);
    const TThemePair& trims = gTheme.TabConfigTrims;
    caption = Blanks(trims.Before + GetLangInt(252, 0)) + caption + Blanks(trims.After + GetLangInt(253, 0));
    const int index = pcConfig->indexOf(tab);
    if (index >= 0)
        pcConfig->setTabText(index, caption);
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
