// Shared inside platform/ only: what the tree view and the list view need of an image list
// to draw its pictures. Program code never includes this header.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

#include "platform/win32.h"

// Whether the handle names a live image list of ours.
bool IsImageList(HIMAGELIST list);
// Picture `index` of the list, or a null icon for an unknown list or a bad index (so a
// control whose list was destroyed, or whose item names no picture, draws none).
QIcon ImageListIcon(HIMAGELIST list, int index);
// The list's picture size, or an empty size for an unknown list.
QSize ImageListIconSize(HIMAGELIST list);
// A new list of the picture's size holding that one picture (a tree item's drag image);
// null for an empty picture.
HIMAGELIST CreateImageListFromPicture(const QImage& picture);
