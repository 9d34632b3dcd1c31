#pragma once

// The desktop service over the host's method channel "varnel/windows_desktop" (standard
// method codec). Every operation sends its calls, waits for the host's answers and never
// fails: an error answer, a method the host does not implement (also what happens when no
// host runs, as in tests) or a broken channel only prints a debug line.

#include "base/lifetime.h"
#include "platform/desktop_integration_service.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

class BinaryMessenger;
class StandardValue;

class ChannelDesktopIntegrationService : public DesktopIntegrationService
{
public:
    // Without a messenger, each call goes through BinaryMessenger::defaultMessenger() of
    // that moment: the host's once the app has installed it.
    explicit ChannelDesktopIntegrationService(BinaryMessenger *messenger = nullptr);

    QCoro::Task<void> setUnreadBadge(qint64 count) override;
    QCoro::Task<void> showMessageNotification(QString title, QString body,
                                              std::optional<QString> imageUrl) override;
    QCoro::Task<void> applyPreferences(AppPreferences preferences) override;

    static constexpr const char *kChannelName = "varnel/windows_desktop";

private:
    // One call on a fresh channel handle; the host answers with a boolean, whose value
    // does not matter.
    QCoro::Task<void> _invoke(QString method, StandardValue arguments);

    // The messenger, when given, outlives the service. The service may go while one of its
    // operations waits for the host: the operation then ends without another call.
    BinaryMessenger *_messenger;
    Lifetime _life;
};
