#include "themes/Themes.h"

TTheme gTheme;
