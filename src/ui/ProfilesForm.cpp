#include "ui/ProfilesForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "widgets/LibGenControls.h"
#include "platform/Font.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/Main.h"
#include "ui/Profiles.h"
#include "ui/Quenlowe.h"

TfProfiles* fProfiles = nullptr;

namespace {

// The design: client area, panel and places.
constexpr int kFormWidth = 539;
constexpr int kFormHeight = 261;
constexpr int kTopHeight = 201;
constexpr QPoint kTitle(24, 18);
constexpr QRect kList(24, 40, 369, 24);
constexpr QRect kLoadDirs(24, 80, 369, 20);
constexpr QRect kDefault(24, 108, 369, 20);
constexpr QRect kPicture(415, 18, 100, 100);
constexpr QRect kCreate(24, 148, 129, 35);
constexpr QRect kUpdate(205, 148, 129, 35);
constexpr QRect kDelete(386, 148, 129, 35);
constexpr QRect kOk(217, 214, 105, 33);
constexpr int kListRows = 15;
// This font's glyphs reach below the box's line; the box moves down.
constexpr int kSegoePrintShift = 3;

QPushButton* NewButton(QWidget* parent, const char* name, const QRect& place)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QRect& place)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(place);
    return box;
}

bool IsDefaultProfile(const QString& name)
{
    return !name.isEmpty() && SameProfileName(name, GetDefaultProfile(true));
}

// Swallows the hints of the window's controls while the main window shows
// none.
class THintGate : public QObject
{
public:
    explicit THintGate(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip && !parent()->property("ShowHint").toBool())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TfProfiles::TfProfiles(TfMain& main, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint)
    , main_(main)
{
    // The design, in the order of its members.
    setObjectName(QStringLiteral("fProfiles"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(kFormWidth, kFormHeight);
    QFont tahoma = font();
    tahoma.setFamily(QStringLiteral("Tahoma"));
    setFont(tahoma);
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, kFormWidth, kTopHeight);
    lProfiles = new QLabel(pTop);
    lProfiles->setObjectName(QStringLiteral("lProfiles"));
    lProfiles->move(kTitle);
    imProfiles = new QLabel(pTop);
    imProfiles->setObjectName(QStringLiteral("imProfiles"));
    imProfiles->setGeometry(kPicture);
    imProfiles->setPixmap(QPixmap(QStringLiteral(":/formmurvo/imProfiles.png")));
    cbxProfiles = new QComboBox(pTop);
    cbxProfiles->setObjectName(QStringLiteral("cbxProfiles"));
    cbxProfiles->setGeometry(kList);
    cbxProfiles->setEditable(true);
    // The text typed is the name the buttons act on, as typed: it joins the
    // list only when a profile is made, and is not completed to another
    // profile's name.
    cbxProfiles->setInsertPolicy(QComboBox::NoInsert);
    cbxProfiles->setCompleter(nullptr);
    cbxProfiles->setMaxVisibleItems(kListRows);
    // Leaving the edit with a profile's name typed would pick that profile
    // and load it over the configuration the user means to save.
    QObject::disconnect(cbxProfiles->lineEdit(), &QLineEdit::editingFinished, cbxProfiles, nullptr);
    lProfiles->setBuddy(cbxProfiles);
    connect(cbxProfiles, &QComboBox::activated, this, [this] { Guarded(&TfProfiles::cbxProfilesClick); });
    cbLoadDirs = NewCheckBox(pTop, "cbLoadDirs", kLoadDirs);
    cbDefaultProfile = NewCheckBox(pTop, "cbDefaultProfile", kDefault);
    bCreateNewProfile = NewButton(pTop, "bCreateNewProfile", kCreate);
    connect(bCreateNewProfile, &QPushButton::clicked, this, [this] { Guarded(&TfProfiles::bCreateNewProfileClick); });
    bUpdateProfile = NewButton(pTop, "bUpdateProfile", kUpdate);
    connect(bUpdateProfile, &QPushButton::clicked, this, [this] { Guarded(&TfProfiles::bUpdateProfileClick); });
    bDeleteProfile = NewButton(pTop, "bDeleteProfile", kDelete);
    connect(bDeleteProfile, &QPushButton::clicked, this, [this] { Guarded(&TfProfiles::bDeleteProfileClick); });
    bOk = NewButton(this, "bOk", kOk);
    bOk->setDefault(true);
    connect(bOk, &QPushButton::clicked, this, [this] { Guarded(&TfProfiles::bOkClick); });
    setTabOrder(cbxProfiles, cbLoadDirs);
    setTabOrder(cbLoadDirs, cbDefaultProfile);
    setTabOrder(cbDefaultProfile, bCreateNewProfile);
    setTabOrder(bCreateNewProfile, bUpdateProfile);
    setTabOrder(bUpdateProfile, bDeleteProfile);
    setTabOrder(bDeleteProfile, bOk);

    // 1. The theme's font, whole.
    TFont themed = TFont::FromWidget(*this);
    ApplyThemeFont(themed, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    themed.ApplyTo(*this);
    if (font().family() == QStringLiteral("Segoe Print"))
        cbLoadDirs->move(cbLoadDirs->x(), cbLoadDirs->y() + kSegoePrintShift);

    // 2
    setProperty("ShowHint", main_.HintsShown);
    auto* gate = new THintGate(this);
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(gate);
    installEventFilter(gate);

    // 3
    setWindowTitle(GetLangText(12000));
    lProfiles->setText(GetLangText(12002) + GetLangText(213));
    lProfiles->adjustSize();
    cbLoadDirs->setText(GetLangText(12014));
    cbLoadDirs->setVisible(LangDllHasText(12014));
    bCreateNewProfile->setText(GetLangText(12008));
    bUpdateProfile->setText(GetLangText(12010));
    bDeleteProfile->setText(GetLangText(12006));
    bOk->setText(GetLangText(123));
    cbDefaultProfile->setText(GetLangText(12018));

    // 4
    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);

    // 5, 6: the profile in use, else the default one.
    FillProfileList();
    const QString checked = GetCheckedProfileName(*main_.miProfilesLoad);
    SelectProfile(checked.isEmpty() ? GetDefaultProfile(true) : checked);
    cbxProfiles->setFocus();

    // Client area on client area: the title bars may differ.
    setGeometry(QRect(main_.geometry().center() - rect().center(), size()));
}

TfProfiles::~TfProfiles()
{
    if (fProfiles == this)
        fProfiles = nullptr;
}

void TfProfiles::done(int result)
{
    // Closed: the next opening makes a new window, also before this one is
    // freed.
    if (fProfiles == this)
        fProfiles = nullptr;
    QDialog::done(result);
}

void TfProfiles::FillProfileList()
{
    QStringList names;
    ListProfiles(names);
    const QSignalBlocker quiet(cbxProfiles);
    cbxProfiles->clear();
    cbxProfiles->addItems(names);
    cbxProfiles->setCurrentIndex(-1);
    cbxProfiles->clearEditText();
}

void TfProfiles::SelectProfile(const QString& name)
{
    // The store folds case: a name given in another letter case selects the
    // profile as it is listed.
    int index = cbxProfiles->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    for (int i = 0; index < 0 && i < cbxProfiles->count(); ++i) {
        if (SameProfileName(cbxProfiles->itemText(i), name))
            index = i;
    }
    const QString listed = index >= 0 ? cbxProfiles->itemText(index) : name;
    if (index >= 0) {
        const QSignalBlocker quiet(cbxProfiles);
        cbxProfiles->setCurrentIndex(index);
    }
    cbDefaultProfile->setChecked(IsDefaultProfile(listed));
    ShowLoadDirs(listed);
    SelectedProfile = listed;
}

void TfProfiles::ShowLoadDirs(const QString& name)
{
    if (const std::optional<std::int32_t> loadDirs = ReadProfileLoadDirs(name))
        cbLoadDirs->setChecked(*loadDirs != 0);
}

void TfProfiles::ApplyProfile(const QString& name)
{
    sProfileLoadFailure why;
    if (::LoadProfile(main_, name, &why))
        Tell(ProfileLoadFailureText(main_, name, why), eMsgDlgKind::Error);
    ShowLoadDirs(name);
    cbDefaultProfile->setChecked(IsDefaultProfile(name));
}

QString TfProfiles::ValidNameOrTell()
{
    const QString name = cbxProfiles->currentText();
    if (IsValidProfileName(name))
        return name;
    Tell(GetLangText(12036), eMsgDlgKind::Error);
    return QString();
}

void TfProfiles::Refreshed()
{
    main_.RebuildProfilesMenu();
    bOk->setFocus();
}

int TfProfiles::Tell(const QString& text, int kind)
{
    const QPointer<QWidget> focus = focusWidget();
    const int answer = ShowMsgDlg(text, kind);
    TakeKeyboardBack(focus);
    return answer;
}

void TfProfiles::TakeKeyboardBack(QWidget* focus)
{
    // A message's window hands the keyboard to the main window, its owner,
    // when it closes; this window had it and takes it back.
    if (!isVisible())
        return;
    activateWindow();
    if (focus != nullptr && focus->window() == this && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
}

void TfProfiles::Guarded(void (TfProfiles::*command)())
{
    const QPointer<QWidget> focus = focusWidget();
    try {
        (this->*command)();
    } catch (...) {
        HandleTopLevelException();
        TakeKeyboardBack(focus);
    }
}

void TfProfiles::cbxProfilesClick()
{
    SelectedProfile = cbxProfiles->currentText();
    ApplyProfile(SelectedProfile);
}

void TfProfiles::bCreateNewProfileClick()
{
    const QString name = ValidNameOrTell();
    if (name.isEmpty())
        return;
    if (ProfileNameTaken(name)) {
        Tell(GetLangText(12016), eMsgDlgKind::Error);
    } else {
        SaveProfile(main_, name, cbLoadDirs->isChecked() ? 1 : 0);
        FillProfileList();
        SelectProfile(name);
        Tell(GetLangText(12022), eMsgDlgKind::Information);
    }
    Refreshed();
}

void TfProfiles::bUpdateProfileClick()
{
    const QString name = ValidNameOrTell();
    if (name.isEmpty())
        return;
    const QString old = SelectedProfile;
    if (Tell(GetLangText(12032), eMsgDlgKind::Confirmation) != mrYes)
        return;
    // The new profile whole first: a save that fails leaves the old one.
    const bool oldWasDefault = IsDefaultProfile(old);
    SaveProfile(main_, name, cbLoadDirs->isChecked() ? 1 : 0);
    // A name that differs only in letter case is the same key, just saved.
    const bool renamed = !old.isEmpty() && !SameProfileName(old, name);
    if (renamed)
        DeleteProfile(old);
    // The default follows its profile's new name; an unticked box never
    // clears it.
    if (cbDefaultProfile->isChecked() || (renamed && oldWasDefault))
        SetDefaultProfile(name);
    FillProfileList();
    SelectProfile(name);
    Tell(GetLangText(12026), eMsgDlgKind::Information);
    Refreshed();
}

void TfProfiles::bDeleteProfileClick()
{
    const QString name = cbxProfiles->currentText();
    if (cbxProfiles->count() == 1) {
        Tell(GetLangText(12034), eMsgDlgKind::Error);
        return;
    }
    if (!ProfileExists(name)) {
        Tell(GetLangText(12028), eMsgDlgKind::Error);
        return;
    }
    if (Tell(GetLangText(12030), eMsgDlgKind::Confirmation) != mrYes)
        return;
    const bool wasDefault = IsDefaultProfile(name);
    if (DeleteProfile(name)) {
        Tell(GetLangText(15000), eMsgDlgKind::Error);
    } else {
        Tell(GetLangText(12024), eMsgDlgKind::Information);
        if (wasDefault)
            SetDefaultProfile(GetFirstProfile());
    }
    FillProfileList();
    Refreshed();
}

void TfProfiles::bOkClick()
{
    const QString name = cbxProfiles->currentText();
    if (ProfileExists(name))
        main_.LoadProfile(name, true);
    close();
}

bool ShowProfilesForm(TfMain& main)
{
    if (fProfiles != nullptr)
        return true;
    fProfiles = new TfProfiles(main, &main);
    fProfiles->show();
    return false;
}
