#include "ui/Proxy.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "widgets/LibGenControls.h"
#include "platform/Font.h"
#include "startup/Settings.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/Main.h"

namespace {

// The design: client area, panel, check box, fields, buttons.
constexpr int kFormWidth = 416;
constexpr int kFormHeight = 264;
constexpr int kTopHeight = 196;
constexpr QRect kUseProxy(24, 16, 289, 17);
constexpr QRect kHost(128, 44, 217, 21);
constexpr QRect kPort(128, 80, 57, 21);
constexpr QRect kUsername(128, 116, 217, 21);
constexpr QRect kPassword(128, 152, 217, 21);
constexpr QRect kOk(48, 216, 105, 33);
constexpr QRect kCancel(248, 216, 105, 33);
// Between a label's right edge and its field.
constexpr int kLabelSpacing = 3;

constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;

QLineEdit* NewField(QWidget* parent, const char* name, const QRect& place, QMenu* menu, QLabel*& label)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(place);
    // The empty menu: the fields offer no context menu.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(edit, &QWidget::customContextMenuRequested, menu,
                     [edit, menu](const QPoint& at) { menu->popup(edit->mapToGlobal(at)); });
    label = new QLabel(parent);
    label->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
    label->setBuddy(edit);
    AttachEditLabel(*edit, *label);
    return edit;
}

// The label left of its field, centred on the field's height.
void PlaceLabel(QLabel& label, const QLineEdit& edit)
{
    label.adjustSize();
    label.move(edit.x() - kLabelSpacing - label.width(), edit.y() + (edit.height() - label.height()) / 2);
}

} // namespace

TfProxy::TfProxy(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint)
{
    // 1. The design, in the order of its members.
    setObjectName(QStringLiteral("fProxy"));
    setFixedSize(kFormWidth, kFormHeight);
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, kFormWidth, kTopHeight);
    pmNone = new QMenu(this);
    pmNone->setObjectName(QStringLiteral("pmNone"));
    leHost = NewField(pTop, "leHost", kHost, pmNone, leHostLabel);
    lePort = NewField(pTop, "lePort", kPort, pmNone, lePortLabel);
    lePort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), lePort));
    leUsername = NewField(pTop, "leUsername", kUsername, pmNone, leUsernameLabel);
    lePassword = NewField(pTop, "lePassword", kPassword, pmNone, lePasswordLabel);
    // Masked as it is typed and whenever the dialog shows the stored one.
    lePassword->setEchoMode(QLineEdit::Password);
    cbUseProxy = new QCheckBox(pTop);
    cbUseProxy->setObjectName(QStringLiteral("cbUseProxy"));
    cbUseProxy->setGeometry(kUseProxy);
    connect(cbUseProxy, &QCheckBox::toggled, this, [this] { cbUseProxyClick(); });
    bOk = new QPushButton(this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setGeometry(kOk);
    bOk->setDefault(true);
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    bCancel = new QPushButton(this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(kCancel);
    bCancel->setAutoDefault(false);
    connect(bCancel, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    setTabOrder(cbUseProxy, leHost);
    setTabOrder(leHost, lePort);
    setTabOrder(lePort, leUsername);
    setTabOrder(leUsername, lePassword);
    setTabOrder(lePassword, bOk);
    setTabOrder(bOk, bCancel);

    // 2
    TFont font = TFont::FromWidget(*this);
    ApplyThemeFont(font, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    font.ApplyTo(*this);

    // 3: the labels take their place once they hold their texts.
    setWindowTitle(GetLangText(11851));
    cbUseProxy->setText(GetLangText(11860));
    const std::pair<QLabel*, int> labels[] = {
        {leHostLabel, 11862}, {lePortLabel, 11864}, {leUsernameLabel, 11866}, {lePasswordLabel, 11868}};
    for (const auto& [label, id] : labels) {
        label->setText(GetLangText(id));
        PlaceLabel(*label, *qobject_cast<QLineEdit*>(label->buddy()));
    }
    bOk->setText(GetLangText(123));
    bCancel->setText(GetLangText(124));

    // 4
    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);

    // 5, 6: the box is ticked without its handler; step 7 does its work.
    const TSettings& s = gSettings;
    {
        const QSignalBlocker quiet(cbUseProxy);
        cbUseProxy->setChecked(s.ProxyON.load() != 0);
    }
    leHost->setText(s.ProxyHost.Get());
    lePort->setText(QString::number(s.ProxyPort.load()));
    leUsername->setText(s.ProxyUsername.Get());
    lePassword->setText(s.ProxyPassword.Get());

    // 7
    cbUseProxyClick();
    cbUseProxy->setFocus();

    // Client area on client area: the title bars may differ.
    if (fMain != nullptr)
        setGeometry(QRect(fMain->geometry().center() - rect().center(), size()));
}

void TfProxy::cbUseProxyClick()
{
    const bool on = cbUseProxy->isChecked();
    for (QLineEdit* field : {leHost, lePort, leUsername, lePassword})
        field->setEnabled(on);
}

void TfProxy::bOkClick()
{
    // The port first: nothing is stored while it is not one. A disabled
    // field is checked too, since its text is stored all the same.
    bool isNumber = false;
    const int port = lePort->text().toInt(&isNumber, 10);
    if (!isNumber || port < 1 || port > 65535) {
        ShowMsgDlg(GetLangText(11864) + QStringLiteral(": 1 - 65535"), eMsgDlgKind::Warning);
        if (lePort->isEnabled()) {
            lePort->setFocus();
            lePort->selectAll();
        }
        return;
    }
    TSettings& s = gSettings;
    s.ProxyON = cbUseProxy->isChecked() ? 1 : 0;
    s.ProxyHost = leHost->text();
    s.ProxyPort = port;
    s.ProxyUsername = leUsername->text();
    s.ProxyPassword = lePassword->text();
    done(kResultOk);
}

void TfProxy::reject()
{
    done(kResultCancel);
}

void TfProxy::keyPressEvent(QKeyEvent* event)
{
    // Escape does not end this dialog; Cancel or the close button does.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowProxy()
{
    TfProxy dialog(nullptr);
    dialog.exec();
}
