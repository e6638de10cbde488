#pragma once
// SAVE TO FILE and OPEN FILE: the configuration held in memory (settings, 8 sequences, 64
// programs) to and from .qtu files, and the conversion of files of the older layout.
//
// Save: the shown program is stored into its own record, the duplicate checks run, the whole
// file image is built, and only then the user picks the file. The file is replaced only by a
// complete new file: a failed write leaves the old one as it was. Every failure but Cancel
// is reported in an "Error" box that names the cause.
//
// Open: at most one byte more than a current file is read, so any file of the wrong size is
// refused without being read whole. The version key goes into the settings record at once
// (as the controller's key code does after a download); everything else is read into a copy
// and replaces the records only when the whole file was read. A refused or failed open
// changes nothing else. The open never touches the controller link.
//
// All on the GUI thread; boxes and file choosers go through the dialog service.

#include "files/QtuFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class progs_ProgGui;

// What the commands need of the program editor.
struct FileCommandsEditor {
    // The number (1 to 64) of the program the fields show; empty when they show none.
    std::function<std::optional<int>()> shownProgram;
    // Stores the fields of the shown program into that program's own record (never another's).
    // False when it cannot, after telling the user; the save then stops.
    std::function<bool()> storeShownProgram;
    // After an open: shows the shown program's new values, applies the enable rules and
    // limits, clamps the stored programs to the limits and relabels the torques in the unit.
    std::function<void()> refresh;
};

// The program editor of the main window.
FileCommandsEditor fileCommands_editorOf(progs_ProgGui &editor);

// The editor operations of the program records alone, without widgets: the shown program is
// the one progs_CurrentProgramUpdVar names, its fields are the descriptors' value variables.
FileCommandsEditor fileCommands_headlessEditor();

// The SAVE TO FILE command.
void tessel_SaveUsbFile(const FileCommandsEditor &editor);

// The OPEN FILE command. A file of the older layout is converted and then offered for saving
// at once.
void tessel_OpenQtuFile(const FileCommandsEditor &editor);

// The editor the buttons' commands use: start-up sets the main window's program editor
// (fileCommands_editorOf); until then the headless one.
void fileCommands_setEditor(FileCommandsEditor editor);

// The button commands: the two commands above with that editor.
void tessel_SaveUsbFile();
void tessel_OpenQtuFile();

// Reads a file of the older layout (13024 bytes, or the first 13024 bytes of a longer file)
// into `into`. False when the data end before the last program.
bool tessel_OpenQtuFile_from_v24tov35(std::span<const std::uint8_t> fileData, files_Records &into);
