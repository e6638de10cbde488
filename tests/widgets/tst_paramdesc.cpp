// The descriptor and what a field takes from it: fallbacks, shared and copied values.

#include "support_fields.h"
#include "widgets/Keyboard.h"
#include "widgets/VGui.h"

#include "core/GuiBridge.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace fieldtest;

// Each test except the one on value text fills a ParamDesc, builds a vgui_GuiElement from it on
// the frame of a fresh Host, and reads back the field's members or the widget behind them. Some
// descriptors start empty, so the field has to supply what is unset; others come from valueDesc
// and change just what the test is about. The bridge is installed once for the whole run, while
// the recording dialogs are renewed before every test and every data row. updateVar is held by
// test and field alike, so values can be checked from either side.
class TstParamDesc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init() { dialogs_ = installRecordingDialogs(); }

    void valueKeepsWholeAndRealApart_data();
    void valueKeepsWholeAndRealApart();
    void minimalEntryTakesEveryFallback();
    void defaultNoneMeansEmptyText();
    void buttonsTakeCaptionBackgroundWithoutCaption();
    void keyboardKindZeroStillGivesAButton();
    void typeWithOnlyLabelGivesCaptionAlone();
    void missingUpdateVarOrContentStopsConstruction_data();
    void missingUpdateVarOrContentStopsConstruction();
    void variablesAndOptionsSharedPlainValuesCopied();

private:
    // Kept as a member so that the recorder lives through the test body; the next init() puts a
    // new one in its place.
    std::shared_ptr<RecordingDialogs> dialogs_;
};

void TstParamDesc::valueKeepsWholeAndRealApart_data()
{
    // An index into the values array of the test body. The two lists have to stay in step: a row
    // added here needs its value at the same position there.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole 850") << 0 << "850";
    QTest::newRow("double 850.0") << 1 << "850.0";
    QTest::newRow("double 0.25") << 2 << "0.25";
    QTest::newRow("text") << 3 << "Option-2";
    QTest::newRow("negative whole") << 4 << "-3";
}

void TstParamDesc::valueKeepsWholeAndRealApart()
{
    QFETCH(int, which);
    QFETCH(QString, text);
    // Built here and not in the table, so that the type of each literal reaches ParamValue. 850 is
    // an int and reads "850"; 850.0 is a double of equal size and has to read "850.0".
    const ParamValue values[] = {ParamValue(850), ParamValue(850.0), ParamValue(0.25),
                                 ParamValue("Option-2"), ParamValue(-3)};
    QCOMPARE(values[which].text(), text);
}

void TstParamDesc::minimalEntryTakesEveryFallback()
{
    Host host;
    ParamDesc d;
    // Starts with a text, so the empty value checked further down proves that construction writes
    // the default into the variable.
    d.updateVar = TkVar::newString(QStringLiteral("old"));
    d.wdgType = QStringLiteral("Entry");
    d.wdgContent = QStringLiteral("Int");
    vgui_GuiElement f(host.frame, 0, 0, d);

    QVERIFY(!f.Label);
    QCOMPARE(f.bgWdg, QStringLiteral("white"));
    QCOMPARE(f.fgWdg, QStringLiteral("black"));
    QCOMPARE(f.fontWdg, QStringLiteral("Calibri 12"));
    QCOMPARE(f.widthWdg, 15);
    QCOMPARE(f.reliefWdg, QStringLiteral("solid"));
    QCOMPARE(f.borderWidthWdg, 1);
    QCOMPARE(f.padXWdg, 1);
    QCOMPARE(f.padYWdg, 1);
    QCOMPARE(f.step, ParamValue(1));
    QCOMPARE(f.decVals, 1);
    QCOMPARE(f.multiplier, ParamValue(1));
    // These three get no fallback value; they stay unset.
    QVERIFY(!f.minVal && !f.maxVal && !f.withKeyboard);
    // The field holds a list to dereference even though the descriptor named none.
    QCOMPARE(*f.opts, defaultParamOpts());
    QCOMPARE(d.updateVar->get(), QString());

    // What the entry shows follows those values.
    auto *entry = qobject_cast<QLineEdit *>(f.widget.data());
    // Ends the test here when the widget is of another class, before the null pointer is used
    // below.
    QVERIFY(entry);
    // The font text "Calibri 12" is split into family and size. QFont reports the family that was
    // asked for, so this holds on a machine without that font too.
    QCOMPARE(entry->font().family(), QStringLiteral("Calibri"));
    QCOMPARE(entry->font().pointSize(), 12);
    QCOMPARE(tk::cget(entry, "bg").toString(), QStringLiteral("white"));
    QCOMPARE(tk::cget(entry, "relief").toString(), QStringLiteral("solid"));
    QCOMPARE(tk::cget(entry, "borderwidth").toInt(), 1);
    QCOMPARE(tk::cget(entry, "padx").toInt(), 1);
    // Masked, because the alignment also carries a vertical flag that is of no interest here.
    QCOMPARE(entry->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

void TstParamDesc::defaultNoneMeansEmptyText()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    // A value that has to be gone afterwards; an empty variable would pass even if the field never
    // wrote to it.
    d.updateVar->set(QStringLiteral("something"));
    d.default_.reset();   // a key holding none is a missing key
    vgui_GuiElement f(host.frame, 0, 0, d);
    // The descriptor's default can be absent, the field's cannot: absence has become a value whose
    // text is empty.
    QCOMPARE(f.default_.text(), QString());
    QCOMPARE(d.updateVar->get(), QString());
}

void TstParamDesc::buttonsTakeCaptionBackgroundWithoutCaption()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.bgLabel = QStringLiteral("steelblue");
    // Asks for the keyboard button, so that there are three buttons whose colour can be compared.
    d.withKeyboard = keyboard_NUMPAD;
    vgui_GuiElement f(host.frame, 0, 0, d);
    QVERIFY(!f.Label);
    // The caption's colour is taken over although no caption is built, so the buttons may not
    // depend on the label widget for it.
    QCOMPARE(f.btnsBg, QStringLiteral("steelblue"));
    QCOMPARE(tk::cget(f.btnDec, "bg").toString(), QStringLiteral("steelblue"));
    QCOMPARE(tk::cget(f.btnInc, "bg").toString(), QStringLiteral("steelblue"));
    QCOMPARE(tk::cget(f.btnKeyboard, "bg").toString(), QStringLiteral("steelblue"));
    // The active colour does not follow bgLabel and keeps its own fallback.
    QCOMPARE(f.btnsActBg, QStringLiteral("grey"));
}

void TstParamDesc::keyboardKindZeroStillGivesAButton()
{
    Host host;
    ParamDesc qwerty = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    // What counts is whether withKeyboard is set at all, not whether its value is nonzero. The
    // second field below leaves it unset and gets no button.
    qwerty.withKeyboard = keyboard_QWERTY;
    vgui_GuiElement withKb(host.frame, 0, 0, qwerty);
    QVERIFY(withKb.btnKeyboard);
    QCOMPARE(tk::state(withKb.btnKeyboard), QStringLiteral("normal"));

    ParamDesc none = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    vgui_GuiElement withoutKb(host.frame, 1, 0, none);
    QVERIFY(!withoutKb.btnKeyboard);
}

void TstParamDesc::typeWithOnlyLabelGivesCaptionAlone()
{
    Host host;
    ParamDesc d;
    // With this set, the absent updateVar and wdgContent raise no error, unlike in
    // missingUpdateVarOrContentStopsConstruction, and the given wdgType is not taken over.
    d.onlyLabel = true;
    d.wdgType = QStringLiteral("Entry");
    d.labelTxt = QStringLiteral("Program");
    vgui_GuiElement f(host.frame, 0, 0, d);
    QVERIFY(f.Label);
    QCOMPARE(f.Label->text(), QStringLiteral("Program"));
    QVERIFY(!f.widgetType);
    QVERIFY(!f.updateVar);
    QVERIFY(!f.widget);
    QCOMPARE(f.currVal, ParamValue(0));
    // The caption was put at column 0, which leaves the position one column further on.
    QCOMPARE(f.colPos, 1);
}

void TstParamDesc::missingUpdateVarOrContentStopsConstruction_data()
{
    QTest::addColumn<bool>("withVar");
    QTest::addColumn<bool>("withContent");
    QTest::newRow("no updateVar") << false << true;
    QTest::newRow("no wdgContent") << true << false;
}

void TstParamDesc::missingUpdateVarOrContentStopsConstruction()
{
    QFETCH(bool, withVar);
    QFETCH(bool, withContent);
    Host host;
    ParamDesc d;
    d.withLabel = true;
    d.labelTxt = QStringLiteral("Torque");
    d.wdgType = QStringLiteral("SelectH");
    if (withVar)
        d.updateVar = TkVar::newString();
    if (withContent)
        d.wdgContent = QStringLiteral("Int");
    // A constructor that throws leaves no object, so no destructor runs to clear up what it had
    // already put in the frame.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, vgui_GuiElement(host.frame, 0, 0, d));
    // A caption built before the failure stays in the frame (only when the variable was there:
    // without it the failure comes first).
    const auto labels = host.frame->findChildren<QLabel *>();
    // The row without updateVar expects 0 labels, the row without wdgContent 1. Checking the
    // variable after building the caption would turn the 0 into 1.
    QCOMPARE(labels.size(), withVar ? 1 : 0);
}

void TstParamDesc::variablesAndOptionsSharedPlainValuesCopied()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Values"));
    d.opts = std::make_shared<QStringList>(QStringList{"Off", "On"});
    d.default_ = QStringLiteral("Off");
    d.labelTxt = QStringLiteral("Reverse");
    vgui_GuiElement f(host.frame, 0, 0, d);

    // Changed after construction: the field has to keep the texts it was built with.
    d.labelTxt = QStringLiteral("changed later");
    d.default_ = QStringLiteral("On");
    QCOMPARE(f.labelTxt, QStringLiteral("Reverse"));
    QCOMPARE(f.default_.text(), QStringLiteral("Off"));

    d.updateVar->set(QStringLiteral("On"));
    // The shown text follows a change made from outside, through the shared variable and without a
    // call on the field.
    QCOMPARE(qobject_cast<QLabel *>(f.widget.data())->text(), QStringLiteral("On"));

    // The table's option list is the field's option list.
    d.opts->append(QStringLiteral("Auto"));
    // The variable stands at "On", index 1 of Off, On, Auto, so one step up reaches index 2. With
    // a copy of the list taken at construction, "On" would be the last entry and "Auto" out of
    // reach.
    f.btnIncCb();
    QCOMPARE(d.updateVar->get(), QStringLiteral("Auto"));
}

QTEST_MAIN(TstParamDesc)
#include "tst_paramdesc.moc"
