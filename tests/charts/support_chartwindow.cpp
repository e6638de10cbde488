#include "support_chartwindow.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/Charts.h"
#include "core/GuiBridge.h"
#include "terminal/TerminalResults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <clocale>

TestResult sampleResult(int n, int samples)
{
    TestResult r;
    // sampleResult(2) gives "R2 OK T: 1.02 Nm", times 0, 0.005 and 0.01, torques 2.25, 2.5 and
    // 2.75, and angles 2, 5 and 8.
    r.printString = "R" + std::to_string(n) + " OK T: 1.0" + std::to_string(n) + " Nm\n";
    for (int i = 0; i < samples; ++i) {
        r.times.push_back(0.005 * i);
        r.torques.push_back(0.25 * (i + 1) + n);
        r.angles.push_back(3 * i + n);
    }
    return r;
}

void listResult(const TestResult &r)
{
    std::lock_guard lock(tessel_ResultsLock);
    tessel_ResultHistory &h = tessel_Results.history;
    h.tessel_PrintString = r.printString;
    h.tessel_PrintStrings.push_back(r.printString);
    // An empty CSV entry goes in with each print string, so both lists grow together.
    h.tessel_PrintStringsInCSVFormat.push_back(std::nullopt);
    tessel_Results.tessel_hasUnsavedResult = true;
}

int addCurves(const TestResult &r)
{
    std::lock_guard lock(tessel_ResultsLock);
    tessel_ResultHistory &h = tessel_Results.history;
    h.tessel_TimeValues.push_back(r.times);
    h.tessel_TTChartsData.push_back(r.torques);
    h.tessel_TAChartsData.push_back(r.angles);
    // The index is taken under the same lock as the append, so another thread's append cannot
    // shift it. The first curve after a reset gets 0.
    return static_cast<int>(h.tessel_TTChartsData.size()) - 1;
}

void addResult(const TestResult &r)
{
    listResult(r);
    addCurves(r);
}

int curveCount()
{
    std::lock_guard lock(tessel_ResultsLock);
    return static_cast<int>(tessel_Results.history.tessel_TTChartsData.size());
}

bool unsavedFlag()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_Results.tessel_hasUnsavedResult;
}

void setUnsavedFlag(bool on)
{
    std::lock_guard lock(tessel_ResultsLock);
    tessel_Results.tessel_hasUnsavedResult = on;
}

// ---- the worker's chart step ----------------------------------------------------------------

ChartStepThread::~ChartStepThread()
{
    // Destroying a std::thread that is still joinable ends the program. A test that leaves early
    // after begin() therefore has its worker released and joined here.
    if (thread_.joinable())
        finish();
}

void ChartStepThread::begin()
{
    thread_ = std::thread([this] {
        // Held until the lambda ends, thus through the wait, the append and the hook.
        std::lock_guard charts(tessel_ChartsLock);
        {
            std::unique_lock lock(mutex_);
            holding_ = true;
            cv_.notify_all();
            // The wait gives up mutex_ but not the charts lock, so finish() can set go_ while the
            // chart window still finds the charts locked. The flags are not set back, so one
            // object serves one step.
            cv_.wait(lock, [this] { return go_; });
        }
        const int index = addCurves(result_);
        tessel_ChartInd = index;
        // The hook gets the new curve's index and the number of curves up to it: (0, 1) for the
        // first.
        tessel_ChartsOnNewCurves(index, index + 1);
    });
    std::unique_lock lock(mutex_);
    // The flag is tested as well as the signal, so a worker that got the lock before this wait
    // began is not missed.
    cv_.wait(lock, [this] { return holding_; });
}

void ChartStepThread::finish()
{
    {
        std::lock_guard lock(mutex_);
        go_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void runChartStep(const TestResult &r)
{
    ChartStepThread step(r);
    step.begin();
    step.finish();
}

// ---- the fixture ------------------------------------------------------------------------------

void ChartWindowFixture::initTestCase()
{
    // No number in a file may take the decimal comma.
    QLocale::setDefault(QLocale(QLocale::German));
    // Qt's default locale and the C library's are separate settings, so both are switched to
    // German.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    guibridge::install();
    dialogs = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs);
    tessel_InitChartState();
}

void ChartWindowFixture::init()
{
    dialogs->clear();
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.reset();
        tessel_Results.history.tessel_ChartTUnits = tessel_ChartTUnit{0, "TORQUE [Nm]"};
    }
    tessel_NewFallbackFiles();
    tessel_ChartInd = 0;
    tessel_AutoSaveGraphsCSVEnabled = false;
    tessel_GraphsCsvFilePath.clear();
    root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("root"));
    root->move(100, 60);
    root->resize(300, 200);
    root->show();
    tessel_ChartsRoot = root.get();
    // Qt::Window makes this a top-level window although root is its parent.
    terminal = std::make_unique<QWidget>(root.get(), Qt::Window);
    terminal->setObjectName(QStringLiteral("terminalPopup"));
    terminal->resize(300, 200);
    terminal->show();
    terminalPopup = terminal.get();
}

void ChartWindowFixture::cleanup()
{
    tessel_CloseChartsPopup();
    // Closing may finish through the event loop, so events run until the popup pointer is null.
    // Deletions still posted are then carried out before the parent windows go.
    QTRY_VERIFY(!tessel_ChartsPopup);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The terminal is a child of root but has its own unique_ptr. It must go first, or root would
    // delete it and the pointer would delete it again.
    terminal.reset();
    root.reset();
    QCOMPARE(tessel_ChartsActionsWaiting(), 0);
}

Chart &ChartWindowFixture::tt() const
{
    if (!tessel_ChartTT)
        QTest::qFail("no torque-time chart", __FILE__, __LINE__);
    return *tessel_ChartTT;
}

Chart &ChartWindowFixture::ta() const
{
    if (!tessel_ChartTA)
        QTest::qFail("no torque-angle chart", __FILE__, __LINE__);
    return *tessel_ChartTA;
}

QString ChartWindowFixture::label() const
{
    // The cast gives null both for a missing widget and for one that is no label, so either case
    // reads "<no label>".
    auto *l = qobject_cast<QLabel *>(tessel_PrintStringShown.data());
    return l ? l->text() : QStringLiteral("<no label>");
}

QWidget *ChartWindowFixture::button(const QString &name) const
{
    return tessel_ChartsPopup ? tessel_ChartsPopup->findChild<QWidget *>(name) : nullptr;
}

void ChartWindowFixture::press(const QString &name) const
{
    QWidget *b = button(name);
    QVERIFY2(b, qPrintable(name));
    QTest::mousePress(b, Qt::LeftButton);
    QTest::mouseRelease(b, Qt::LeftButton);
}

std::vector<ScriptedDialogService::Call> ChartWindowFixture::boxes() const
{
    std::vector<ScriptedDialogService::Call> out;
    // Keeps errors, warnings and notices; calls() returns the calls of other kinds as well.
    for (const auto &c : dialogs->calls())
        if (c.kind == ScriptedDialogService::Kind::Error || c.kind == ScriptedDialogService::Kind::Warning
            || c.kind == ScriptedDialogService::Kind::Info)
            out.push_back(c);
    return out;
}

QByteArray fileText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void keepSample(const QString &path, const QString &name)
{
    const QString dir = qEnvironmentVariable("TESSEL_CALC_SAMPLES");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString target = QDir(dir).filePath(name);
    // QFile::copy() does not overwrite, so a copy left by an earlier run is removed first.
    QFile::remove(target);
    QFile::copy(path, target);
}
