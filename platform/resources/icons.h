// The program's icon pictures (resources 101-113) as Qt images, for image lists and the
// window icon. Used inside platform/ only.
#pragma once

#include <QImage>

// The picture of icon resource id (101-113) at size x size pixels, with transparency, in
// ARGB32 premultiplied form; 16 and 32 are drawn, other sizes are scaled from the nearer one.
// A null image for an id without a picture or a size below 1.
QImage IconImage(int id, int size);
