#pragma once

#include <QString>
#include <boost/json/object.hpp>
#include <exception>
#include <stdexcept>

// Every failure the app raises or passes on is one of these. `what()` is the UTF-8
// description; `errorText` gives the text a screen shows.
class VarnelError : public std::exception
{
public:
    explicit VarnelError(QString description)
        : _description(std::move(description)), _utf8(_description.toUtf8())
    {
    }
    const char *what() const noexcept override { return _utf8.constData(); }
    const QString &description() const { return _description; }

private:
    QString _description;
    QByteArray _utf8;
};

// A non-2xx answer of the REST API. Its text form is exactly `message`.
class ApiException : public VarnelError
{
public:
    ApiException(QString message, boost::json::object body = {}, int statusCode = 0)
        : VarnelError(message), message(std::move(message)), body(std::move(body)),
          statusCode(statusCode)
    {
    }
    QString message;
    boost::json::object body;
    // The HTTP status of the answer; 0 for an exception the app raises itself.
    int statusCode = 0;
};

// An answer whose bytes are no JSON text or are invalid in their charset.
class FormatError : public VarnelError
{
public:
    using VarnelError::VarnelError;
};

// A JSON value of the wrong kind: a reply that is not an object, or a record key that
// breaks its reading rule.
class TypeError : public VarnelError
{
public:
    using VarnelError::VarnelError;
};

// The request never got an HTTP answer (refused, name resolution, TLS, time-out).
class TransportError : public VarnelError
{
public:
    // mayHaveArrived: the request went out and only its answer is missing (a time-out, a
    // connection cut), so the server may have carried it out.
    explicit TransportError(QString description, bool mayHaveArrived = false)
        : VarnelError(std::move(description)), mayHaveArrived(mayHaveArrived)
    {
    }
    bool mayHaveArrived = false;
};

// A request abandoned because its client was destroyed while it ran (the app closes): a
// transport error to whoever awaits it, and nothing to report where nobody does.
class ClientClosedError : public TransportError
{
public:
    using TransportError::TransportError;
};

// An error the app raises itself with a plain text; shown as "Exception: " + text.
class AppException : public VarnelError
{
public:
    explicit AppException(QString text) : VarnelError(text), text(std::move(text)) {}
    QString text;
};

// A failure of the secure credential store.
class SecureStoreError : public VarnelError
{
public:
    using VarnelError::VarnelError;
};

// The server accepted an action (a post created, a chat muted, a session revoked), and
// only the refresh that follows it failed: the action counts as done. Its text form is
// that of the refresh's own failure, `cause`.
class RefreshAfterActionError : public VarnelError
{
public:
    explicit RefreshAfterActionError(std::exception_ptr cause);
    std::exception_ptr cause;
};

// Also carried by a FormatError or TypeError raised for a 2xx answer: the server did what was
// asked and only its answer could not be read (a sent message must not be sent again).
class AcceptedAnswerUnreadable
{
public:
    virtual ~AcceptedAnswerUnreadable() = default;
};

template <class Error>
class UnreadableAcceptedAnswer : public Error, public AcceptedAnswerUnreadable
{
public:
    explicit UnreadableAcceptedAnswer(const Error &error) : Error(error) {}
};

// The text form a screen shows for a caught error.
QString errorText(const std::exception &error);
QString errorText(std::exception_ptr error);
