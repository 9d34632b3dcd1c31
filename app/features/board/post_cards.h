#pragma once

// The board's cards: LoadCard (a wide and a compact form) and VehicleCard. A card is
// filled by bind() and can be bound again to another post (the board's list recycles
// them); its contact button calls the function it was bound with.

#include "core/models/board_models.h"
#include "ui/card.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <functional>
#include <optional>

class Button;
class FlowLayout;
class TextLabel;
class QLabel;

// A small pill: an icon and a text, on the highest surface-container colour, or tinted
// with a colour (background 16 %, border 42 %, the icon in the colour).
class PostTag : public ThemedWidget
{
    Q_OBJECT
public:
    explicit PostTag(QWidget *parent = nullptr);
    void setContent(const QString &icon, const QString &label,
                    std::optional<QColor> color = std::nullopt);
    // A chip of a card's title row: label in `fg` on `background`, with a border.
    void setChip(const QString &icon, const QString &label, const QColor &background,
                 const QColor &border, const QColor &fg, int weight = 800);
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What a drawing of the tag depends on: the tag is drawn once into a pixmap and blitted
    // while these stay the same (a scroll step repaints every tag of the cards in view).
    struct Look
    {
        QString icon;
        QString label;
        int iconPx = 0;
        QSize size;
        qreal dpr = 1;
        QFont font;
        QRgb background = 0;
        QRgb border = 0;
        QRgb iconColor = 0;
        QRgb foreground = 0;

        bool operator==(const Look &) const = default;
    };
    void _render(QPainter &p, const Look &look) const;

    QPixmap _drawn;
    Look _drawnLook;
    QString _icon;
    QString _label;
    std::optional<QColor> _tint;
    std::optional<QColor> _background, _border, _fg;
    int _weight = 800;
    int _iconPx = 15;
};

// The route glyph between origin and destination (74 × 18).
class RouteRail : public ThemedWidget
{
    Q_OBJECT
public:
    explicit RouteRail(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {74, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

struct CardBinding
{
    bool own = false;
    bool busy = false;
    QColor highlight;
    std::function<void()> onContact;
    // Changes whenever what the card shows may have changed (a new list, a theme); a card
    // bound again to the same post with the same values keeps what it shows.
    quint64 revision = 0;

    struct Key
    {
        qint64 id = -1;
        quint64 revision = 0;
        bool own = false;
        bool busy = false;
        QRgb highlight = 0;
        bool operator==(const Key &) const = default;
    };
    Key key(qint64 id) const { return {id, revision, own, busy, highlight.rgba()}; }
};

class LoadCard : public Card
{
    Q_OBJECT
public:
    // Windows narrower than this get the compact form.
    static constexpr int kWideMinWidth = 720;

    explicit LoadCard(bool compact, QWidget *parent = nullptr);
    void bind(const FreightLoad &load, const CardBinding &binding);
    bool isCompact() const { return _compact; }
    Button *contactButton() const { return _contact; }
    qint64 loadId() const { return _loadId; }
    // The notes as shown (in compact cards cut at two lines with an ellipsis).
    QString shownNotes() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    bool _compact;
    qint64 _loadId = 0;
    CardBinding::Key _bound;
    std::function<void()> _onContact;
    bool _tapContacts = false;
    TextLabel *_origin;
    TextLabel *_destination;
    TextLabel *_rate;
    PostTag *_status = nullptr;
    PostTag *_sponsored;
    PostTag *_reference = nullptr;
    PostTag *_dates;
    PostTag *_equipment;
    PostTag *_weight;
    PostTag *_urgentTag = nullptr;
    QLabel *_notes;
    TextLabel *_company;
    Button *_contact;
};

class VehicleCard : public Card
{
    Q_OBJECT
public:
    explicit VehicleCard(QWidget *parent = nullptr);
    void bind(const VehiclePost &vehicle, const CardBinding &binding);
    Button *contactButton() const { return _contact; }
    qint64 vehicleId() const { return _vehicleId; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    qint64 _vehicleId = 0;
    CardBinding::Key _bound;
    std::function<void()> _onContact;
    TextLabel *_truck;
    PostTag *_status;
    PostTag *_sponsored;
    PostTag *_city;
    PostTag *_date;
    PostTag *_capacity;
    PostTag *_preference;
    TextLabel *_company;
    Button *_contact;
};

// The featured look shared by the cards: the card colour and the sponsored chip.
void applyFeaturedLook(Card &card, PostTag &chip, bool featured,
                       const std::optional<QString> &label, const QColor &highlight);
