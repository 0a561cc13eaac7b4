#pragma once

// The hidden form that holds the image lists several windows share (they
// come with the windows that use them). The entry function makes it before
// the start-up and frees it at the end. Main thread only.

#include <QWidget>

class TfFormMurvo : public QWidget
{
public:
    explicit TfFormMurvo(QWidget* parent = nullptr);
};

// Null outside the entry function's span.
extern TfFormMurvo* fFormMurvo;
