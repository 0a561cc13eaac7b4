#include "platform/DpiScale.h"

float DpiScaleFactor = 1.0f;

int DivideByDpiScale(int value, float factor)
{
    return int(double(value) / double(factor));
}

int MultiplyByDpiScale(int value, float factor)
{
    return int(double(value) * double(factor));
}
