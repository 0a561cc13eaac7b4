#include "app/MsgDlg.h"

#include <utility>

#include <QCoreApplication>
#include <QVariant>

#include "app/Lang.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/StandardError.h"

namespace {

TMsgDlgHandler gHandler;
TMsgDlgHandler gWindow;
bool gUnattended = false;

const char* KindName(int kind)
{
    switch (kind) {
    case eMsgDlgKind::Warning: return "Warning";
    case eMsgDlgKind::Error: return "Error";
    case eMsgDlgKind::Information: return "Information";
    case eMsgDlgKind::Confirmation: return "Confirmation";
    default: return "Message";
    }
}

void WriteToStandardError(const QString& text, int kind)
{
    QString plain = DisplayFileName(text); // a name's escaped bytes are shown as U+FFFD
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    WriteStandardErrorLine(QByteArray(KindName(kind)) + ": " + plain.toLocal8Bit());
}

// The message of an unattended run: in the log and on standard error, and
// answered as a dialog closed without a button.
int LogUnattended(const QString& text, int kind, int buttonSet)
{
    const int level = kind == eMsgDlgKind::Error     ? eLogLevel::Error
                      : kind == eMsgDlgKind::Warning ? eLogLevel::Warning
                                                     : eLogLevel::Info;
    const int buttons = buttonSet >= 0 ? buttonSet : kind == eMsgDlgKind::Confirmation ? 4 : 0;
    const int answer = buttons == 0 ? mrOk : mrCancel;
    LogAdd(QStringLiteral("MsgDlg"), __LINE__, QStringLiteral("ShowMsgDlg"), text, level,
           QStringLiteral("Unattended run: not shown (") + QString::fromLatin1(KindName(kind))
               + QStringLiteral(", answer ") + QString::number(answer) + u')');
    WriteToStandardError(text, kind);
    return answer;
}

} // namespace

int RememberedAnswer(int tag, int index)
{
    switch (tag) {
    case 2: return mrYes;
    case 1: return mrNo;
    case 0: return index == 1 ? mrNo : mrYes;
    default: return mrNone;
    }
}

int ShowMsgDlg(const QString& text, int kind, int buttonSet, int width, QObject* answerCombo)
{
    const int answerIndex = answerCombo != nullptr ? answerCombo->property("currentIndex").toInt() : 0;
    if (answerIndex != 0)
        return RememberedAnswer(answerCombo->property("Tag").toInt(), answerIndex);
    if (gUnattended)
        return LogUnattended(text, kind, buttonSet);
    if (gHandler)
        return gHandler(text, kind, buttonSet, width, answerCombo);
    if (gWindow && QCoreApplication::instance() != nullptr && QCoreApplication::instance()->inherits("QApplication"))
        return gWindow(text, kind, buttonSet, width, answerCombo);
    WriteToStandardError(text, kind);
    return mrOk;
}

void SetMsgDlgHandler(TMsgDlgHandler handler)
{
    gHandler = std::move(handler);
}

void SetMsgDlgWindow(TMsgDlgHandler window)
{
    gWindow = std::move(window);
}

void SetMsgDlgUnattended(bool unattended)
{
    gUnattended = unattended;
}

bool IsMsgDlgUnattended()
{
    return gUnattended;
}

void ShowNoProgramToOpen(const QString& path)
{
    ShowMsgDlg(GetLangText1(18120, DisplayFileName(path)), eMsgDlgKind::Warning);
}
