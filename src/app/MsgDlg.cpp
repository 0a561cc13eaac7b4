#include "app/MsgDlg.h"

#include <cstdio>
#include <utility>

#include "platform/FileNameCodec.h"

namespace {

TMsgDlgHandler gHandler;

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

int ShowMsgDlg(const QString& text, int kind, int buttons, int defaultButton)
{
    if (gHandler)
        return gHandler(text, kind, buttons, defaultButton);
    QString plain = DisplayFileName(text); // a name's escaped bytes are shown as U+FFFD
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "%s: %s\n", KindName(kind), plain.toLocal8Bit().constData());
    return mrOk;
}

void SetMsgDlgHandler(TMsgDlgHandler handler)
{
    gHandler = std::move(handler);
}
