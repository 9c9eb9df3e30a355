/*
 * Passes the command line on and returns run()'s exit code.
 */
#include "mivaroprogram.h"

int main(int argc, char **argv)
{
    return MivaroProgram::run(argc, argv);
}
