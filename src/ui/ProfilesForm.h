#pragma once

// The profiles window: the user picks a named search profile, which the main
// window shows at once, creates one from the main window's configuration,
// updates or renames the one picked, deletes one, and says whether a profile
// also restores its folders and which one is the default. At most one is
// open; it is modeless and freed when closed.
//
// No command loses a stored profile: a name is refused when it is blank or
// holds "\" or a control character; a create refuses a name taken in any
// letter case (the store folds case, so it would overwrite); an update writes
// the new profile whole before the old one goes, and deletes the old one
// only when the two names differ without regard to case. Main thread only.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TfMain;

class TfProfiles : public QDialog
{
public:
    TfProfiles(TfMain& main, QWidget* owner);
    ~TfProfiles() override;

    QWidget* pTop;
    QLabel* lProfiles;
    QLabel* imProfiles;
    QComboBox* cbxProfiles;
    QCheckBox* cbLoadDirs;
    QCheckBox* cbDefaultProfile;
    QPushButton* bCreateNewProfile;
    QPushButton* bUpdateProfile;
    QPushButton* bDeleteProfile;
    QPushButton* bOk;

    // The profile last selected: at opening, by a pick, a create or an
    // update.
    QString SelectedProfile;

    // A profile picked in the list: the main window shows it at once (a
    // damaged one is told, what it applied before the bad value staying);
    // the profiles menu keeps its check.
    void cbxProfilesClick();
    // Saves the main window under the list's text with the folders box as
    // its "LoadDirs" and selects it (12022); a name taken in any letter case
    // gives 12016 and writes nothing.
    void bCreateNewProfileClick();
    // After 12032: the list's text takes the main window's configuration;
    // when it names another profile than the one selected, that one goes
    // afterwards. A ticked default box makes it the default.
    void bUpdateProfileClick();
    // After 12030: the list's text is deleted (12024, or 15000 when that
    // fails); a deleted default passes to the first profile left. Refused
    // with one profile left (12034) or for no such profile (12028).
    void bDeleteProfileClick();
    // Loads the list's text when it is exactly a profile's name, checking
    // its menu entry; closes the window in any case.
    void bOkClick();

    // Closing forgets the window at once; it is freed afterwards.
    void done(int result) override;

private:
    // The list holds the profiles' names in order, none selected, no text.
    void FillProfileList();
    void SelectProfile(const QString& name);
    // The folders box from the profile's "LoadDirs"; left as it is when the
    // profile or the value is missing.
    void ShowLoadDirs(const QString& name);
    void ApplyProfile(const QString& name);
    // The name the list's text gives, when it can be a profile's; else the
    // user is told and the text is empty.
    QString ValidNameOrTell();
    // After a create, an update or a delete.
    void Refreshed();
    // ShowMsgDlg, after which this window has the keyboard again, the focus
    // where it was.
    int Tell(const QString& text, int kind);
    void TakeKeyboardBack(QWidget* focus);
    // Runs a command; an error it raises is shown as the program shows
    // errors, the window staying open with the keyboard.
    void Guarded(void (TfProfiles::*command)());

    TfMain& main_;
};

// The open profiles window, or null.
extern TfProfiles* fProfiles;

// Opens the profiles window over the main window; true (and nothing done)
// when it is open already.
bool ShowProfilesForm(TfMain& main);
