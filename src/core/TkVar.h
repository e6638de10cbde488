#pragma once
// A value slot shared by a parameter descriptor, its field, the on-screen keyboard and the
// record code, as a Tk variable is. The value lives here, not in a widget: whoever sets it
// reads it back at once, from any thread. Widgets that show it follow the `changed` signal,
// which reaches them on their own (GUI) thread.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class TkVar : public QObject {
    Q_OBJECT
public:
    enum class Type { String, Int };

    explicit TkVar(Type type = Type::String, QString initial = {});

    static std::shared_ptr<TkVar> newString(const QString &initial = {});
    static std::shared_ptr<TkVar> newInt(std::int64_t initial = 0);

    Type type() const { return type_; }

    // The text held (what a widget shows).
    QString get() const;
    // The value as a whole number, as an integer variable reads it: a whole-number text, or a
    // real-number text truncated toward zero. Empty when the text is neither (or beyond 64 bits).
    std::optional<std::int64_t> getInt() const;

    // How many times the variable has been set: a holder that remembers what it wrote can
    // tell whether anyone has written since.
    std::uint64_t generation() const;

    void set(const QString &text);
    void setInt(std::int64_t value);   // "7", "-3"
    void setDouble(double value);      // shortest round-trip text: "2.0", "0.25"

signals:
    // Emitted after every set, also when the text did not change.
    void changed(const QString &text);

private:
    const Type type_;
    mutable std::mutex mutex_;
    QString value_;
    std::uint64_t generation_ = 0;
};

using TkVarPtr = std::shared_ptr<TkVar>;
