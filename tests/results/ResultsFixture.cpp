#include "results/ResultsFixture.h"

#include <QColor>
#include <QCoreApplication>

#include "app/MsgDlg.h"
#include "common/FakeScanItems.h"
#include "scan/GroupPool.h"

namespace scantest {

ResultsFixture::ResultsFixture()
{
    options.ShowCellHint = true;
    options.DateFormat = 1;
    options.GridColor = QColor(192, 192, 192);
    options.StorageFolderTabCaption = QStringLiteral("Advanced");
}

void ResultsViewLog::Write(std::string line)
{
    told.push_back(std::move(line));
    if (onEvent)
        onEvent(told.back());
}

void ResultsViewLog::OnGroupsAdded(const sGroupsAdded& added)
{
    static const char* const why[] = {"batch", "inserted", "came back"};
    Write(std::string("added ") + why[int(added.why)] + " " + std::to_string(added.first) + "+"
          + std::to_string(added.count));
}

void ResultsViewLog::OnGroupsRemoved()
{
    Write("removed");
}

void ResultsViewLog::OnGroupsMoved(const std::vector<std::size_t>& from)
{
    std::string line = "moved";
    for (std::size_t place : from)
        line += " " + std::to_string(place);
    Write(line);
}

void ResultsViewLog::OnGroupsChanged(std::uint32_t what)
{
    Write("changed " + std::to_string(what));
}

void ResultsViewLog::OnSelectionChanged()
{
    if (results != nullptr)
        selections.emplace_back(std::int32_t(results->SelectedItems().size()), results->SelectedSize());
    Write("selection");
}

void ResultsViewLog::OnViewSwitched(bool singles)
{
    Write(singles ? "singles" : "duplicates");
}

void ResultsViewLog::OnJobStarted(TJobTh& /*job*/)
{
    Write("job started");
}

void ResultsViewLog::OnJobEnded(TJobTh& /*job*/, const sJobCompletion& done)
{
    Write(std::string("job ended") + (done.FilesGone ? " files gone" : "")
          + (done.CompletedGroupsHidden ? " groups hidden" : ""));
}

void ResultsFixture::TearDown()
{
    results.reset();
    scan.reset();
    SetMsgDlgHandler({});
    DropTexts();
}

void ResultsFixture::Make(sCriteria criteria, const sScanParams& params)
{
    results.reset();
    scan.reset();
    scan = MakeFakeSearch(criteria, params, mainWindow.Handle());
    results = std::make_unique<TScanResults>(scan.get());
    results->SetOptions(options);
    results->SetServices({[](std::int32_t id) { return GetLangText(id); },
                          [](const QString& text, int kind) { return ShowMsgDlg(text, kind); }});
    // As the window and the driver do: the results list each batch and the
    // search numbers the groups by their filters.
    results->ObserveSearch();
    view.results = results.get();
    view.told.clear();
    view.selections.clear();
    results->AddView(&view);
    Pump();
    device = nullptr;
}

void ResultsFixture::Pump()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

TScanItem* ResultsFixture::Item(int kind, std::uint64_t size, bool searched, const QString& name,
                                const QString& folder, std::int16_t archiveLength)
{
    return AddFakeItem(*Pool(kind), device, data, size, searched, name, folder, archiveLength);
}

TGroupItems* ResultsFixture::Group(int kind, int count, bool searchedFirst)
{
    TGroupItems* group = Pool(kind)->NewGroup(Item(kind, 1000, searchedFirst), Item(kind, 100));
    for (int i = 2; i < count; ++i)
        group->AddItem(Item(kind, 100));
    return group;
}

void ResultsFixture::Hand(int kind, const std::vector<TGroupItems*>& groups, const std::vector<TScanItem*>& added)
{
    QueueFakeBatch(*scan, kind, groups, added);
    Pump();
}

TGroupItems* ResultsFixture::GroupAt(int place) const
{
    const TGroupList& shown = results->Groups();
    return place >= 1 && std::size_t(place) <= shown.size() ? shown[std::size_t(place - 1)] : nullptr;
}

} // namespace scantest
