#pragma once

// Helpers on the windows' controls: a redraw bracket for bulk changes, the
// gathering, sorting and counting of child controls, positions of controls
// and of the mouse, and the copying of a template control onto a new one.
// Main thread only, like every access to controls.
//
// The controls' Tag and TabOrder are their dynamic properties "Tag" and
// "TabOrder" (0 when absent). A control's position is its top-left corner in
// its parent's client coordinates; form coordinates are those of its
// top-level window.

#include <cstdint>

#include <QList>
#include <QPoint>
#include <QString>

#include "platform/Color.h"
#include "platform/Rect.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QTabWidget;
class QWidget;

// A class filter: true when the control is of the class or derives from it.
using TControlClass = bool (*)(const QWidget*);
template <class T>
bool InheritsFrom(const QWidget* control)
{
    return dynamic_cast<const T*>(control) != nullptr;
}

// Order flags of GetChildControls.
constexpr std::uint8_t kChildrenReverse = 1;
constexpr std::uint8_t kChildrenByPosition = 2;
constexpr std::uint8_t kChildrenByTabOrder = 4;
constexpr std::uint8_t kChildrenByTag = 8;

// The bracket around a bulk change: the control is painted once, after
// EnableRedraw, with all its children. It does not count: one EnableRedraw
// ends any number of DisableRedraw calls.
void DisableRedraw(QWidget& control);
void EnableRedraw(QWidget& control);

// Gathers the direct children of container, in its order, that derive from
// classFilter (when given), whose object name matches pattern anywhere
// (case-sensitive PCRE, when not empty) and whose top-left corner lies in
// rect (when rect.Left >= 0; its Right and Bottom are outside). Appends them
// to list (when given), sorted by position (Top, then Left), by TabOrder,
// then by Tag as the flags ask (the last sort decides; ties keep no defined
// order) and reversed with kChildrenReverse. Returns the number accepted,
// with or without a list.
int GetChildControls(QWidget& container, QList<QWidget*>* list, std::uint8_t flags, TControlClass classFilter,
                     const QString& pattern, TRect rect);

// Sort comparers: negative, 0 or positive.
int CompareControlsByPosition(const QWidget* a, const QWidget* b);
// TabOrder as a signed 16-bit value (-1 outside the tab order).
int CompareControlsByTabOrder(const QWidget* a, const QWidget* b);
int CompareControlsByTag(const QWidget* a, const QWidget* b);

// Exchanges item i with item count - 1 - i.
void ReverseList(QList<QWidget*>& list);

// The check boxes that are ticked and the toggle switches that are on; with
// onlyEnabled, only those that are enabled too. Other controls never count.
int CountCheckedControls(const QList<QWidget*>& list, bool onlyEnabled);

// A label's Transparent: its dynamic property "Transparent"; a transparent
// label paints no background, an opaque one fills it with its colour.
void SetTransparent(QLabel& label, bool transparent);

// Fills the control's background with the colour (its palette's window
// colour, painted by the control itself).
void SetBackgroundColor(QWidget& control, TColor color);

// The colour of the control's text alone (its palette's window text); its font
// goes on following its parent's.
void SetTextColor(QWidget& control, TColor color);

// A size field in bytes: SizeFieldBytes of the edit's text and the unit
// list's index.
std::uint64_t SizeFieldBytes(const QLineEdit& edit, const QComboBox& unit);

// The control's position in its top-level window: its own position plus its
// parents', the top-level window's own position not included (a control
// without a parent gives its own position).
QPoint GetControlOffsetInForm(const QWidget& control);
// The mouse position in the control's client coordinates.
QPoint GetCursorPosInControl(const QWidget& control);
// True when point (form coordinates) lies on the control; its right and
// bottom edges are outside.
bool IsPosInControl(const QWidget& control, const QPoint& point);

// Return and Enter click the button while it has the focus, as Space does
// (a push button outside a dialog takes neither).
void ClickOnReturn(QAbstractButton& button);

// A label that holds a link, as the keyboard reaches it: a Tab stop that
// shows the focus with a frame around its text and opens its first link on
// Space, Return and Enter as a click does (linkActivated with the link's
// address). A label whose text holds no link with an address is no stop.
// Called again after each change of the label's text.
void OpenLinkByKeyboard(QLabel& label);

// Makes label the label of a labelled edit: from now on it is shown, hidden,
// enabled and disabled with edit, as it is at the call. The bond ends with
// either control.
void AttachEditLabel(QWidget& edit, QLabel& label);

// Makes destination look like source: every stored, writable property of
// source and its "Tag" and "TabOrder" are copied onto destination, its object
// name excepted (children, parent and connections are not copied); a
// control's visibility is its own, whether or not its parents show. Source is
// not changed, and both keep their names. A property the destination refuses
// ends the copy with one logged error; the call returns normally.
void CopyComponent(QObject& destination, const QObject& source);

// Copies the tab position, "Align", height, width, "TabHeight", "TabWidth",
// "OwnerDraw" and "Images" of source onto destination, in this order (the
// quoted ones are dynamic properties).
void CopyTabControlLayout(QTabWidget& destination, const QTabWidget& source);
