#pragma once

// The chat wallpaper picker of the chat settings: a row that opens into the doodles
// check box, the 24 colour swatches and a preview with a sample bubble.

#include "core/models/chat_wallpapers.h"
#include "ui/control.h"

#include <QHash>
#include <QPixmap>

class AppState;
class ClockAnimation;
class Checkbox;
class Icon;
class SettingsRow;
class TextLabel;

// The doodle pattern behind chat wallpapers. It is drawn once per size and brightness
// and kept as a picture; painting again at the same size and theme reuses it.
class SettingsWallpaperPainter
{
public:
    const QPixmap &pattern(QSize size, bool dark, qreal devicePixelRatio = 1.0);
    // How many times the pattern was drawn (not taken from the kept pictures).
    int renderCount() const { return _renders; }
    // Draws the pattern's strokes into a rectangle of the given size.
    static void paintPattern(QPainter &painter, QSizeF size, bool dark);

private:
    struct Kept
    {
        QSize size;
        bool dark = false;
        qreal ratio = 1;
        QPixmap picture;
    };
    Kept _kept;
    int _renders = 0;
};

// One colour of the table: 82 x 82, its label or a check mark, a border and a shadow
// while selected; the change of look animates over 160 ms.
class WallpaperSwatch : public Control
{
    Q_OBJECT
    // What a screen reader says of it: one choice of the table, checked while it is the one.
    Q_PROPERTY(bool checked READ isSelected)
public:
    // The box is drawn kMargin in from the edges: the room holds the selection's shadow and,
    // clear of the box, the focus ring.
    static constexpr int kBox = 74;
    static constexpr int kMargin = 6;
    static constexpr int kSize = kBox + 2 * kMargin;
    static constexpr int kAnimationMs = 160;

    explicit WallpaperSwatch(const ChatWallpaperOption &option, QWidget *parent = nullptr);
    const ChatWallpaperOption &option() const { return _option; }
    void setStoredKey(const QString &key);
    bool isSelected() const;
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChatWallpaperOption _option;
    QString _storedKey;
    double _selection = 0; // 0 plain … 1 selected, moving while animating
    // The selection runs from _from to _to along the animation.
    ClockAnimation *_animation;
    double _from = 0;
    double _to = 0;
};

// The 210 px high preview: the colour, the doodles when on, and a sample bubble.
class WallpaperPreview : public QWidget
{
    Q_OBJECT
public:
    explicit WallpaperPreview(QWidget *parent = nullptr);
    void setLook(const QColor &color, bool doodles);
    QColor color() const { return _color; }
    bool doodles() const { return _doodles; }
    const SettingsWallpaperPainter &painter() const { return _painter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    bool _doodles = true;
    SettingsWallpaperPainter _painter;
};

class ChatWallpaperSettings : public QWidget
{
    Q_OBJECT
public:
    explicit ChatWallpaperSettings(AppState &state, QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return _expanded; }
    // Shows the store's wallpaper values.
    void sync();
    SettingsRow *headerRow() const { return _header; }
    QList<WallpaperSwatch *> swatches() const { return _swatches; }
    WallpaperPreview *preview() const { return _preview; }
    Checkbox *doodles() const { return _doodles; }

private:
    AppState &_state;
    bool _expanded = false;
    SettingsRow *_header;
    Icon *_expandIcon;
    QWidget *_body;
    Checkbox *_doodles;
    QList<WallpaperSwatch *> _swatches;
    WallpaperPreview *_preview;
};
