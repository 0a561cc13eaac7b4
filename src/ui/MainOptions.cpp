// The options the results of the searches read: the window keeps them in a
// record of values, filled from the controls at start and whenever one of
// them changes, and hands each new record to every open search's results.
// The questions with a remembered answer are put with the option's list,
// which the user's choice in the question sets.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include "widgets/DrawGrid.h"
#include "ui/Main.h"

sResultsOptions TfMain::ResultsOptionsFromControls() const
{
    sResultsOptions o;
    o.ShowHint = cbShowHint->isChecked();
    o.ShowCellHint = cbShowCellHint->isChecked();
    o.ShowExif = cbShowExif->isChecked();
    o.RibbonVisible = cbRibbonVisible->isChecked();
    o.CellsSize = tbCellsSizeRef->value();
    o.DateFormat = cbDateFormat->currentIndex();
    o.CsvSeparatorText = leCsvSeparator->text();
    o.SelectionOpenMaxFilesText = leSelectionOpenMaxFiles->text();
    o.GridColor = dgScanRef->Color();
    o.IgnoreReadOnly = cbIgnoreReadOnly->isChecked();
    o.AlsoDeleteEmptySystemDirs = cbAlsoDeleteEmptySystemDirs->isChecked();
    o.StorageFolder = eTrash->text();
    // The caption without the blanks the theme puts around it on the tab.
    o.StorageFolderTabCaption = pcParams->tabText(pcParams->indexOf(tsParamsAdvanced)).trimmed();
    o.ConfirmRemoveDupl = cbConfirmRemoveDupl->currentIndex();
    o.ConfirmRemoveAllDupl = cbConfirmRemoveAllDupl->currentIndex();
    o.ConfirmRemoveSystemFiles = cbConfirmRemoveSystemFiles->currentIndex();
    o.ConfirmMasterFileReplacement = cbConfirmMasterFileReplacement->currentIndex();
    o.ConfirmMove2StorageFolder = cbConfirmMove2StorageFolder->currentIndex();
    return o;
}

void TfMain::ResultsOptionChange()
{
    sResultsOptions options = ResultsOptionsFromControls();
    if (options == resultsOptions_)
        return;
    resultsOptions_ = std::move(options);
    if (ScanPages != nullptr)
        ScanPages->SetResultsOptions(resultsOptions_);
}

void TfMain::ConnectResultsOptions()
{
    const auto changed = [this] { ResultsOptionChange(); };
    for (QCheckBox* box :
         {cbShowHint, cbShowCellHint, cbShowExif, cbRibbonVisible, cbIgnoreReadOnly, cbAlsoDeleteEmptySystemDirs})
        connect(box, &QCheckBox::toggled, this, changed);
    for (QComboBox* list : {cbDateFormat, cbConfirmRemoveDupl, cbConfirmRemoveAllDupl, cbConfirmRemoveSystemFiles,
                            cbConfirmMasterFileReplacement, cbConfirmMove2StorageFolder})
        connect(list, &QComboBox::currentIndexChanged, this, changed);
    for (QLineEdit* edit : {leCsvSeparator, leSelectionOpenMaxFiles, eTrash})
        connect(edit, &QLineEdit::textChanged, this, changed);
    connect(tbCellsSizeRef, &QSlider::valueChanged, this, changed);
}

int TfMain::AskKeptAnswer(eKeptAnswer question, const QString& text)
{
    QComboBox* list = nullptr;
    switch (question) {
    case eKeptAnswer::RemoveDupl: list = cbConfirmRemoveDupl; break;
    case eKeptAnswer::RemoveAllDupl: list = cbConfirmRemoveAllDupl; break;
    case eKeptAnswer::RemoveSystemFiles: list = cbConfirmRemoveSystemFiles; break;
    case eKeptAnswer::MasterFileReplacement: list = cbConfirmMasterFileReplacement; break;
    case eKeptAnswer::Move2StorageFolder: list = cbConfirmMove2StorageFolder; break;
    }
    // An answer the user keeps changes the list, whose change hands it on.
    return ShowMsgDlg(text, eMsgDlgKind::Confirmation, -1, -1, list);
}
