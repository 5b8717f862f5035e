// A build step: writes the window icon (resource 101) as the desktop's hicolor icons,
// <folder>/NxN/apps/tomelog.png for each size N given, scaled from the drawn pictures as the
// window layer scales them.
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "platform/resources/icons.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <hicolor folder> <size>...\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        QString folder = QString("%1/%2x%2/apps").arg(root).arg(size);
        QImage icon = IconImage(101, size);
        if (icon.isNull() || !QDir().mkpath(folder) || !icon.save(folder + "/tomelog.png", "PNG")) {
            std::fprintf(stderr, "cannot write the %dx%d icon into %s\n", size, size, qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
