// Build tool: writes the program's icon, drawn by the same code as the window icon, as the
// PNG files of the desktop's icon theme: <out>/<n>x<n>/apps/vspl.png for each size.
#include "skin/Artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vspl_icons <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        const QString file = folder + QStringLiteral("/vspl.png");
        if (!QDir().mkpath(folder) || !vspl::artwork::IconPixmap(size).save(file, "PNG")) {
            std::fprintf(stderr, "vspl_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
