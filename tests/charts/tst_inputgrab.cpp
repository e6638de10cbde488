// The input grab against what a dialog and the grabbing window open: the real file chooser
// (widget kind) with its completion list, combo box lists, and the main window, which stays
// out of reach while the grab holds.

#include "charts/gui/InputGrab.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "widgets/support_raise.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs `script` once a file chooser is the active modal window. The script may wait (it runs
// in the chooser's own event loop); past a deadline whatever is modal is rejected, so a
// chooser that takes no input fails the test instead of hanging it.
class ChooserScript {
public:
    explicit ChooserScript(std::function<void(QFileDialog *)> script) : script_(std::move(script))
    {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            poll_.stop();
            ran_ = true;
            script_(dlg);
        });
        poll_.start();
        deadline_.setSingleShot(true);
        deadline_.setInterval(30000);
        QObject::connect(&deadline_, &QTimer::timeout, [this] {
            expired_ = true;
            while (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        deadline_.start();
    }
    bool ran() const { return ran_ && !expired_; }

private:
    std::function<void(QFileDialog *)> script_;
    QTimer poll_;
    QTimer deadline_;
    bool ran_ = false;
    bool expired_ = false;
};

QLineEdit *nameEdit(QFileDialog *dlg)
{
    return dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QAbstractItemView *completionList(QLineEdit *edit)
{
    return edit && edit->completer() ? edit->completer()->popup() : nullptr;
}

} // namespace

class TestInputGrab : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> root_;     // the main window
    std::unique_ptr<QWidget> holder_;   // the window holding the grab
    QPushButton *rootButton_ = nullptr;
    int rootClicks_ = 0;

private slots:
    void initTestCase()
    {
        if (!guibridge::isInstalled())
            guibridge::install();
        setDialogService(std::make_shared<QtDialogService>());
    }

    void init()
    {
        root_ = std::make_unique<QWidget>();
        rootButton_ = new QPushButton(QStringLiteral("OPEN TERMINAL"), root_.get());
        rootClicks_ = 0;
        connect(rootButton_, &QPushButton::clicked, this, [this] { ++rootClicks_; });
        root_->show();
        holder_ = std::make_unique<QWidget>(root_.get(), Qt::Window);
        holder_->resize(300, 200);
        holder_->show();
        tessel_grabSet(holder_.get());
    }

    void cleanup()
    {
        tessel_grabRelease(holder_.get());
        holder_.reset();
        root_.reset();
    }

    // A path typed with "/" opens the completion list; the list takes the keys posted to it
    // (a pick with Enter, or Escape), and the chooser then takes Enter or Escape itself.
    void fileChooserUnderTheGrab_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("pick from the completion list, then Enter") << true;
        QTest::newRow("Escape closes the list, then the chooser") << false;
    }

    void fileChooserUnderTheGrab()
    {
        QFETCH(bool, pick);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("alpha")));
        const QString base = QDir(dir.path()).canonicalPath();

        QString problem;
        bool listWasShown = false;
        bool chooserOpenAfterListEscape = false;
        ChooserScript script([&](QFileDialog *dlg) {
            QLineEdit *edit = nameEdit(dlg);
            if (!edit) {
                problem = QStringLiteral("no file name field: not the widget chooser");
                dlg->reject();
                return;
            }
            dlg->activateWindow();
            edit->setFocus();
            (void)QTest::qWaitForWindowActive(dlg, 2000);
            QTest::keyClicks(edit, base + QStringLiteral("/al"));
            QAbstractItemView *list = completionList(edit);
            listWasShown = QTest::qWaitFor([list] { return list && list->isVisible(); }, 10000);
            if (!listWasShown) {
                problem = QStringLiteral("the completion list did not open");
                dlg->reject();
                return;
            }
            // The main window takes nothing meanwhile.
            QTest::mouseClick(rootButton_, Qt::LeftButton);

            if (pick) {
                QTest::keyClick(list, Qt::Key_Down);
                QTest::keyClick(list, Qt::Key_Return);
                const QString picked = base + QStringLiteral("/alpha");
                if (!QTest::qWaitFor([&] { return QDir::cleanPath(edit->text()) == picked; }, 5000)) {
                    problem = QStringLiteral("the pick did not reach the name field: ") + edit->text();
                    dlg->reject();
                    return;
                }
                (void)QTest::qWaitFor([list] { return !list->isVisible(); }, 2000);
                edit->setText(picked + QStringLiteral("/result"));
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                QTest::keyClick(list, Qt::Key_Escape);
                (void)QTest::qWaitFor([list] { return !list->isVisible(); }, 5000);
                chooserOpenAfterListEscape = dlg->isVisible() && !list->isVisible();
                QTest::keyClick(edit, Qt::Key_Escape);
            }
        });

        const QString chosen = dialogs().saveFileName(QStringLiteral("Save As"),
                                                      QStringLiteral("Text Documents (*.txt)"),
                                                      QStringLiteral("txt"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(script.ran());
        QVERIFY(listWasShown);
        QCOMPARE(rootClicks_, 0);
        if (pick) {
            QCOMPARE(QDir::cleanPath(chosen), base + QStringLiteral("/alpha/result.txt"));
        } else {
            QVERIFY(chooserOpenAfterListEscape);
            QCOMPARE(chosen, QString());
        }
        QCOMPARE(tessel_grabCurrent(), holder_.get());
    }

    // A window manager raises and activates a window that is clicked, whether or not it takes
    // input: a press on the main window, or its activation, brings the window that the user
    // must answer back over it (the grabbing window, or a box open over that window).
    void blockedWindowBringsTheHolderBack_data()
    {
        QTest::addColumn<bool>("press");
        QTest::addColumn<bool>("boxOpen");
        QTest::newRow("press on the main window") << true << false;
        QTest::newRow("main window activated") << false << false;
        QTest::newRow("press on the main window, a box open") << true << true;
    }

    void blockedWindowBringsTheHolderBack()
    {
        QFETCH(bool, press);
        QFETCH(bool, boxOpen);
        std::unique_ptr<QMessageBox> box;
        QWidget *target = holder_.get();
        if (boxOpen) {
            box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("OK"),
                                                QStringLiteral("CSV file saved correctly."), QMessageBox::Ok,
                                                holder_.get());
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
            QTRY_VERIFY(box->isVisible());
            target = box.get();
        }
        RaiseCounter raised(target);
        if (press)
            QTest::mouseClick(rootButton_, Qt::LeftButton);
        else
            root_->activateWindow();
        QTRY_VERIFY(raised.count > 0);
        QTRY_COMPARE(QApplication::activeWindow(), target);
        QCOMPARE(rootClicks_, 0);
        QCOMPARE(tessel_grabCurrent(), holder_.get());
    }

    // The grab moved to a window already on the screen (the terminal, once the chart window
    // closes) raises it over the windows it now blocks.
    void grabMovedToAShownWindowRaisesIt()
    {
        auto other = std::make_unique<QWidget>(root_.get(), Qt::Window);
        other->resize(200, 100);
        other->show();
        RaiseCounter raised(other.get());
        tessel_grabSet(other.get());
        QVERIFY(raised.count > 0);
        QTRY_COMPARE(QApplication::activeWindow(), other.get());
        tessel_grabRelease(other.get());
        tessel_grabSet(holder_.get());
    }

    // A combo box's list takes input when the combo belongs to the grabbing window or to a
    // dialog; the main window's list gets none.
    void comboListsFollowTheirWindow_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("takesInput");
        QTest::newRow("grabbing window") << "holder" << true;
        QTest::newRow("dialog on the main window") << "dialog" << true;
        QTest::newRow("main window") << "root" << false;
    }

    void comboListsFollowTheirWindow()
    {
        QFETCH(QString, owner);
        QFETCH(bool, takesInput);
        std::unique_ptr<QDialog> dialog;
        QWidget *parent = holder_.get();
        if (owner == QLatin1String("dialog")) {
            dialog = std::make_unique<QDialog>(root_.get());
            new QVBoxLayout(dialog.get());
            dialog->show();
            parent = dialog.get();
        } else if (owner == QLatin1String("root")) {
            parent = root_.get();
        }
        auto *combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("Nm"), QStringLiteral("kgf.cm"), QStringLiteral("lbf.in")});
        combo->show();
        combo->showPopup();
        QAbstractItemView *list = combo->view();
        QTRY_VERIFY(list->isVisible());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(combo->currentIndex(), takesInput ? 1 : 0);
        combo->hidePopup();
        QTRY_VERIFY(!list->isVisible());
        delete combo;
    }
};

QTEST_MAIN(TestInputGrab)
#include "tst_inputgrab.moc"
