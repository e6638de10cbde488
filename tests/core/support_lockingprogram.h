#pragma once
// Another program that holds a lock on the whole of a file (tessel-test-append --lock): a POSIX
// record lock or an open file description lock, as a program that locks what it opens takes; it
// lets go when the test closes its input. Needs TESSEL_APPEND_HELPER, the helper's path.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

struct LockingProgram {
    QProcess process;
    LockingProgram(const QString &kind, const QString &path)
    {
        process.start(QStringLiteral(TESSEL_APPEND_HELPER), {QStringLiteral("--lock"), kind, path});
    }
    bool holdsTheLock()
    {
        return process.waitForStarted(60000)
               && QTest::qWaitFor([this] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
                                  60000)
               && process.readLine() == "locked\n";
    }
    void letGo() { process.closeWriteChannel(); }
    ~LockingProgram()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            process.kill();
    }
};
