#include "common/MainWindowTest.h"

#include "app/MsgDlg.h"
#include "platform/Registry.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"

namespace testutil {

TMainWindowTest::TMainWindowTest()
    : answer(mrOk)
{
    EXPECT_TRUE(dir.isValid());
    TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
    // A window under test never discovers the network: no walk, no probe,
    // no run at its start.
    gSettings.EnumNet = 0;
    gSettings.EnumIpScan = 0;
    gSettings.ScanOnStart = 0;
    // A window closed by an earlier test kept its place and size here.
    gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;
    if (fFormMurvo == nullptr)
        fFormMurvo = new TfFormMurvo();
}

TMainWindowTest::~TMainWindowTest()
{
    SetMsgDlgHandler({});
    TRegistry::SetStoreFile(QString());
}

void TMainWindowTest::RecordMessages()
{
    SetMsgDlgHandler([this](const QString& text, int kind, int buttonSet, int, QObject*) {
        shown.push_back({text, kind, buttonSet});
        return answer;
    });
}

} // namespace testutil
