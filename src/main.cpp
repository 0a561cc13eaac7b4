// The program file: everything else is in the library.

#include "ui/Quenlowe.h"

int main(int argc, char** argv)
{
    return wWinMain(argc, argv);
}
