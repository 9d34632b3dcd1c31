/*
 * Runs the test the first argument names, from a registry filled before main.
 */
#include "support/test_registry.h"

int main(int argc, char **argv)
{
    return TestSupport::runRegistered(argc, argv);
}
