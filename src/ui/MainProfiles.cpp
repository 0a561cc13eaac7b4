// The main window's side of the named search profiles: loading one by name
// or caption with its menu entry's check, updating the checked one, the
// profiles menu and the start-up profile.

#include <utility>

#include <QAction>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "widgets/PopupMenu.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "startup/CommandLine.h"
#include "startup/InitExe.h"
#include "ui/Main.h"
#include "ui/Profiles.h"
#include "ui/ProfilesForm.h"
#include "ui/Quenlowe.h"

namespace {

const QString kUnit = QStringLiteral("MainProfiles");

} // namespace

bool TfMain::LoadProfile(const QString& text, bool report)
{
    return LoadProfileNamed(ExtractProfileName(text), report);
}

bool TfMain::LoadProfileNamed(const QString& name, bool report, sProfileLoadFailure* failure)
{
    sProfileLoadFailure why;
    if (::LoadProfile(*this, name, &why)) {
        if (report)
            ShowMsgDlg(ProfileLoadFailureText(*this, name, why), eMsgDlgKind::Error);
        if (failure != nullptr)
            *failure = why;
        return true;
    }
    if (QAction* item = FindProfileMenuItem(*miProfilesLoad, name))
        item->setChecked(true);
    return false;
}

void TfMain::ProfileMenuItemClick(QAction* item)
{
    // The click has moved the menu's check already: it goes back where it
    // was, and the load moves it as it ends (to the entry loaded, or off
    // every entry when the window took part of the profile).
    const std::optional<QPointer<QAction>> before = std::exchange(profileCheckBeforeClick_, std::nullopt);
    if (item == nullptr)
        return;
    if (before && !before->isNull())
        (*before)->setChecked(true);
    else
        item->setChecked(false);
    LoadProfileNamed(ProfileMenuItemName(*item), true);
}

void TfMain::UpdateCurrentProfile(bool ask)
{
    // With no profile in use nothing is asked: nothing would be saved.
    const QString name = GetCheckedProfileName(*miProfilesLoad);
    if (name.isEmpty()) {
        ShowMsgDlg(GetLangText(12044), eMsgDlgKind::Information);
        return;
    }
    if (ask && ShowMsgDlg(GetLangText1(12216, QStringLiteral("Quenlowe")), eMsgDlgKind::Confirmation) != mrYes)
        return;
    SaveProfile(*this, name);
}

void TfMain::miProfilesManageClick()
{
    ShowProfilesForm(*this);
}

void TfMain::miProfileCurrentUpdateClick()
{
    UpdateCurrentProfile(true);
}

void TfMain::RebuildProfilesMenu()
{
    profileCheckBeforeClick_.reset();
    BuildProfilesMenu(*miProfilesLoad, [this](QAction* item) {
        try {
            ProfileMenuItemClick(item);
        } catch (...) {
            HandleTopLevelException();
        }
    });
    SetMenuOwnerDraw(*miProfilesLoad, pmSelectParams->OwnerDraw);
}

void TfMain::PrepareProfile()
{
    const QString function = QStringLiteral("PrepareProfile");
    const std::int32_t step = ++InitStepCount;
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Begin Step ") + QString::number(step), eLogLevel::Init);
    // The entry under the pointer is the one a click or Enter triggers: the
    // check it had before is remembered for a load that fails.
    static_cast<void>(connect(miProfilesLoad, &QMenu::hovered, this, [this](QAction*) {
        profileCheckBeforeClick_ = QPointer<QAction>(CheckedProfileMenuItem());
    }));
    static_cast<void>(connect(miProfilesManage, &QAction::triggered, this, [this] { miProfilesManageClick(); }));
    static_cast<void>(connect(miProfileCurrentUpdate, &QAction::triggered, this, [this] {
        try {
            miProfileCurrentUpdateClick();
        } catch (...) {
            HandleTopLevelException();
        }
    }));
    try {
        DeleteUnfinishedProfileSave();
        CreateFirstProfile(*this);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, function, e, eLogLevel::Error);
    }
    try {
        RebuildProfilesMenu();
        // The controls get their texts later in the construction: what a
        // failure names by its control's label is told then.
        const QString named = gCommandLineParams.Profile;
        const QString name = ExtractProfileName(!named.isEmpty() ? named : GetDefaultProfile(true));
        sProfileLoadFailure why;
        if (LoadProfileNamed(name, false, &why)) {
            if (!named.isEmpty())
                gCommandLineParams.ProfileFailed = 1;
            if (!name.isEmpty())
                heldProfileFailure_ = [this, name, why] {
                    ShowMsgDlg(ProfileLoadFailureText(*this, name, why), eMsgDlgKind::Error);
                };
        }
    } catch (const std::exception& e) {
        // The start goes on whatever the profile holds.
        if (!gCommandLineParams.Profile.isEmpty())
            gCommandLineParams.ProfileFailed = 1;
        LogAdd(kUnit, __LINE__, function, e, eLogLevel::Error);
    }
    LogAdd(kUnit, __LINE__, function, QStringLiteral("End Step ") + QString::number(step), eLogLevel::Init);
}

void TfMain::TellHeldProfileFailure()
{
    if (const std::function<void()> tell = std::exchange(heldProfileFailure_, nullptr))
        tell();
}
