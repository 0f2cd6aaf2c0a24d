/*
 * Hands the command line on and returns the resulting exit status.
 */
#include "app/entry_point.hpp"

int main(int argc, char* argv[]) {
    return tarvane::run_entry_point(argc, argv);
}
