#pragma once
// Shared helpers of the parameter-field tests: a dialog service that records every box and can
// act while a box is "open", and a shown, active window to build fields in.

#include "core/DialogService.h"
#include "core/ParamDesc.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace fieldtest {

class RecordingDialogs : public ScriptedDialogService {
public:
    // Runs inside showError, as user activity while the modal box is up would.
    std::function<void()> whileErrorShown;

    void showError(const QString &title, const QString &text) override;
    std::vector<Call> errors() const;
};

// Installs a fresh recording service as the tool's dialog service.
std::shared_ptr<RecordingDialogs> installRecordingDialogs();

// A limit or step written as text: "" none, "850" a whole number, "850.0" / "0.1" a double.
std::optional<ParamValue> numberOrNone(const QString &text);

// A top-level window holding one frame for the field's grid; shown and active so that focus
// moves as it does for a user.
struct Host {
    Host();
    ~Host();
    QWidget *window;
    QWidget *frame;
    void activate();
};

// A descriptor of a value field with a fresh variable.
ParamDesc valueDesc(const QString &type, const QString &content);

} // namespace fieldtest
