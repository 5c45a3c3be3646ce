/*
 * Hands the command line to kelbrin::run and exits with its result.
 */
#include "app/main_window.h"
int main(int argc, char** argv) {
    return kelbrin::run(argc, argv);
}
