#pragma once

// The dialog in which the user types a network server's name for the source
// tree. It only collects the name: whether the server exists is not asked.
// Main thread only.

#include <QDialog>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

class TfAddServerName : public QDialog
{
public:
    // name receives the text typed when the user presses Add.
    TfAddServerName(QWidget* owner, QString& name);

    QWidget* pTop;
    QLabel* leServerNameLabel;
    QLineEdit* leServerName;
    QPushButton* bAdd;
    QPushButton* bCancel;

    void leServerNameChange();
    void bAddClick();

    // Cancel and the title bar's close button give 2.
    void reject() override;

protected:
    // Escape is not a way to cancel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString& name_;
};

// Shows the dialog modally, centred on the main window: 1 when the user
// pressed Add (or Enter with a name typed), the name then in name as typed;
// 2 otherwise, name untouched.
int ShowAddServerName(QString& name);
