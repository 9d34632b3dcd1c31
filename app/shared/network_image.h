#pragma once

// The picture of one component, by URL: what it shows now (nothing, loading, the picture,
// or a failure) and changed() when that moves on. Components fall back to what they show
// without a picture when the status is `none` or `failed`.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

class NetworkImage : public QObject
{
    Q_OBJECT
public:
    enum class Status { none, loading, loaded, failed };

    explicit NetworkImage(QObject *parent = nullptr);

    // An empty text means no picture; any other text is requested as it is (a URL of
    // blanks is requested too, and fails). Setting the same URL again changes nothing.
    void setUrl(const QString &url);
    QString url() const { return _url; }

    Status status() const { return _status; }
    // Valid only while the status is `loaded`.
    const QImage &image() const { return _image; }
    // Whether the component should show its picture-less look.
    bool showsFallback() const { return _status == Status::none || _status == Status::failed; }

signals:
    void changed();

private:
    QCoro::Task<void> _fetch(QString url);

    QString _url;
    Status _status = Status::none;
    QImage _image;
};
