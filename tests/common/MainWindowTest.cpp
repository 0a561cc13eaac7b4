#include "common/MainWindowTest.h"

#include "app/MsgDlg.h"
#include "platform/Registry.h"
#include "ui/FormMurvo.h"

namespace testutil {

TMainWindowTest::TMainWindowTest()
    : answer(mrOk)
{
    EXPECT_TRUE(dir.isValid());
    TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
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
    SetMsgDlgHandler([this](const QString& text, int kind, int, int, QComboBox*) {
        shown.push_back({text, kind});
        return answer;
    });
}

} // namespace testutil
