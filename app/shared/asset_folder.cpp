/*
 * Holds the folder in a function-local static, built on first use, so set(), folder() and path()
 * share one string without depending on static initialisation order.
 */
#include "shared/asset_folder.h"

#include "base/source_asset_folder.h"

namespace {

QString &current()
{
    static QString folder = sourceAssetFolder();
    return folder;
}

} // namespace

namespace AssetFolder {

void set(const QString &folder)
{
    current() = folder;
}

QString folder()
{
    return current();
}

QString path(const QString &assetName)
{
    static const QString prefix = QStringLiteral("assets/");
    const QString relative =
        assetName.startsWith(prefix) ? assetName.mid(prefix.size()) : assetName;
    return current() + QLatin1Char('/') + relative;
}

} // namespace AssetFolder
