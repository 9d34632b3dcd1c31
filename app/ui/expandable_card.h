#pragma once

// A card with a header row (leading widget, title, subtitle, trailing widget and a chevron)
// whose body shows only while it is expanded; a click on the header toggles it. For records
// whose details are long (a plan's features, a ticket's history) in lists that stay short
// while scanning.
//
//   auto *card = new ExpandableCard("Business plan", "49.00 EUR a month");
//   card->setBody(featureList);
//   connect(card, &ExpandableCard::expandedChanged, ...);

#include "ui/card.h"

class Icon;
class QHBoxLayout;
class QVBoxLayout;
class TextLabel;

class ExpandableCard : public Card
{
    Q_OBJECT
public:
    explicit ExpandableCard(const QString &title = {}, const QString &subtitle = {},
                            QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setLeading(QWidget *widget);
    void setTrailing(QWidget *widget);
    // The card owns the body.
    void setBody(QWidget *body);
    QWidget *body() const { return _body; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return _expanded; }
    QWidget *header() const { return _header; }

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *_layout;
    QWidget *_header;
    QHBoxLayout *_headerLayout;
    TextLabel *_title;
    TextLabel *_subtitle;
    Icon *_chevron;
    QWidget *_leading = nullptr;
    QWidget *_trailing = nullptr;
    QWidget *_body = nullptr;
    bool _expanded = false;
};
