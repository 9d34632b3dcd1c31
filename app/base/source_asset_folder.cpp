#include "base/source_asset_folder.h"

#include "asset_dir.h"

// The folder's absolute path differs between checkouts, so it is compiled into this file
// alone, outside the unity files and the precompiled header (see app/CMakeLists.txt): in a
// unity file it made the sixteen files beside it miss another checkout's compiler cache.
QString sourceAssetFolder()
{
    return QStringLiteral(VARNEL_ASSET_DIR);
}
