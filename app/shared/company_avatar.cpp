#include "shared/company_avatar.h"

#include "shared/brand.h"
#include "shared/network_image.h"

#include <QPainter>
#include <QPixmap>

namespace {
constexpr double kBackgroundOpacity = 0.18;
constexpr double kInitialsShareOfRadius = 0.55;
} // namespace

CompanyAvatar::CompanyAvatar(const std::optional<Company> &company, int radius, QWidget *parent)
    : Avatar(radius, parent), _picture(new NetworkImage(this))
{
    setInitialsStyle(kInitialsShareOfRadius, QFont::Black);
    connect(_picture, &NetworkImage::changed, this, &CompanyAvatar::_apply);
    setCompany(company);
}

void CompanyAvatar::setCompany(const std::optional<Company> &company)
{
    _company = company;
    // The circle's size in device pixels: the loader scales the picture to it once for
    // every avatar of that size.
    const int d = radius() * 2;
    _picture->setTargetSize(QSize(d, d) * devicePixelRatioF());
    _picture->setUrl(pictureUrl());
    _apply();
}

QString CompanyAvatar::displayName() const
{
    return _company ? _company->companyName : QStringLiteral("Varnel");
}

QString CompanyAvatar::pictureUrl() const
{
    return _company ? _company->profilePictureUrl.value_or(QString()) : QString();
}

void CompanyAvatar::_applyColours()
{
    setBackground(withOpacity(Brand::seedColor(displayName()), kBackgroundOpacity));
    setForeground(theme().data().app.companyInitials);
}

void CompanyAvatar::_apply()
{
    const QString name = displayName();
    _applyColours();
    if (_picture->status() == NetworkImage::Status::loaded) {
        // Converted once per picture, not on every theme step.
        const qint64 key = _picture->image().cacheKey();
        if (key != _shownImageKey || !hasImage()) {
            _shownImageKey = key;
            setImage(QPixmap::fromImage(_picture->image()));
        }
        setInitials({});
    } else {
        _shownImageKey = 0;
        setImage({});
        // While the picture loads only the background shows.
        setInitials(_picture->showsFallback() ? Brand::initials(name) : QString());
    }
}

void CompanyAvatar::themeChanged()
{
    _applyColours();
}

void CompanyAvatar::paintEvent(QPaintEvent *event)
{
    if (hasImage()) {
        // The background colour stays under a picture with transparent parts.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(Brand::seedColor(displayName()), kBackgroundOpacity));
        const double d = std::min(width(), height());
        p.drawEllipse(QRectF((width() - d) / 2, (height() - d) / 2, d, d));
    }
    Avatar::paintEvent(event);
}

#include "moc_company_avatar.cpp"
