/*
 * Hands the process's arguments to slave_main and returns its result as the exit code.
 */
#include "app/plugin/PluginEntry.h"

int main(int argc, char** argv)
{
    return Orvex::Plugin::slave_main(argc, argv);
}
