#pragma once
// The settling of a file that others share (an autosaved file): judged by what it holds, within
// this writer's turn at it, the file gets what it lacks, is written anew, or, when it is the
// user's own, is moved aside under a numbered name. The judging is the caller's plan.

#include "core/FileAppend.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a writer does with a file it shares once it is its turn, judged by what the file holds.
struct FileTurnPlan {
    enum class Act {
        Nothing,    // the file lacks nothing: nothing is written
        Append,     // data goes on at its end
        Replace,    // data is the file's new text, put in place whole (what it keeps of the old
                    // text is the planner's to keep)
        SetAside,   // the file is kept under the first free numbered name; the plan is then
                    // asked again for the empty file made at the name
    };
    Act act = Act::Nothing;
    QByteArray data;
};

struct FileTurnOutcome {
    std::optional<FileAppendFailure> failure;   // nothing was written, or the append was cut back
    QStringList setAside;                       // where files found at the name were kept
    // The new text is at the name, but the folder naming it could not be put on the disk: why.
    QString notSynced;
};

// Takes this writer's turn at the file the name leads to (as appendToFileWhole does, making an
// empty one when there is none), reads what it holds, and does what `plan` makes of that text
// (which may be to move the user's file at the name aside),
// all within the turn: no other copy's append lands between the reading and the writing, and a
// replace never takes out what another copy appended meanwhile. A file the plan finds lacking
// nothing as it stands is left alone without a turn, so a file another program holds locked
// brings no failure for nothing. A Replace is written beside the file and renamed over it
// (replaceJudgedFile, which replaces only the file judged); an Append is cut back on failure; a SetAside keeps the file a link at the
// name leads to, the link staying. Only a regular file is read or written.
FileTurnOutcome settleFileOrSetItAside(const QString &path, FileAppendWait wait,
                                       const std::function<FileTurnPlan(const QByteArray &text)> &plan);
