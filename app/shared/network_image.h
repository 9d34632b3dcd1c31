#pragma once

// The picture of one component, by URL: what it shows now (nothing, loading, the picture,
// or a failure) and changed() when that moves on. Components fall back to what they show
// without a picture when the status is `none` or `failed`.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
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
    // The size the component draws the picture at, in device pixels: the picture is then
    // the loader's one copy scaled to cover it, not the full picture. Empty: full picture.
    void setTargetSize(QSize pixels);
    QSize targetSize() const { return _target; }

    Status status() const { return _status; }
    // Valid only while the status is `loaded`. Shared with the loader's cache: no copy.
    const QImage &image() const { return _image; }
    // Whether the component should show its picture-less look.
    bool showsFallback() const { return _status == Status::none || _status == Status::failed; }

signals:
    void changed();

private:
    void _request();
    QCoro::Task<void> _fetch(QString url, QSize target);

    QString _url;
    QSize _target;
    Status _status = Status::none;
    QImage _image;
};
