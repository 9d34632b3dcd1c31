// Entry point of the app code library; the host resolves `varnel_app_main`.
#include <QLabel>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) QWidget *varnel_app_main(int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return new QLabel(QStringLiteral("Varnel"));
}
