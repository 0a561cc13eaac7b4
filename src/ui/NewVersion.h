#pragma once

// The new-version dialog: the program's logo, the message naming the newer
// version, a link to the download page and one to the release notes. A link
// opens in the user's browser and the dialog stays; OK (also Enter) and the
// title bar's close button end it, Escape does not. It changes no setting.
// Main thread only.

#include <QDialog>
#include <QString>

#include "platform/ImageList.h"

class QLabel;
class QPushButton;

// The two addresses the dialog links to.
struct sNewVersionLinks
{
    QString download;
    QString releaseNote;
};

// The program's: its presentation page (without query) and its release notes.
sNewVersionLinks NewVersionLinks();

class TfNewVersion : public QDialog
{
public:
    // The modal result of OK.
    static constexpr int kResultClose = 8;

    TfNewVersion(QWidget* owner, const QString& version, const sNewVersionLinks& links = NewVersionLinks());

    QPushButton* bOk;
    QWidget* pTop;
    QLabel* imLogo;
    QLabel* lNewVersion;
    QLabel* llURL;
    QLabel* llReleaseNote;
    TImageList ilIcones96x96;
    QLabel* imNewVersion;

    // Either link's click: an http or https address goes to the desktop's
    // browser; another one, or none, is logged and left.
    void llURLLinkClick(const QString& link);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString version_;
};

// Shows the dialog for the version text, modal, centred on the main window,
// and destroys it once closed.
void ShowNewVersion(const QString& version, const sNewVersionLinks& links = NewVersionLinks());

