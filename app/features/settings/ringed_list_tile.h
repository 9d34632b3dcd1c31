#pragma once

// A kit list tile for the settings pages that shows the focus ring while the keyboard is on
// it. The ring lies on the plain row: no state layer goes under it and the selection fill
// keeps clear of it, since on either it would stand out by less than 3 : 1.

#include "ui/list_tile.h"

class RingedListTile : public ListTile
{
    Q_OBJECT
public:
    using ListTile::ListTile;

protected:
    void paintEvent(QPaintEvent *event) override;
};
