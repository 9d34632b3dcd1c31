// Entry point of the app code library; the host resolves `varnel_app_main`
// (see host/engine/app_abi.h).
#include <QLabel>
#include <QWidget>

struct VarnelEngineContext;

extern "C" __attribute__((visibility("default"))) QWidget *
varnel_app_main(int argc, char **argv, const VarnelEngineContext *engine)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    Q_UNUSED(engine);
    return new QLabel(QStringLiteral("Varnel"));
}
