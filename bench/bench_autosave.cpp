// What a result's autosave costs now that it is on the disk before it counts as saved: a log row
// and a curves block appended (each synced), and a fall-back file of a whole shift's log written
// anew (synced, named, its folder synced). Each case prints its mean time next to its floor, the
// same bytes written and synced by hand with nothing else (the lock, the checks, the cut-back
// descriptor, the set-aside), and the time without any sync, which is what the sync costs.
//
//   bench_autosave [--dir FOLDER] [--results N]
// FOLDER (default: a new folder in the current one) is on the disk the autosaves would use.

#include "core/FallbackFile.h"
#include "core/FileAppend.h"
#include "core/PosixIo.h"
#include "core/PosixIoSeams.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

int noSync(int, bool) { return 0; }

double meanMs(int times, const std::function<void(int)> &once)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < times; ++i)
        once(i);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6 / times;
}

// The bytes appended and synced by hand: open, write, sync, close.
double handAppendMs(const QString &path, const QByteArray &data, int times)
{
    const QByteArray name = QFile::encodeName(path);
    return meanMs(times, [&](int) {
        const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        writeAllTo(fd, data);
        ::fdatasync(fd);
        ::close(fd);
    });
}

// A new file written, synced, renamed over the old one, and the folder synced, by hand.
double handReplaceMs(const QString &path, const QByteArray &data, int times)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray temp = name + ".hand";
    return meanMs(times, [&](int) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        writeAllTo(fd, data);
        ::fdatasync(fd);
        ::close(fd);
        ::rename(temp.constData(), name.constData());
        syncFolderOf(name);
    });
}

void print(const char *what, double ms, double floorMs, double withoutSyncMs)
{
    std::printf("%s: time %.3f ms, floor %.3f ms, ratio %.3f, without the sync %.3f ms\n", what, ms, floorMs,
                ms / floorMs, withoutSyncMs);
}

} // namespace

int main(int argc, char **argv)
{
    QString folder;
    int results = 2400;   // a 40-minute shift at a result a second
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            folder = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--results") == 0 && i + 1 < argc)
            results = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_autosave [--dir FOLDER] [--results N]\n");
            return 2;
        }
    }
    std::unique_ptr<QTemporaryDir> made;
    if (folder.isEmpty()) {
        made = std::make_unique<QTemporaryDir>(QDir::current().filePath(QStringLiteral("bench-autosave-XXXXXX")));
        if (!made->isValid()) {
            std::fprintf(stderr, "cannot make a folder here\n");
            return 1;
        }
        folder = made->path();
    }
    const QDir dir(folder);
    // A CSV log row with its 142 curve columns, and a curves block of 70 samples.
    const QByteArray row = QByteArray(700, 'r') + '\n';
    QByteArray block = "\n";
    for (int i = 0; i < 70; ++i)
        block += "0.015,123,12.34,----\n";
    const int appends = std::min(results, 500);

    const auto appendCase = [&](const char *what, const QByteArray &data, const QString &name) {
        const QString path = dir.filePath(name);
        const double ms = meanMs(appends, [&](int) { appendToFileWhole(path, data); });
        const double floorMs = handAppendMs(dir.filePath(name + QStringLiteral(".hand")), data, appends);
        posixIo_sync = noSync;
        const double without = meanMs(appends, [&](int) { appendToFileWhole(path, data); });
        posixIo_sync = posixIo_syncBySystem;
        print(what, ms, floorMs, without);
    };
    appendCase("a result's log row appended", row, QStringLiteral("log.csv"));
    appendCase("a result's curves appended", block, QStringLiteral("curves.csv"));

    // The fall-back file of a whole shift's log, written anew as each failing result does.
    const QByteArray log = QByteArray(results * 100, 'l');
    const int writes = 50;
    FallbackFile fallback(dir.filePath(QStringLiteral("recovered_screwdriving_log.txt")));
    const double ms = meanMs(writes, [&](int) { fallback.write(log); });
    const double floorMs = handReplaceMs(dir.filePath(QStringLiteral("hand.txt")), log, writes);
    posixIo_sync = noSync;
    const double without = meanMs(writes, [&](int) { fallback.write(log); });
    posixIo_sync = posixIo_syncBySystem;
    char what[96];
    std::snprintf(what, sizeof what, "the fall-back file of %d results written anew (%lld bytes)", results,
                  static_cast<long long>(log.size()));
    print(what, ms, floorMs, without);
    return 0;
}
