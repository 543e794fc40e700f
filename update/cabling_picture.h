#pragma once
// The cabling page's picture: the PC joined to the control box by the
// serial cable, with the handbox plugged into the box.

#include <QPixmap>
#include <QSize>

QPixmap cabling_picture(QSize size);
