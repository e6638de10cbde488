#pragma once
// The rules a parameter field applies to its text, free of any widget: checking a typed number
// against the field's limits (clamped, or the default back with an error box), a choice against
// its list, a name against its length, and one press of an arrow.
//
// Whole numbers are kept exactly, whatever their size; whole + whole stays whole, anything
// else is worked out in doubles and rounded to the field's decimals where it is shown.
//
// Limits: a limit linked to another field (its text plus the offset) wins over the fixed one.
// A linked text that does not read as the number the limit needs raises vgui_LimitError, and
// nothing is written.

#include "core/ParamDesc.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// A limit linked to another field whose text does not read as the number the limit needs.
class vgui_LimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A number compared in another unit than the one it shows in (a torque shown in ozf.in and
// compared in cNm), so that the rounding of the shown unit moves no value that lies within its
// limits. For a text that reads as a number, the limits come from here instead: the text, put
// in the field's decimals, stands for valueOf's value; a limit is written as textOf shows it.
struct fieldrules_Scale {
    std::function<std::optional<double>(const QString &text)> valueOf;
    std::function<QString(double value)> textOf;
    std::optional<double> lower;
    std::optional<double> upper;
};

// A number that must not be clamped (a passcode, which the user has to remember as typed): one
// outside the field's limits is refused, the field goes back to `heldText`, the number it held
// before, and the error box says `message`.
struct fieldrules_Refusal {
    QString heldText;
    QString message;
};

// What a field's rules use of its descriptor.
struct fieldrules_Rules {
    QString content;                          // "Int", "Float", "Values", "Text", or other
    ParamValue defaultValue;
    std::shared_ptr<const QStringList> opts;  // the choices of a "Values" field
    std::optional<ParamValue> minVal;
    std::optional<ParamValue> maxVal;
    std::optional<QString> minLinked;         // the linked fields' texts, when linked
    std::optional<QString> maxLinked;
    ParamValue lowerLimitStep = ParamValue(0);
    ParamValue upperLimitStep = ParamValue(0);
    ParamValue step = ParamValue(1);
    int decVals = 1;                          // 1, 2, anything else 3
    std::shared_ptr<const fieldrules_Scale> scale;   // "Float" only; see fieldrules_Scale
    std::optional<fieldrules_Refusal> refusal;        // "Int" and "Float"; see fieldrules_Refusal
};

// What the field does with its text, in this order: write `text`, show the error box with
// `errorBox` (titled "Error"), then cut what it holds by then to `cutTo` characters.
struct fieldrules_Outcome {
    std::optional<QString> text;
    std::optional<QString> errorBox;
    std::optional<qsizetype> cutTo;
    bool defaultPutBack = false;   // `text` is the default, in place of a text that is no number
};

// The text of the error box of a number that does not read as one.
QString fieldrules_invalidText(const QString &defaultText);

// Whether `text` reads as the field's kind of number ("Int": whole; otherwise any real but
// "nan", which is no value).
bool fieldrules_isNumber(const QString &content, const QString &text);

// Evaluation of the text as the field holds it (Return, focus-out, a program's load). A "Float"
// field never ends with a text that is no finite number: "inf" or a decimal beyond every double
// goes to the end of the field's range on its side, exactly as a finite number beyond that end
// does; where there is no end to go to, it is invalid, as "nan" and "abc" are (the default and
// the error box).
fieldrules_Outcome fieldrules_evaluate(const fieldrules_Rules &rules, const QString &text);

// One press of an arrow on a number field: the text one step down or up, held within both
// limits when the field has both. Nothing at all (the press does nothing) when a linked limit
// is not a number.
std::optional<fieldrules_Outcome> fieldrules_step(const fieldrules_Rules &rules, const QString &text, bool up);
