#include "ui/SleepMode.h"

#include <cmath>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include "app/Lang.h"
#include "widgets/LibGenControls.h"
#include "platform/Font.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/Main.h"
#include "ui/Shutdown.h"

namespace {

const QString kUnit = QStringLiteral("SleepMode");

// The design: client area, panel, picture, message, button.
constexpr int kFormWidth = 463;
constexpr int kFormHeight = 150;
constexpr int kTopHeight = 89;
constexpr int kIconPlace = 13;
constexpr int kIconSize = 50;
constexpr QRect kMessage(77, 34, 380, 29);
constexpr QRect kCancel(184, 105, 97, 33);
constexpr int kCountdownSeconds = 60;
constexpr int kSleepKind = 3;

} // namespace

QImage SleepModeIcon()
{
    // A crescent moon with two small stars.
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath moon;
    moon.addEllipse(QRectF(4, 6, 38, 38));
    QPainterPath bite;
    bite.addEllipse(QRectF(16, 0, 34, 34));
    p.fillPath(moon.subtracted(bite), QColor(0x2B, 0x5C, 0xB8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xB1, 0x1B));
    for (const QPointF& star : {QPointF(38, 36), QPointF(44, 24)}) {
        QPainterPath path;
        for (int k = 0; k < 8; ++k) {
            const double r = k % 2 == 0 ? 5.0 : 1.8;
            const double a = k * 3.14159265358979 / 4;
            const QPointF at = star + QPointF(r * std::sin(a), -r * std::cos(a));
            if (k == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        path.closeSubpath();
        p.drawPath(path);
    }
    return image;
}

TfSleepMode::TfSleepMode(QWidget* owner, const QString& messagePattern)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    // 1. The design; the button comes first in the tab order.
    setObjectName(QStringLiteral("fSleepMode"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kFormWidth, kFormHeight);
    bCancel = new QPushButton(this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(kCancel);
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, kFormWidth, kTopHeight);
    iIcon = new QLabel(pTop);
    iIcon->setObjectName(QStringLiteral("iIcon"));
    iIcon->setGeometry(kIconPlace, kIconPlace, kIconSize, kIconSize);
    iIcon->setPixmap(QPixmap::fromImage(SleepModeIcon()));
    lMessage = new QLabel(pTop);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->setGeometry(kMessage);
    lMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lMessage->setWordWrap(true);
    lMessage->setTextFormat(Qt::PlainText);
    tTimer = new QTimer(this);
    tTimer->setObjectName(QStringLiteral("tTimer"));
    tTimer->setInterval(1000);
    connect(tTimer, &QTimer::timeout, this, [this] { tTimerTimer(); });
    tTimer->start();

    // 2
    TFont font = TFont::FromWidget(*this);
    ApplyThemeFont(font, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    font.ApplyTo(*this);

    // 3: the number logged is the countdown's length, whatever the field holds.
    LogAdd(kUnit, __LINE__, QStringLiteral("TfSleepMode"), kUnit, eLogLevel::Info,
           QStringLiteral("VRX will hibernate in %1 seconds").arg(kCountdownSeconds));

    // 4
    MessagePattern = messagePattern;
    SecondsLeft = kCountdownSeconds;

    // 5
    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);

    // 6
    UpdateMessage();

    // 7
    setWindowTitle(GetLangTextOr(15004, "Warning"));
    bCancel->setText(GetLangTextOr(124, "Cancel"));
    bCancel->setFocus();

    // Client area on client area: the title bars may differ.
    if (fMain != nullptr)
        setGeometry(QRect(fMain->geometry().center() - rect().center(), size()));
}

void TfSleepMode::UpdateMessage()
{
    QString text = MessagePattern;
    lMessage->setText(text.replace(QStringLiteral("%0%"), QString::number(SecondsLeft)));
}

void TfSleepMode::tTimerTimer()
{
    if (SecondsLeft <= 0)
        return;
    --SecondsLeft;
    if (SecondsLeft != 0) {
        UpdateMessage();
        return;
    }
    // Stopped first: no tick after the request can count below 0.
    tTimer->stop();
    const QString function = QStringLiteral("tTimerTimer");
    LogAdd(kUnit, __LINE__, function, kUnit, eLogLevel::Info, QStringLiteral("VRX is hibernating"));
    // The window does not wait for the wake: the entry comes when the
    // system has resumed, or at once when the request was refused.
    PowerAction(kSleepKind, [function] {
        LogAdd(kUnit, __LINE__, function, kUnit, eLogLevel::Info, QStringLiteral("VRX wakes from hibernation"));
    });
    deleteLater();
}

void TfSleepMode::bCancelClick()
{
    close();
}
