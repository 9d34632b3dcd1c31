#pragma once

// What MethodChannel::call throws. what() is the UTF-8 description.

#include "messaging/standard_value.h"

#include <QByteArray>
#include <QString>
#include <exception>

class MethodChannelException : public std::exception
{
public:
    explicit MethodChannelException(QString description)
        : _description(std::move(description)), _utf8(_description.toUtf8())
    {
    }
    const char *what() const noexcept override { return _utf8.constData(); }
    const QString &description() const { return _description; }

private:
    QString _description;
    QByteArray _utf8;
};

// The other side answered with an error envelope.
class MethodCallException : public MethodChannelException
{
public:
    MethodCallException(QString code, QString message, StandardValue details)
        : MethodChannelException(message.isEmpty() ? code : code + QStringLiteral(": ") + message),
          code(std::move(code)), message(std::move(message)), details(std::move(details))
    {
    }
    QString code;
    QString message;
    StandardValue details;
};

// Nobody implements the method: no handler on the channel, or a handler that does not
// know the method.
class MissingImplementationException : public MethodChannelException
{
public:
    MissingImplementationException(QString channel, QString method)
        : MethodChannelException(QStringLiteral("No implementation found for method ") + method +
                                 QStringLiteral(" on channel ") + channel),
          channel(std::move(channel)), method(std::move(method))
    {
    }
    QString channel;
    QString method;
};
