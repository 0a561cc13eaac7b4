// The criteria page of the search configuration: each criterion row follows
// its check box, each tolerance edit goes with its up-down, the page's menu
// unchecks a tab's criteria or switches the filters off, the first showing of
// the page in a media mode brings a chosen kind's tab forward, the expert
// options whose change needs the cache cleared, and the wheel over the media
// tabs.

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>

#include "lib/LibGenInput.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "widgets/ToggleSwitch.h"
#include "scan/OptionTable.h"
#include "scan/Scan.h"
#include "scan/ScansManager.h"
#include "ui/Main.h"

bool CriteriaFirstShowDone = false;

namespace {

const QString kUnit = QStringLiteral("Main");

// The border thickness is a percentage of at most its row's maximum (25).
int ImageMarginMax()
{
    return FindOptionRow(eOptionStore::ParamsExpert, u"ImageMargin100Value")->maximum;
}

int TagOf(const QObject* control)
{
    return control->property("Tag").toInt();
}

void SetTag(QObject* control, int tag)
{
    control->setProperty("Tag", tag);
}

// A text that is not an integer counts as 0.
int IntOr0(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

struct sCriterionControls
{
    QCheckBox* box;
    QList<QWidget*> follows;
};

// The rows of the page, each with the controls that follow its box in the
// order they are set. The duration rows leave their up-down usable.
QList<sCriterionControls> CriterionRows(const TfMain& m)
{
    return {
        {m.cbFileName, {m.lFileName, m.eFileName, m.udFileName}},
        {m.cbFileExt, {m.lFileExt, m.eFileExt, m.udFileExt}},
        {m.cbFilePath, {m.lFilePath, m.eFilePath, m.udFilePath}},
        {m.cbFileDay, {m.lFileDay, m.eFileDay, m.udFileDay, m.lFileDateDays}},
        {m.cbFileDateTime, {m.lFileDateTime, m.eFileDateTime, m.udFileDateTime, m.cmbFileDateTime}},
        {m.cbFileSize, {m.lFileSize, m.eFileSize, m.udFileSize, m.cmbFileSize}},
        {m.cbImageProportion, {m.lImageProportion, m.udImageProportion, m.eImageProportion}},
        {m.cbImageDimension, {m.lImageDimension, m.udImageDimension, m.eImageDimension, m.cmbImageDimension}},
        {m.cbImageRotSym, {}},
        {m.cbImageNegative, {}},
        {m.cbImageOrientation, {m.cmbImageOrientation}},
        {m.cbImageMetadataDeviceName,
         {m.lImageMetadataDeviceName, m.eImageMetadataDeviceName, m.udImageMetadataDeviceName}},
        {m.cbImageMetadataDay,
         {m.lImageMetadataDay, m.eImageMetadataDay, m.udImageMetadataDay, m.lImageMetadataDateDays}},
        {m.cbImageMetadataDateTime,
         {m.lImageMetadataDateTime, m.eImageMetadataDateTime, m.udImageMetadataDateTime,
          m.cmbImageMetadataDateTime}},
        {m.cbImageMetadataGPS,
         {m.lImageMetadataGPS, m.eImageMetadataGPS, m.udImageMetadataGPS, m.cmbImageMetadataGPS}},
        {m.cbVideoProportion, {m.lVideoProportion, m.udVideoProportion, m.eVideoProportion}},
        {m.cbVideoDimension, {m.lVideoDimension, m.udVideoDimension, m.eVideoDimension, m.cmbVideoDimension}},
        {m.cbVideoFPS, {m.lVideoFPS, m.eVideoFPS, m.udVideoFPS}},
        {m.cbVideoBitrate, {m.lVideoBitrate, m.eVideoBitrate, m.udVideoBitrate}},
        {m.cbVideoCodec, {}},
        {m.cbVideoDuration, {m.lVideoDuration, m.eVideoDuration, m.cmbVideoDuration}},
        {m.cbVideoOrientation, {m.cmbVideoOrientation}},
        {m.cbAudioMetadataTitle, {m.udAudioMetadataTitle, m.lAudioMetadataTitle, m.eAudioMetadataTitle}},
        {m.cbAudioMetadataAlbum, {m.udAudioMetadataAlbum, m.lAudioMetadataAlbum, m.eAudioMetadataAlbum}},
        {m.cbAudioMetadataArtist, {m.udAudioMetadataArtist, m.lAudioMetadataArtist, m.eAudioMetadataArtist}},
        {m.cbAudioMetadataGenre, {m.udAudioMetadataGenre, m.lAudioMetadataGenre, m.eAudioMetadataGenre}},
        {m.cbAudioMetadataComment, {m.udAudioMetadataComment, m.lAudioMetadataComment, m.eAudioMetadataComment}},
        {m.cbAudioMetadataYear,
         {m.eAudioMetadataYear, m.lAudioMetadataYear, m.udAudioMetadataYear, m.lAudioMetadataYear2}},
        {m.cbAudioSampleRate, {m.lAudioSampleRate, m.udAudioSampleRate, m.eAudioSampleRate}},
        {m.cbAudioBitrate, {m.lAudioBitrate, m.udAudioBitrate, m.eAudioBitrate}},
        {m.cbAudioCodec, {}},
        {m.cbAudioDuration, {m.lAudioDuration, m.eAudioDuration, m.cmbAudioDuration}},
    };
}

bool IsPropertyBox(const TfMain& m, const QCheckBox* box)
{
    return box == m.cbFileName || box == m.cbFileExt || box == m.cbFilePath || box == m.cbFileDay
           || box == m.cbFileDateTime || box == m.cbFileSize;
}

// The tolerance edits and the up-downs that go with them: typing sets the
// up-down, a number beyond its range shows the up-down's limit, the arrows
// write the edit, and an edit left showing anything else than the up-down's
// value shows it again.
void Associate(QLineEdit* edit, QSpinBox* upDown)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), edit));
    QObject::connect(edit, &QLineEdit::textChanged, upDown, [upDown](const QString& text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok && value != upDown->value())
            upDown->setValue(value);
    });
    QObject::connect(upDown, &QSpinBox::valueChanged, edit, [edit](int value) {
        bool ok = false;
        if (edit->text().toInt(&ok) != value || !ok)
            edit->setText(QString::number(value));
    });
    QObject::connect(edit, &QLineEdit::editingFinished, upDown, [edit, upDown] {
        if (edit->text() != QString::number(upDown->value()))
            edit->setText(QString::number(upDown->value()));
    });
}

} // namespace

void TfMain::CriterionBoxClick(QCheckBox* box)
{
    const bool on = box->isChecked();
    for (const sCriterionControls& row : CriterionRows(*this)) {
        if (row.box != box)
            continue;
        for (QWidget* control : row.follows)
            control->setEnabled(on);
        break;
    }
    if (IsPropertyBox(*this, box))
        UpdateScanConfig();
    else
        UpdateCriteriaTabCaption();
}

void TfMain::pmSelectParamsPopup()
{
    QWidget* const page = pcConfig->currentWidget();
    miCriteriaFiltersUnselectAll->setVisible(page == tsCriteria || page == tsFilters);
}

void TfMain::miCriteriaFiltersUnselectAllClick()
{
    QWidget* const page = pcConfig->currentWidget();
    if (page == tsCriteria) {
        QWidget* const tab = pcCriteria->currentWidget();
        const QList<QWidget*>* list = nullptr;
        if (tab == tsProperties)
            list = &FilesPropertiesBoxes;
        else if (tab == tsFileX)
            list = &FileXOptionsBoxes;
        else if (tab == tsImage)
            list = &ImageCriteriaBoxes;
        else if (tab == tsVideo)
            list = &VideoCriteriaBoxes;
        else if (tab == tsAudio)
            list = &AudioCriteriaBoxes;
        if (list == nullptr)
            return;
        // A copy: a handler never changes the lists, but it may run anything.
        const QList<QWidget*> boxes = *list;
        for (QWidget* control : boxes) {
            if (auto* box = qobject_cast<QCheckBox*>(control))
                box->setChecked(false);
        }
    } else if (page == tsFilters) {
        const QList<QWidget*> switches = FilterSwitches;
        for (QWidget* control : switches) {
            if (auto* toggle = dynamic_cast<TToggleSwitch*>(control))
                toggle->setChecked(false);
        }
    }
}

void TfMain::tsCriteriaShow()
{
    if (GetScanMode() == 0 || CriteriaFirstShowDone)
        return;
    CriteriaFirstShowDone = true;
    if (sbImages->isChecked())
        pcCriteria->setCurrentWidget(tsImage);
    else if (sbVideos->isChecked())
        pcCriteria->setCurrentWidget(tsVideo);
    else if (sbAudios->isChecked())
        pcCriteria->setCurrentWidget(tsAudio);
}

bool TfMain::AcceptCacheClearingChange(const QString& function, const QString& value)
{
    // The cache database is cleared only while no other thread uses its
    // tables: not while a search identifies its files or compares them.
    if (AnySearchBusy()) {
        LogAdd(kUnit, __LINE__, function,
               QStringLiteral("A search is running: the change that clears the cache is refused"), eLogLevel::Info,
               QStringLiteral("Value=") + value);
        return false;
    }
    if (!ConfirmCacheClearing())
        return false;
    ClearCacheDbLite();
    return true;
}

void TfMain::leImageMargin100ValueEnter()
{
    // A text that is not a number counts as 0, as the key release reads it.
    SetTag(leImageMargin100Value, IntOr0(leImageMargin100Value->text()));
}

void TfMain::leImageMargin100ValueKeyUp()
{
    QLineEdit& edit = *leImageMargin100Value;
    bool ok = false;
    int value = edit.text().trimmed().toInt(&ok);
    if (!ok) {
        value = 0;
        edit.setText(QStringLiteral("0"));
    } else if (value > ImageMarginMax()) {
        value = ImageMarginMax();
        edit.setText(QString::number(value));
    }
    const int remembered = TagOf(&edit);
    if (value == remembered)
        return;
    if (AcceptCacheClearingChange(QStringLiteral("leImageMargin100ValueKeyUp"), QString::number(value)))
        SetTag(&edit, value);
    else
        edit.setText(QString::number(remembered));
}

void TfMain::cbImageMargin100ModeEnter()
{
    SetTag(cbImageMargin100Mode, cbImageMargin100Mode->currentIndex());
}

void TfMain::cbVideoAnalysisModeEnter()
{
    SetTag(cbVideoAnalysisMode, cbVideoAnalysisMode->currentIndex());
}

void TfMain::ConfirmedChoice(QComboBox& box, const QString& function)
{
    const int remembered = TagOf(&box);
    const int index = box.currentIndex();
    if (index == remembered)
        return;
    if (AcceptCacheClearingChange(function, QString::number(index)))
        SetTag(&box, index);
    else
        box.setCurrentIndex(remembered);
}

void TfMain::cbImageMargin100ModeClick()
{
    ConfirmedChoice(*cbImageMargin100Mode, QStringLiteral("cbImageMargin100ModeClick"));
}

void TfMain::cbVideoAnalysisModeClick()
{
    ConfirmedChoice(*cbVideoAnalysisMode, QStringLiteral("cbVideoAnalysisModeClick"));
}

namespace {

// One line of a scroll box, down or up.
void ScrollOneLine(QScrollArea& box, bool down)
{
    box.verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                                : QAbstractSlider::SliderSingleStepSub);
}

} // namespace

void TfMain::sbCriteriaImageMouseWheelDown()
{
    ScrollOneLine(*sbCriteriaImage, true);
}

void TfMain::sbCriteriaImageMouseWheelUp()
{
    ScrollOneLine(*sbCriteriaImage, false);
}

void TfMain::sbCriteriaVideoMouseWheelDown()
{
    ScrollOneLine(*sbCriteriaVideo, true);
}

void TfMain::sbCriteriaVideoMouseWheelUp()
{
    ScrollOneLine(*sbCriteriaVideo, false);
}

void TfMain::sbCriteriaAudioMouseWheelDown()
{
    ScrollOneLine(*sbCriteriaAudio, true);
}

void TfMain::sbCriteriaAudioMouseWheelUp()
{
    ScrollOneLine(*sbCriteriaAudio, false);
}

void TfMain::ConnectCriteriaPage()
{
    for (const sCriterionControls& row : CriterionRows(*this)) {
        QCheckBox* box = row.box;
        connect(box, &QCheckBox::toggled, this, [this, box] { CriterionBoxClick(box); });
    }
    const std::pair<QLineEdit*, QSpinBox*> pairs[] = {
        {eFileName, udFileName},
        {eFileExt, udFileExt},
        {eFilePath, udFilePath},
        {eFileDay, udFileDay},
        {eFileDateTime, udFileDateTime},
        {eFileSize, udFileSize},
        {eImageProportion, udImageProportion},
        {eImageDimension, udImageDimension},
        {eImageMetadataDeviceName, udImageMetadataDeviceName},
        {eImageMetadataDay, udImageMetadataDay},
        {eImageMetadataDateTime, udImageMetadataDateTime},
        {eImageMetadataGPS, udImageMetadataGPS},
        {eVideoProportion, udVideoProportion},
        {eVideoDimension, udVideoDimension},
        {eVideoFPS, udVideoFPS},
        {eVideoBitrate, udVideoBitrate},
        {eVideoDuration, udVideoDuration},
        {eAudioMetadataTitle, udAudioMetadataTitle},
        {eAudioMetadataAlbum, udAudioMetadataAlbum},
        {eAudioMetadataArtist, udAudioMetadataArtist},
        {eAudioMetadataGenre, udAudioMetadataGenre},
        {eAudioMetadataComment, udAudioMetadataComment},
        {eAudioMetadataYear, udAudioMetadataYear},
        {eAudioSampleRate, udAudioSampleRate},
        {eAudioBitrate, udAudioBitrate},
        {eAudioDuration, udAudioDuration},
    };
    for (const auto& [edit, upDown] : pairs)
        Associate(edit, upDown);

    // The page's menu, on the mode panel, the criteria and the filters.
    connect(pmSelectParams, &QMenu::aboutToShow, this, [this] { pmSelectParamsPopup(); });
    connect(miCriteriaFiltersUnselectAll, &QAction::triggered, this, [this] { miCriteriaFiltersUnselectAllClick(); });
    for (QWidget* sheet : {tsMode, tsCriteria, tsFilters}) {
        sheet->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(sheet, &QWidget::customContextMenuRequested, this,
                [this, sheet](const QPoint& at) { pmSelectParams->popup(sheet->mapToGlobal(at)); });
    }

    leImageMargin100Value->setMaxLength(2);
    // A choice of the user, not one made in code.
    connect(cbImageMargin100Mode, &QComboBox::activated, this, [this] { cbImageMargin100ModeClick(); });
    connect(cbVideoAnalysisMode, &QComboBox::activated, this, [this] { cbVideoAnalysisModeClick(); });
}

bool TfMain::CriteriaPageEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == leImageMargin100Value)
            leImageMargin100ValueEnter();
        else if (watched == cbImageMargin100Mode)
            cbImageMargin100ModeEnter();
        else if (watched == cbVideoAnalysisMode)
            cbVideoAnalysisModeEnter();
        return false;
    case QEvent::KeyRelease:
        if (watched == leImageMargin100Value)
            leImageMargin100ValueKeyUp();
        return false;
    case QEvent::Show:
        if (watched == tsCriteria)
            tsCriteriaShow();
        return false;
    case QEvent::Wheel: {
        // The wheel reaches a scroll box's viewport when no control on it
        // took it; Qt's own scrolling is replaced by one line per notch.
        QScrollArea* const boxes[] = {sbCriteriaImage, sbCriteriaVideo, sbCriteriaAudio};
        for (int i = 0; i < 3; ++i) {
            if (watched != boxes[i]->viewport())
                continue;
            int notches = TakeWheelNotches(wheelRest_[i], static_cast<QWheelEvent*>(event)->angleDelta().y());
            using THandler = void (TfMain::*)();
            static constexpr THandler kUp[] = {&TfMain::sbCriteriaImageMouseWheelUp,
                                               &TfMain::sbCriteriaVideoMouseWheelUp,
                                               &TfMain::sbCriteriaAudioMouseWheelUp};
            static constexpr THandler kDown[] = {&TfMain::sbCriteriaImageMouseWheelDown,
                                                 &TfMain::sbCriteriaVideoMouseWheelDown,
                                                 &TfMain::sbCriteriaAudioMouseWheelDown};
            // Each handler is read out of its table once, before the calls:
            // GCC 12 with -fsanitize=bounds miscompiles a call through an
            // indexed table of member pointers, checking and reading an index
            // it never stored.
            const THandler up = kUp[i];
            const THandler down = kDown[i];
            for (; notches > 0; --notches)
                (this->*up)();
            for (; notches < 0; ++notches)
                (this->*down)();
            event->accept();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
