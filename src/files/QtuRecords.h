#pragma once
// The configuration held in memory, as one value the file codec reads into and writes from.
// An open reads into a snapshot and puts it back only when the whole file was read, so a file
// that fails half-way leaves the records as they were.

#include "files/QtuFile.h"

// The settings record, the eight sequences, the 64 programs and the editor's torque unit.
// The programs must be initialised (64 records).
files_Records files_snapshot();

// Replaces those records' values with the snapshot's, and the editor's torque unit with its
// `torqueUnit`. The records stay the same objects: whoever holds one sees the new values.
void files_commit(const files_Records &records);
