#pragma once

// A company's round avatar: its profile picture, or the initials of its name on the
// name's seed colour. Without a company the avatar stands for Varnel itself.
//
//   auto *avatar = new CompanyAvatar(user.company, 22);
//   avatar->setCompany(other.company);

#include "core/models/user_models.h"
#include "ui/avatar.h"

#include <optional>

class NetworkImage;

class CompanyAvatar : public Avatar
{
    Q_OBJECT
public:
    explicit CompanyAvatar(const std::optional<Company> &company = std::nullopt, int radius = 22,
                           QWidget *parent = nullptr);

    void setCompany(const std::optional<Company> &company);
    const std::optional<Company> &company() const { return _company; }

    // The name the colour and initials come from: the company's, or "Varnel".
    QString displayName() const;
    // The picture URL requested (empty: none).
    QString pictureUrl() const;
    // The initials shown now: empty while the picture is shown or still loading; after
    // a failed picture the initials show, as without one.
    QString shownInitials() const { return initials(); }
    bool showsPicture() const { return hasImage(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void themeChanged() override;

private:
    void _apply();
    void _applyColours();

    std::optional<Company> _company;
    NetworkImage *_picture;
    qint64 _shownImageKey = 0;
};
