#include "ui/AddServerName.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/Lang.h"
#include "widgets/LibGenControls.h"
#include "platform/Font.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/Main.h"

namespace {

// The design: client area, panel, edit (its label above it), buttons.
constexpr int kFormWidth = 368;
constexpr int kFormHeight = 137;
constexpr int kTopHeight = 73;
constexpr QRect kEdit(24, 27, 321, 21);
constexpr int kLabelGap = 3;
constexpr QRect kAdd(41, 88, 104, 33);
constexpr QRect kCancel(224, 88, 104, 33);
constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;

} // namespace

TfAddServerName::TfAddServerName(QWidget* owner, QString& name)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint)
    , name_(name)
{
    // 1. The design; the edit comes first in the tab order.
    setObjectName(QStringLiteral("fAddServerName"));
    setFixedSize(kFormWidth, kFormHeight);
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, kFormWidth, kTopHeight);
    leServerName = new QLineEdit(pTop);
    leServerName->setObjectName(QStringLiteral("leServerName"));
    leServerName->setGeometry(kEdit);
    // No menu on a right click.
    leServerName->setContextMenuPolicy(Qt::PreventContextMenu);
    connect(leServerName, &QLineEdit::textChanged, this, [this] { leServerNameChange(); });
    leServerNameLabel = new QLabel(pTop);
    leServerNameLabel->setObjectName(QStringLiteral("leServerNameLabel"));
    leServerNameLabel->setBuddy(leServerName);
    leServerNameLabel->setTextFormat(Qt::PlainText);
    bAdd = new QPushButton(this);
    bAdd->setObjectName(QStringLiteral("bAdd"));
    bAdd->setGeometry(kAdd);
    bAdd->setDefault(true);
    bAdd->setEnabled(false);
    connect(bAdd, &QPushButton::clicked, this, [this] { bAddClick(); });
    bCancel = new QPushButton(this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(kCancel);
    connect(bCancel, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    setResult(kResultCancel);

    // 2
    TFont font = TFont::FromWidget(*this);
    ApplyThemeFont(font, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    font.ApplyTo(*this);

    // 3
    setWindowTitle(GetLangText(13700));
    leServerNameLabel->setText(GetLangText(13708));
    bAdd->setText(GetLangText(13710));
    bCancel->setText(GetLangText(124));
    // The label sits above the edit at the height of its font.
    const int labelHeight = leServerNameLabel->sizeHint().height();
    leServerNameLabel->setGeometry(kEdit.left(), kEdit.top() - labelHeight - kLabelGap, kEdit.width(), labelHeight);

    // 4
    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);

    leServerName->setFocus();
    // Client area on client area: the title bars may differ.
    if (fMain != nullptr)
        setGeometry(QRect(fMain->geometry().center() - rect().center(), size()));
}

void TfAddServerName::leServerNameChange()
{
    // Blanks count as a name: the text is handed on as typed.
    bAdd->setEnabled(!leServerName->text().isEmpty());
}

void TfAddServerName::bAddClick()
{
    name_ = leServerName->text();
    done(kResultOk);
}

void TfAddServerName::reject()
{
    done(kResultCancel);
}

void TfAddServerName::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int ShowAddServerName(QString& name)
{
    TfAddServerName dialog(nullptr, name);
    return dialog.exec();
}
