#pragma once

// Aligned controls, as the form description places them: a control whose
// dynamic property "Align" is 1 (top), 2 (bottom), 3 (left), 4 (right) or
// 5 (client) is docked against that side of its parent's client area (the
// client one fills what is left), in that order of kinds and, within one
// kind, in the order of the parent's children. Hidden controls take no
// room. 0 or absent: the control keeps its own position. Main thread only.

class QWidget;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Places the aligned children of container now.
void AlignControls(QWidget& container);

// Keeps every aligned control below root (root included) in place from now
// on: each container is aligned again when it is resized or when one of its
// aligned children is shown or hidden. Aligns them once at once.
void InstallAlignment(QWidget& root);
