#pragma once

// A list row: optional leading widget (icon, avatar), a title and an optional subtitle
// (both plain text, one line with an ellipsis unless wrapping is turned on), and an
// optional trailing widget (switch, badge, chevron). Clickable tiles emit clicked();
// a selected tile is tinted with the secondary container.
//
//   auto *tile = new ListTile(tr("Notifications"), tr("Alerts outside the app"));
//   tile->setLeadingIcon("notifications");
//   tile->setTrailing(new Switch);

#include "ui/control.h"

class QHBoxLayout;
class QVBoxLayout;
class TextLabel;

class ListTile : public Control
{
    Q_OBJECT
public:
    explicit ListTile(const QString &title = {}, const QString &subtitle = {},
                      QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    // Lets the subtitle wrap onto several lines.
    void setSubtitleWrap(bool wrap);

    // The tile takes ownership; a previous leading / trailing widget is deleted.
    void setLeading(QWidget *widget);
    void setLeadingIcon(const QString &name);
    void setTrailing(QWidget *widget);
    QWidget *leading() const { return _leading; }
    QWidget *trailing() const { return _trailing; }

    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setClickable(bool clickable);
    bool isClickable() const { return _clickable; }
    // 48 / 64 px minimum instead of 56 / 72.
    void setDense(bool dense);
    void setContentPadding(int left, int right);

    TextLabel *titleLabel() const { return _title; }
    TextLabel *subtitleLabel() const { return _subtitle; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _updateMinimum();

    QHBoxLayout *_row;
    QVBoxLayout *_texts;
    TextLabel *_title;
    TextLabel *_subtitle;
    QWidget *_leading = nullptr;
    QWidget *_trailing = nullptr;
    bool _selected = false;
    bool _clickable = true;
    bool _dense = false;
};
