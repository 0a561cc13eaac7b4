// The filter page of the search configuration: the four filter switches with
// their rows, the path list and its menu, the dates with their calendar and
// range check; the reset of the whole search configuration to its defaults;
// and the window's handlers of the cache-age edit, the hiding of emptied
// groups, its resizing and its main pages.

#include <algorithm>
#include <utility>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "devices/SysInfo.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibClassWildcards.h"
#include "widgets/LibGenControls.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"
#include "widgets/ToggleSwitch.h"
#include "results/ScanGridFileActions.h"
#include "scan/OptionTable.h"
#include "ui/OptionBinders.h"
#include "scan/Scan.h"
#include "scan/ScansManager.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/Profiles.h"
#include "ui/Quenlowe.h"

namespace {

int TagOf(const QObject* control)
{
    return control->property("Tag").toInt();
}

// The controls whose Enabled state follows a filter switch, in the order
// they are set.
QList<QWidget*> FilterRow(const TfMain& m, const TToggleSwitch* toggle)
{
    if (toggle == m.tsFilenameWildcards)
        return {m.cobFilenameWildcards, m.cbFilenameWildcardsInv, m.lFilenameWildcardsInv};
    if (toggle == m.tsPathWildcards)
        return {m.mPathWildcards, m.cbPathWildcardsInv, m.lPathWildcardsInv, m.lPathWildcardsSupported};
    if (toggle == m.tsMinMaxFileDate)
        return {m.leDateFrom, m.leDateTo, m.bbDateFrom, m.bbDateTo, m.cbMinMaxFileDateInv, m.lMinMaxFileDateInv};
    if (toggle == m.tsMinMaxFileSize)
        return {m.lFileSizeMin, m.cbFileSizeMinUnit, m.lFileSizeMax, m.cbFileSizeMaxUnit, m.cbMinMaxFileSizeInv,
                m.lMinMaxFileSizeInv};
    return {};
}

void FollowSwitch(const TfMain& m, const TToggleSwitch* toggle)
{
    const bool on = toggle->isChecked();
    for (QWidget* control : FilterRow(m, toggle))
        control->setEnabled(on);
}

// The date of a packed value, for the calendar.
QDate CalendarDate(const TPackedDate& date)
{
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date.ToDateTime(), year, month, day);
    return QDate(year, month, day);
}

void DigitsOnly(QLineEdit* edit, int maxLength)
{
    edit->setMaxLength(maxLength);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

} // namespace

// --- The filter switches -------------------------------------------------------------

void TfMain::tsFilenameWildcardsClick()
{
    FollowSwitch(*this, tsFilenameWildcards);
    UpdateFiltersTabCaption();
}

void TfMain::tsPathWildcardsClick()
{
    FollowSwitch(*this, tsPathWildcards);
    cbPathWildcardsKeepTreeStruct->setEnabled(tsPathWildcards->isChecked()
                                              && HasDosWildcards(mPathWildcards->toPlainText()));
    UpdateFiltersTabCaption();
}

void TfMain::tsMinMaxFileDateClick()
{
    // The calendar stays as it is.
    FollowSwitch(*this, tsMinMaxFileDate);
    UpdateFiltersTabCaption();
}

void TfMain::tsMinMaxFileSizeClick()
{
    FollowSwitch(*this, tsMinMaxFileSize);
    UpdateFiltersTabCaption();
}

void TfMain::mPathWildcardsChange()
{
    cbPathWildcardsKeepTreeStruct->setEnabled(HasDosWildcards(mPathWildcards->toPlainText()));
}

// --- The path list -------------------------------------------------------------------

void TfMain::miPathWildcardsAddFoldersClick()
{
    TFolderChooser desktop;
    IFolderChooser& chooser = PathFolderChooser != nullptr ? *PathFolderChooser : desktop;
    QStringList folders;
    if (!chooser.ChooseFolders(QString(), folders))
        return;
    const TCaseFoldingVolumes volumes(SysInfoRoot());
    for (const QString& folder : folders) {
        // The separator is added whatever the path ends with: the root
        // gives "//".
        const QString line = folder + QLatin1Char('/');
        const bool folds = volumes.IsCaseFolding(folder);
        const QStringList lines = mPathWildcards->toPlainText().split(QLatin1Char('\n'));
        bool known = false;
        for (const QString& held : lines) {
            if (held == line || (folds && held.compare(line, Qt::CaseInsensitive) == 0)) {
                known = true;
                break;
            }
        }
        if (!known)
            mPathWildcards->appendPlainText(line);
    }
}

// --- The dates -----------------------------------------------------------------------

void TfMain::bbDateFromClick()
{
    if (mcMinMaxFileDate->isVisible())
        mcMinMaxFileDate->hide();
    else
        ShowDateCalendar(bbDateFrom);
}

void TfMain::bbDateToClick()
{
    if (mcMinMaxFileDate->isVisible())
        mcMinMaxFileDate->hide();
    else
        ShowDateCalendar(bbDateTo);
}

void TfMain::ShowDateCalendar(QToolButton* button)
{
    QCalendarWidget& calendar = *mcMinMaxFileDate;
    calendar.setProperty("Tag", TagOf(button));
    const int top = leDateFrom->y() - calendar.height() / 2 - 5;
    const bool to = button == bbDateTo;
    const int left = to ? leDateTo->x() - calendar.width() - 5 : button->x() + button->width() + 5;
    calendar.move(left, top);
    QLineEdit* const edit = to ? leDateTo : leDateFrom;
    // A text that is no date throws: the calendar is not shown.
    const TPackedDate date(TPackedDate::Parse(edit->text(), cbDateFormat->currentIndex()));
    calendar.setSelectedDate(CalendarDate(date));
    calendar.raise();
    calendar.show();
}

void TfMain::mcMinMaxFileDateClick()
{
    const QDate day = mcMinMaxFileDate->selectedDate();
    TPackedDate date;
    date.FromDateTime(EncodeDate(day.year(), day.month(), day.day()));
    const QString text = date.ToStr(cbDateFormat->currentIndex());
    if (TagOf(mcMinMaxFileDate) != 0)
        leDateTo->setText(text);
    else
        leDateFrom->setText(text);
}

void TfMain::mcMinMaxFileDateMouseLeave()
{
    mcMinMaxFileDate->hide();
}

namespace {

// Clears the flag however the message ends.
class TFlagScope
{
public:
    explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

void TfMain::DateEditExit(QLineEdit& edit)
{
    if (dateErrorShowing_)
        return;
    try {
        // Only the test: nothing is stored.
        TPackedDate::Parse(edit.text(), cbDateFormat->currentIndex());
    } catch (const Exception&) {
        const TFlagScope showing(dateErrorShowing_);
        ShowDateRangeError();
        edit.setFocus();
    }
}

void TfMain::leDateFromExit()
{
    DateEditExit(*leDateFrom);
}

void TfMain::leDateToExit()
{
    DateEditExit(*leDateTo);
}

void TfMain::ShowDateRangeError()
{
    const int format = cbDateFormat->currentIndex();
    ShowMsgDlg(GetLangText2(12208, TPackedDate::MinDate().ToStr(format), TPackedDate::MaxDate().ToStr(format)),
               eMsgDlgKind::Warning);
}

// --- The window-level handlers -------------------------------------------------------

void TfMain::leDeleteCacheTooOldDaysChange()
{
    // Not a number (an empty edit): EConvertError, the setting kept.
    gSettings.DeleteCacheTooOldDays = StrToInt(leDeleteCacheTooOldDays->text());
}

void TfMain::cbAutoHideEmptyGroupsClick()
{
    // The mirror follows the box in every case: the grids of later searches
    // read it.
    const bool hide = cbAutoHideEmptyGroups->isChecked();
    AutoHideEmptyGroups = hide;
    if (ScanPages != nullptr)
        ScanPages->AutoHideEmptyGroups(hide);
}

void TfMain::FormResize()
{
    if (ScanPages != nullptr)
        ScanPages->LayoutTabs();
}

void TfMain::pcMainChange()
{
    if (pcMain->currentWidget() != tsScanResult || ScanPages == nullptr)
        return;
    if (TScan* scan = ScanPages->GetSelectedScan())
        scan->ShowPage();
}

void TfMain::tsScanResultShow()
{
    // The placeholder beside the results stands alone: with a search, the
    // pages and their tabs take the whole sheet.
    pScanEmptyLeft->setVisible(ScansManager == nullptr || ScansManager->GetScanCount(true) == 0);
}

// --- The configuration reset ---------------------------------------------------------

const QStringList& TfMain::FilenameWildcardsPresets()
{
    static const QStringList presets{
        QStringLiteral("*.*"),
        QStringLiteral("*.odt|*.txt|*.pdf|*.doc|*.docx|*.xls|*.xlsx|*.ppt|*.pptx|*.rtf"),
        QStringLiteral("*.jp2|*.bmp|*.jpg|*.jpeg|*.jfif|*.png|*.tif|*.tiff|*.psd|*.gif|*.ico|*.tga|*.pcx|*.j2k|"
                       "*.heic|*.heif|*.avif"),
        QStringLiteral("*.oga|*.wav|*.mp3|*.wma|*.m4a|*.aac|*.ac3|*.ogg|*.ape|*.flac|*.wv|*.mp2|*.opus"),
        // Some patterns twice, as the list has always held them.
        QStringLiteral("*.vob|*.mp4|*.mov|*.avi|*.mkv|*.wmv|*.flv|*.f4v|*.mpg|*.mpeg|*.divx|*.3gp|*.3g2|*.xvid|"
                       "*.mpeg|*.mpg|*.wmf|*.3gp|*.3g2|*.ts"),
        QStringLiteral("*.iso|*.zip|*.rar|*.7z|*.bz|*.bz2|*.ace|*.arj|*.arc|*.cab|*.tar|*.gz|*.lzma|*.dmg|*.ar|"
                       "*.lzh|*.cb7|*.cbt|*.cbz|*.cbr"),
    };
    return presets;
}

QAction* TfMain::CheckedProfileMenuItem() const
{
    return GetCheckedProfileMenuItem(*miProfilesLoad);
}

namespace {

// What the criteria's reset gives back its default, in the order it does:
// each box's handler runs as its state changes.
constexpr const char* kResetOrder[] = {
    "cbAllFilesCRC", "cbFileName", "cbFileExt", "cbFilePath", "cbFileDay", "cbFileDateTime", "cbFileSize",
    "eFileName", "eFileExt", "eFilePath", "eFileDay", "eFileDateTime", "eFileSize", "cmbFileDateTime", "cmbFileSize",
    "sbImages", "cbImageDimension", "eImageDimension", "cmbImageDimension", "cbImageProportion", "eImageProportion",
    "cbImageRotSym", "cbImageNegative", "cbImageMetadataDeviceName", "eImageMetadataDeviceName",
    "cbImageMetadataDay", "eImageMetadataDay", "cbImageMetadataDateTime", "eImageMetadataDateTime",
    "cmbImageMetadataDateTime", "cbImageMetadataGPS", "eImageMetadataGPS", "cmbImageMetadataGPS",
    "cbImageOrientation", "cmbImageOrientation",
    "sbVideos", "cbVideoProportion", "eVideoProportion", "cbVideoDimension", "eVideoDimension", "cmbVideoDimension",
    "cbVideoOrientation", "cmbVideoOrientation", "cbVideoFPS", "eVideoFPS", "cbVideoBitrate", "eVideoBitrate",
    "cbVideoDuration", "eVideoDuration", "cbVideoCodec", "cmbVideoDuration",
    "sbAudios", "cbAudioMetadataTitle", "cbAudioMetadataAlbum", "cbAudioMetadataArtist", "cbAudioMetadataGenre",
    "cbAudioMetadataComment", "eAudioMetadataTitle", "eAudioMetadataAlbum", "eAudioMetadataArtist",
    "eAudioMetadataGenre", "eAudioMetadataComment", "cbAudioSampleRate", "eAudioSampleRate", "cbAudioBitrate",
    "eAudioBitrate", "cbAudioDuration", "eAudioDuration", "cbAudioCodec", "cbAudioMetadataYear",
    "eAudioMetadataYear", "cmbAudioDuration",
    "tsFilenameWildcards", "cobFilenameWildcards", "tsPathWildcards", "mPathWildcards", "tsMinMaxFileDate",
    "leDateFrom", "leDateTo", "tsMinMaxFileSize", "lFileSizeMin", "lFileSizeMax", "cbFileSizeMinUnit",
    "cbFileSizeMaxUnit", "cbFilenameWildcardsInv", "cbPathWildcardsInv", "cbPathWildcardsKeepTreeStruct",
    "cbMinMaxFileDateInv", "cbMinMaxFileSizeInv",
};

} // namespace

void TfMain::miScanConfigDefaultClick(QObject* sender)
{
    DisableRedraw(*pScanConfigLeft);
    pcConfig->setCurrentWidget(tsMode);
    pcCriteria->setCurrentWidget(tsProperties);
    pcFilters->setCurrentWidget(tfFilters01);
    SetScanMode(DefaultSearchOptions().Mode);
    const auto reset = [this](const sOptionRow* row) { ResetOptionControl(*this, *row); };
    for (const char* name : kResetOrder)
        reset(FindOptionRow(eOptionStore::Profile, QString::fromLatin1(name)));
    // A profile's control the order does not name is reset after them.
    for (const sOptionRow& row : OptionRows()) {
        if (row.store == eOptionStore::Profile && row.control != nullptr
            && std::none_of(std::begin(kResetOrder), std::end(kResetOrder),
                            [&](const char* name) { return qstrcmp(name, row.control) == 0; }))
            reset(&row);
    }
    mcMinMaxFileDate->hide();

    // Picked from the menu, the configuration no longer is the profile's.
    if (sender != nullptr && sender == miScanConfigDefault)
        UncheckProfileMenu(*miProfilesLoad);
    UpdateScanConfig();
    EnableRedraw(*pScanConfigLeft);
}

// --- Wiring --------------------------------------------------------------------------

void TfMain::ConnectFilterPage()
{
    const std::pair<TToggleSwitch*, void (TfMain::*)()> switches[] = {
        {tsFilenameWildcards, &TfMain::tsFilenameWildcardsClick},
        {tsPathWildcards, &TfMain::tsPathWildcardsClick},
        {tsMinMaxFileDate, &TfMain::tsMinMaxFileDateClick},
        {tsMinMaxFileSize, &TfMain::tsMinMaxFileSizeClick},
    };
    for (const auto& [toggle, handler] : switches) {
        connect(toggle, &QAbstractButton::toggled, this, [this, handler = handler] { (this->*handler)(); });
        // The rows start as their switches are.
        (this->*handler)();
    }
    connect(mPathWildcards, &QPlainTextEdit::textChanged, this, [this] { mPathWildcardsChange(); });
    mPathWildcards->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mPathWildcards, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmPathWildcards->popup(mPathWildcards->mapToGlobal(at)); });
    connect(miPathWildcardsAddFolders, &QAction::triggered, this,
            [this] { Guarded([this] { miPathWildcardsAddFoldersClick(); }); });

    connect(bbDateFrom, &QToolButton::clicked, this, [this] { Guarded([this] { bbDateFromClick(); }); });
    connect(bbDateTo, &QToolButton::clicked, this, [this] { Guarded([this] { bbDateToClick(); }); });
    // Only the dates a packed date holds can be picked.
    mcMinMaxFileDate->setDateRange(CalendarDate(TPackedDate::MinDate()), CalendarDate(TPackedDate::MaxDate()));
    // Narrow enough to open beside either date inside the group.
    mcMinMaxFileDate->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    connect(mcMinMaxFileDate, &QCalendarWidget::clicked, this, [this] { mcMinMaxFileDateClick(); });

    DigitsOnly(lFileSizeMin, 4);
    DigitsOnly(lFileSizeMax, 4);
    DigitsOnly(leDeleteCacheTooOldDays, 3);
    connect(leDeleteCacheTooOldDays, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { leDeleteCacheTooOldDaysChange(); }); });

    connect(cbAutoHideEmptyGroups, &QCheckBox::toggled, this, [this] { cbAutoHideEmptyGroupsClick(); });
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { pcMainChange(); });
    connect(miScanConfigDefault, &QAction::triggered, this, [this] { miScanConfigDefaultClick(miScanConfigDefault); });
}

bool TfMain::FilterPageEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusOut: {
        // The focus moving to another control of the window, not the
        // window losing it nor a menu opening.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        if (watched == leDateFrom)
            leDateFromExit();
        else if (watched == leDateTo)
            leDateToExit();
        return false;
    }
    case QEvent::Leave:
        // The calendar's own month menu opening takes the pointer from it
        // without its leaving.
        if (watched == mcMinMaxFileDate && QApplication::activePopupWidget() == nullptr)
            mcMinMaxFileDateMouseLeave();
        return false;
    case QEvent::Resize:
        if (watched == this)
            FormResize();
        return false;
    default:
        return false;
    }
}
