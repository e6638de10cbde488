#pragma once
// The files the terminal's two autosaves write: a chooser of the terminal refuses the one the
// other autosave is writing, or is being switched on to, however its name is spelled, so that
// the two never share a file and no save writes over one.
#include <QString>

#include <optional>

class QWidget;

// Whose chooser asks: the log autosave's, the curves autosave's, or a save that is no autosave
// (Save Statistics), which must write over neither autosave's file.
enum class tessel_AutosaveOf { Log, Graphs, NoAutosave };

// Why `chosen` is refused for a save or autosave of `self`: it is the file the other autosave
// (either, for NoAutosave) is writing, or the file Autosave Graphs was chosen to write while its
// switch-on waits for the charts lock; writing it there would empty that file, or mix two kinds
// of record in it. The text of the box that says so; empty when the file is free. GUI thread.
QString tessel_FileOfAnotherAutosave(const QString &chosen, tessel_AutosaveOf self);

// Autosave Graphs was switched on to `chosen`, which it writes once it has the charts lock:
// other choosers refuse that file from now on, until the switch-on has run (empty: it has).
// GUI thread.
void tessel_GraphsAutosaveSwitchingOnTo(const QString &chosen);

// One of the terminal's save choosers (GUI thread), on `parent`: the chosen file, or nothing
// when cancelled or refused. A file refused for `self` (tessel_FileOfAnotherAutosave) gets a box
// titled refusedTitle that says why, and *refused is set. While the chooser and that box are
// open no box of the saves opens over them.
std::optional<QString> tessel_ChooseTerminalFile(QWidget *parent, const QString &title, const QString &filter,
                                                 const QString &suffix, tessel_AutosaveOf self,
                                                 const QString &refusedTitle, bool *refused = nullptr);
