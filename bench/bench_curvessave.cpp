// What a Save CSV or Save Graphs with Autosave Graphs on costs the window at the end of a long
// shift: the autosaved curves file of every result is read and judged (which of this opening's
// blocks it lacks), and what it lacks appended. Each case prints its time next to its floor, the
// file's bytes read by hand with nothing else, and the ratio.
//
//   bench_curvessave [--dir FOLDER] [--results N] [--samples S]
// FOLDER (default: a new folder in the current one) is on the disk the autosave would use;
// N results (default 10000) of S samples each (default 70, the most a result has).

#include "BenchTiming.h"
#include "charts/CurvesCsv.h"
#include "charts/CurvesFilePlan.h"
#include "core/FileSettle.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

using bench::bestMs;

namespace {

// A shift's results as the controller gives them: curves of `samples` points each.
tessel_CurvesCsvInput shift(int results, int samples)
{
    tessel_CurvesCsvInput in;
    in.torqueCaption = "TORQUE [Nm]";
    for (int r = 0; r < results; ++r) {
        in.printStrings.push_back("  " + std::to_string(r + 1) + ")  OK  P01  T: 1.52 Nm  A: 1234 deg  2026-12-17 10:"
                                  + std::to_string(r % 60) + ":00\r\n");
        std::vector<double> t, v;
        std::vector<int> a;
        for (int i = 0; i < samples; ++i) {
            t.push_back(0.005 * i);
            v.push_back(0.0123 * i + 0.001 * (r % 97));
            a.push_back(17 * i + r % 13);
        }
        in.times.push_back(std::move(t));
        in.torques.push_back(std::move(v));
        in.angles.push_back(std::move(a));
    }
    return in;
}

tessel_CurvesOfOpening opening(const tessel_CurvesCsvInput &in)
{
    tessel_CurvesOfOpening out{tessel_curvesCsvHeader(*in.torqueCaption), {}};
    for (int r = 0; r < in.resultCount(); ++r)
        out.blocks.push_back(tessel_curvesCsvBlock(in, r).text);
    return out;
}

QByteArray readByHand(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void row(const char *what, double ms, double floorMs)
{
    std::printf("%-44s %9.1f ms   floor %8.1f ms   ratio %6.2f\n", what, ms, floorMs, ms / floorMs);
}

} // namespace

int main(int argc, char **argv)
{
    QString folder;
    int results = 10000;
    int samples = 70;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--results") == 0)
            results = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--samples") == 0)
            samples = std::atoi(argv[i + 1]);
    }
    std::unique_ptr<QTemporaryDir> own;
    if (folder.isEmpty()) {
        own = std::make_unique<QTemporaryDir>(QStringLiteral("bench_curvessave-XXXXXX"));
        folder = own->path();
    }
    const QString path = folder + QStringLiteral("/shift.csv");
    const tessel_CurvesCsvInput in = shift(results, samples);
    const tessel_CurvesCsvText whole = tessel_buildCurvesCsv(in, 0);
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(whole.text.data(), static_cast<qint64>(whole.text.size()));
    }
    std::printf("%d results of %d samples: a file of %.1f MB\n", results, samples, whole.text.size() / 1e6);

    const double readMs = bestMs(5, [&] { readByHand(path); });
    tessel_CurvesOfOpening ours;
    const double buildMs = bestMs(3, [&] { ours = opening(in); });
    const std::string text = readByHand(path).toStdString();
    const double judgeMs = bestMs(5, [&] { tessel_planCurvesFile(text, ours); });
    // The whole press, nothing lacking: the turn at the file, its reading and its judging.
    auto settle = [&] {
        return settleFileOrSetItAside(path, FileAppendWait::Briefly, [&](const QByteArray &t) {
            const tessel_CurvesFilePlan plan =
                tessel_planCurvesFile(std::string_view(t.constData(), static_cast<std::size_t>(t.size())), ours);
            return FileTurnPlan{FileTurnPlan::Act(int(plan.act)), QByteArray::fromStdString(plan.text)};
        });
    };
    const double pressMs = bestMs(5, [&] { settle(); });
    row("this opening's blocks built", buildMs, readMs);
    row("the file judged (read by hand first)", judgeMs, readMs);
    row("Save, nothing lacking (turn, read, judge)", pressMs, readMs);
    row("Save with its blocks built, nothing lacking", pressMs + buildMs, readMs);
    return 0;
}
