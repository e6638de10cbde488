/*
 * Starts the program through tessel_Main, whose result becomes the exit code.
 */
#include "app/MainWindow.h"

int main(int argc, char *argv[])
{
    return tessel_Main(argc, argv);
}
