#include "core/FileSettle.h"

#include "core/AtomicFile.h"
#include "core/FileAside.h"
#include "core/FileTurn.h"
#include "core/PosixIo.h"
#include "core/SameFile.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace fileturn;

FileTurnOutcome settleFileOrSetItAside(const QString &path, FileAppendWait wait,
                                       const std::function<FileTurnPlan(const QByteArray &text)> &plan)
{
    using Act = FileTurnPlan::Act;
    FileTurnOutcome out;
    // A file that lacks nothing needs no turn: read as it stands, it is left alone, and another
    // program's lock on it brings no failure for a write that was never needed.
    if (const std::optional<QByteArray> asItStands = readWithoutTurn(path);
        asItStands && plan(*asItStands).act == Act::Nothing)
        return out;
    // A file set aside leaves the name free: the plan is asked again for the file made there, as
    // for a file another program put at the name while this one was judged.
    for (int round = 0; round < 3; ++round) {
        std::optional<Act> done;
        bool judgeAgain = false;
        out.failure = inTurnAt(path, wait, true, [&](const OpenedForAppend &opened) -> std::optional<FileAppendFailure> {
            const std::optional<QByteArray> text = readWhole(opened.fd);
            if (!text) {
                const int error = errno;
                leaveAsFound(opened);
                return FileAppendFailure{QStringLiteral("Cannot read \"%1\": %2").arg(path, systemText(error)), {}};
            }
            const FileTurnPlan wanted = plan(*text);
            done = wanted.act;
            std::optional<FileAppendFailure> failed;
            switch (wanted.act) {
            case Act::Nothing:
                leaveAsFound(opened);
                break;
            case Act::Append:
                failed = appendInTurn(path, opened, wanted.data);
                break;
            case Act::Replace: {
                // Still in the turn: the old file keeps its lock until the new one has its name,
                // so an append waiting for it finds the new file at the name and opens that. Only
                // the file judged is replaced: another one put at the name meanwhile is judged anew.
                struct stat judged {};
                if (::fstat(opened.fd, &judged) != 0) {
                    const int error = errno;
                    leaveAsFound(opened);
                    return FileAppendFailure{QStringLiteral("Cannot read \"%1\": %2").arg(path, systemText(error)), {}};
                }
                const JudgedReplace replace = replaceJudgedFile(path, wanted.data, fileIdOf(judged));
                if (replace.replaced)
                    out.notSynced = replace.error;
                ::close(opened.fd);
                if (replace.judgedGone)
                    judgeAgain = true;
                else if (!replace.replaced)
                    failed = FileAppendFailure{replace.error, {}};
                break;
            }
            case Act::SetAside: {
                // The file a link at the name leads to is the one set aside; the link stays.
                QString error;
                if (const std::optional<QString> aside = setFileAside(placeNameLeadsTo(path).value_or(path), &error))
                    out.setAside << *aside;
                ::close(opened.fd);
                if (!error.isEmpty())
                    failed = FileAppendFailure{error, {}};
                break;
            }
            }
            return failed;
        });
        if (out.failure || (done != Act::SetAside && !judgeAgain))
            return out;
    }
    out.failure = FileAppendFailure{QStringLiteral("Cannot write \"%1\": the name kept leading to another file").arg(path), {}};
    return out;
}
