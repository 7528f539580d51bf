// The dialog's banner and icon as they are stored (an uncompressed 24-bit Windows bitmap, a
// Windows icon with a palette), read straight into images in the formats the screen takes.
// Qt's readers take a few bytes at a time through a device and load a plug-in for icons; this
// is the start-up's path. Each gives a null image for any file it does not read, and the caller
// then takes Qt's reader.
#pragma once

#include <QImage>
#include <QString>

// Format_RGB32. A path of the program's resources is read where it lies when it is stored
// uncompressed.
QImage ReadPlainBitmap(const QString &path);
// The icon's first image, 4 or 8 bits per pixel with its palette, or 24 bits; Format_ARGB32,
// transparent where the icon's mask says so.
QImage ReadPlainIcon(const QString &path);
