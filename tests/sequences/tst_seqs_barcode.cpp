// The barcode keyboard "Enter Barcode" of the sequence editor.

#include "support_seqs.h"

#include "core/GuiBridge.h"
#include "sequences/gui/SeqsGui.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace seqtest;

namespace {

// Finds a key by its current name, compared with case: after SHIFT the key "c" is found only as
// "C". The key stays owned by its row; nullptr means that no key has this name now.
keyboard_Key *keyOf(seqs_SeqsGui &gui, const QString &chr)
{
    for (auto &row : gui.barcodeKeyboard->rows)
        for (auto &key : row)
            if (key->char_ == chr)
                return key.get();
    return nullptr;
}

// A missing key marks the test as failed, but QVERIFY2 returns only from this helper, so the
// calling test runs on.
void press(seqs_SeqsGui &gui, const QString &chr)
{
    keyboard_Key *key = keyOf(gui, chr);
    QVERIFY2(key, qPrintable(chr));
    click(key->key);
}

// Runs the pending deleteLater() calls at once. They would otherwise wait for an event loop that
// the test does not enter, and a closed pop-up would still exist.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Runs each test, and each row of a data-driven one, on a fresh window and editor: init() and
// cleanup() surround every run, while initTestCase() runs once before them all.
class TstSeqsBarcode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init()
    {
        // Service and records come before the editor, so that it is built from default records and
        // its boxes go to this recorder.
        dialogs_ = installDialogs();
        resetRecords();
        host_ = std::make_unique<Host>();
        host_->window->move(100, 80);
        host_->activate();
        gui_ = std::make_unique<seqs_SeqsGui>(host_->frame, host_->window);
    }
    void cleanup()
    {
        // The editor goes before the window whose frame it was built in; deletions that either of
        // them deferred run last.
        gui_.reset();
        host_.reset();
        settle();
    }

    void opensModalNextToWindow();
    void shiftFlipsLetterKeys();
    void closingKeepsTypedText_data();
    void closingKeepsTypedText();
    void clickIntoLineEmptiesBarcode();
    void keysEditAsTheyDo();
    void longBarcodeTypedFreelyCutBackBySave();
    void newPopupStartsLowerCase();
    void withoutWindowPlacedByWindowManager();
    void keyboardLineRefusesMultiByteCharacters();

private:
    std::shared_ptr<ScriptedDialogService> dialogs_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<seqs_SeqsGui> gui_;
};

void TstSeqsBarcode::opensModalNextToWindow()
{
    click(gui_->btnKeyboard);
    QWidget *popup = gui_->barcodeEntryPopup;
    QVERIFY(popup && popup->isVisible());
    QCOMPARE(popup->windowTitle(), QStringLiteral("Enter Barcode"));
    QCOMPARE(popup->windowModality(), Qt::ApplicationModal);
    // With the window moved to (100, 80) by init(), the pop-up has to appear at (120, 100).
    QCOMPARE(popup->pos(), QPoint(host_->window->x() + 20, host_->window->y() + 20));
    // No icon of its own: it shows the application's.
    QVERIFY(popup->windowIcon().cacheKey() == QApplication::windowIcon().cacheKey()
            || popup->windowIcon().isNull());
    // Keyboard and entry share one variable, so each key shows in the editor at once and closing
    // has nothing to copy back.
    QCOMPARE(gui_->barcodeKeyboard->updVar, gui_->barcodeEntry->updateVar);
    QCOMPARE(gui_->barcodeKeyboard->keyboardType, keyboard_QWERTY);
}

void TstSeqsBarcode::shiftFlipsLetterKeys()
{
    click(gui_->btnKeyboard);
    seqs_SeqsGui &gui = *gui_;
    press(gui, QStringLiteral("a"));
    press(gui, QStringLiteral("b"));
    // SHIFT renames the letter keys and itself, and holds until it is pressed again: the row still
    // reads "Q" after "C" was typed.
    press(gui, QStringLiteral("SHIFT"));
    press(gui, QStringLiteral("C"));
    QCOMPARE(barcodeText(gui), QStringLiteral("abC"));
    auto &rows = gui.barcodeKeyboard->rows;
    QCOMPARE(rows[2][0]->char_, QStringLiteral("shift"));
    QCOMPARE(rows[2][0]->key->text(), QStringLiteral("shift"));
    QCOMPARE(rows[1][0]->char_, QStringLiteral("Q"));
    QCOMPARE(rows[0][0]->char_, QStringLiteral("1"));   // digits and symbols stay
    QCOMPARE(rows[4][0]->char_, QStringLiteral("DEL"));
    press(gui, QStringLiteral("shift"));
    QCOMPARE(rows[2][0]->char_, QStringLiteral("SHIFT"));
    QCOMPARE(rows[1][0]->char_, QStringLiteral("q"));
}

void TstSeqsBarcode::closingKeepsTypedText_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << "OK";
    QTest::newRow("ESC") << "ESC";
    QTest::newRow("close box") << "close";
}

void TstSeqsBarcode::closingKeepsTypedText()
{
    QFETCH(QString, how);
    seqs_SeqsGui &gui = *gui_;
    gui.barcodeEntry->updateVar->set(QStringLiteral("X1"));
    click(gui.btnKeyboard);
    // A QPointer turns null when its widget is deleted, which tells a pop-up that is merely hidden
    // from one that is gone.
    QPointer<QWidget> popup = gui.barcodeEntryPopup;
    press(gui, QStringLiteral("7"));
    if (how == QLatin1String("close"))
        popup->close();
    else
        press(gui, how);
    // Closing hides the pop-up at once, but the deletion may still be pending until settle() runs.
    QVERIFY(!popup || !popup->isVisible());
    settle();
    QVERIFY(!popup);
    QCOMPARE(barcodeText(gui), QStringLiteral("X17"));
    QVERIFY(dialogs_->calls().empty());
    QVERIFY(seqs_Sequences[0].seqBarCode.isEmpty());   // stored only by the editor
}

void TstSeqsBarcode::clickIntoLineEmptiesBarcode()
{
    seqs_SeqsGui &gui = *gui_;
    gui.barcodeEntry->updateVar->set(QStringLiteral("OLD"));
    click(gui.btnKeyboard);
    // The click clears the shared variable, so "OLD" vanishes from the editor's entry too, and ESC
    // does not bring it back.
    QTest::mouseClick(gui.barcodeKeyboard->entry, Qt::LeftButton);
    QCOMPARE(barcodeText(gui), QString());
    press(gui, QStringLiteral("ESC"));
    QCOMPARE(barcodeText(gui), QString());
}

void TstSeqsBarcode::keysEditAsTheyDo()
{
    seqs_SeqsGui &gui = *gui_;
    click(gui.btnKeyboard);
    // DEL on an empty barcode does nothing. Of the two "." presses that follow only one is kept,
    // so the four keys ".", ".", SPACE and "x" give ". x".
    press(gui, QStringLiteral("DEL"));
    QCOMPARE(barcodeText(gui), QString());
    press(gui, QStringLiteral("."));
    press(gui, QStringLiteral("."));
    press(gui, QStringLiteral("SPACE"));
    press(gui, QStringLiteral("x"));
    QCOMPARE(barcodeText(gui), QStringLiteral(". x"));
    press(gui, QStringLiteral("DEL"));
    QCOMPARE(barcodeText(gui), QStringLiteral(". "));
}

void TstSeqsBarcode::longBarcodeTypedFreelyCutBackBySave()
{
    // The pop-up lets any length be typed; the save checks the entry as any text field checks
    // its text: the field's box, and the text cut back to the 16 characters a barcode holds.
    seqs_SeqsGui &gui = *gui_;
    click(gui.btnKeyboard);
    for (int i = 0; i < 20; ++i)
        press(gui, QStringLiteral("k"));
    press(gui, QStringLiteral("OK"));
    QCOMPARE(barcodeText(gui), QString(20, QLatin1Char('k')));
    QVERIFY(dialogs_->calls().empty());
    // The save cuts both the entry and the record from 20 to 16 characters, which is why the
    // second save finds nothing to complain about.
    gui.saveLast();
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls[0].title, QStringLiteral("Error"));
    QCOMPARE(calls[0].text, QStringLiteral("Too Many Characters Inserted!"));
    QCOMPARE(barcodeText(gui), QString(16, QLatin1Char('k')));
    QCOMPARE(seqs_Sequences[0].seqBarCode, QString(16, QLatin1Char('k')));

    // Saved again unchanged: no box.
    gui.saveLast();
    QCOMPARE(dialogs_->calls().size(), std::size_t(1));
}

void TstSeqsBarcode::newPopupStartsLowerCase()
{
    seqs_SeqsGui &gui = *gui_;
    click(gui.btnKeyboard);
    press(gui, QStringLiteral("SHIFT"));
    press(gui, QStringLiteral("OK"));
    // The first pop-up is really gone before the second opens, so the lower-case keys show that
    // the shift state is not carried over.
    settle();
    click(gui.btnKeyboard);
    QCOMPARE(gui.barcodeKeyboard->rows[1][0]->char_, QStringLiteral("q"));
    QCOMPARE(gui.barcodeKeyboard->rows[2][0]->char_, QStringLiteral("SHIFT"));
    press(gui, QStringLiteral("w"));
    QCOMPARE(barcodeText(gui), QStringLiteral("w"));
}

void TstSeqsBarcode::withoutWindowPlacedByWindowManager()
{
    Host host;
    host.activate();
    // Without a second argument the editor has no window to place the pop-up beside. WA_Moved is
    // set by an explicit move(), so its absence shows that the position was left to the window
    // manager.
    seqs_SeqsGui gui(host.frame);
    QVERIFY(!gui.topLevel);
    gui.openBarcodePopup();
    QVERIFY(gui.barcodeEntryPopup && gui.barcodeEntryPopup->isVisible());
    QVERIFY(!gui.barcodeEntryPopup->testAttribute(Qt::WA_Moved));
    gui.closeBarCodePopup();
}

void TstSeqsBarcode::keyboardLineRefusesMultiByteCharacters()
{
    seqs_SeqsGui &gui = *gui_;
    click(gui.btnKeyboard);
    QLineEdit *line = gui.barcodeKeyboard->entry;
    QApplication::setActiveWindow(gui.barcodeEntryPopup);
    line->setFocus();
    // The events carry their text directly and name no key, so the text alone decides. U+20AC does
    // not fit into one Latin-1 byte and is dropped, while the "Z" and "9" around it arrive.
    for (const QChar c : QStringLiteral("Z\u20AC9")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(line, &key);
    }
    QCOMPARE(barcodeText(gui), QStringLiteral("Z9"));
}

// Supplies main() with a QApplication, which widgets need. The .moc below is included because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstSeqsBarcode)
#include "tst_seqs_barcode.moc"
