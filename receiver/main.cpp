/*
 * Passes the arguments to MainProgram and returns its result as exit code.
 */
#include "receiver/MainProgram.h"

int main(int argc, char** argv) {
    return MainProgram(argc, argv);
}
