#include "app/MsgDlg.h"

#include <cstdio>
#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QVariant>

#include "platform/FileNameCodec.h"

namespace {

TMsgDlgHandler gHandler;
TMsgDlgHandler gWindow;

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

int ShowMsgDlg(const QString& text, int kind, int buttonSet, int width, QComboBox* answerCombo)
{
    if (answerCombo != nullptr && answerCombo->currentIndex() != 0)
        return RememberedAnswer(answerCombo->property("Tag").toInt(), answerCombo->currentIndex());
    if (gHandler)
        return gHandler(text, kind, buttonSet, width, answerCombo);
    if (gWindow && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        return gWindow(text, kind, buttonSet, width, answerCombo);
    QString plain = DisplayFileName(text); // a name's escaped bytes are shown as U+FFFD
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "%s: %s\n", KindName(kind), plain.toLocal8Bit().constData());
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
