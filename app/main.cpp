/*
 * Starts the standalone editor and returns its result as exit code.
 */
#include "app/StandaloneMain.h"

int main(int argc, char** argv)
{
    return Orvex::runStandaloneEditor(argc, argv);
}
