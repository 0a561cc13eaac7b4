#pragma once

// The fixture of the file jobs' tests and of the grid's file actions: a
// scratch tree whose files a search would record, groups of them on the
// grid, the jobs' log entries and the messages shown (with the answers the
// test gives).

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/MsgDlg.h"
#include "platform/FileActions.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "results/JobLogSink.h"
#include "results/ScanGrid2.h"
#include "results/ScanGridFileActions.h"
#include "results/ScanGridFixture.h"
#include "scan/GroupItems.h"

namespace scantest {

// A folder chooser that records where it started and answers the folder
// set (empty: cancelled).
class FakeChooser : public IFolderChooser
{
public:
    bool ChooseFolder(const QString& start, QString& folder) override
    {
        starts.push_back(start);
        folder = chosen;
        return !chosen.isEmpty();
    }
    QString chosen; // empty: cancelled
    std::vector<QString> starts;
};

class ScanGridJobFixture : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        ScanGridFixture::SetUp();
        UseTexts();
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QObject*) {
            shown.push_back(text);
            kinds.push_back(kind);
            panelShown.push_back(Page() != nullptr && Page()->jobShown);
            if (answers.empty())
                return mrOk;
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
        InstallLogSink(&sink);
        root = scratch.path();
    }
    void TearDown() override
    {
        RemoveLogSink(&sink);
        SetMsgDlgHandler({});
        ScanGridFixture::TearDown();
    }

    // A file of the scratch tree with the content, as a search records it.
    TScanItem* File(const QString& relative, const QByteArray& content)
    {
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        sExpectedFacts facts;
        EXPECT_EQ(ReadFileFacts(path, facts), ERROR_SUCCESS);
        TScanItem* item = Item(0, std::uint64_t(content.size()), false, QFileInfo(path).fileName(),
                               QFileInfo(path).path());
        item->SetIdentity({facts.inode, facts.device, true});
        item->writeTime = facts.writeTime;
        return item;
    }
    // Groups of the items (the first of each the master), handed to the grid.
    void Show(const std::vector<std::vector<TScanItem*>>& groups)
    {
        std::vector<TGroupItems*> made;
        for (const auto& items : groups) {
            TGroupItems* group = Pool(0)->NewGroup(items[0], items[1]);
            for (std::size_t i = 2; i < items.size(); ++i)
                group->AddItem(items[i]);
            made.push_back(group);
        }
        Hand(0, made);
    }
    // Starts the job on its thread and waits for its completion.
    void Run(std::int32_t kind, const sJobParams& params)
    {
        ASSERT_TRUE(grid->Results().StartJob(kind, params));
        EXPECT_TRUE(Page()->jobShown);
        EXPECT_TRUE(grid->Results().IsJobRunning());
        // The completion is the event the thread posts; nothing else ends the wait.
        while (grid->Results().AttachedJob() != nullptr)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_FALSE(Page()->jobShown);
    }
    static TGroupItems* GroupOf(const TScanItem* item) { return static_cast<TGroupItems*>(item->display->group); }
    int State(const TScanItem* item) { return StateOf(item).fileState; }
    int Error(const TScanItem* item) { return int(CacheOf(item).errorCode); }
    bool Exists(const QString& relative) const { return QFileInfo::exists(root + u'/' + relative); }
    std::vector<QString> Entries(const QString& function) const { return sink.Of(function); }

    QTemporaryDir scratch;
    QString root;
    JobSink sink;
    std::vector<QString> shown;
    std::vector<int> kinds;
    // Whether the page showed its job panel as each message came.
    std::vector<bool> panelShown;
    // The answers to the next questions, in order; OK once they run out.
    std::vector<int> answers;
};

} // namespace scantest
