#pragma once

// What a test of the main window needs before it makes one: a settings store
// of its own in a temporary folder and the shared image-list form that the
// window's construction takes. The store is let go when the test object goes,
// after the test's own members, so that a window freed with them saves into
// it. The dialog messages can be recorded instead of shown.

#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

namespace testutil {

// A message the dialog would have shown.
struct sShownMessage
{
    QString text;
    int kind = -1;
    int buttonSet = -1; // as ShowMsgDlg was given it
};

class TMainWindowTest : public ::testing::Test
{
protected:
    TMainWindowTest();
    ~TMainWindowTest() override;

    // From now on every message goes to shown and is answered with answer.
    void RecordMessages();

    QTemporaryDir dir;
    std::vector<sShownMessage> shown;
    int answer;
};

} // namespace testutil
