// The help page, built from the language table on each show; the link
// handlers of the help and about pages; the debug page's calculator.

#include <bit>
#include <cstdint>

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibGenConversions.h"
#include "platform/DpiScale.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlText.h"
#include "platform/ShellOpen.h"
#include "startup/WebLinks.h"
#include "ui/FormMurvo.h"
#include "widgets/LibGenControls.h"
#include "ui/Main.h"
#include "ui/Quenlowe.h"

namespace {

const QString kUnit = QStringLiteral("Main");

// The caption of a link label.
QString LinkCaption(const QString& address, const QString& text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(address, text);
}

// The tutorials' texts: a title and an address each.
constexpr int kTutorialSlots = 5;
constexpr int kFirstTutorialText = 17001;
// From one tutorial link to the next.
constexpr int kTutorialStep = 38;

// A link of the pages goes to the browser only as an http or https address;
// anything else, taken from the language table as it stands, is logged. A
// link not opened is said to the user, with its address.
void OpenLink(const QString& function, const QString& link)
{
    if (IsWebAddress(link) && ShellOpener().OpenAddress(link))
        return;
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Link not opened"), eLogLevel::Warning,
           link.isEmpty() ? QStringLiteral("No address") : link);
    ShowMsgDlg(GetLangText1(18120, link), eMsgDlgKind::Information);
}

QPixmap HelpIcon(int index)
{
    if (fFormMurvo == nullptr || index >= fFormMurvo->ilHelpIcons.Count())
        return {};
    return QPixmap::fromImage(fFormMurvo->ilHelpIcons.Image(index));
}

QSize HelpIconSize()
{
    if (fFormMurvo == nullptr)
        return {27, 27};
    return {fFormMurvo->ilHelpIcons.Width(), fFormMurvo->ilHelpIcons.Height()};
}

// An operand of the calculator as its edit holds it.
struct sOperand
{
    QString Digits; // at most 16 hexadecimal digits, as typed
    std::uint64_t Value = 0;
};

// "0x" goes in front unless the text starts with it; the digits shown are
// the 16 after it, the value is the whole text's (EConvertError when it is
// no number).
sOperand ReadOperand(const QLineEdit& edit)
{
    QString text = edit.text();
    if (!text.startsWith(QLatin1String("0x")))
        text.prepend(QLatin1String("0x"));
    return {text.mid(2, 16), static_cast<std::uint64_t>(StrToInt64(text))};
}

QString OperandLine(const QString& lead, const sOperand& operand)
{
    return lead + operand.Digits.rightJustified(16, u'0') + u'\t'
           + HexToBinStr(operand.Digits).rightJustified(64, u'0') + u'\t'
           + QString::number(std::popcount(operand.Value));
}

} // namespace

void TfMain::ConnectHelpPages()
{
    connect(llHelpUserGuide, &QLabel::linkActivated, this,
            [this](const QString& link) { Guarded([&] { llHelpUserGuideLinkClick(link); }); });
    for (QLabel* label : {ll7Zip, llBlabla})
        connect(label, &QLabel::linkActivated, this,
                [this](const QString& link) { Guarded([&] { ll7ZipLinkClick(link); }); });
    connect(llWebSite, &QLabel::linkActivated, this,
            [this](const QString& link) { Guarded([&] { llWebSiteLinkClick(link); }); });
    // The links take Tab and open on Space, Return and Enter.
    OpenLinkByKeyboard(*ll7Zip);
    connect(bDebugXOR, &QPushButton::clicked, this, [this] { Guarded([this] { bDebugXORClick(); }); });
    connect(bDebugAND, &QPushButton::clicked, this, [this] { Guarded([this] { bDebugANDClick(); }); });
    connect(bHide_tsDebug, &QPushButton::clicked, this, [this] { Guarded([this] { bHide_tsDebugClick(); }); });
}

void TfMain::tsHelpShow()
{
    // A show without the hide before it builds anew all the same.
    tsHelpHide();

    lHelpOnline->setText(GetLangText(17080) + GetLangText(213));
    imHelpOnline->setPixmap(HelpIcon(1));
    imHelpOnline->move(lHelpOnline->x() + 10, imHelpOnline->y());
    llHelpUserGuide->move(imHelpOnline->x() + imHelpOnline->width() + 10, llHelpUserGuide->y());

    HelpPageList = std::make_unique<std::vector<sHelpLink>>();
    // Vertical places are taken from y as it is, horizontal ones are
    // divided by the scale factor.
    int y = DivideByDpiScale(lHelpVideo->y() + lHelpVideo->height() + 20);
    // A program built without a web site has no guide to go to: the text
    // is shown, not as a link.
    const QString guide = GetHelpPageUrl(true);
    if (IsWebAddress(guide)) {
        llHelpUserGuide->setTextFormat(Qt::RichText);
        llHelpUserGuide->setText(LinkCaption(guide, GetLangText(17090)));
    } else {
        llHelpUserGuide->setTextFormat(Qt::PlainText);
        llHelpUserGuide->setText(GetLangText(17090));
    }
    OpenLinkByKeyboard(*llHelpUserGuide);
    lHelpVideo->setText(GetLangText(17000));

    QWidget* const content = sbHelp->widget();
    const QSize iconSize = HelpIconSize();
    for (int slot = 0; slot < kTutorialSlots; ++slot) {
        auto* picture = new QLabel(content);
        auto* link = new QLabel(content);
        picture->setScaledContents(true);
        picture->hide();
        link->hide();
        HelpPageList->push_back({link, picture});
        const QString title = GetLangText(kFirstTutorialText + 2 * slot);
        const QString address = GetLangText(kFirstTutorialText + 2 * slot + 1);
        if (title.isEmpty() || address.isEmpty())
            continue; // takes no room
        picture->setGeometry(DivideByDpiScale(lHelpVideo->x() + 10), y - 3, iconSize.width(), iconSize.height());
        picture->setPixmap(HelpIcon(0));
        link->setText(LinkCaption(address, title));
        link->adjustSize();
        OpenLinkByKeyboard(*link);
        link->move(DivideByDpiScale(picture->x() + picture->width() + 10), y);
        connect(link, &QLabel::linkActivated, this,
                [this](const QString& clicked) { Guarded([&] { VideoLinkClick(clicked); }); });
        picture->show();
        link->show();
        y += kTutorialStep;
    }
}

void TfMain::tsHelpHide()
{
    if (HelpPageList == nullptr)
        return;
    for (sHelpLink& pair : *HelpPageList) {
        delete pair.Link.data();
        delete pair.Picture.data();
    }
    HelpPageList.reset();
}

void TfMain::VideoLinkClick(const QString& link)
{
    OpenLink(QStringLiteral("VideoLinkClick"), link);
}

void TfMain::llHelpUserGuideLinkClick(const QString& link)
{
    OpenLink(QStringLiteral("llHelpUserGuideLinkClick"), link);
}

void TfMain::ll7ZipLinkClick(const QString& link)
{
    OpenLink(QStringLiteral("ll7ZipLinkClick"), link);
}

void TfMain::llWebSiteLinkClick(const QString& link)
{
    OpenLink(QStringLiteral("llWebSiteLinkClick"), link);
}

void TfMain::DebugBitOperation(eBitOperation operation)
{
    // Both are read before the memo changes: a text that is no number
    // leaves it as it was.
    const sOperand a = ReadOperand(*leDebugNumberA);
    const sOperand b = ReadOperand(*leDebugNumberB);
    const bool isXor = operation == eBitOperation::Xor;
    const std::uint64_t result = isXor ? a.Value ^ b.Value : a.Value & b.Value;
    const QString hex = QStringLiteral("%1").arg(result, 16, 16, QLatin1Char('0')).toUpper();
    mDebugDivers->clear();
    mDebugDivers->appendPlainText(QStringLiteral("           Hex                                        Bin                                     BitSet"));
    mDebugDivers->appendPlainText(OperandLine(QStringLiteral("A:   "), a));
    mDebugDivers->appendPlainText(OperandLine(QStringLiteral("B:   "), b));
    mDebugDivers->appendPlainText(QString(102, u'-'));
    mDebugDivers->appendPlainText((isXor ? QStringLiteral("XOR ") : QStringLiteral("AND ")) + u':' + hex + u'\t'
                                  + HexToBinStr(hex) + u'\t' + QString::number(std::popcount(result)));
}

void TfMain::bDebugXORClick()
{
    DebugBitOperation(eBitOperation::Xor);
}

void TfMain::bDebugANDClick()
{
    DebugBitOperation(eBitOperation::And);
}

void TfMain::bHide_tsDebugClick()
{
    pcMain->setTabVisible(pcMain->indexOf(tsDebug), false);
}
