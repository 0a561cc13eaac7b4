#pragma once

// Aligned controls, as the form description places them: a control whose
// dynamic property "Align" is 1 (top), 2 (bottom), 3 (left), 4 (right) or
// 5 (client) is docked against that side of its parent's client area (the
// client one fills what is left), in that order of kinds and, within one
// kind, in the order of the parent's children. Hidden controls take no
// room. 0 or absent: the control keeps its own position. A control that is
// not aligned keeps the distances to its parent's edges that its dynamic
// property "Anchors" names (TAnchor flags; absent: left and top) when the
// parent is resized: anchored right or bottom alone it moves, anchored to
// both sides it stretches. Main thread only.

class QWidget;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// Places the aligned children of container now.
void AlignControls(QWidget& container);

// Keeps every aligned and anchored control below root (root included) in
// place from now on: each container is aligned again when it is resized or
// when one of its aligned children is shown or hidden. The anchored keep the
// distances they have now. Aligns them once at once.
void InstallAlignment(QWidget& root);
