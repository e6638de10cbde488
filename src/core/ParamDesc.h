#pragma once
// The parameter descriptor: one keyed record per editable value, saying how its field looks,
// what the value is, and where the value lives on the controller and in the configuration
// file. Every key is optional: an absent member stands for a missing key, and a missing key
// and a key holding none mean the same (the field takes the fallback). Variables, the option
// list and the callback are shared with whoever else holds them; plain values are copied.

#include "core/TkVar.h"

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QEvent;

// Keyboard kinds, as a parameter descriptor's `withKeyboard` names them.
inline constexpr int keyboard_QWERTY = 0;
inline constexpr int keyboard_NUMPAD = 1;               // at most one "."
inline constexpr int keyboard_DISABLED = 2;             // no keyboard: nothing is built
inline constexpr int keyboard_NUMPAD_MULTIPOINT = 3;    // any number of "." (IP addresses)

// A descriptor value that may be a text, a whole number or a floating number. Whole numbers
// and doubles stay distinct: a whole-number limit shows as "850", a double one as "850.0".
class ParamValue {
public:
    enum class Kind { Text, Int, Real };

    ParamValue() : value_(QString()) {}
    ParamValue(const QString &text) : value_(text) {}
    ParamValue(const char *text) : value_(QString::fromUtf8(text)) {}
    ParamValue(int v) : value_(std::int64_t(v)) {}
    ParamValue(long v) : value_(std::int64_t(v)) {}
    ParamValue(long long v) : value_(std::int64_t(v)) {}
    ParamValue(double v) : value_(v) {}
    // Out of line: GCC's flow analysis misreads the inactive alternatives of the variant
    // wherever a copy or move of it is inlined with optimisation on.
    ParamValue(const ParamValue &other);
    ParamValue(ParamValue &&other) noexcept;
    ParamValue &operator=(const ParamValue &other);
    ParamValue &operator=(ParamValue &&other) noexcept;
    ~ParamValue();

    Kind kind() const { return Kind(value_.index()); }
    bool isText() const { return kind() == Kind::Text; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return !isText(); }

    // The text a Tk variable would show for the value: digits for a whole number, the
    // shortest round-trip text with a point for a double, a text as it is.
    QString text() const;
    // Numeric value; a text is read with the real-number grammar (0 when it is not one).
    double toDouble() const;
    // Whole value; a double is truncated toward zero (0 when not finite or out of range).
    std::int64_t toInt() const;

    const QString *textValue() const { return std::get_if<QString>(&value_); }
    const std::int64_t *intValue() const { return std::get_if<std::int64_t>(&value_); }
    const double *realValue() const { return std::get_if<double>(&value_); }

    bool operator==(const ParamValue &other) const { return value_ == other.value_; }

private:
    std::variant<QString, std::int64_t, double> value_;
};

using AfterEvalCallback = std::function<void(QEvent *)>;

struct ParamDesc {
    // Caption
    std::optional<QString> wdgName;
    std::optional<QString> labelTxt;
    std::optional<bool> withLabel;
    std::optional<bool> onlyLabel;
    std::optional<QString> bgLabel;
    std::optional<QString> fgLabel;
    std::optional<QString> fontLabel;
    std::optional<int> labelWidth;
    std::optional<QString> labelRelief;
    std::optional<QString> labelAnchor;
    std::optional<int> borderWidthLabel;
    std::optional<int> padXLabel;
    std::optional<int> padYLabel;
    std::optional<int> colSpanLabel;
    std::optional<int> rowSpanLabel;

    // Value widget
    std::optional<QString> wdgType;
    std::optional<QString> wdgContent;
    std::optional<QString> bgWdg;
    std::optional<QString> fgWdg;
    std::optional<QString> fontWdg;
    std::optional<int> widthWdg;
    std::optional<int> heightWdg;
    std::optional<QString> reliefWdg;
    std::optional<int> borderWidthWdg;
    std::optional<int> padXWdg;
    std::optional<int> padYWdg;
    std::optional<int> colSpanWdg;
    std::optional<int> rowSpanWdg;
    std::optional<QString> activeBgWdg;
    std::optional<QString> activeFgWdg;
    std::optional<QString> disabledBg;
    std::optional<QPixmap> imageWdg;
    std::optional<QString> txtWdg;

    // Buttons
    std::optional<QString> btnsBg;
    std::optional<QString> btnsActBg;
    std::optional<int> btnsWidths;
    std::optional<int> btnsHeight;
    std::optional<int> btnEnterWidth;
    std::optional<int> withKeyboard;   // keyboard_QWERTY, keyboard_NUMPAD, ... (above)
    std::optional<bool> withEnter;
    std::optional<int> NoDefaultCB;

    // Value. `default` is a C++ keyword, hence the trailing underscore.
    TkVarPtr updateVar;
    std::optional<ParamValue> default_;
    std::shared_ptr<QStringList> opts;
    std::optional<ParamValue> minVal;
    std::optional<ParamValue> maxVal;
    TkVarPtr minUpdateVar;
    TkVarPtr maxUpdateVar;
    std::optional<ParamValue> lowerLimitStep;
    std::optional<ParamValue> upperLimitStep;
    std::optional<ParamValue> step;
    std::optional<int> decVals;
    std::shared_ptr<AfterEvalCallback> afterEvalCB;

    // Storage: read by the transfers and the configuration files, not by the field (except
    // `multiplier`, which the field keeps for its owner).
    std::optional<int> index;
    std::optional<int> span;
    std::optional<int> bit;
    std::optional<int> eepByteSpan;
    std::optional<ParamValue> multiplier;

    // Keys a table carries for its own use; the field ignores them.
    QVariantMap extra;
};

// The option texts a "Values" or "DropDown" field uses when its descriptor gives none.
QStringList defaultParamOpts();
