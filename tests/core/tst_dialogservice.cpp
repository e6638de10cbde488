// The scripted service is what every other test leans on, so it must record faithfully and
// answer in order. The Qt service is checked where it differs from stock Qt behaviour: the
// integer prompt starts empty and insists on an integer, closing a question means No, and every
// box and chooser ends wholly on the screen by the frame it really got.

#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "core/support_modal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

using Kind = ScriptedDialogService::Kind;

namespace {

// Clicks after the driver's tick has returned: a click that opens a nested modal box would
// otherwise keep the tick (and with it the driver) from running again.
void clickLater(QPushButton *button)
{
    QTimer::singleShot(0, button, &QPushButton::click);
}

QPushButton *dialogButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>();
    return box ? box->button(which) : nullptr;
}

// Answers the next message box that becomes modal with `which`, noting its text.
void answerNextBox(QMessageBox::StandardButton which, QString *text)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, which, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->button(which))
            return;
        poll->stop();
        poll->deleteLater();
        *text = box->text();
        QTimer::singleShot(0, box->button(which), &QPushButton::click);
    });
    poll->start();
}

} // namespace

class TestDialogService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scriptedRecordsAndAnswersInOrder();
    void scriptedDefaultsWithoutAnswers();
    void scriptedIsThreadSafe();
    void scriptedAnswerOfWrongTypeStopsTheTest();
    void askWithWrongAnswer();
    void serviceCanBeReplaced();

    void messageBoxShowsExactPlainText();
    void closingQuestionMeansNo();
    void questionFromWorkerThread();
    void saveChooserIsASaveDialog();
    void integerPromptInsistsOnInteger();
    void integerPromptCancel();
    void keptOnTheScreenByItsOwnFrame_data();
    void keptOnTheScreenByItsOwnFrame();
    void missingDocumentIsNotOpened();
    void shutDownBridgeGivesNoAnswer();
    void windowRemovedUnderItsBox_data();
    void windowRemovedUnderItsBox();
    void removalOfAFreeWindowRunsAtOnce();
    void aFailedRemovalLeavesTheOthersToRun();
};

void TestDialogService::init()
{
    guibridge::install();
}

void TestDialogService::cleanup()
{
    guibridge::shutdown();
}

void TestDialogService::scriptedRecordsAndAnswersInOrder()
{
    ScriptedDialogService s;
    s.queueAnswer(true);
    s.queueAnswer(std::optional<long long>(1234));
    s.queueAnswer(QString("/tmp/out.cfg"));
    s.queueAnswer(QString("/tmp/in.cfg"));
    s.queueAnswer(false);

    s.showError("Error", "Invalid value!\nResetting to default value: 5");
    QCOMPARE(s.askYesNo("Upload to QTU?", "Sure?"), true);
    s.showWarning("Warn", "w");
    QCOMPARE(s.askInteger("Passcode Lock", "Passcode:", true), std::optional<long long>(1234));
    QCOMPARE(s.saveFileName("Save", "Config (*.cfg)", "cfg"), QString("/tmp/out.cfg"));
    QCOMPARE(s.openFileName("Open", "Config (*.cfg)"), QString("/tmp/in.cfg"));
    s.showInfo("Info", "i");
    QCOMPARE(s.openDocument("/tmp/manual.pdf"), false);

    const auto calls = s.calls();
    QCOMPARE(calls.size(), std::size_t(8));
    const std::vector<Kind> kinds{Kind::Error, Kind::YesNo, Kind::Warning, Kind::Integer,
                                  Kind::SaveFile, Kind::OpenFile, Kind::Info, Kind::OpenDocument};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        QCOMPARE(calls[i].kind, kinds[i]);
    QCOMPARE(calls[0].title, QString("Error"));
    QCOMPARE(calls[0].text, QString("Invalid value!\nResetting to default value: 5"));
    QCOMPARE(calls[3].title, QString("Passcode Lock"));
    QCOMPARE(calls[3].text, QString("Passcode:"));
    QVERIFY(calls[3].masked);
    QCOMPARE(calls[4].text, QString("Config (*.cfg)"));
    QCOMPARE(calls[4].suffix, QString("cfg"));
    QCOMPARE(calls[7].text, QString("/tmp/manual.pdf"));

    s.clear();
    QVERIFY(s.calls().empty());
}

void TestDialogService::scriptedDefaultsWithoutAnswers()
{
    ScriptedDialogService s;
    QCOMPARE(s.askYesNo("t", "q"), false);
    QCOMPARE(s.askInteger("t", "p", false), std::nullopt);
    QCOMPARE(s.saveFileName("t", "f", "s"), QString());
    QCOMPARE(s.openFileName("t", "f"), QString());
    QCOMPARE(s.openDocument("/x"), true);
    QVERIFY(!s.calls()[1].masked);

    // clear() drops answers not yet taken as well.
    s.queueAnswer(true);
    s.clear();
    QCOMPARE(s.askYesNo("t", "q"), false);
}

void TestDialogService::scriptedIsThreadSafe()
{
    ScriptedDialogService s;
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    for (int i = 0; i < kThreads * kEach; ++i)
        s.queueAnswer(true);
    std::atomic<int> yes = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                if (s.askYesNo("t", "q"))
                    ++yes;
                s.calls();
            }
        });
    }
    for (auto &t : threads)
        t.join();
    QCOMPARE(yes.load(), kThreads * kEach);
    QCOMPARE(s.calls().size(), std::size_t(kThreads * kEach));
}

void TestDialogService::serviceCanBeReplaced()
{
    auto scripted = std::make_shared<ScriptedDialogService>();
    setDialogService(scripted);
    DialogService &held = dialogs();
    QCOMPARE(&held, static_cast<DialogService *>(scripted.get()));
    dialogs().showInfo("t", "x");
    QCOMPARE(scripted->calls().size(), std::size_t(1));

    // A reference handed out earlier stays usable after a replacement.
    setDialogService(std::make_shared<ScriptedDialogService>());
    scripted.reset();
    held.showInfo("t", "still alive");

    setDialogService(nullptr);
    QVERIFY(dynamic_cast<QtDialogService *>(&dialogs()) != nullptr);
}

void TestDialogService::messageBoxShowsExactPlainText()
{
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        bool hasParent = true;
    };
    QtDialogService qt;
    const struct {
        std::function<void()> show;
        QMessageBox::Icon icon;
    } cases[] = {
        {[&] { qt.showError("Error", "<b>not bold</b>\nline two"); }, QMessageBox::Critical},
        {[&] { qt.showWarning("Error", "<b>not bold</b>\nline two"); }, QMessageBox::Warning},
        {[&] { qt.showInfo("Error", "<b>not bold</b>\nline two"); }, QMessageBox::Information},
    };
    for (const auto &c : cases) {
        Seen seen;
        ModalDriver driver([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                return false;
            seen = {box->windowTitle(), box->text(), box->icon(), box->textFormat(),
                    box->parentWidget() != nullptr};
            box->accept();
            return true;
        });
        c.show();
        QVERIFY(driver.finished());
        QCOMPARE(seen.title, QString("Error"));
        QCOMPARE(seen.text, QString("<b>not bold</b>\nline two"));
        QCOMPARE(seen.icon, c.icon);
        QCOMPARE(seen.format, Qt::PlainText);
        QVERIFY(!seen.hasParent);
    }
}

void TestDialogService::closingQuestionMeansNo()
{
    QtDialogService qt;
    ModalDriver closeIt([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return false;
        box->close();
        return true;
    });
    QCOMPARE(qt.askYesNo("Unsaved results", "Discard?"), false);
    QVERIFY(closeIt.finished());

    ModalDriver clickYes([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->button(QMessageBox::Yes) || !box->button(QMessageBox::No))
            return false;
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    QCOMPARE(qt.askYesNo("Unsaved results", "Discard?"), true);
    QVERIFY(clickYes.finished());
}

void TestDialogService::questionFromWorkerThread()
{
    QtDialogService qt;
    ModalDriver clickYes([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->button(QMessageBox::Yes))
            return false;
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    std::atomic<bool> finished = false;
    bool answer = false;
    std::thread worker([&] {
        answer = qt.askYesNo("Upload to QTU?", "Go?");
        finished = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
    worker.join();
    QVERIFY(answer);
}

void TestDialogService::saveChooserIsASaveDialog()
{
    // Its button says Save, also while the name in it is a folder (the stock chooser says
    // "Open" then), and an existing file is replaced only after a Yes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = QDir(dir.path()).canonicalPath();
    QVERIFY(QDir(base).mkdir(QStringLiteral("folder")));
    QFile old(base + QStringLiteral("/old.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("keep");
    old.close();

    QtDialogService qt;
    QString problem;
    QStringList labels;
    QString noQuestion, yesQuestion;
    bool openAfterNo = false;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    ModalDriver driver([&](QWidget *w) {
        auto *dlg = qobject_cast<QFileDialog *>(w);
        if (!dlg)
            return false;
        // The script runs after the driver's tick: the question boxes below are modal too.
        QTimer::singleShot(0, dlg, [&, dlg] {
            mode = dlg->acceptMode();
            QPushButton *save = dialogButton(dlg, QDialogButtonBox::Save);
            auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!save || !edit) {
                problem = QStringLiteral("not the widget chooser");
                dlg->reject();
                return;
            }
            dlg->setDirectory(base);
            const QString saveText = QFileDialog::tr("&Save");
            for (const QString &typed : {base + QStringLiteral("/folder"), QStringLiteral("folder"),
                                         QStringLiteral("new name")}) {
                edit->clear();
                QTest::keyClicks(edit, typed);
                QTest::qWait(50);
                (void)QTest::qWaitFor([&] { return save->text() == saveText; }, 2000);
                labels << save->text();
            }
            edit->setText(QStringLiteral("old"));
            answerNextBox(QMessageBox::No, &noQuestion);
            QTest::keyClick(edit, Qt::Key_Return);
            openAfterNo = dlg->isVisible();
            answerNextBox(QMessageBox::Yes, &yesQuestion);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        return true;
    });
    const QString chosen = qt.saveFileName(QStringLiteral("Save As"), QStringLiteral("Text Documents (*.txt)"),
                                           QStringLiteral("txt"));
    QVERIFY(driver.finished());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(mode, QFileDialog::AcceptSave);
    const QString saveText = QFileDialog::tr("&Save");
    QCOMPARE(labels, (QStringList{saveText, saveText, saveText}));
    QVERIFY(noQuestion.contains(QStringLiteral("old.txt")));
    QVERIFY(openAfterNo);
    QVERIFY(yesQuestion.contains(QStringLiteral("old.txt")));
    QCOMPARE(chosen, base + QStringLiteral("/old.txt"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("keep"));   // choosing writes nothing
}

void TestDialogService::integerPromptInsistsOnInteger()
{
    QtDialogService qt;
    int step = 0;
    int complaints = 0;
    QString initialText = "not seen";
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString complaint;
    ModalDriver driver([&](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            complaint = box->windowTitle() + "|" + box->text();
            ++complaints;
            box->accept();
            return false;
        }
        auto *edit = w->findChild<QLineEdit *>();
        QPushButton *ok = dialogButton(w, QDialogButtonBox::Ok);
        // Act once per rejected answer: the previous click must have been answered first.
        if (!edit || !ok || complaints != step)
            return false;
        if (step == 0) {
            initialText = edit->text();
            echo = edit->echoMode();
            // Pressing OK on the empty prompt must not give a number.
            clickLater(ok);
        } else if (step == 1) {
            edit->clear();
            QTest::keyClicks(edit, "12a");
            clickLater(ok);
        } else {
            edit->clear();
            QTest::keyClicks(edit, " -4_2 ");
            clickLater(ok);
            return true;
        }
        ++step;
        return false;
    });
    const auto value = qt.askInteger("Passcode Lock", "Passcode:", true);
    QVERIFY(driver.finished());
    QCOMPARE(initialText, QString());
    QCOMPARE(echo, QLineEdit::Password);
    QCOMPARE(complaints, 2);
    QVERIFY(!complaint.isEmpty());
    QCOMPARE(value, std::optional<long long>(-42));
}

void TestDialogService::integerPromptCancel()
{
    QtDialogService qt;
    QLineEdit::EchoMode echo = QLineEdit::Password;
    ModalDriver driver([&](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>();
        QPushButton *cancel = dialogButton(w, QDialogButtonBox::Cancel);
        if (!edit || !cancel)
            return false;
        echo = edit->echoMode();
        QTest::keyClicks(edit, "17");
        cancel->click();
        return true;
    });
    QCOMPARE(qt.askInteger("Number", "Value:", false), std::nullopt);
    QVERIFY(driver.finished());
    QCOMPARE(echo, QLineEdit::Normal);
}

namespace {
using Ask = std::function<void(QtDialogService &)>;
} // namespace

void TestDialogService::keptOnTheScreenByItsOwnFrame_data()
{
    QTest::addColumn<Ask>("ask");
    QTest::newRow("message box") << Ask([](QtDialogService &qt) { qt.showError("Error", "Failed To Write Program 7"); });
    QTest::newRow("question") << Ask([](QtDialogService &qt) { (void)qt.askYesNo("Upload to QTU?", "Go?"); });
    QTest::newRow("integer prompt") << Ask([](QtDialogService &qt) { (void)qt.askInteger("Passcode Lock", "Passcode:", true); });
    QTest::newRow("save chooser") << Ask([](QtDialogService &qt) { (void)qt.saveFileName("Save As", "QTU file (*.qtu)", "qtu"); });
    QTest::newRow("open chooser") << Ask([](QtDialogService &qt) { (void)qt.openFileName("Open", "QTU file (*.qtu)"); });
}

// A box is placed before it is on the screen, by the frame of the window it sits on. Here that
// window has no frame, while the box gets one of its own once shown (as a window manager
// frames a dialog but not a borderless window): placed by the guess alone, the box's frame
// would reach past the bottom right corner of the screen.
void TestDialogService::keptOnTheScreenByItsOwnFrame()
{
    QFETCH(Ask, ask);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Smaller than every box, in the bottom right corner: each box centred over it reaches past
    // both edges.
    owner.resize(20, 20);
    owner.move(area.bottomRight() - QPoint(19, 19));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QVERIFY(owner.windowHandle()->frameMargins().isNull());
    const DialogParentScope scope(&owner);

    QtDialogService qt;
    QMargins margins;
    QRect frame;
    ModalDriver driver([&](QWidget *w) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog || !dialog->windowHandle())
            return false;
        margins = dialog->windowHandle()->frameMargins();
        frame = dialog->frameGeometry();
        if (margins.isNull() || !area.contains(frame))
            return false;
        dialog->reject();
        return true;
    });
    ask(qt);
    QVERIFY2(driver.finished(), qPrintable(QStringLiteral("frame (%1, %2) %3 x %4, margins %5 %6 %7 %8, on %9 x %10")
                                                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                                .arg(margins.left()).arg(margins.top()).arg(margins.right())
                                                .arg(margins.bottom()).arg(area.width()).arg(area.height())));
    // Moved back in only as far as its own frame needs.
    QCOMPARE(frame.bottomRight(), area.bottomRight());
}

void TestDialogService::missingDocumentIsNotOpened()
{
    QTemporaryDir dir;
    QtDialogService qt;
    QVERIFY(!qt.openDocument(dir.filePath("missing.pdf")));
    QVERIFY(!qt.openDocument(dir.path()));   // a folder is not a document
}

void TestDialogService::shutDownBridgeGivesNoAnswer()
{
    guibridge::shutdown();
    QtDialogService qt;
    bool shown = false;
    ModalDriver watch([&](QWidget *) { shown = true; return true; });
    qt.showError("Error", "x");
    QCOMPARE(qt.askYesNo("t", "q"), false);
    QCOMPARE(qt.askInteger("t", "p", false), std::nullopt);
    QCOMPARE(qt.saveFileName("t", "f (*.x)", "x"), QString());
    QCOMPARE(qt.openFileName("t", "f (*.x)"), QString());
    QTest::qWait(30);
    QVERIFY(!shown);
}

void TestDialogService::scriptedAnswerOfWrongTypeStopsTheTest()
{
    // A test that queues a file name for a yes/no question must not pass on the default No.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSEL_DIALOG_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("askWithWrongAnswer")});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardError() + child.readAllStandardOutput());
    QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("wrong type")), qPrintable(out));
}

void TestDialogService::askWithWrongAnswer()
{
    if (!qEnvironmentVariableIsSet("TESSEL_DIALOG_CHILD"))
        QSKIP("run as a child of scriptedAnswerOfWrongTypeStopsTheTest");
    ScriptedDialogService s;
    s.queueAnswer(QStringLiteral("/tmp/file.qtu"));
    s.askYesNo(QStringLiteral("Question"), QStringLiteral("Overwrite?"));
}

namespace {
// Asks one box or chooser; true when its answer is the cancelled one (No, no value, no file).
using AskCancelled = std::function<bool(QtDialogService &)>;
} // namespace

void TestDialogService::windowRemovedUnderItsBox_data()
{
    QTest::addColumn<AskCancelled>("ask");
    QTest::addColumn<QString>("boxTitle");   // the box that is open when the window goes
    QTest::addColumn<bool>("plainDelete");   // destroyed outright, else removed when free

    const struct {
        const char *name;
        AskCancelled ask;
        const char *title;
    } boxes[] = {
        {"message box", [](QtDialogService &qt) { qt.showInfo("OK", "Log saved correctly."); return true; }, "OK"},
        {"question", [](QtDialogService &qt) { return !qt.askYesNo("Unsaved results", "Exit?"); }, "Unsaved results"},
        {"integer prompt", [](QtDialogService &qt) { return !qt.askInteger("Passcode Lock", "Passcode:", true); },
         "Passcode Lock"},
        {"integer prompt's complaint",
         [](QtDialogService &qt) { return !qt.askInteger("Passcode Lock", "Passcode:", true); }, "Illegal value"},
        {"save chooser", [](QtDialogService &qt) { return qt.saveFileName("Save As", "Text (*.txt)", "txt").isEmpty(); },
         "Save As"},
        {"open chooser", [](QtDialogService &qt) { return qt.openFileName("Open", "QTU file (*.qtu)").isEmpty(); },
         "Open"},
    };
    for (const auto &b : boxes) {
        QTest::addRow("%s, removed when free", b.name) << b.ask << QString::fromLatin1(b.title) << false;
        QTest::addRow("%s, destroyed outright", b.name) << b.ask << QString::fromLatin1(b.title) << true;
    }
}

// A worker removes a window (the terminal) while a box that sits on it is open. The removal
// waits until the box has returned, and then runs from the event loop, not from inside the
// call that showed the box. A window destroyed outright all the same takes its box with it: the
// box counts as cancelled, and nothing frees it twice (the sanitizers would say so).
void TestDialogService::windowRemovedUnderItsBox()
{
    QFETCH(AskCancelled, ask);
    QFETCH(QString, boxTitle);
    QFETCH(bool, plainDelete);

    auto *owner = new QWidget(nullptr, Qt::Window);
    owner->resize(400, 300);
    owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner));
    const QPointer<QWidget> window(owner);
    const DialogParentScope scope(owner);

    QtDialogService qt;
    int ticksSinceRemoval = -1;
    bool goneWhileOpen = false;
    bool complained = false;
    bool answered = false;
    ModalDriver driver([&](QWidget *w) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog)
            return false;
        if (boxTitle == QStringLiteral("Illegal value") && !complained) {
            // Not an integer: the prompt complains in a box of its own.
            auto *edit = w->findChild<QLineEdit *>();
            QPushButton *ok = dialogButton(w, QDialogButtonBox::Ok);
            if (!edit || !ok)
                return false;
            complained = true;
            QTest::keyClicks(edit, "x");
            clickLater(ok);
            return false;
        }
        if (dialog->windowTitle() != boxTitle) {
            if (!answered)
                return false;
            dialog->reject();   // the prompt under the complaint
            return true;
        }
        if (plainDelete) {
            delete window.data();
            return true;
        }
        if (ticksSinceRemoval < 0)
            removeWindowWhenFree(owner, [owner] { delete owner; });
        goneWhileOpen = goneWhileOpen || !window;
        if (++ticksSinceRemoval < 5)
            return false;   // a few turns of the box's own event loop
        dialog->reject();
        answered = true;
        return !complained;
    });
    QVERIFY(ask(qt));
    QVERIFY(driver.finished());
    if (plainDelete) {
        QVERIFY(!window);
        return;
    }
    QVERIFY(!goneWhileOpen);
    QVERIFY(window);   // not from inside the call that showed the box
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
}

void TestDialogService::removalOfAFreeWindowRunsAtOnce()
{
    auto *owner = new QWidget(nullptr, Qt::Window);
    const QPointer<QWidget> window(owner);
    {
        const WindowInUse use(owner);
        removeWindowWhenFree(owner, [owner] { delete owner; });
        QVERIFY(window);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);

    // Nothing uses it: the removal runs in the call.
    auto *other = new QWidget(nullptr, Qt::Window);
    const QPointer<QWidget> free(other);
    removeWindowWhenFree(other, [other] { delete other; });
    QVERIFY(!free);
}

// Two windows wait for their boxes to return; the first removal fails. The failure is reported
// as every handler's is, and the second window is still removed.
void TestDialogService::aFailedRemovalLeavesTheOthersToRun()
{
    auto *first = new QWidget(nullptr, Qt::Window);
    auto *second = new QWidget(nullptr, Qt::Window);
    const QPointer<QWidget> firstGone(first), secondGone(second);
    {
        const WindowInUse useFirst(first);
        const WindowInUse useSecond(second);
        removeWindowWhenFree(first, [] { throw std::runtime_error("the window would not go"); });
        removeWindowWhenFree(second, [second] { delete second; });
    }
    QTRY_VERIFY_WITH_TIMEOUT(!secondGone, 5000);
    QVERIFY(firstGone);
    delete first;
}

QTEST_MAIN(TestDialogService)
#include "tst_dialogservice.moc"
