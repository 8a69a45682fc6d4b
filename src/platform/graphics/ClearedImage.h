#pragma once
// A transparent picture to draw on (premultiplied ARGB), cleared without being written: the pages
// the system hands out are zero already, and those no drawing touches are never made at all (a
// layer's picture is mostly empty, and at start-up each page filled would be a page fault).
#include <QImage>

namespace mv {

// A null image when there is no memory for it.
QImage clearedImage(int width, int height);

}  // namespace mv
