// The mode panel of the scan-configuration page and the configuration that
// follows it: the search mode (shown in the Tags of the three mode pictures),
// the media kinds in the state of their buttons, the sensitivity in the
// slider, the hover zones, the keys of the mode rows and the slider, and the
// tabs, enabled states and Start button that each choice brings.

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "widgets/FocusMark.h"
#include "widgets/LibGenControls.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "scan/OptionTable.h"
#include "themes/ThemeFonts.h"
#include "themes/Themes.h"
#include "ui/Main.h"
#include "ui/SensibilitySlider.h"

namespace {

const QString kUnit = QStringLiteral("Main");

int TagOf(const QObject* control)
{
    return control->property("Tag").toInt();
}

void SetTag(QObject* control, int tag)
{
    control->setProperty("Tag", tag);
}

// Pictures are copied: the theme replaces its own on every load.
void ShowPicture(QLabel& control, const std::unique_ptr<QImage>& picture)
{
    if (picture != nullptr && !picture->isNull())
        control.setPixmap(QPixmap::fromImage(*picture));
    else
        control.setPixmap(QPixmap());
}

} // namespace

void TfMain::SetScanMode(int mode)
{
    QLabel* const images[] = {imModeFileX, imModeMediaSimilairContent, imModeMediaNotSimilairContent};
    if (mode >= 0 && mode <= 2) {
        ScanMode = mode;
        for (int i = 0; i < 3; ++i) {
            SetTag(images[i], i == mode ? 1 : 0);
            ShowPicture(*images[i], i == mode ? gTheme.ModeChecked : gTheme.ModeUnchecked);
        }
        ShowModeBackground();
    }
    lModeFileXRollover->setVisible(true);
    lModeMediaSimilarContentRollover->setVisible(true);
    lModeMediaNotSimilarContentRollover->setVisible(true);
    lImagesRollover->setVisible(mode != 0);
    lVideosRollover->setVisible(mode != 0);
    lAudiosRollover->setVisible(mode != 0);
    lSensibilityRollover->setVisible(mode == 1);
}

void TfMain::ShowModeBackground()
{
    // Stretched to the panel's width or height, whichever it reaches first,
    // keeping its proportions, from the top left.
    const std::unique_ptr<QImage>& picture = GetScanMode() == 0 ? gTheme.imFondGrey : gTheme.imFond;
    imFond->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (picture == nullptr || picture->isNull() || imFond->width() <= 0 || imFond->height() <= 0) {
        ShowPicture(*imFond, picture);
        return;
    }
    imFond->setPixmap(QPixmap::fromImage(
        picture->scaled(imFond->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TfMain::imModeFileXClick(QObject* sender)
{
    int requested = -1;
    if (sender == imModeFileX || sender == lModeFileX)
        requested = 0;
    else if (sender == imModeMediaSimilairContent || sender == lModeMediaSimilarContent)
        requested = 1;
    else if (sender == imModeMediaNotSimilairContent || sender == lModeMediaNotSimilarContent)
        requested = 2;
    if (requested != -1 && requested != GetScanMode())
        SetScanMode(requested);
    UpdateScanConfig();
}

void TfMain::lImagesClick(QObject*)
{
    sbImages->setChecked(!sbImages->isChecked());
    UpdateScanConfig();
}

void TfMain::lVideosClick(QObject*)
{
    sbVideos->setChecked(!sbVideos->isChecked());
    UpdateScanConfig();
}

void TfMain::lAudiosClick(QObject*)
{
    sbAudios->setChecked(!sbAudios->isChecked());
    UpdateScanConfig();
}

void TfMain::lSensibilityNormalClick(QObject* sender)
{
    if (SensibilitySlider == nullptr || sender == nullptr)
        return;
    const int tick = TagOf(sender);
    // Below zero changes nothing either, as SetPosition guards.
    if (tick < SensibilitySlider->NumTicks)
        SensibilitySlider->SetPosition(tick);
}

void TfMain::sSensibilityCursorMouseMove(Qt::MouseButtons buttons, const QPoint& inMode)
{
    TSensibilitySlider* slider = SensibilitySlider;
    if (slider == nullptr || !(buttons & Qt::LeftButton))
        return;
    const int y = inMode.y();
    const QRect bar = sSensibilityVert->geometry();
    if (y < bar.top() || y > bar.top() + bar.height())
        return;
    std::int32_t tick = slider->Position;
    for (std::int32_t i = 0; i < slider->NumTicks; ++i) {
        const std::int32_t at = slider->TickTops[static_cast<size_t>(i)];
        if (at - 2 <= y && y <= at + 2) {
            tick = i;
            break;
        }
    }
    slider->SetPosition(tick);
}

void TfMain::sSensibilityVertMouseDown(const QPoint& inMode)
{
    TSensibilitySlider* slider = SensibilitySlider;
    if (slider == nullptr)
        return;
    const std::int32_t t = slider->Position;
    const std::int32_t at = slider->TickTops[static_cast<size_t>(t)];
    if (inMode.y() > at && t + 1 < slider->NumTicks)
        slider->SetPosition(t + 1);
    else if (inMode.y() < at && t > 0)
        slider->SetPosition(t - 1);
}

bool TfMain::CanStartScan() const
{
    if (GetScanMode() != 0)
        return sbImages->isChecked() || sbVideos->isChecked() || sbAudios->isChecked();
    for (const QCheckBox* box :
         {cbFileName, cbFileExt, cbFilePath, cbFileDay, cbFileDateTime, cbFileSize, cbAllFilesCRC}) {
        if (box->isChecked())
            return true;
    }
    return false;
}

void TfMain::UpdateScanConfig()
{
    DisableRedraw(*pScanConfigLeft);
    const int mode = GetScanMode();

    // Which controls are enabled is the option table's rule, asked with
    // what it depends on: the mode, the same-content box, the slider's level.
    sSearchOptions state;
    state.Mode = mode;
    state.SameContent = cbAllFilesCRC->isChecked();
    state.Sensibility =
        SensibilitySlider != nullptr ? kSensibilityTicks - 1 - SensibilitySlider->Position : state.Sensibility;
    const auto enabled = [&state](const QWidget* control) {
        return OptionControlEnabled(control->objectName(), state);
    };
    const bool media = mode != 0;
    for (QWidget* control : std::initializer_list<QWidget*>{lImages, lVideos, lAudios, sbImages, sbVideos, sbAudios})
        control->setEnabled(enabled(control));

    // The sheet active before the tabs change: hiding it would move the
    // page to a neighbour.
    QWidget* const active = pcCriteria->currentWidget();
    const int fileX = pcCriteria->indexOf(tsFileX);
    pcCriteria->setTabVisible(fileX, !media);
    for (QWidget* sheet : {tsImage, tsVideo, tsAudio})
        pcCriteria->setTabVisible(pcCriteria->indexOf(sheet), media);

    cbFileSize->setEnabled(enabled(cbFileSize));
    if (mode == 0) {
        const bool sizeOn = cbFileSize->isEnabled() && cbFileSize->isChecked();
        lFileSize->setEnabled(sizeOn);
        eFileSize->setEnabled(sizeOn);
        udFileSize->setEnabled(sizeOn);
        cmbFileSize->setEnabled(sizeOn);
        if (active != tsProperties && active != tsFileX)
            pcCriteria->setCurrentWidget(tsProperties);
    }

    const bool sensibility = mode == 1;
    sSensibilityCursor->setEnabled(sensibility);
    sSensibilityVert->setEnabled(sensibility);
    if (SensibilitySlider != nullptr)
        SensibilitySlider->SetColors(SensibilitySlider->ColorCursor, SensibilitySlider->ColorVert,
                                     SensibilitySlider->ColorDisabled);
    for (QWidget* label : {lSensibility, lSensibilityMax, lSensibilityNormal, lSensibilityMin})
        label->setEnabled(sensibility);

    cbImageRotSym->setEnabled(mode == 1);
    cbImageNegative->setEnabled(mode == 1);
    bStart->setEnabled(CanStartScan());
    UpdateCriteriaTabCaption();
    UpdateFiltersTabCaption();
    EnableRedraw(*pScanConfigLeft);
}

void TfMain::ConnectModePanel()
{
    // The panel's mouse events come through the window's filter of the
    // whole program (ModePanelEvent), installed with the key preview; here
    // the criteria page's own handlers, on every change of state.
    for (QToolButton* button : {sbImages, sbVideos, sbAudios})
        connect(button, &QToolButton::toggled, this, [this] { UpdateScanConfig(); });
    connect(cbAllFilesCRC, &QCheckBox::toggled, this, [this] { UpdateScanConfig(); });
    // The zones lie under the panel's controls, over its background only, so
    // that the pointer's clicks reach the pictures and labels.
    for (QLabel* zone : RolloverLabels())
        zone->stackUnder(imModeFileX);
    imFond->lower();
    // The buttons take Return and Enter as they take Space.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{sbImages, sbVideos, sbAudios, bStart})
        ClickOnReturn(*button);

    // The keyboard's way to the modes and the sensitivity: each mode's
    // label stands for its row and the bar for the slider; they take the
    // focus by Tab and by a click, and show it around the row (its picture,
    // its label and the zone the theme gives it) and around the slider with
    // its marks and levels, a few pixels off what they hold.
    constexpr int kMargin = 3;
    const struct
    {
        QLabel* label;
        QLabel* picture;
        QLabel* zone;
    } rows[] = {{lModeFileX, imModeFileX, lModeFileXRollover},
                {lModeMediaSimilarContent, imModeMediaSimilairContent, lModeMediaSimilarContentRollover},
                {lModeMediaNotSimilarContent, imModeMediaNotSimilairContent, lModeMediaNotSimilarContentRollover}};
    for (const auto& row : rows) {
        row.label->setFocusPolicy(Qt::StrongFocus);
        new TFocusFrame(*row.label, [row] {
            return (row.picture->geometry() | row.label->geometry()).adjusted(-kMargin, -kMargin, kMargin, kMargin)
                   | row.zone->geometry();
        });
    }
    sSensibilityVert->setFocusPolicy(Qt::StrongFocus);
    new TFocusFrame(*sSensibilityVert, [this] {
        QRect area = sSensibilityVert->geometry() | sSensibilityCursor->geometry();
        if (SensibilitySlider != nullptr)
            for (const QPointer<TShape>& tick : SensibilitySlider->Ticks)
                if (!tick.isNull())
                    area |= tick->geometry();
        for (QWidget* level : std::initializer_list<QWidget*>{lSensibilityMax, pbSensibilityVeryHigh, pbSensibilityHigh,
                                                              lSensibilityNormal, pbSensibilityLow,
                                                              pbSensibilityVeryLow, lSensibilityMin})
            area |= level->geometry();
        return area.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    });
}

bool TfMain::ModePanelKey(QObject* watched, const QKeyEvent& event)
{
    // The window's shortcuts go on.
    if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
        return false;
    const int key = event.key();
    QLabel* const rows[] = {lModeFileX, lModeMediaSimilarContent, lModeMediaNotSimilarContent};
    const auto row = std::find(std::begin(rows), std::end(rows), watched);
    if (row != std::end(rows)) {
        // As in the folder tree: Up and Down go to the row above or below,
        // Home and End to the first or the last; Space (Return and Enter as
        // on the buttons) chooses the row's mode.
        QLabel* target = nullptr;
        switch (key) {
        case Qt::Key_Up:
            target = row == std::begin(rows) ? *row : *std::prev(row);
            break;
        case Qt::Key_Down:
            target = std::next(row) == std::end(rows) ? *row : *std::next(row);
            break;
        case Qt::Key_Home:
            target = rows[0];
            break;
        case Qt::Key_End:
            target = rows[std::size(rows) - 1];
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            imModeFileXClick(*row);
            return true;
        default:
            return false;
        }
        target->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == sSensibilityVert && SensibilitySlider != nullptr) {
        // Up toward the maximum one tick, Down toward the minimum; Home and
        // End to either end. As a click on a level, the configuration stays.
        TSensibilitySlider& slider = *SensibilitySlider;
        std::int32_t tick = slider.Position;
        switch (key) {
        case Qt::Key_Up:
            tick = std::max(tick - 1, 0);
            break;
        case Qt::Key_Down:
            tick = std::min(tick + 1, slider.NumTicks - 1);
            break;
        case Qt::Key_Home:
            tick = 0;
            break;
        case Qt::Key_End:
            tick = slider.NumTicks - 1;
            break;
        default:
            return false;
        }
        slider.SetPosition(tick);
        return true;
    }
    return false;
}

QLabel* TfMain::RolloverZoneOf(const QObject* control) const
{
    for (QLabel* label : RolloverLabels()) {
        if (control == label)
            return label;
    }
    if (control == imModeFileX || control == lModeFileX)
        return lModeFileXRollover;
    if (control == imModeMediaSimilairContent || control == lModeMediaSimilarContent)
        return lModeMediaSimilarContentRollover;
    if (control == imModeMediaNotSimilairContent || control == lModeMediaNotSimilarContent)
        return lModeMediaNotSimilarContentRollover;
    if (control == sbImages || control == pbImages || control == lImages)
        return lImagesRollover;
    if (control == sbVideos || control == pbVideos || control == lVideos)
        return lVideosRollover;
    if (control == sbAudios || control == pbAudios || control == lAudios)
        return lAudiosRollover;
    if (control == lSensibility || control == lSensibilityMax || control == lSensibilityNormal
        || control == lSensibilityMin || control == pbSensibilityVeryHigh || control == pbSensibilityHigh
        || control == pbSensibilityLow || control == pbSensibilityVeryLow || control == sSensibilityVert)
        return lSensibilityRollover;
    return nullptr;
}

bool TfMain::ModePanelEvent(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType())
        return false;
    if (type == QEvent::KeyPress)
        return ModePanelKey(watched, *static_cast<QKeyEvent*>(event));
    // One zone is lit: the one under the pointer. Entering a zone or a
    // control on it lights that zone alone; leaving either puts it out
    // (entering the zone from a control on it, or a control from its zone,
    // lights it again). The slider's cursor and tick marks light their zone
    // themselves.
    if (type == QEvent::Enter) {
        if (QLabel* zone = RolloverZoneOf(watched)) {
            for (QLabel* label : RolloverLabels())
                SetTransparent(*label, label != zone);
        }
        return false;
    }
    if (type == QEvent::Leave) {
        QLabel* zone = RolloverZoneOf(watched);
        if (zone == nullptr && SensibilitySlider != nullptr && SensibilitySlider->IsPart(watched))
            zone = lSensibilityRollover;
        if (zone != nullptr)
            SetTransparent(*zone, true);
        return false;
    }

    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (mouse == nullptr)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // The window also filters every object of the program.
    if (!pMode->isAncestorOf(widget))
        return false;
    const QPoint inMode = widget->mapTo(pMode, mouse->position().toPoint());
    if (watched == sSensibilityCursor && type == QEvent::MouseMove) {
        sSensibilityCursorMouseMove(mouse->buttons(), inMode);
        return false;
    }
    if (watched == sSensibilityVert && type == QEvent::MouseButtonPress) {
        sSensibilityVertMouseDown(inMode);
        return false;
    }
    // A click: the left button released over the control it went down on.
    if (type != QEvent::MouseButtonRelease || mouse->button() != Qt::LeftButton
        || !widget->rect().contains(mouse->position().toPoint()))
        return false;
    if (watched == imModeFileX || watched == lModeFileX || watched == imModeMediaSimilairContent
        || watched == lModeMediaSimilarContent || watched == imModeMediaNotSimilairContent
        || watched == lModeMediaNotSimilarContent)
        imModeFileXClick(watched);
    else if (watched == pbImages || watched == lImages)
        lImagesClick(watched);
    else if (watched == pbVideos || watched == lVideos)
        lVideosClick(watched);
    else if (watched == pbAudios || watched == lAudios)
        lAudiosClick(watched);
    else if (watched == lSensibilityMax || watched == pbSensibilityVeryHigh || watched == pbSensibilityHigh
             || watched == lSensibilityNormal || watched == pbSensibilityLow || watched == pbSensibilityVeryLow
             || watched == lSensibilityMin)
        lSensibilityNormalClick(watched);
    return false;
}
