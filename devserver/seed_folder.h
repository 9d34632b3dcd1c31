#pragma once

// The folder of the stand-in server's stored seeds (devserver/seed in the source tree).

#include <QString>

QString seedFolder();
