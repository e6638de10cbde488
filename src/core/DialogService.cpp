#include "core/DialogService.h"

#include "core/Guarded.h"
#include "core/GuiBridge.h"
#include "core/NumberText.h"
#include "core/ScreenFit.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <unordered_map>

// ---- the parent of the boxes a thread asks for ---------------------------------------------

namespace {
thread_local QWidget *currentParent = nullptr;
} // namespace

DialogParentScope::DialogParentScope(QWidget *parent) : previous_(currentParent)
{
    currentParent = parent;
}

DialogParentScope::~DialogParentScope()
{
    currentParent = previous_;
}

QWidget *dialogParent()
{
    return currentParent;
}

namespace {
QPointer<QWidget> &defaultParentSlot()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void setDefaultDialogParent(QWidget *window)
{
    defaultParentSlot() = window;
}

// ---- windows in use ---------------------------------------------------------------------------

namespace {

struct Use {
    int count = 0;
    QMetaObject::Connection gone;   // forgets the window when something destroys it all the same
};

// GUI thread only, as every window.
std::unordered_map<const QWidget *, Use> &uses()
{
    static auto *u = new std::unordered_map<const QWidget *, Use>;
    return *u;
}

struct AwaitedRemoval {
    QPointer<QWidget> window;
    std::function<void()> remove;
};

std::vector<AwaitedRemoval> &awaitedRemovals()
{
    static auto *r = new std::vector<AwaitedRemoval>;
    return *r;
}

bool removalsScheduled = false;

// Runs the removals whose windows nothing uses any more; a window destroyed meanwhile by other
// means is dropped from the list.
void runFreeRemovals()
{
    removalsScheduled = false;
    std::vector<AwaitedRemoval> due;
    auto &awaited = awaitedRemovals();
    for (auto it = awaited.begin(); it != awaited.end();) {
        if (!it->window) {
            it = awaited.erase(it);
        } else if (!windowInUse(it->window)) {
            due.push_back(std::move(*it));
            it = awaited.erase(it);
        } else {
            ++it;
        }
    }
    // Each removal on its own: one that fails leaves the others to run.
    for (AwaitedRemoval &r : due)
        if (r.window && r.remove)
            runGuarded("removing a window", r.remove);
}

// From the event loop, not from inside the box or handler that has just returned: its caller
// may still be running code of the window.
void scheduleFreeRemovals()
{
    if (removalsScheduled || awaitedRemovals().empty() || !qApp)
        return;
    removalsScheduled = true;
    QTimer::singleShot(0, qApp, runFreeRemovals);
}

} // namespace

WindowInUse::WindowInUse(QWidget *window)
{
    for (QWidget *w = window ? window->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        Use &use = uses()[w];
        if (use.count++ == 0)
            use.gone = QObject::connect(w, &QObject::destroyed, [w] { uses().erase(w); });
        windows_.emplace_back(w);
    }
}

WindowInUse::~WindowInUse()
{
    for (const QPointer<QWidget> &w : windows_) {
        if (!w)
            continue;
        auto it = uses().find(w.data());
        if (it == uses().end())
            continue;
        if (--it->second.count == 0) {
            QObject::disconnect(it->second.gone);
            uses().erase(it);
        }
    }
    scheduleFreeRemovals();
}

bool windowInUse(const QWidget *window)
{
    const auto it = uses().find(window);
    return it != uses().end() && it->second.count > 0;
}

void removeWindowWhenFree(QWidget *window, std::function<void()> remove)
{
    if (!window || !remove)
        return;
    if (!windowInUse(window)) {
        remove();
        return;
    }
    awaitedRemovals().push_back({window, std::move(remove)});
}

// ---- the service in use ---------------------------------------------------------------------

namespace {

struct ServiceSlot {
    std::mutex mutex;
    std::shared_ptr<DialogService> current;
    // A replaced service may still be in use by a caller holding the reference dialogs()
    // gave out; keep it alive.
    std::vector<std::shared_ptr<DialogService>> retired;
};

ServiceSlot &slot()
{
    static ServiceSlot *s = new ServiceSlot;
    return *s;
}

} // namespace

DialogService &dialogs()
{
    ServiceSlot &s = slot();
    std::lock_guard lock(s.mutex);
    if (!s.current)
        s.current = std::make_shared<QtDialogService>();
    return *s.current;
}

void setDialogService(std::shared_ptr<DialogService> service)
{
    ServiceSlot &s = slot();
    std::lock_guard lock(s.mutex);
    if (s.current)
        s.retired.push_back(std::move(s.current));
    s.current = std::move(service);
}

// ---- Qt dialogs -----------------------------------------------------------------------------

namespace {

// A box or dialog that opens wholly on the screen, as Tk places its message boxes: centred on
// the window it belongs to (the main window when it names none; the screen when there is no
// main window), then shifted back in where it would reach past an edge of the screen's
// available area. A box takes its final size only as it is shown (a message box wraps its text
// then), so it is placed there, before it is on the screen, by the frame of the window it
// belongs to; a dialog that can be resized may get a larger frame (a resize handle), so once
// the window manager has framed it, it is kept on the screen by its own frame.
template <class Dialog>
class OnScreen : public Dialog {
public:
    using Dialog::Dialog;

protected:
    void showEvent(QShowEvent *event) override
    {
        Dialog::showEvent(event);
        const QWidget *owner = this->parentWidget() ? this->parentWidget()->window() : nullptr;
        frame_ = screenfit::frameMargins(owner ? owner->windowHandle() : nullptr);
        // The screen of the window it belongs to, even where that window reaches past its edge.
        const QScreen *screen = owner ? owner->screen() : this->screen();
        area_ = screen ? screen->availableGeometry() : QRect();
        QRect inside(QPoint(), this->size());
        inside.moveCenter(owner ? owner->geometry().center() : area_.center());
        this->setGeometry(screenfit::keptOnScreen(inside, frame_, area_));
        screenfit::whileFraming(this, [this] { keepOwnFrameOnScreen(); });
    }

private:
    void keepOwnFrameOnScreen()
    {
        const QWindow *handle = this->windowHandle();
        const QMargins real = handle && this->isVisible() ? handle->frameMargins() : QMargins();
        if (real.isNull() || real == frame_)
            return;
        frame_ = real;
        this->setGeometry(screenfit::keptOnScreen(this->geometry(), real, area_));
    }

    QMargins frame_;
    QRect area_;
};

using Box = OnScreen<QMessageBox>;

// Runs a box or chooser made on the heap, with the window it sits on as its parent, to its end,
// then `read`s its answer and deletes it. The window is in use meanwhile, so it is not removed
// under the box; a window destroyed by other means all the same takes the box with it, which
// then counts as cancelled (No, no value, no file) and `read` does not run.
template <class Dialog, class Read>
void runModal(Dialog *dialog, Read read)
{
    const QPointer<Dialog> guard(dialog);
    const WindowInUse owner(dialog->parentWidget());
    const int result = dialog->exec();
    if (!guard)
        return;
    read(*dialog, result);
    delete dialog;
}

// The window a box sits on: the one it names, else the main window while that is on the
// screen. GUI thread.
QWidget *ownerOf(const QPointer<QWidget> &named)
{
    if (named)
        return named.data();
    QWidget *main = defaultParentSlot().data();
    return main && main->isVisible() ? main : nullptr;
}

void showBox(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    const QPointer<QWidget> parent = dialogParent();
    guibridge::invoke([&] {
        auto *box = new Box(icon, title, text, QMessageBox::Ok, ownerOf(parent));
        box->setTextFormat(Qt::PlainText);
        runModal(box, [](Box &, int) {});
    });
}

// The integer prompt: stays open until the text is a whole number or the user cancels.
class IntegerDialog : public OnScreen<QDialog> {
public:
    IntegerDialog(const QString &title, const QString &prompt, bool masked, QWidget *parent)
        : OnScreen<QDialog>(parent)
    {
        setWindowTitle(title);
        auto *layout = new QVBoxLayout(this);
        auto *label = new QLabel(prompt, this);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        edit_ = new QLineEdit(this);
        if (masked)
            edit_->setEchoMode(QLineEdit::Password);
        layout->addWidget(edit_);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &IntegerDialog::tryAccept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    std::optional<long long> value() const { return value_; }

private:
    void tryAccept()
    {
        const auto whole = numtext::parseWhole(edit_->text().toStdString());
        const auto v = whole ? whole->toInt64() : std::nullopt;
        if (!v) {
            const QPointer<IntegerDialog> self(this);
            auto *box = new Box(QMessageBox::Warning, QStringLiteral("Illegal value"),
                                QStringLiteral("Not an integer.\nPlease try again"), QMessageBox::Ok, this);
            box->setTextFormat(Qt::PlainText);
            runModal(box, [](Box &, int) {});
            if (!self)
                return;
            edit_->selectAll();
            edit_->setFocus();
            return;
        }
        value_ = static_cast<long long>(*v);
        accept();
    }

    QLineEdit *edit_ = nullptr;
    std::optional<long long> value_;
};

// Keeps a save chooser's accept button reading Save. The stock chooser relabels it "Open"
// while the name typed or picked is a folder (pressing it then opens the folder, as it does
// in the platform's save dialogs); a save dialog still says Save there. A platform's own
// dialog has no such button: nothing is done then.
class SaveLabelKeeper : public QObject {
public:
    explicit SaveLabelKeeper(QFileDialog *dialog) : QObject(dialog), dialog_(dialog)
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == dialog_ && event->type() == QEvent::Show && !button_) {
            auto *box = dialog_->findChild<QDialogButtonBox *>();
            if (QPushButton *save = box ? box->button(QDialogButtonBox::Save) : nullptr) {
                button_ = save;
                text_ = QFileDialog::tr("&Save");
                save->setText(text_);
                save->installEventFilter(this);
            }
            return false;
        }
        if (watched != button_ || !button_)
            return false;
        // A button on its way out is no push button any more.
        auto *save = qobject_cast<QPushButton *>(watched);
        if (save && save->text() != text_
            && (event->type() == QEvent::Paint || event->type() == QEvent::LayoutRequest
                || event->type() == QEvent::UpdateRequest))
            save->setText(text_);   // put back before the button draws itself
        return false;
    }

private:
    QObject *dialog_;   // compared while it may be on its way out: no QFileDialog pointer
    QPointer<QObject> button_;
    QString text_;
};

using Chooser = OnScreen<QFileDialog>;

// Reads the file a chooser ended on into `name`; none when it was cancelled.
auto chosenFile(QString &name)
{
    return [&name](Chooser &dlg, int answer) {
        if (answer == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            name = dlg.selectedFiles().constFirst();
    };
}

} // namespace

void QtDialogService::showError(const QString &title, const QString &text)
{
    showBox(QMessageBox::Critical, title, text);
}

void QtDialogService::showWarning(const QString &title, const QString &text)
{
    showBox(QMessageBox::Warning, title, text);
}

void QtDialogService::showInfo(const QString &title, const QString &text)
{
    showBox(QMessageBox::Information, title, text);
}

bool QtDialogService::askYesNo(const QString &title, const QString &text)
{
    bool yes = false;
    const QPointer<QWidget> parent = dialogParent();
    guibridge::invoke([&] {
        auto *box = new Box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                            ownerOf(parent));
        box->setTextFormat(Qt::PlainText);
        box->setEscapeButton(QMessageBox::No);
        runModal(box, [&](Box &, int answer) { yes = answer == QMessageBox::Yes; });
    });
    return yes;
}

std::optional<long long> QtDialogService::askInteger(const QString &title, const QString &prompt,
                                                     bool masked)
{
    std::optional<long long> result;
    const QPointer<QWidget> parent = dialogParent();
    guibridge::invoke([&] {
        runModal(new IntegerDialog(title, prompt, masked, ownerOf(parent)),
                 [&](IntegerDialog &dlg, int answer) {
                     if (answer == QDialog::Accepted)
                         result = dlg.value();
                 });
    });
    return result;
}

QString QtDialogService::saveFileName(const QString &title, const QString &filter,
                                      const QString &defaultSuffix)
{
    QString name;
    const QPointer<QWidget> parent = dialogParent();
    guibridge::invoke([&] {
        auto *dlg = new Chooser(ownerOf(parent), title);
        dlg->setNameFilter(filter);
        dlg->setDefaultSuffix(defaultSuffix);
        dlg->setFileMode(QFileDialog::AnyFile);
        dlg->setAcceptMode(QFileDialog::AcceptSave);
        // A chosen file that exists is replaced only after the user has said so.
        dlg->setOption(QFileDialog::DontConfirmOverwrite, false);
        new SaveLabelKeeper(dlg);
        runModal(dlg, chosenFile(name));
    });
    return name;
}

QString QtDialogService::openFileName(const QString &title, const QString &filter)
{
    QString name;
    const QPointer<QWidget> parent = dialogParent();
    guibridge::invoke([&] {
        auto *dlg = new Chooser(ownerOf(parent), title);
        dlg->setNameFilter(filter);
        dlg->setAcceptMode(QFileDialog::AcceptOpen);
        dlg->setFileMode(QFileDialog::ExistingFile);
        runModal(dlg, chosenFile(name));
    });
    return name;
}

bool QtDialogService::openDocument(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    bool opened = false;
    guibridge::invoke([&] { opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    return opened;
}

// ---- scripted answers for tests -------------------------------------------------------------

void ScriptedDialogService::queueAnswer(Answer answer)
{
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

std::vector<ScriptedDialogService::Call> ScriptedDialogService::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

void ScriptedDialogService::setWhileSaveChooserOpen(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    whileSaveChooserOpen_ = std::move(hook);
}

void ScriptedDialogService::setWhileBoxOpen(std::function<void(const Call &)> hook)
{
    std::lock_guard lock(mutex_);
    whileBoxOpen_ = std::move(hook);
}

void ScriptedDialogService::clear()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
    answers_.clear();
}

std::optional<ScriptedDialogService::Answer> ScriptedDialogService::takeAnswer()
{
    std::lock_guard lock(mutex_);
    if (answers_.empty())
        return std::nullopt;
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
}

namespace {

ScriptedDialogService::Call makeCall(ScriptedDialogService::Kind kind, const QString &title,
                                     const QString &text, bool masked = false,
                                     const QString &suffix = QString())
{
    ScriptedDialogService::Call call{kind, title, text, masked, suffix, dialogParent()};
    return call;
}

} // namespace

void ScriptedDialogService::record(Call call)
{
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void ScriptedDialogService::recordBox(Call call)
{
    std::function<void(const Call &)> hook;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        hook = whileBoxOpen_;
    }
    if (hook)
        hook(call);
}

void ScriptedDialogService::showError(const QString &title, const QString &text)
{
    recordBox(makeCall(Kind::Error, title, text));
}

void ScriptedDialogService::showWarning(const QString &title, const QString &text)
{
    recordBox(makeCall(Kind::Warning, title, text));
}

void ScriptedDialogService::showInfo(const QString &title, const QString &text)
{
    recordBox(makeCall(Kind::Info, title, text));
}

namespace {

// A queued answer of another type than the call expects is a fault of the test's script: it
// stops the test at once, instead of letting a default answer pass unnoticed.
template <class T>
T scriptedAnswer(const std::optional<ScriptedDialogService::Answer> &a, T fallback,
                 const char *call)
{
    if (!a)
        return fallback;
    if (const T *value = std::get_if<T>(&*a))
        return *value;
    qFatal("scripted dialog service: the queued answer for %s is of the wrong type", call);
    return fallback;
}

} // namespace

bool ScriptedDialogService::askYesNo(const QString &title, const QString &text)
{
    recordBox(makeCall(Kind::YesNo, title, text));
    return scriptedAnswer<bool>(takeAnswer(), false, "a yes/no question");
}

std::optional<long long> ScriptedDialogService::askInteger(const QString &title,
                                                           const QString &prompt, bool masked)
{
    record(makeCall(Kind::Integer, title, prompt, masked));
    return scriptedAnswer<std::optional<long long>>(takeAnswer(), std::nullopt,
                                                    "an integer prompt");
}

QString ScriptedDialogService::saveFileName(const QString &title, const QString &filter,
                                            const QString &defaultSuffix)
{
    record(makeCall(Kind::SaveFile, title, filter, false, defaultSuffix));
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = whileSaveChooserOpen_;
    }
    if (hook)
        hook();
    return scriptedAnswer<QString>(takeAnswer(), QString(), "a save-file chooser");
}

QString ScriptedDialogService::openFileName(const QString &title, const QString &filter)
{
    record(makeCall(Kind::OpenFile, title, filter));
    return scriptedAnswer<QString>(takeAnswer(), QString(), "an open-file chooser");
}

bool ScriptedDialogService::openDocument(const QString &path)
{
    record(makeCall(Kind::OpenDocument, QString(), path));
    return scriptedAnswer<bool>(takeAnswer(), true, "opening a document");
}
