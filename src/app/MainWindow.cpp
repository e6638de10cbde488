#include "app/MainWindow.h"
#include "app/FileCommands.h"

#include "app/ConnectedSystem.h"
#include "app/Download.h"
#include "app/ProgramEditorView.h"
#include "app/Quit.h"
#include "app/Scan.h"
#include "app/SettingsWindows.h"
#include "charts/gui/ChartWindow.h"
#include "terminal/TerminalFiles.h"
#include "terminal/gui/Manuals.h"
#include "terminal/gui/TerminalServices.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "app/Tessel.h"
#include "app/Upload.h"
#include "core/AtomicFile.h"
#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "core/Guarded.h"
#include "core/GuiBridge.h"
#include "link/InterfaceGui.h"
#include "widgets/TkWidgets.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>

#include <cstdlib>
#include <iostream>
#include <memory>

const QString LabelFrameStyle = QStringLiteral(
    "QGroupBox { color: %1; background-color: %2; }"
    " QGroupBox::title { color: %1; background-color: %2; font-family: \"Calibri\"; font-size: 11pt; }")
    .arg(QString::fromLatin1(mervantBlue), QString::fromLatin1(mervantCommonBg));

QPointer<QFrame> tessel_MainFrame;
QPointer<QFrame> tessel_LeftFrame;
QPointer<QFrame> tessel_RightFrame;
QPointer<QFrame> tessel_rightFrame_ProgLblFrame;
QPointer<QFrame> tessel_LeftFrame_Frame;
QPointer<QGroupBox> tessel_SettingsLabelFrame;
QPointer<QGroupBox> tessel_ActionsLabelFrame;
QPointer<QLabel> tessel_LogoContainer;
std::optional<QPixmap> tessel_Logo;

QPointer<TkButton> tessel_BtnOpts;
QPointer<TkButton> tessel_BtnSeqs;
QPointer<TkButton> tessel_BtnUpl;
QPointer<TkButton> tessel_BtnDnwl;
QPointer<TkButton> tessel_BtnSave;
QPointer<TkButton> tessel_BtnOpenQtuFile;
QPointer<TkButton> tessel_BtnOpen;
QPointer<TkButton> tessel_BtnOpenOpManual;

namespace {

std::unique_ptr<tessel_ProgramEditor> programEditor;
std::unique_ptr<interface_InterfaceGui> interfaceGui;

QPixmap readImage(const QString &path)
{
    QPixmap image(path);
    if (image.isNull())
        // The images are read relative to the working directory: say where we looked.
        throw tessel_StartupError("cannot read the image " + path.toStdString() + " in the folder "
                                  + QDir::currentPath().toStdString()
                                  + "; start Tessel from the repository's root folder, which "
                                    "holds imgs/");
    return image;
}

// A plain frame with a background colour.
QFrame *makeFrame(QWidget *parent, const QString &name, const QString &bg)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setAttribute(Qt::WA_StyledBackground, true);
    f->setProperty("bg", bg);
    tk::gridOf(f);
    return f;
}

// Places w in its parent's grid with outer space: padx on the left and right, padTop above and
// padBottom below (Tk's pady pair). The space stays the parent's colour.
void placePadded(QWidget *w, int row, int column, const QString &sticky, int padx, int padTop,
                 int padBottom)
{
    w->setProperty("padx", padx);
    w->setProperty("pady", padTop == padBottom ? QVariant(padTop)
                                               : QVariant(QStringLiteral("%1 %2").arg(padTop).arg(padBottom)));
    w->setStyleSheet(QStringLiteral("#%1 { background-color: %2; margin: %3px %4px %5px %4px; }")
                         .arg(w->objectName(), tkColor(w->property("bg").toString()).name())
                         .arg(padTop)
                         .arg(padx)
                         .arg(padBottom));
    Qt::Alignment a;
    const bool e = sticky.contains(QLatin1Char('e')), west = sticky.contains(QLatin1Char('w'));
    const bool n = sticky.contains(QLatin1Char('n')), s = sticky.contains(QLatin1Char('s'));
    if (!(e && west))
        a |= e ? Qt::AlignRight : west ? Qt::AlignLeft : Qt::AlignHCenter;
    if (!(n && s))
        a |= n ? Qt::AlignTop : s ? Qt::AlignBottom : Qt::AlignVCenter;
    tk::gridOf(w->parentWidget())->addWidget(w, row, column, 1, 1, a);
}

QGroupBox *makeLabelFrame(QWidget *parent, const QString &name, const QString &text, int row)
{
    auto *f = new QGroupBox(text, parent);
    f->setObjectName(name);
    f->setProperty("style", QStringLiteral("TLabelframe"));
    f->setProperty("padding", QStringLiteral("10"));
    tk::configure(f, {{QStringLiteral("borderwidth"), 2}, {QStringLiteral("relief"), QStringLiteral("solid")}});
    tk::gridOf(f)->setContentsMargins(10, 10, 10, 10);
    tk::grid(tk::gridOf(parent), f, row, 0, 1, 1, QStringLiteral("sew"), 10, 10);
    return f;
}

TkButton *makeActionButton(QGroupBox *frame, const QString &name, const QString &text, int column,
                           int row, int padx, std::function<void()> command)
{
    auto *b = new TkButton(frame);
    b->setObjectName(name);
    b->setText(text);
    const QFont font = tk::font(QStringLiteral("Calibri 12"));
    b->setFont(font);
    tk::configure(b, {{QStringLiteral("bg"), QString::fromLatin1(mervantBlue)},
                      {QStringLiteral("fg"), QString::fromLatin1(mervantWhite)}});
    // 22 characters wide and 2 text lines high, as the buttons are sized in text units.
    const QFontMetrics fm(font);
    b->setRequestedSize(tk::charsWidth(font, 22) + 8, 2 * fm.lineSpacing() + 8);
    b->setProperty("widthChars", 22);
    b->setProperty("heightLines", 2);
    b->command = std::move(command);
    tk::grid(tk::gridOf(frame), b, row, column, 1, 1, QString(), padx, 4);
    return b;
}

} // namespace

void tessel_StartUp()
{
    // 1. Services: the records come up with their defaults when their modules load. A write
    // that meets the file-size limit fails and is reported; it never ends the program.
    atomicFile_IgnoreFileSizeSignal();
    // 2. Constants are fixed at compile time; the windows start as none.
    popup.reset();
    progress.reset();
    tessel_InitTerminalWindowSize();

    // 3. The main window.
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("tessel_Root"));
    root->setAttribute(Qt::WA_StyledBackground, true);
    root->setStyleSheet(QStringLiteral("#tessel_Root { background-color: %1; border: 0px; }")
                            .arg(tkColor(mervantCommonBg).name()));
    root->setWindowTitle(tessel_Title);
    tessel_InstallQuit(root);
    tessel_Root = root;
    // Boxes that name no parent sit on the main window.
    setDefaultDialogParent(root);

    // 4. The autosave toggles' pictures.
    tessel_ToggleImage_Off = readImage(QStringLiteral("imgs/toggle_switch_off.png"));
    tessel_ToggleImage_On = readImage(QStringLiteral("imgs/toggle_switch_on.png"));

    // 5. Not resizable: the window keeps the size of its content.
    tk::gridOf(root)->setSizeConstraint(QLayout::SetFixedSize);

    // 6. The frames.
    tessel_MainFrame = makeFrame(root, QStringLiteral("tessel_MainFrame"), QStringLiteral("grey"));
    placePadded(tessel_MainFrame, 1, 0, QString(), 0, 1, 0);
    tessel_LeftFrame = makeFrame(tessel_MainFrame, QStringLiteral("tessel_LeftFrame"),
                                 QString::fromLatin1(mervantCommonBg));
    placePadded(tessel_LeftFrame, 0, 0, tk::kNsew, 0, 0, 0);
    tessel_RightFrame = makeFrame(tessel_MainFrame, QStringLiteral("tessel_RightFrame"),
                                  QString::fromLatin1(mervantCommonBg));
    placePadded(tessel_RightFrame, 0, 1, tk::kNsew, 0, 0, 0);
    tessel_rightFrame_ProgLblFrame = makeFrame(tessel_RightFrame, QStringLiteral("tessel_rightFrame_ProgLblFrame"),
                                               QString::fromLatin1(mervantCommonBg));
    placePadded(tessel_rightFrame_ProgLblFrame, 0, 0, tk::kNsew, 10, 10, 10);

    // 7-8. The program editor, its limits set before any controller is known.
    auto view = std::make_unique<tessel_ProgramEditorView>(tessel_rightFrame_ProgLblFrame, root);
    progs_ProgGui &editorWidgets = view->editor();
    programEditor = std::move(view);
    tessel_ProgGui = programEditor.get();
    tessel_ProgGui->setPrgLimits();
    fileCommands_setEditor(fileCommands_editorOf(editorWidgets));

    // 9. The interface panel; it opens no port or socket.
    tessel_LeftFrame_Frame = makeFrame(tessel_LeftFrame, QStringLiteral("tessel_LeftFrame_Frame"),
                                       QString::fromLatin1(mervantCommonBg));
    placePadded(tessel_LeftFrame_Frame, 0, 0, tk::kNsew, 10, 10, 10);
    interfaceGui = std::make_unique<interface_InterfaceGui>(tessel_LeftFrame_Frame, root);
    tessel_InterfGui = interfaceGui.get();

    // 10. No controller is connected.
    tessel_NewConnectedSystemData();

    // 11. The scan runs on the release of the left button over either Scan Now.
    const tk::Handler scan = [](const tk::Event &event) {
        runGuarded("scan", [&] { tessel_ScanForScrewDriver(event); });
    };
    tk::bind(tessel_InterfGui->btnEthScan, QStringLiteral("<ButtonRelease-1>"), scan);
    tk::bind(tessel_InterfGui->btnUsbScan, QStringLiteral("<ButtonRelease-1>"), scan);

    // 12. The themed style of every labelled frame.
    // Styles are shared by the whole program: the notebook's, set by the program editor above,
    // stay beside it.
    if (auto *app = qobject_cast<QApplication *>(QApplication::instance());
        app && !app->styleSheet().contains(LabelFrameStyle))
        app->setStyleSheet(app->styleSheet() + QLatin1Char('\n') + LabelFrameStyle);

    // 13. SETTINGS and ACTIONS.
    tessel_SettingsLabelFrame = makeLabelFrame(tessel_LeftFrame, QStringLiteral("tessel_SettingsLabelFrame"),
                                               QStringLiteral("SETTINGS"), 2);
    tessel_ActionsLabelFrame = makeLabelFrame(tessel_LeftFrame, QStringLiteral("tessel_ActionsLabelFrame"),
                                              QStringLiteral("ACTIONS"), 3);

    // 14. The product picture.
    tessel_Logo = readImage(QStringLiteral("imgs/Drivon.png"));
    tessel_LogoContainer = new QLabel(tessel_LeftFrame);
    tessel_LogoContainer->setObjectName(QStringLiteral("tessel_LogoContainer"));
    tessel_LogoContainer->setPixmap(*tessel_Logo);
    tessel_LogoContainer->setProperty("bg", QString::fromLatin1(mervantCommonBg));
    placePadded(tessel_LogoContainer, 4, 0, QString(), 0, 10, 30);

    // 15. The Modbus frame builder.
    tessel_MbObj = mb_MbClass();

    // 16-18. The settings windows' buttons and the transfers.
    tessel_Opts = nullptr;
    tessel_BtnOpts = makeActionButton(tessel_SettingsLabelFrame, QStringLiteral("tessel_BtnOpts"),
                                      QStringLiteral("GENERAL\nSETTINGS"), 0, 0, 4, tessel_OpenOptsPopup);
    tessel_Seqs = nullptr;
    tessel_BtnSeqs = makeActionButton(tessel_SettingsLabelFrame, QStringLiteral("tessel_BtnSeqs"),
                                      QStringLiteral("SEQUENCE\nSETTINGS"), 1, 0, 7, tessel_OpenSeqsPopup);
    tessel_BtnUpl = makeActionButton(tessel_ActionsLabelFrame, QStringLiteral("tessel_BtnUpl"),
                                     QStringLiteral("UPLOAD\nTO UNIT"), 0, 1, 4, tessel_UploadToUnitPopup);
    tessel_BtnDnwl = makeActionButton(tessel_ActionsLabelFrame, QStringLiteral("tessel_BtnDnwl"),
                                      QStringLiteral("DOWNLOAD\nFROM UNIT"), 1, 1, 7, tessel_DownloadFromUnitPopup);

    // 19. No results log, statistics or charts file chosen yet.
    tessel_PrintStringsFilePath.clear();
    tessel_StatisticsFilePath.clear();
    {
        std::lock_guard path(tessel_GraphsPathLock);
        tessel_GraphsCsvFilePath.clear();
    }

    // 20. The files.
    tessel_BtnSave = makeActionButton(tessel_ActionsLabelFrame, QStringLiteral("tessel_BtnSave"),
                                      QStringLiteral("SAVE TO FILE"), 0, 2, 4, [] { tessel_SaveUsbFile(); });
    tessel_BtnOpenQtuFile = makeActionButton(tessel_ActionsLabelFrame, QStringLiteral("tessel_BtnOpenQtuFile"),
                                             QStringLiteral("OPEN FILE"), 1, 2, 4, [] { tessel_OpenQtuFile(); });

    // 21-22. The chart and terminal state.
    tessel_InitChartState();
    tessel_InitTerminalState();
    tessel_TerminalSvc.root = tessel_Root;
    tessel_TerminalSvc.interfGui = tessel_InterfGui;
    tessel_TerminalSvc.mb = &tessel_MbObj;
    tessel_TerminalSvc.controllerConnected = [] { return tessel_ConnectedSystemData()->connected(); };
    tessel_TerminalSvc.resetConnectedSystemData = [] { resetConnectedSystemData(); };
    tessel_TerminalSvc.versionsString = TESSEL_VERSIONS_STRING;
    tessel_TerminalSvc.logActive = TESSEL_LOG_ACTIVE;
    tessel_TerminalSvc.rtuSleep = tessel_RtuSleep;
    tessel_TerminalSvc.tcpSleep = tessel_TcpSleep;
    tessel_TerminalSvc.startWorker = [](std::function<void()> body) { tessel_StartWorker(std::move(body)); };

    // 23. The terminal and the manuals.
    tessel_BtnOpen = makeActionButton(tessel_ActionsLabelFrame, QStringLiteral("tessel_BtnOpen"),
                                      QStringLiteral("OPEN TERMINAL"), 0, 3, 7, tessel_OpenTerminalPopup);
    tessel_BtnOpenOpManual = makeActionButton(tessel_ActionsLabelFrame, QStringLiteral("tessel_BtnOpenOpManual"),
                                              QStringLiteral("OPEN MANUALS"), 1, 3, 7, tessel_OpenPDFfiles);

    // 24. The window icon.
    const QIcon icon(readImage(QStringLiteral("imgs/favicon.ico")));
    root->setWindowIcon(icon);

    root->show();
}

void tessel_TearDown()
{
    // A transfer window left open when the program ends (its worker has ended by now).
    if (popup)
        delete popup->window();
    interfaceGui.reset();
    tessel_InterfGui = nullptr;
    delete tessel_Root.data();
    fileCommands_setEditor(fileCommands_headlessEditor());
    programEditor.reset();
    tessel_ProgGui = nullptr;
    tessel_Logo.reset();
    tessel_ToggleImage_Off.reset();
    tessel_ToggleImage_On.reset();
}

int tessel_Main(int argc, char **argv)
{
    QApplication app(argc, argv);
    guibridge::install();
    int rc = 1;
    try {
        tessel_StartUp();
        rc = app.exec();
    } catch (const std::exception &e) {
        std::cerr << "Tessel: " << e.what() << std::endl;
    }
    // A transfer still running ends at its next call to the window it no longer has.
    guibridge::shutdown();
    tessel_JoinWorkers();
    // What the terminal's file writer was handed goes in, unless a file does not answer.
    tessel_TerminalFilesFinish(TESSEL_QUIT_WAITS_FOR_FILES_MS);
    tessel_TearDown();
    // A file that does not answer holds the writer: the tool ends without it, and without the
    // program's clean-up, which the writer might still be using once the file answers.
    if (!tessel_TerminalFilesIdle()) {
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(rc);
    }
    return rc;
}
