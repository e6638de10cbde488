// A second program that appends to a file, as a second copy of Tessel autosaving to a shared log
// does: `tessel-test-append FILE TEXT` appends TEXT and a line feed; it prints "appended" and ends
// with 0, or prints why not and ends with 1.
#include "core/FileAppend.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tessel-test-append FILE TEXT\n");
        return 2;
    }
    const auto failure = appendToFileWhole(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]) + '\n');
    if (failure) {
        std::printf("%s\n", failure->text().toLocal8Bit().constData());
        return 1;
    }
    std::printf("appended\n");
    return 0;
}
