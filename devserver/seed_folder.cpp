#include "devserver/seed_folder.h"

// The folder's absolute path differs between checkouts; it is compiled into this file alone
// (see devserver/CMakeLists.txt), so that the compiler cache shares every other object of the
// stand-in server, the tests and the benchmarks between checkouts.
QString seedFolder()
{
    return QStringLiteral(VARNEL_SEED_DIR);
}
