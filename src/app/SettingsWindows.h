#pragma once
// The general-settings and sequence-settings windows of the main window: modal windows that
// hold a new settings or sequence editor each time they open, placed 20 pixels right of and
// below the main window, and closed (by Close or by the window manager) through closePopup.
//
// The general-settings window opens behind the passcode the settings in memory hold (typed
// hidden), after storing the shown program. Its Save copies the rows into the settings record;
// its unit arrows switch the program editor's torque unit at once and write it into the
// record without waiting for Save. GUI thread only.

class opts_OptsGui;
class seqs_SeqsGui;

// The command of GENERAL SETTINGS.
void tessel_OpenOptsPopup();
// The command of SEQUENCE SETTINGS.
void tessel_OpenSeqsPopup();

// The editor of the settings window opened last, or null once that window is closed.
opts_OptsGui *tessel_OptsEditor();
// The editor of the sequence window opened last, or null once that window is closed.
seqs_SeqsGui *tessel_SeqsEditor();

// The handlers the general-settings window wires to its editor.
void saveAll();
void toggleSaveBtnColor();
void btnIncUnitConv();
void btnDecUnitConv();
