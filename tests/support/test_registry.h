#pragma once

// The tests of an area are linked into one program; each test file registers itself under its
// file's base name (VARNEL_TEST_MAIN), and main runs the one named on the command line.
namespace TestSupport {

using TestEntry = int (*)(int argc, char **argv);

// Registers the test of the file at `file` (its base name names it). Returns true.
bool registerTest(const char *file, TestEntry entry);

// `program tst_name [Qt Test options]` runs that test; a program with a single test also runs
// it without a name. Otherwise lists the program's tests and fails.
int runRegistered(int argc, char **argv);

} // namespace TestSupport
