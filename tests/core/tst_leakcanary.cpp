// The leak checker's suppressions cover allocations the system libraries make for themselves,
// never a leak of ours: a block lost by our code, even when Qt called it, must be reported.

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TESSEL_LEAK_CHECKED 1
#endif

namespace {

const char *const kChildVariable = "TESSEL_LEAK_CANARY_CHILD";

// Keeps the compiler from seeing that the block is lost.
std::vector<int> *volatile lastBlock = nullptr;

[[gnu::noinline]] void tesselLeakCanaryLoseOneBlock()
{
    lastBlock = new std::vector<int>(25, 7);
    lastBlock = nullptr;
}

} // namespace

class TestLeakCanary : public QObject {
    Q_OBJECT

private slots:
    void leakOfOursIsReported();
    void loseOneBlock();
};

void TestLeakCanary::leakOfOursIsReported()
{
#ifndef TESSEL_LEAK_CHECKED
    QSKIP("built without the leak checker");
#else
    // The child runs this program's one leaking slot, called through Qt like every slot.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("loseOneBlock")});
    QVERIFY(child.waitForFinished(120000));
    const QString report = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitCode() != 0, qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("detected memory leaks")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("tesselLeakCanaryLoseOneBlock")), qPrintable(report));
#endif
}

void TestLeakCanary::loseOneBlock()
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        QSKIP("run as a child of leakOfOursIsReported");
    tesselLeakCanaryLoseOneBlock();
}

QTEST_GUILESS_MAIN(TestLeakCanary)
#include "tst_leakcanary.moc"
