/*
 * Hands the process to slave_main, whose result becomes the exit status.
 */
#include "bridge/plugin/SlaveLoop.h"

int main(int argc, char** argv)
{
    return Orvex::Glue::slave_main(argc, argv);
}
