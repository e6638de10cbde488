/*
 * Turns the configuration records into the byte image of a .qtu file and reads such an image back.
 * Ordered item tables describe the settings and program blocks, and writer and reader walk the
 * same tables, so a change to a table moves both sides together; sequence blocks are laid out by
 * hand in writeSequence and files_readSequences, which must be kept in step. Encoding produces the
 * Current layout only, while decoding also takes the Older one, with shorter item lists and
 * another program block size. Writer and Reader each carry a position and a failure, and work
 * stops at the first field that fails. Decoding fills the caller's records in place, so fields
 * that a layout lacks keep the values they had before.
 */
#include "files/QtuFile.h"

#include "core/ScaledValue.h"
#include "core/Utility.h"
#include "settings/OptsDict.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Program parameter indexes the layout places by hand.
constexpr int kDownshiftTorque = 9;
constexpr int kDownshiftAngle = 10;
constexpr int kDownshiftMode = 13;
constexpr int kSerialPrintVal = 44;
constexpr int kPrgBarcode = 45;
constexpr int kDescription = 48;
constexpr int kRtMode = 50;
constexpr int kRtWindowMinTime = 51;
constexpr int kRtWindowMaxTime = 52;
constexpr int kRtWindowAngleMin = 53;
constexpr int kRtWindowAngleMax = 54;

// Value of parameter 13 that makes the shared downshift slot carry parameter 10 instead of
// parameter 9.
constexpr int kDownshiftModeAngle = 2;

// Settings record slots the layout treats apart.
constexpr int kSlotKey = 0;
constexpr int kSlotStationName = 15;
constexpr int kSlotSeqNumber = 16;
constexpr int kSlotUnit = 18;
constexpr int kSlotTTM = 20;

// ---- layout tables ------------------------------------------------------------------------

enum class Item {
    Param,          // a program parameter, its width from its descriptor (texts: fixed)
    Downshift,      // the downshift torque, or the angle when the mode is Angle
    WindowStart,    // running-torque window start: angle or time by the mode family
    WindowEnd,
    WideSerialPrint,// the older layout's 4-byte serial print value
    Reserved,
};

// Only Param and Reserved items use the second member. For the other kinds writeProgram and
// readProgram pick the parameter through the constants above, so changing the index in the table
// has no effect on them.
struct ProgItem {
    Item kind;
    int index;   // parameter index, or the width of a reserved range
};

constexpr ProgItem P(int index) { return {Item::Param, index}; }
constexpr ProgItem R(int width) { return {Item::Reserved, width}; }

// The program block does not follow the record order: the options 11 to 17 come right after
// the first ten values (13 before 12), the other switches are spread through the block.
const std::vector<ProgItem> kProgHead = {
    P(0), P(1), P(2), P(3), P(4), P(5), P(6), P(7), P(8), {Item::Downshift, kDownshiftTorque},
    P(11), P(13), P(12), P(14), P(15), P(16), P(17),
    P(27), P(28), P(29), P(30), P(31), P(32), P(33), P(34), P(35), P(36), P(37), P(38), P(39),
    P(18), P(40), P(41), P(42), R(3), P(43), P(19), P(20),
};
// Stretch that both layouts share; only what stands before and after it differs.
const std::vector<ProgItem> kProgMiddle = {
    P(45), P(46), P(21), P(22), P(23), P(24), P(25), P(47), P(48), P(49),
};

// Two orders in these lists matter to readProgram: the downshift slot must come before parameter
// 13, and parameter 50 before the two window items, because the later item decides how the bytes
// are understood. The older list has no parameter 26 and none of 50 to 56, so reading an older
// file leaves those untouched in the record.
std::vector<ProgItem> programItems(files_Layout layout)
{
    std::vector<ProgItem> items = kProgHead;
    if (layout == files_Layout::Current) {
        items.insert(items.end(), {P(kSerialPrintVal), P(26), R(3)});
        items.insert(items.end(), kProgMiddle.begin(), kProgMiddle.end());
        items.insert(items.end(), {P(kRtMode), {Item::WindowStart, 0}, {Item::WindowEnd, 0},
                                   P(55), P(56), R(31)});
    } else {
        // The older layout spends four bytes on this value whatever width its descriptor gives, so
        // it needs its own item kind rather than P(44).
        items.insert(items.end(), {{Item::WideSerialPrint, kSerialPrintVal}, R(1)});
        items.insert(items.end(), kProgMiddle.begin(), kProgMiddle.end());
        items.push_back(R(12));
    }
    return items;
}

// Settings block after the version key, in file order: record slots, and reserved ranges
// (slot 0) of the given width. The TT mode (slot 20) sits between sequence selection and reset
// type, out of the record order.
struct SetItem {
    // Slot 0 can mark a reserved range because the real slot 0, the version key, is written and
    // read before the loops over these items start.
    int slot;
    int width;    // of a reserved range; a setting's width comes from its descriptor
};
const std::vector<SetItem> kSettingsHead = {
    {0, 28}, {1, 0}, {2, 0}, {3, 0}, {0, 2}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {kSlotTTM, 0},
    {8, 0}, {9, 0}, {10, 0},
};
const std::vector<SetItem> kSettingsMiddle = {
    {0, 65}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {kSlotStationName, 0}, {0, 61},
};
const std::vector<SetItem> kSettingsTail = {
    {kSlotSeqNumber, 0}, {17, 0}, {kSlotUnit, 0}, {0, 7}, {19, 0}, {0, 13},
};

// Both layouts share head and tail. The older one replaces the whole middle with a single skip: 45
// + 155 = 200, so the tail starts at byte 200 and slots 11 to 15 keep what the record already
// held.
std::vector<SetItem> settingsItems(files_Layout layout)
{
    std::vector<SetItem> items = kSettingsHead;
    if (layout == files_Layout::Current)
        items.insert(items.end(), kSettingsMiddle.begin(), kSettingsMiddle.end());
    else
        items.push_back({0, 155});   // bytes 45-199: the older files' values there are not used
    items.insert(items.end(), kSettingsTail.begin(), kSettingsTail.end());
    return items;
}

// ---- descriptors ----------------------------------------------------------------------------

const ParamDesc &progDesc(int index)
{
    return progsdict_Dictionaries[static_cast<std::size_t>(index)];
}

// The descriptor table has no entry for the version key, so slot 1 is found at index 0. The slot
// must be 1 or more; the loops over the settings items branch off slot 0 before they get here.
const ParamDesc &settingsDesc(int slot)
{
    return *optsdict_Dictionaries[static_cast<std::size_t>(slot - 1)];
}

// Bytes the parameter takes in the file. The two texts named here have fixed lengths; the others
// use their descriptor's span, or one byte when it gives none.
int progWidth(int index)
{
    if (index == kPrgBarcode)
        return files_BARCODE_LEN;
    if (index == kDescription)
        return files_DESCRIPTION_LEN;
    return progDesc(index).eepByteSpan.value_or(1);
}

int settingsWidth(int slot)
{
    if (slot == kSlotStationName)
        return files_STATION_NAME_LEN;
    return settingsDesc(slot).eepByteSpan.value_or(1);
}

// A descriptor without a content kind fails this test and the two below, so its value is stored
// and read as a plain whole number.
bool isText(const ParamDesc &d)
{
    return d.wdgContent.value_or(QString()) == QLatin1String("Text");
}

bool isFloat(const ParamDesc &d)
{
    return d.wdgContent.value_or(QString()) == QLatin1String("Float");
}

bool isInt(const ParamDesc &d)
{
    return d.wdgContent.value_or(QString()) == QLatin1String("Int");
}

// Without a multiplier the factor 1.0 leaves the scaled value as it was read.
double multiplierOf(const ParamDesc &d)
{
    return d.multiplier ? d.multiplier->toDouble() : 1.0;
}

// Name of a field for failure messages only: the label if there is one, else the widget name. It
// has no influence on the bytes.
QString caption(const ParamDesc &d)
{
    return d.labelTxt.value_or(d.wdgName.value_or(QString())).trimmed();
}

QString programField(int program, int index)
{
    return QStringLiteral("Program %1, %2").arg(program).arg(caption(progDesc(index)));
}

QString settingsField(int slot)
{
    return QStringLiteral("Settings, %1").arg(caption(settingsDesc(slot)));
}

// The sequence number counts from 0 here, so 0 gives "Sequence A" and 7 gives "Sequence H".
QString sequenceField(int seq, const QString &what)
{
    return QStringLiteral("Sequence %1, %2").arg(QChar(char16_t(u'A' + seq)), what);
}

// The whole number a slot holds: a whole number, or a double without fraction.
std::optional<std::int64_t> wholeOf(const ParamValue &v)
{
    if (const auto *i = v.intValue())
        return *i;
    // The range is checked before the cast because converting a double outside the 64-bit range is
    // undefined. The lower bound -2^63 is included since it fits; 2^63 is excluded since the
    // largest integer is one less. So 3.0 gives 3, while 3.5, NaN and infinity give nothing.
    if (const auto *r = v.realValue()) {
        if (std::isfinite(*r) && std::trunc(*r) == *r && *r >= -9223372036854775808.0
            && *r < 9223372036854775808.0)
            return static_cast<std::int64_t>(*r);
    }
    return std::nullopt;
}

ParamValue intValue(std::int64_t v)
{
    return ParamValue(static_cast<long long>(v));
}

// Programs hold their values as UtilityValue, settings as ParamValue: the same three kinds.
ParamValue fromUtility(const UtilityValue &v)
{
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return intValue(*i);
    if (const auto *d = std::get_if<double>(&v))
        return ParamValue(*d);
    // The text is the only alternative left once the integer and the double are ruled out, so this
    // get cannot throw for a normal value.
    return ParamValue(std::get<QString>(v));
}

ParamValue at(const files_ProgValues &v, int index)
{
    return fromUtility(v[static_cast<std::size_t>(index)]);
}

// ---- writer ---------------------------------------------------------------------------------

class Writer {
public:
    // Its size doubles as the current file offset: fail() records it as the failure position and
    // checkSize in files_encodeQtu compares it with the expected block end.
    QByteArray bytes;
    std::optional<files_Failure> failure;

    Writer() { bytes.reserve(files_QTU_FILE_SIZE); }

    void zeros(int n) { bytes.append(n, '\0'); }

    // Keeps the first failure and ignores later ones, so a follow-up error cannot hide the cause.
    // It returns false so that callers can report and leave in one statement. The field writers
    // call it before appending anything, which makes the recorded position the start of the
    // failing field.
    bool fail(const QString &what, const QString &reason)
    {
        if (!failure)
            failure = files_Failure{what, reason, int(bytes.size())};
        return false;
    }

    // A one-byte field holds 0 to 255; wider fields keep the value's low bits (two's
    // complement for a negative value), as the file has always stored them.
    bool integer(std::int64_t v, int width, const QString &what)
    {
        // Any width other than 2 and 4 counts as one byte. It is handled here because
        // utility_appendEepromBytes would append such a value unchecked, and the cast would then
        // silently cut 300 down to 44.
        if (width != 2 && width != 4) {
            if (v < 0 || v > 255)
                return fail(what, QStringLiteral("%1 does not fit in one byte (0 to 255)").arg(v));
            bytes.append(char(static_cast<unsigned char>(v)));
            return true;
        }
        // The low byte goes first: 300 in two bytes becomes 2C 01.
        UtilityByteList list;
        utility_appendEepromBytes(v, width, list);
        for (const auto b : list)
            bytes.append(char(static_cast<unsigned char>(b)));
        return true;
    }

    // Unpacks a settings or program value and passes it to the overload above. A double without a
    // fraction is accepted; a text and a fractional number get different messages.
    bool integer(const ParamValue &v, int width, const QString &what)
    {
        const auto whole = wholeOf(v);
        if (!whole) {
            if (v.isText())
                return fail(what, QStringLiteral("\"%1\" is not a number").arg(*v.textValue()));
            return fail(what, QStringLiteral("%1 is not a whole number").arg(v.text()));
        }
        return integer(*whole, width, what);
    }

    // For numbers the record holds with decimals but the file holds as scaled integers. The
    // scaling is only checked against the 64-bit range quoted in the message; the limit of a
    // one-byte field is applied afterwards by integer().
    bool scaledValue(const ParamValue &v, int decVals, int width, const QString &what)
    {
        if (v.isText())
            return fail(what, QStringLiteral("\"%1\" is not a number").arg(*v.textValue()));
        const auto stored = scaled::toStored(v.toDouble(), decVals);
        if (!stored.ok())
            return fail(what, QStringLiteral("%1: %2").arg(
                                  v.text(), scaled::describe(stored.error, std::numeric_limits<std::int64_t>::min(),
                                                    std::numeric_limits<std::int64_t>::max())));
        return integer(stored.value, width, what);
    }

    bool text(const ParamValue &v, int width, const QString &what)
    {
        const QString *t = v.textValue();
        if (!t)
            return fail(what, QStringLiteral("%1 is not a text").arg(v.text()));
        return text(*t, width, what);
    }

    // The block size checks rely on the encoded bytes filling the field's whole width, since
    // nothing is padded here.
    bool text(const QString &t, int width, const QString &what)
    {
        const auto encoded = scaled::encodeLatin1(t, width);
        if (!encoded.ok())
            return fail(what, scaled::describe(encoded, width));
        bytes.append(encoded.bytes);
        return true;
    }

    // A program parameter by its descriptor's kind.
    bool param(const files_ProgValues &v, int index, int program)
    {
        const ParamDesc &d = progDesc(index);
        const ParamValue value = at(v, index);
        const QString what = programField(program, index);
        if (isText(d))
            return text(value, progWidth(index), what);
        // Torques are left out even when their descriptor says Float: the record already holds
        // them in the file's combined form, as decodeParam returns them, and scaling them again
        // would corrupt them.
        if (isFloat(d) && !progsdict_IsValATorque(index))
            return scaledValue(value, d.decVals.value_or(0), progWidth(index), what);
        return integer(value, progWidth(index), what);
    }
};

// The result of writing the key is not tested because a two-byte integer cannot fail. Every later
// field is tested, and the first failure ends the block.
bool writeSettings(Writer &w, const opts_ArrayValue &s)
{
    // Whatever key the records hold (a download's 9 included), a file is written as QTU-1A.
    w.integer(files_KEY_QTU_1A, 2, QStringLiteral("Settings, version key"));
    for (const SetItem &item : settingsItems(files_Layout::Current)) {
        if (item.slot == 0) {
            w.zeros(item.width);
            continue;
        }
        const ParamValue &v = s[static_cast<std::size_t>(item.slot)];
        const QString what = settingsField(item.slot);
        bool ok = true;
        if (item.slot == kSlotStationName) {
            ok = w.text(v, files_STATION_NAME_LEN, what);
        } else if (item.slot == kSlotSeqNumber) {
            // The only setting stored with an offset: sequences A to H are 1 to 8.
            const auto whole = wholeOf(v);
            // Sequence A is 0 in the record and 1 in the file; files_readSettings takes the 1 off
            // again. A value that is no whole number goes to the other overload just to produce
            // its failure message.
            ok = whole ? w.integer(*whole + 1, settingsWidth(item.slot), what)
                       : w.integer(v, settingsWidth(item.slot), what);
        } else {
            ok = w.integer(v, settingsWidth(item.slot), what);
        }
        if (!ok)
            return false;
    }
    return true;
}

// One block is the barcode followed by three runs of one-byte values: all programs, then all
// links, then all link times. The step enable flags have no place in it; files_readSequences
// derives them from the programs.
bool writeSequence(Writer &w, const seqs_SingleSequence &seq, int s)
{
    if (!w.text(seq.seqBarCode, files_BARCODE_LEN, sequenceField(s, QStringLiteral("barcode"))))
        return false;
    for (int b = 0; b < seqs_StepsNum; ++b)
        if (!w.integer(seq.prgSeqs[b], 1, sequenceField(s, QStringLiteral("step %1 program").arg(b + 1))))
            return false;
    for (int b = 0; b < seqs_StepsNum; ++b)
        if (!w.integer(seq.prgSeqsLinks[b], 1, sequenceField(s, QStringLiteral("step %1 link").arg(b + 1))))
            return false;
    for (int b = 0; b < seqs_StepsNum; ++b)
        if (!w.integer(seq.prgSeqsLinkTime[b], 1,
                       sequenceField(s, QStringLiteral("step %1 link time").arg(b + 1))))
            return false;
    return true;
}

// Running-torque modes whose window is an angle: 3, 4, and 7 and above; 1, 2, 5 and 6 use
// times; 0 (Off) has no window.
enum class WindowKind { None, Angle, Time };

// A missing mode, which is what wholeOf gives for a text or a fraction, and a negative one both
// count as no window.
WindowKind windowKindOf(std::optional<std::int64_t> mode)
{
    if (!mode)
        return WindowKind::None;
    const auto m = *mode;
    if (m == 3 || m == 4 || m >= 7)
        return WindowKind::Angle;
    if (m == 1 || m == 2 || m == 5 || m == 6)
        return WindowKind::Time;
    return WindowKind::None;
}

bool writeProgram(Writer &w, const files_ProgValues &v, int program)
{
    // Both window families share the same two slots, so one width, that of parameter 51, serves
    // angles and times alike.
    const int windowWidth = progWidth(kRtWindowMinTime);
    for (const ProgItem &item : programItems(files_Layout::Current)) {
        bool ok = true;
        switch (item.kind) {
        case Item::Reserved:
            w.zeros(item.index);
            break;
        case Item::Param:
            ok = w.param(v, item.index, program);
            break;
        // A mode that is not a whole number compares unequal to 2 and takes the torque branch. The
        // widths of parameters 9 and 10 must agree, because readProgram reads the slot at the
        // torque's width in either mode.
        case Item::Downshift:
            // The slot holds the value the downshift mode uses; the other one is not stored.
            if (wholeOf(at(v, kDownshiftMode)) == kDownshiftModeAngle)
                ok = w.integer(at(v, kDownshiftAngle), progWidth(kDownshiftAngle),
                               programField(program, kDownshiftAngle));
            else
                ok = w.param(v, kDownshiftTorque, program);
            break;
        case Item::WindowStart:
        case Item::WindowEnd: {
            const bool start = item.kind == Item::WindowStart;
            switch (windowKindOf(wholeOf(at(v, kRtMode)))) {
            case WindowKind::Angle: {
                const int index = start ? kRtWindowAngleMin : kRtWindowAngleMax;
                ok = w.integer(at(v, index), windowWidth, programField(program, index));
                break;
            }
            case WindowKind::Time: {
                // Times are scaled by their descriptor's decimals, unlike the angles above, which
                // must already be whole numbers.
                const int index = start ? kRtWindowMinTime : kRtWindowMaxTime;
                ok = w.scaledValue(at(v, index), progDesc(index).decVals.value_or(0), windowWidth,
                                   programField(program, index));
                break;
            }
            case WindowKind::None:
                // The slots are filled even without a window, so that the fields behind them stay
                // at their offsets.
                w.zeros(windowWidth);
                break;
            }
            break;
        }
        case Item::WideSerialPrint:
            break;   // older layout only; never written
        }
        if (!ok)
            return false;
    }
    return true;
}

// ---- reader ---------------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data, int pos = 0) : data_(data), pos_(pos) {}

    // Set by the read that ran past the end. The callers return at once after a failed read, so it
    // describes that read.
    std::optional<files_Failure> failure;

    int pos() const { return pos_; }
    // Moves without a bounds check; the next number() or text() finds out whether the position is
    // still inside the data.
    void skip(int n) { pos_ += n; }
    void seek(int pos) { pos_ = pos; }

    // The unsigned little-endian number of `width` bytes at the read position.
    std::optional<std::int64_t> number(int width, const QString &what)
    {
        if (!available(width, what))
            return std::nullopt;
        // The check above keeps this call from throwing utility_BytesRangeError. The width should
        // be 1, 2 or 4: for any other the codec reads one byte while the position moves on by the
        // full width. The result is unsigned, so a -1 written in two bytes comes back as 65535.
        const auto v = utility_getValFrombytes(data_, pos_, width, UTILITY_BYTES_SOURCE_QTUFILE);
        pos_ += width;
        return v;
    }

    // A text of the field's full length, zero bytes included.
    std::optional<QString> text(int width, const QString &what)
    {
        if (!available(width, what))
            return std::nullopt;
        const QString t = scaled::decodeLatin1(data_.subspan(static_cast<std::size_t>(pos_),
                                                             static_cast<std::size_t>(width)));
        pos_ += width;
        return t;
    }

private:
    bool available(int width, const QString &what)
    {
        // The sum is formed in 64 bits so that a large position plus the width cannot overflow an
        // int and pass the test.
        if (pos_ >= 0 && width >= 0 && std::int64_t(pos_) + width <= std::int64_t(data_.size()))
            return true;
        failure = files_Failure{what,
                                QStringLiteral("the file ends at byte %1, inside this field")
                                    .arg(data_.size()),
                                pos_};
        return false;
    }

    // A view, not a copy: the caller's buffer must outlive the Reader.
    std::span<const std::uint8_t> data_;
    int pos_ = 0;
};

// A program value read from the file as its descriptor stores it: torques as the combined
// value, other fractions scaled back by multiplier and decimals, whole numbers and options as
// read.
UtilityValue decodeParam(int index, std::int64_t raw)
{
    const ParamDesc &d = progDesc(index);
    // Tested before the content kind, because a torque whose descriptor says Float would otherwise
    // be multiplied although it is a packed value.
    if (progsdict_IsValATorque(index))
        return raw;
    // With a multiplier of 0.1 and one decimal, a raw 15 becomes 1.5; the rounding removes the
    // binary remainder of the product.
    if (isFloat(d))
        return utility_evalMultipliedValue(raw, multiplierOf(d), QStringLiteral("Float"), d.decVals);
    if (isInt(d))
        return utility_evalMultipliedValue(raw, multiplierOf(d), QStringLiteral("Int"));
    return raw;
}

// Assigns the record's value only after the read succeeded, so a field cut off by the end of the
// file keeps its former value.
bool readParam(Reader &r, files_ProgValues &v, int index, int width, int program)
{
    const QString what = programField(program, index);
    if (isText(progDesc(index))) {
        const auto t = r.text(width, what);
        if (!t)
            return false;
        v[static_cast<std::size_t>(index)] = *t;
        return true;
    }
    const auto raw = r.number(width, what);
    if (!raw)
        return false;
    v[static_cast<std::size_t>(index)] = (decodeParam(index, *raw));
    return true;
}

bool readProgram(Reader &r, files_ProgValues &v, files_Layout layout, int program)
{
    // Holds the raw window start until the end has been read too, so that both are decoded as one
    // pair.
    std::array<std::int64_t, 2> window{};
    const int windowWidth = progWidth(kRtWindowMinTime);
    for (const ProgItem &item : programItems(layout)) {
        switch (item.kind) {
        case Item::Reserved:
            r.skip(item.index);
            break;
        case Item::Param:
            if (!readParam(r, v, item.index, progWidth(item.index), program))
                return false;
            // This works only because the item list puts the downshift slot before parameter 13.
            // The value the mode does not use is set to 0, so nothing stale from the record
            // remains beside the one just read.
            if (item.index == kDownshiftMode) {
                // The downshift slot was read as the torque; in Angle mode it is the angle.
                if (wholeOf(at(v, kDownshiftMode)) == kDownshiftModeAngle) {
                    v[kDownshiftAngle] = v[kDownshiftTorque];
                    v[kDownshiftTorque] = std::int64_t(0);
                } else {
                    v[kDownshiftAngle] = std::int64_t(0);
                }
            }
            break;
        case Item::Downshift:
            if (!readParam(r, v, kDownshiftTorque, progWidth(kDownshiftTorque), program))
                return false;
            break;
        case Item::WideSerialPrint:
            if (!readParam(r, v, kSerialPrintVal, 4, program))
                return false;
            break;
        case Item::WindowStart:
        case Item::WindowEnd: {
            const bool start = item.kind == Item::WindowStart;
            // A failure here names the time field whatever the mode is, as the slots are only
            // assigned to a family further down.
            const auto raw = r.number(windowWidth, programField(program, start ? kRtWindowMinTime
                                                                               : kRtWindowMaxTime));
            if (!raw)
                return false;
            window[start ? 0 : 1] = *raw;
            if (start)
                break;
            // Only the pair of the mode family in use is carried; the other keeps its values.
            switch (windowKindOf(wholeOf(at(v, kRtMode)))) {
            case WindowKind::Angle:
                v[kRtWindowAngleMin] = (decodeParam(kRtWindowAngleMin, window[0]));
                v[kRtWindowAngleMax] = (decodeParam(kRtWindowAngleMax, window[1]));
                break;
            case WindowKind::Time:
                v[kRtWindowMinTime] = (decodeParam(kRtWindowMinTime, window[0]));
                v[kRtWindowMaxTime] = (decodeParam(kRtWindowMaxTime, window[1]));
                break;
            case WindowKind::None:
                break;
            }
            break;
        }
        }
    }
    return true;
}

} // namespace

QString files_Failure::text() const
{
    return QStringLiteral("%1: %2").arg(what, reason);
}

files_Image files_encodeQtu(const files_Records &records)
{
    Writer w;
    files_Image out;
    // Compares the total length so far, not that of the block alone. It catches a table or
    // descriptor width that no longer adds up before the following blocks are written at shifted
    // offsets.
    auto checkSize = [&](int expected, const QString &block) {
        if (w.bytes.size() == expected)
            return true;
        w.fail(block, QStringLiteral("the block came out %1 bytes long instead of %2")
                          .arg(w.bytes.size())
                          .arg(expected));
        return false;
    };

    // The size is checked only if the block itself was written, so a field's failure is not
    // followed by a misleading length message.
    bool ok = writeSettings(w, records.settings)
              && checkSize(files_SETTINGS_BLOCK_SIZE, QStringLiteral("Settings"));
    // No padding is added between blocks: the first sequence must start right where the settings
    // end, and the first program right after the last sequence. The loop condition stops the work
    // after the first failure.
    for (int s = 0; ok && s < seqs_SeqsNum; ++s)
        ok = writeSequence(w, records.sequences[static_cast<std::size_t>(s)], s)
             && checkSize(files_SEQ_BLOCKS_START + files_SEQ_BLOCK_SIZE * (s + 1),
                          sequenceField(s, QStringLiteral("block")));
    for (int p = 0; ok && p < files_PROGRAMS_NUM; ++p)
        ok = writeProgram(w, records.programs[static_cast<std::size_t>(p)], p + 1)
             && checkSize(files_PRG_BLOCKS_START + files_PRG_BLOCK_SIZE * (p + 1),
                          QStringLiteral("Program %1").arg(p + 1));

    // On failure the image carries the reason and no bytes, so a partly written block never
    // reaches the caller.
    if (!ok) {
        out.failure = w.failure;
        return out;
    }
    out.bytes = w.bytes;
    return out;
}

// Reads the key without a Reader, so that the layout can be chosen before any decoding. The low
// byte comes first: 01 02 gives 1 + 2 * 256 = 513. Data shorter than two bytes has no key.
std::optional<int> files_versionKey(std::span<const std::uint8_t> data)
{
    if (data.size() < 2)
        return std::nullopt;
    return int(data[0]) + 256 * int(data[1]);
}

// Every key from the oldest convertible one up that is not one of the two current keys counts as
// Older, even one higher than those. files_layoutForFile uses the length to tell real older files
// from unknown ones.
std::optional<files_Layout> files_layoutForKey(int key)
{
    if (key < files_KEY_OLDEST_CONVERTIBLE)
        return std::nullopt;
    if (key == files_KEY_QTU_1A || key == files_KEY_QTU_1)
        return files_Layout::Current;
    return files_Layout::Older;
}

// The length decides only for keys mapped to Older. A Current file of the wrong length still gets
// the verdict Current, and a missing field shows up later as a read failure.
files_KeyVerdict files_layoutForFile(int key, qsizetype length)
{
    const auto layout = files_layoutForKey(key);
    if (!layout)
        return files_KeyVerdict::TooOld;
    if (*layout == files_Layout::Current)
        return files_KeyVerdict::Current;
    return length == files_QTU_OLD_FILE_SIZE ? files_KeyVerdict::Older : files_KeyVerdict::Unknown;
}

std::optional<files_Failure> files_readSettings(std::span<const std::uint8_t> data,
                                                files_Layout layout, files_Records &into)
{
    Reader r(data);
    const auto key = r.number(2, QStringLiteral("Settings, version key"));
    if (!key)
        return r.failure;
    auto &s = into.settings;
    // The key is kept as the file has it, although writeSettings puts its own key into each file
    // it writes.
    s[kSlotKey] = intValue(*key);

    for (const SetItem &item : settingsItems(layout)) {
        if (item.slot == 0) {
            r.skip(item.width);
            continue;
        }
        const QString what = settingsField(item.slot);
        if (item.slot == kSlotStationName) {
            const auto t = r.text(files_STATION_NAME_LEN, what);
            if (!t)
                return r.failure;
            s[kSlotStationName] = ParamValue(*t);
            continue;
        }
        const auto raw = r.number(settingsWidth(item.slot), what);
        if (!raw)
            return r.failure;
        std::int64_t v = *raw;
        // Undoes the offset added on writing: 1 becomes 0. A stored 0 is left alone rather than
        // turned into -1, so 0 and 1 both select sequence A.
        if (item.slot == kSlotSeqNumber && v > 0)
            v -= 1;
        s[static_cast<std::size_t>(item.slot)] = intValue(v);
        // The unit is also kept outside the settings list, and both copies must hold the same
        // value.
        if (item.slot == kSlotUnit)
            into.torqueUnit = int(v);
    }
    return std::nullopt;
}

std::optional<files_Failure> files_readSequences(std::span<const std::uint8_t> data,
                                                 files_Layout layout, files_Records &into)
{
    // The sequences start at the same offset in both layouts. One Reader runs through all of them
    // without seeking, so the fields read per sequence must add up to exactly one block.
    Reader r(data, files_SEQ_BLOCKS_START);
    for (int s = 0; s < seqs_SeqsNum; ++s) {
        auto &seq = into.sequences[static_cast<std::size_t>(s)];
        const auto barcode = r.text(files_BARCODE_LEN, sequenceField(s, QStringLiteral("barcode")));
        if (!barcode)
            return r.failure;
        seq.seqBarCode = *barcode;
        for (int b = 0; b < seqs_StepsNum; ++b) {
            const auto prg = r.number(1, sequenceField(s, QStringLiteral("step %1 program").arg(b + 1)));
            if (!prg)
                return r.failure;
            seq.prgSeqs[b] = int(*prg);
            // An empty step keeps its flag: the file does not carry it.
            if (*prg != 0)
                seq.enable[b] = true;
        }
        for (int b = 0; b < seqs_StepsNum; ++b) {
            const auto link = r.number(1, sequenceField(s, QStringLiteral("step %1 link").arg(b + 1)));
            if (!link)
                return r.failure;
            seq.prgSeqsLinks[b] = int(*link);
        }
        for (int b = 0; b < seqs_StepsNum; ++b) {
            const auto time =
                r.number(1, sequenceField(s, QStringLiteral("step %1 link time").arg(b + 1)));
            if (!time)
                return r.failure;
            // For older files 0, 1 and 2 are raised to 3; a file in the Current layout keeps its
            // value as read.
            int tenths = int(*time);
            // Older files allowed link times the controller no longer accepts.
            if (layout == files_Layout::Older && tenths < 3)
                tenths = 3;
            seq.prgSeqsLinkTime[b] = tenths;
        }
    }
    return std::nullopt;
}

std::optional<files_Failure> files_readPrograms(std::span<const std::uint8_t> data,
                                                files_Layout layout, files_Records &into)
{
    const int blockSize = layout == files_Layout::Current ? files_PRG_BLOCK_SIZE : files_PRG_OLD_BLOCK_SIZE;
    for (int p = 0; p < files_PROGRAMS_NUM; ++p) {
        // A new Reader per program takes the start from the block size, so the reserved bytes at
        // the end of a block need no exact count for the next program to be found.
        Reader r(data, files_PRG_BLOCKS_START + blockSize * p);
        if (!readProgram(r, into.programs[static_cast<std::size_t>(p)], layout, p + 1))
            return r.failure;
    }
    return std::nullopt;
}

// The caller chooses the layout beforehand; the key is not checked against it here. On failure the
// parts already read stay in the records, so they hold a mix of old and new values and should not
// be used as a configuration.
std::optional<files_Failure> files_decodeQtu(std::span<const std::uint8_t> data,
                                             files_Layout layout, files_Records &into)
{
    if (auto f = files_readSettings(data, layout, into))
        return f;
    if (auto f = files_readSequences(data, layout, into))
        return f;
    return files_readPrograms(data, layout, into);
}
