#pragma once
// Every message box, question, integer prompt, file chooser and "open this document" of the
// tool goes through this service. The Qt implementation runs on the GUI thread (it goes
// through the GUI bridge itself, so any thread may call it and waits for the answer); the
// scripted implementation records each call and answers from a prepared list, for tests.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

// The window that the boxes asked from this thread belong to, while a scope lives: a box of
// the terminal or the chart window sits on that window; none means no parent. Scopes nest;
// each thread has its own.
class DialogParentScope {
public:
    explicit DialogParentScope(QWidget *parent);
    ~DialogParentScope();
    DialogParentScope(const DialogParentScope &) = delete;
    DialogParentScope &operator=(const DialogParentScope &) = delete;

private:
    QWidget *previous_;
};

// The parent the innermost scope of the calling thread names; nullptr outside every scope.
QWidget *dialogParent();

// The window that a box or chooser naming no parent belongs to: the main window. Such a box
// opens centred over it and stays above it, as the program's other windows do. None until
// set (a box then opens on the middle of the screen). Set and read on the GUI thread.
void setDefaultDialogParent(QWidget *window);

// A window in use: while a scope lives, the window it names (and every window that window lies
// in) is not removed by removeWindowWhenFree; the removal waits until the last scope has
// ended. Every box and chooser of the Qt service holds one on the window it sits on while it
// is open, and a window's close handler holds one on its own window while it runs, so that no
// window is destroyed under a box it owns or under its own handler. GUI thread.
class WindowInUse {
public:
    explicit WindowInUse(QWidget *window);
    ~WindowInUse();
    WindowInUse(const WindowInUse &) = delete;
    WindowInUse &operator=(const WindowInUse &) = delete;

private:
    std::vector<QPointer<QWidget>> windows_;
};

// True while a WindowInUse names this window or a window inside it. GUI thread.
bool windowInUse(const QWidget *window);

// Runs `remove` (which takes the window down) at once while nothing uses the window, else once
// the last box, chooser or handler using it has returned, from the event loop. A window
// destroyed meanwhile by other means is not removed again. GUI thread.
void removeWindowWhenFree(QWidget *window, std::function<void()> remove);

class DialogService {
public:
    virtual ~DialogService() = default;

    virtual void showError(const QString &title, const QString &text) = 0;
    virtual void showWarning(const QString &title, const QString &text) = 0;
    virtual void showInfo(const QString &title, const QString &text) = 0;
    // Closing the box counts as No.
    virtual bool askYesNo(const QString &title, const QString &text) = 0;
    // Starts empty, asks again on a non-integer; nothing on Cancel. `masked` hides the typing.
    virtual std::optional<long long> askInteger(const QString &title, const QString &prompt,
                                                bool masked) = 0;
    // Empty text when the user cancels.
    virtual QString saveFileName(const QString &title, const QString &filter,
                                 const QString &defaultSuffix) = 0;
    virtual QString openFileName(const QString &title, const QString &filter) = 0;
    // Opens a document with the desktop's default application; false when that fails.
    virtual bool openDocument(const QString &path) = 0;
};

// The service in use. Until one is set, the Qt implementation.
DialogService &dialogs();
void setDialogService(std::shared_ptr<DialogService> service);

class QtDialogService : public DialogService {
public:
    void showError(const QString &title, const QString &text) override;
    void showWarning(const QString &title, const QString &text) override;
    void showInfo(const QString &title, const QString &text) override;
    bool askYesNo(const QString &title, const QString &text) override;
    std::optional<long long> askInteger(const QString &title, const QString &prompt,
                                        bool masked) override;
    QString saveFileName(const QString &title, const QString &filter,
                         const QString &defaultSuffix) override;
    QString openFileName(const QString &title, const QString &filter) override;
    bool openDocument(const QString &path) override;
};

// For tests: records every call and returns prepared answers (defaults when none is queued:
// No, no integer, no file, document opened). Thread-safe.
class ScriptedDialogService : public DialogService {
public:
    enum class Kind { Error, Warning, Info, YesNo, Integer, SaveFile, OpenFile, OpenDocument };
    struct Call {
        Kind kind;
        QString title;
        QString text;    // message, prompt, name filter or document path
        bool masked = false;
        QString suffix;  // default suffix of a save chooser
        const QWidget *parent = nullptr;   // the parent scope of the calling thread
    };
    using Answer = std::variant<bool, std::optional<long long>, QString>;

    // Answers are taken in order by the calls that expect one (yes/no: bool; integer:
    // optional<long long>; file choosers: QString; openDocument: bool). An answer of another
    // type ends the test with a fatal message.
    void queueAnswer(Answer answer);
    std::vector<Call> calls() const;
    void clear();
    // Runs on the chooser's thread each time a save chooser opens, after the call is recorded
    // and before it answers: what happens while the user is still choosing. None by default.
    void setWhileSaveChooserOpen(std::function<void()> hook);
    // Runs on the box's thread each time a message box (error, warning, information) or a
    // yes/no question is shown, after the call is recorded and before a question takes its
    // answer: what holds while the user has the box in front of them.
    void setWhileBoxOpen(std::function<void(const Call &)> hook);

    void showError(const QString &title, const QString &text) override;
    void showWarning(const QString &title, const QString &text) override;
    void showInfo(const QString &title, const QString &text) override;
    bool askYesNo(const QString &title, const QString &text) override;
    std::optional<long long> askInteger(const QString &title, const QString &prompt,
                                        bool masked) override;
    QString saveFileName(const QString &title, const QString &filter,
                         const QString &defaultSuffix) override;
    QString openFileName(const QString &title, const QString &filter) override;
    bool openDocument(const QString &path) override;

private:
    std::optional<Answer> takeAnswer();
    void record(Call call);
    void recordBox(Call call);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::deque<Answer> answers_;
    std::function<void()> whileSaveChooserOpen_;
    std::function<void(const Call &)> whileBoxOpen_;
};
