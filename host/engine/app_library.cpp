#include "host/engine/app_library.h"

#include <QFile>
#include <dlfcn.h>

namespace {
// Local binding: the app's own copies of shared code (the messaging layer) must not
// take the place of the program's, nor the other way round.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
} // namespace

AppLibrary::Preload::Preload(const QString &path)
    : _thread([file = QFile::encodeName(path)] {
          // Never closed, as load()'s handle is not.
          dlopen(file.constData(), kOpenFlags);
      })
{
}

std::unique_ptr<AppLibrary> AppLibrary::load(const QString &path, const QString &entrypoint,
                                             QString *error)
{
    auto fail = [error](QString text) {
        if (error) {
            *error = std::move(text);
        }
        return nullptr;
    };
    void *handle = dlopen(QFile::encodeName(path).constData(), kOpenFlags);
    if (!handle) {
        return fail(QString::fromLocal8Bit(dlerror()));
    }
    const QByteArray symbol =
        entrypoint.isEmpty() ? QByteArray(VARNEL_APP_ENTRY_POINT) : entrypoint.toUtf8();
    dlerror();
    void *address = dlsym(handle, symbol.constData());
    if (!address) {
        const char *reason = dlerror();
        QString text =
            QStringLiteral("no entry point %1 in %2").arg(QString::fromUtf8(symbol), path);
        if (reason) {
            text += QStringLiteral(" (") + QString::fromLocal8Bit(reason) + QLatin1Char(')');
        }
        dlclose(handle);
        return fail(text);
    }
    return std::unique_ptr<AppLibrary>(
        new AppLibrary(path, reinterpret_cast<VarnelAppEntryPoint>(address)));
}
