#pragma once

#include <QString>

// The checkout's assets folder, which the app reads until the engine names the folder beside
// the host program (tests and tools run from the checkout).
QString sourceAssetFolder();
