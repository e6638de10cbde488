// SAVE TO FILE and OPEN FILE with the program editor of the main window: what the user typed
// reaches the file and only the shown program's record, and a file opened and saved again is
// written back as it was read, also where the editor cannot show a value exactly.

#include "support_qtufiles.h"

#include "app/FileCommands.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "files/QtuRecords.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "programs/gui/ProgGui.h"
#include "settings/Opts.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace qtutest;
using Kind = ScriptedDialogService::Kind;

class TestFileCommandsEditor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typedValueGoesIntoTheShownProgramOnly();
    void openThenSaveWritesBackWhatItRead();
    void openShowsTheShownProgramInTheFilesUnit();
    void openShowsTheShownProgramAsItsCheckLeavesIt();
    void saveStopsAtAFieldTheStoreRefuses();

private:
    void save(const QString &file);
    void open(const QString &file);

    std::shared_ptr<ScriptedDialogService> dialogs_;
    std::unique_ptr<QTemporaryDir> dir_;
    QWidget *window_ = nullptr;
    std::unique_ptr<progs_ProgGui> gui_;
};

void TestFileCommandsEditor::init()
{
    if (!guibridge::isInstalled())
        guibridge::install();
    dialogs_ = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs_);
    dir_ = std::make_unique<QTemporaryDir>();
    resetRecords();
    window_ = new QWidget;
    auto *frame = new QWidget(window_);
    (new QVBoxLayout(window_))->addWidget(frame);
    gui_ = std::make_unique<progs_ProgGui>(frame, window_);
    gui_->setPrgLimits(nullptr);
    window_->show();
}

void TestFileCommandsEditor::cleanup()
{
    gui_.reset();
    delete window_;
    window_ = nullptr;
    progs_TorqueLimitInd = 0;
    setDialogService(nullptr);
}

void TestFileCommandsEditor::save(const QString &file)
{
    dialogs_->clear();
    dialogs_->queueAnswer(dir_->filePath(file));
    tessel_SaveUsbFile(fileCommands_editorOf(*gui_));
}

void TestFileCommandsEditor::open(const QString &file)
{
    dialogs_->clear();
    dialogs_->queueAnswer(dir_->filePath(file));
    tessel_OpenQtuFile(fileCommands_editorOf(*gui_));
}

void TestFileCommandsEditor::typedValueGoesIntoTheShownProgramOnly()
{
    progs_CurrentProgramUpdVar->set("5");
    gui_->LoadNewProg();
    QCOMPARE(gui_->programSelected, 5);
    progsdict_TorqueTargDict.updateVar->set("1.5");
    progs_CurrentProgramUpdVar->set("9");   // typed in the number field, not navigated to

    save("setup.qtu");
    QCOMPARE(dialogs_->calls().back().text, QString("Setup file saved correctly."));
    const QByteArray saved = readFile(dir_->filePath("setup.qtu"));
    QCOMPARE(saved.mid(prgBlock(5), 4), QByteArray::fromHex("96000000"));
    QCOMPARE(saved.mid(prgBlock(9), 4), QByteArray::fromHex("32000000"));
    QVERIFY(progs_Programs[4].valuesArray[0] == UtilityValue(std::int64_t(150)));
    QVERIFY(progs_Programs[8].valuesArray[0] == UtilityValue(std::int64_t(50)));
}

void TestFileCommandsEditor::openThenSaveWritesBackWhatItRead()
{
    // A configuration within the editor's limits, from which program 1, the shown one, holds
    // values the editor cannot show exactly.
    QByteArray file = files_encodeQtu(files_snapshot()).bytes;
    QCOMPARE(file.size(), 15072);
    put(file, prgBlock(1), {0x32, 0x00, 0x93, 0x00});      // 50.0147 cNm
    put(file, prgBlock(1) + 141, {5});                     // rotation outside its two options
    QByteArray description(30, '\0');
    description.replace(0, 4, "AB  ");
    file.replace(prgBlock(1) + 146, 30, description);      // trailing blanks
    QVERIFY(writeFile(dir_->filePath("in.qtu"), file));

    open("in.qtu");
    QCOMPARE(dialogs_->calls().back().text, QString("Setup file loaded correctly."));
    QCOMPARE(progsdict_TorqueTargDict.updateVar->get(), QString("0.5"));
    save("out.qtu");
    QCOMPARE(dialogs_->calls().back().text, QString("Setup file saved correctly."));

    const QByteArray out = readFile(dir_->filePath("out.qtu"));
    QCOMPARE(out.size(), file.size());
    for (int i = 0; i < file.size(); ++i)
        if (out[i] != file[i])
            QFAIL(qPrintable(QString("byte %1: read %2, written %3").arg(i).arg(quint8(file[i])).arg(quint8(out[i]))));
}

void TestFileCommandsEditor::openShowsTheShownProgramInTheFilesUnit()
{
    progs_CurrentProgramUpdVar->set("3");
    gui_->LoadNewProg();
    QByteArray file = files_encodeQtu(files_snapshot()).bytes;
    put(file, 202, {2});                                   // lbf.in
    put(file, prgBlock(3), {0x96, 0, 0, 0});               // 150 cNm
    QVERIFY(writeFile(dir_->filePath("in.qtu"), file));

    open("in.qtu");
    QCOMPARE(dialogs_->calls().back().text, QString("Setup file loaded correctly."));
    QCOMPARE(gui_->programSelected, 3);
    QCOMPARE(progsdict_TorqueTargDict.updateVar->get(), QString("13.28"));
    QVERIFY2(gui_->progsParamsWdg[0]->labelTxtVar->get().endsWith("[lbf.in]"),
             qPrintable(gui_->progsParamsWdg[0]->labelTxtVar->get()));
}

void TestFileCommandsEditor::openShowsTheShownProgramAsItsCheckLeavesIt()
{
    // A file whose shown program holds a ramp above what the editor allows (3.0 s with Ramp
    // On): the open checks the program before it shows it, so the field shows what its record
    // holds and a save writes that value, not the one the file brought.
    files_Records records = files_snapshot();
    records.programs[0][14] = std::int64_t(1);   // Ramp On
    records.programs[0][27] = 5.0;               // Ramp
    const files_Image image = files_encodeQtu(records);
    QVERIFY(image.ok());
    QVERIFY(writeFile(dir_->filePath("in.qtu"), image.bytes));

    open("in.qtu");
    QCOMPARE(dialogs_->calls().back().text, QString("Setup file loaded correctly."));
    QCOMPARE(progs_Programs[0].valuesArray[27], UtilityValue(3.0));
    QCOMPARE(progsdict_RampDict.updateVar->get(), QString("3.0"));
    save("out.qtu");
    QCOMPARE(dialogs_->calls().back().text, QString("Setup file saved correctly."));
    QCOMPARE(progs_Programs[0].valuesArray[27], UtilityValue(3.0));
}

void TestFileCommandsEditor::saveStopsAtAFieldTheStoreRefuses()
{
    // A text that reached a field without its evaluation (none does from the user) cannot be
    // stored: the save says which field and writes no file, rather than a file holding the
    // record's older value behind a field that shows another. A name waits for the chooser,
    // so that a save that went on would write the file.
    progsdict_RampDict.updateVar->set("nan");
    const struct {
        const char *editor;
        FileCommandsEditor commands;
    } editors[] = {{"the main window's editor", fileCommands_editorOf(*gui_)},
                   {"the headless editor", fileCommands_headlessEditor()}};
    for (const auto &e : editors) {
        const QString path = dir_->filePath("refused.qtu");
        dialogs_->clear();
        dialogs_->queueAnswer(path);
        tessel_SaveUsbFile(e.commands);
        QVERIFY2(!QFileInfo::exists(path), e.editor);
        const auto calls = dialogs_->calls();
        QVERIFY2(calls.size() == 1, e.editor);
        QCOMPARE(calls.back().kind, Kind::Error);
        QCOMPARE(calls.back().title, QString("Error"));
        QCOMPARE(calls.back().text, QString("Invalid value for \" Ramp\", program: 1"));
    }
}

QTEST_MAIN(TestFileCommandsEditor)
#include "tst_filecommands_editor.moc"
