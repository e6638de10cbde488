#pragma once
// Start-up and the main window: the left panel with the interface panel, the SETTINGS and
// ACTIONS buttons and the product picture, and the right panel with the program editor.
// The main window only builds views and wires buttons; every action lives in its own file.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <optional>
#include <stdexcept>

#include "widgets/TkWidgets.h"

// A start-up step that failed (an image that cannot be read); the program ends before its
// event loop.
class tessel_StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application style sheet: every labelled frame's border text and caption.
extern const QString LabelFrameStyle;

extern QPointer<QFrame> tessel_MainFrame;
extern QPointer<QFrame> tessel_LeftFrame;
extern QPointer<QFrame> tessel_RightFrame;
extern QPointer<QFrame> tessel_rightFrame_ProgLblFrame;
extern QPointer<QFrame> tessel_LeftFrame_Frame;
extern QPointer<QGroupBox> tessel_SettingsLabelFrame;
extern QPointer<QGroupBox> tessel_ActionsLabelFrame;
extern QPointer<QLabel> tessel_LogoContainer;
extern std::optional<QPixmap> tessel_Logo;   // read at start-up (no picture may exist before the application)

extern QPointer<TkButton> tessel_BtnOpts;
extern QPointer<TkButton> tessel_BtnSeqs;
extern QPointer<TkButton> tessel_BtnUpl;
extern QPointer<TkButton> tessel_BtnDnwl;
extern QPointer<TkButton> tessel_BtnSave;
extern QPointer<TkButton> tessel_BtnOpenQtuFile;
extern QPointer<TkButton> tessel_BtnOpen;
extern QPointer<TkButton> tessel_BtnOpenOpManual;

// Builds the main window and the state every operation shares, in start-up's order, and shows
// the window. Needs a QApplication and the installed GUI bridge; reads the images from imgs/
// in the working directory. Throws tessel_StartupError when an image cannot be read.
void tessel_StartUp();
// Destroys the main window and the shared objects (tests build the window again).
void tessel_TearDown();

// The whole program: start-up, the event loop, and a clean end of any transfer still running.
int tessel_Main(int argc, char **argv);
