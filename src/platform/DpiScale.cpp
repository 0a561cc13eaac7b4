#include "platform/DpiScale.h"

float DpiScaleFactor = 1.0f;
