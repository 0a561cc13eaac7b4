#pragma once

// What the selection assistant needs of the view that shows the results it
// selects in: the refresh after the assistant changed the selection, the Go
// to commands, and word that the assistant closed. The results grid is this
// view; the assistant changes the selection on the results themselves and
// counts it there.
//
// Thread-safety: main thread only.

class ISelectionView
{
public:
    virtual ~ISelectionView() = default;
    // The selection changed: the view repaints and shows the selection's
    // text and, unless skipProperties, the properties.
    virtual void UpdateSelectionInfo(bool skipProperties) = 0;
    // The selection was emptied: the view repaints, nothing more.
    virtual void RepaintSelection() = 0;
    // The view takes the input focus; one that cannot take it leaves the
    // focus where it is.
    virtual void FocusView() = 0;
    // From the navigation item to the next or previous selected file, or to
    // the first selected file of the next or previous group that has one.
    virtual void GotoNextSelectedItem() = 0;
    virtual void GotoPreviousSelectedItem() = 0;
    virtual void GotoNextSelectedGroup() = 0;
    virtual void GotoPreviousSelectedGroup() = 0;
    // The assistant closes: the view forgets it.
    virtual void DetachSelectItemsForm() = 0;
};
