#pragma once

// The proxy dialog: whether the web requests go through an HTTP proxy, and
// its host, port, user name and password. The fields are filled from the
// settings and enabled only while the proxy is switched on, keeping their
// texts either way. OK (also Enter, the default button) stores all five in
// the settings record at once, whether or not the proxy is on, so the next
// request takes them; a port that is empty or not 1 to 65535 is refused with
// a warning and the dialog stays. Cancel and the title bar's close button
// store nothing; Escape does nothing. Main thread only.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class TfProxy : public QDialog
{
public:
    explicit TfProxy(QWidget* owner);

    QWidget* pTop;
    QLineEdit* leHost;
    QLineEdit* lePort;
    QLineEdit* leUsername;
    QLineEdit* lePassword;
    QCheckBox* cbUseProxy;
    QPushButton* bOk;
    QPushButton* bCancel;
    QMenu* pmNone;
    // The labels of the four fields, left of them.
    QLabel* leHostLabel;
    QLabel* lePortLabel;
    QLabel* leUsernameLabel;
    QLabel* lePasswordLabel;

    void cbUseProxyClick();
    void bOkClick();

    // The modal results: OK 1, Cancel and the close button 2.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows the dialog modal, centred on the main window, and destroys it once
// closed; the settings hold what OK stored.
void ShowProxy();
