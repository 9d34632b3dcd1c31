#pragma once

// Where the app's assets (brand pictures, sounds) are read from: the folder data/assets
// beside the host program, which the engine passes to the app at start. Until the root
// app sets it, the source tree's assets folder is used (tests and tools run from there).

#include <QString>

namespace AssetFolder {

void set(const QString &folder);
QString folder();

// The file of an asset by its app name: "assets/brand/favicon.png" is
// <folder>/brand/favicon.png. Names without the "assets/" prefix are taken as relative
// to the folder.
QString path(const QString &assetName);

} // namespace AssetFolder
