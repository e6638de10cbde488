#pragma once
// The files the terminal's two autosaves write: a chooser of the terminal refuses the one the
// other autosave is writing, however its name is spelled, so that the two never share a file and
// no save writes over one.
#include <QString>

// Whose chooser asks: the log autosave's, the curves autosave's, or a save that is no autosave
// (Save Statistics), which must write over neither autosave's file.
enum class tessel_AutosaveOf { Log, Graphs, NoAutosave };

// Why `chosen` is refused for a save or autosave of `self`: it is the file the other autosave
// (either, for NoAutosave) is writing, and writing it there would empty that file, or mix two
// kinds of record in it. The text of the box that says so; empty when the file is free. GUI
// thread.
QString tessel_FileOfAnotherAutosave(const QString &chosen, tessel_AutosaveOf self);
