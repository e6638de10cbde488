// What a user waits for when a program editor opens: building its 57 parameter fields in one
// window, and loading a program's 57 values into them.
//
// The fields mix the kinds an editor holds (whole-number and decimal entries with arrows and a
// keyboard, choice lists, text entries, captions). Both figures are printed next to the budget
// a start-up may spend on them, so a slower field shows as a larger ratio.

#include "core/ParamDesc.h"
#include "core/TkVar.h"
#include "widgets/Keyboard.h"
#include "widgets/VGui.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int FIELDS = 57;
constexpr double BUILD_BUDGET_MS = 150.0;
constexpr double LOAD_BUDGET_MS = 50.0;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

ParamDesc fieldDesc(int i)
{
    ParamDesc d;
    d.withLabel = true;
    d.labelTxt = QStringLiteral("Parameter %1").arg(i + 1);
    d.updateVar = TkVar::newString();
    switch (i % 4) {
    case 0:   // whole number with limits, arrows and the number pad
        d.wdgType = QStringLiteral("Entry");
        d.wdgContent = QStringLiteral("Int");
        d.minVal = ParamValue(0);
        d.maxVal = ParamValue(9999);
        d.default_ = ParamValue(10);
        d.withKeyboard = keyboard_NUMPAD;
        d.withEnter = true;
        break;
    case 1:   // decimal with limits
        d.wdgType = QStringLiteral("Entry");
        d.wdgContent = QStringLiteral("Float");
        d.minVal = ParamValue(0.0);
        d.maxVal = ParamValue(850.0);
        d.default_ = ParamValue(1.5);
        d.decVals = 2;
        d.withKeyboard = keyboard_NUMPAD;
        break;
    case 2:   // a choice among values
        d.wdgType = QStringLiteral("SelectH");
        d.wdgContent = QStringLiteral("Values");
        d.opts = std::make_shared<QStringList>(QStringList{"Off", "On", "Auto"});
        d.default_ = ParamValue(QStringLiteral("Off"));
        break;
    default:  // a name
        d.wdgType = QStringLiteral("Entry");
        d.wdgContent = QStringLiteral("Text");
        d.maxVal = ParamValue(20);
        d.withKeyboard = keyboard_QWERTY;
        break;
    }
    return d;
}

QString newValue(int i)
{
    switch (i % 4) {
    case 0: return QString::number(100 + i);
    case 1: return QStringLiteral("%1.25").arg(i);
    case 2: return QStringLiteral("On");
    default: return QStringLiteral("Step %1").arg(i);
    }
}

void report(const char *what, double ms, double budget)
{
    std::printf("%-34s %8.1f ms   budget %6.1f ms   ratio %5.2f\n", what, ms, budget, ms / budget);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The fields read their images relative to the working directory.
    if (!QDir(QStringLiteral("imgs")).exists()) {
        std::fprintf(stderr, "bench_fields: run from the folder that holds imgs/\n");
        return 1;
    }

    std::vector<ParamDesc> descs;
    for (int i = 0; i < FIELDS; ++i)
        descs.push_back(fieldDesc(i));

    QWidget window;
    auto *frame = new QWidget(&window);
    auto *grid = new QGridLayout(frame);
    grid->setSpacing(0);

    std::vector<std::unique_ptr<vgui_GuiElement>> fields;
    auto start = Clock::now();
    for (int i = 0; i < FIELDS; ++i)
        fields.push_back(std::make_unique<vgui_GuiElement>(frame, i, 0, descs[std::size_t(i)],
                                                           &window));
    window.show();
    QApplication::processEvents();
    const double buildMs = msSince(start);

    start = Clock::now();
    for (int i = 0; i < FIELDS; ++i) {
        fields[std::size_t(i)]->updateVar->set(newValue(i));
        fields[std::size_t(i)]->entryEval();
    }
    QApplication::processEvents();
    const double loadMs = msSince(start);

    std::printf("%d parameter fields of mixed kinds in one window\n", FIELDS);
    report("build the fields and show them", buildMs, BUILD_BUDGET_MS);
    report("load and evaluate new values", loadMs, LOAD_BUDGET_MS);
    return 0;
}
