#include "ui/TaskbarProgress.h"

TTaskbarProgress* gTaskbarProgress = nullptr;

TTaskbarProgress::TTaskbarProgress(HWND window, bool create)
    : window_(window), created_(create)
{
}

TTaskbarProgress::~TTaskbarProgress()
{
    SetNoProgress();
}

void TTaskbarProgress::SetProgressValue(std::int32_t value)
{
    value_ = value;
}

void TTaskbarProgress::SetNoProgress()
{
    value_ = -1;
}
