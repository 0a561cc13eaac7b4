#include "ui/FormMurvo.h"

TfFormMurvo* fFormMurvo = nullptr;

TfFormMurvo::TfFormMurvo(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fFormMurvo"));
    resize(0, 0); // never shown
}
