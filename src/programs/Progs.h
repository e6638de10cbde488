#pragma once
// The 64 screwdriving programs held in memory: the module state the editor, its rules and the
// main window share, the screwdriver's torque and speed limits, the combined torque value, the
// program record and the checks that look across all programs.
//
// Everything here is headless. The record moves values between itself and the descriptors'
// value variables (progsdict_Dictionaries[i].updateVar), which the editor's fields show; the
// editor calls these operations and adds what concerns its widgets.
//
// Threads: no lock guards the records or the variables. The download and upload workers use
// them while their modal progress window holds the main window, as the editor does otherwise.

#include "core/ParamDesc.h"
#include "core/TkVar.h"
#include "core/Utility.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class progs_ProgData;

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

inline constexpr int progs_ProgramsNum = 64;
// What a store answers on success; any other answer is the index of the refused field
// (index 0 is a failure answer: compare with this, never with zero).
inline constexpr int progs_SaveValueOk = 100;

// Position i holds program i + 1. Filled once with 64 records (progs_InitPrograms); never
// replaced, shortened or reordered afterwards: the transfers and files change the records'
// values in place.
extern std::vector<progs_ProgData> progs_Programs;

// The number of the program the editor shows, as text ("1" at start). Null until the
// programs are initialised.
extern TkVarPtr progs_CurrentProgramUpdVar;

// The unit in which torques are shown and typed: 0 Nm, 1 kgf.cm, 2 lbf.in, 3 ozf.in (the
// torque-unit setting). Written by the main window and the transfer workers.
extern std::atomic<int> progs_TorqueLimitInd;

// Unit code of each value of progs_TorqueLimitInd.
inline constexpr std::array<int, 4> progs_UnitMeasures = {UTILITY_UNIT_NM, UTILITY_UNIT_KGFCM,
                                                          UTILITY_UNIT_LBFIN, UTILITY_UNIT_OZIN};

// progs_TorqueLimitInd as a position of progs_UnitMeasures; a setting outside 0..3 (a
// controller or file that says something else) is treated as Nm.
int progs_TorqueUnitPos();
// The unit code torques are shown in now.
int progs_TorqueUnitCode();

// Sets up the program module as the editor's construction does, without any widget: a new
// current-program variable reading "1", the descriptors' variables at their defaults
// (progsdict_InitModule) and 64 fresh records built from them in Nm. A second call (tests)
// starts again from fresh records.
void progs_InitPrograms();

// The record of the program progs_CurrentProgramUpdVar names, or null when it names none.
progs_ProgData *progs_CurrentProgram();

// ---------------------------------------------------------------------------------------------
// Screwdriver limits
// ---------------------------------------------------------------------------------------------

struct ModelLimitsDict {
    ParamValue TorqueMinLimit;   // Nm
    ParamValue TorqueMaxLimit;   // Nm
    ParamValue SpeedMinLimit;    // rpm
    ParamValue SpeedMaxLimit;    // rpm
};

class ModelLimits {
public:
    // Same order as progs_UnitMeasures, so one position serves both.
    static constexpr std::array<int, 4> _UnitMeasures = progs_UnitMeasures;

    explicit ModelLimits(const ModelLimitsDict &dict);

    ParamValue _TorqueMin_Nm;
    ParamValue _TorqueMax_Nm;
    ParamValue _SpeedMin_Rpm;
    ParamValue _SpeedMax_Rpm;
    // The torque limits in each unit of _UnitMeasures, as the unit conversion gives them
    // (Nm keeps the whole numbers themselves).
    std::vector<ParamValue> _Torques_Max;
    std::vector<ParamValue> _Torques_Min;
};

extern const ModelLimitsDict NxdNull_Dict;
extern const ModelLimits NxdNull_LimitsObj;

// ---------------------------------------------------------------------------------------------
// Combined torque value: a torque in cNm in one 32-bit value, the whole cNm in the low 16 bits
// and the first four decimal digits of the fraction (cut, not rounded) in the high 16 bits.
// ---------------------------------------------------------------------------------------------

// True for a cNm value the combined form can hold: finite, 0 to 65535.9999...
bool progs_IsTorqueCombinable(double cNm);

// val (cNm) packed when valInd is a torque index; otherwise val itself, kind kept.
// Throws std::invalid_argument for a text, and std::out_of_range for a torque the combined
// form cannot hold (negative, 65536 cNm or more, not finite): nothing is packed then.
UtilityValue progs_CombineTorqueVal(const UtilityValue &val, long long valInd);
// The same for a torque index, as the integer the registers and files carry.
std::int64_t progs_CombineTorqueVal(double cNm);

// A combined value unpacked into cNm. A fraction field of five digits (never packed, but it
// may come from a controller or a file) is read as written: 12345 over 1 gives 1.12345.
double progs_GetTorqueValFromCombnined(std::int64_t value);

// value unpacked when valInd is a torque index; otherwise value itself. Throws
// std::invalid_argument when a torque entry is not a whole number.
UtilityValue progs_UncombineTorqueVal(const UtilityValue &value, long long valInd);

// ---------------------------------------------------------------------------------------------
// Torque as shown and as stored
// ---------------------------------------------------------------------------------------------

// A record torque of cNm as a field shows it in the unit at position unitPos of
// progs_UnitMeasures: converted and rounded to two decimals.
double progs_TorqueShownValue(double cNm, int unitPos);

// A shown torque as the cNm a record stores, or empty when the combined form cannot hold it.
// In Nm it is the nearest whole cNm (so 1.13 Nm stays 113 cNm and shows as 1.13 again); in the
// other units the conversion's quotient, whose first four decimals the packing keeps. Either
// way the stored value shows again as the same text. A value that shows as the screwdriver's
// torque limit (what a field clamped to that limit holds) stores the limit itself: 637.25
// lbf.in is 7200 cNm, not 7199.9629.
std::optional<double> progs_TorqueStoredValue(double shown, int unitPos);

// ---------------------------------------------------------------------------------------------
// Program record
// ---------------------------------------------------------------------------------------------

class progs_ProgData {
public:
    // The record of program progNumber, built from the descriptors' current texts (their
    // defaults at start-up, torques read in Nm), with its own description "Program N" and N
    // screws.
    explicit progs_ProgData(int progNumber);

    int progNumber = 0;
    // One value per descriptor of progsdict_Dictionaries, by index: torques as combined cNm
    // values (integers), other "Float" values as doubles, "Int" values as integers, texts as
    // texts (possibly padded with NULs) and options as their positions in `opts`.
    std::vector<UtilityValue> valuesArray;

    // Writes every value into its descriptor's variable, torques in the current unit. Each
    // field loads on its own: a value that cannot be shown (an option position outside its
    // list, a value of the wrong kind, a missing value) leaves that field at its descriptor's
    // default, and the reason goes to standard output.
    void LoadAllValues() const;

    // Called with a field's index after its torque value has been stored (the editor resets
    // the field's change flag).
    using StoredFn = std::function<void(int index)>;
    // Whether the field of a torque index shows the default its evaluation put back in place
    // of a text that was no number (and nobody has written into it since).
    using ShowsDefaultFn = std::function<bool(int index)>;

    // Stores the text of one descriptor's variable into the record. Answers progs_SaveValueOk,
    // or the descriptor's index when the text cannot be stored: an empty, non-numeric or
    // non-finite text in a number field, a whole-number field's text that is not whole, or a
    // torque the combined form cannot hold. A refused store leaves the entry as it was. An
    // option text outside the list leaves the entry as it was and is not a failure.
    // A text that is what the entry shows as now (in the current unit) keeps the entry
    // exactly: showing rounds a torque to two decimals of the shown unit, a time to its
    // decimals, and trims a text, and reading that back would change values nobody touched.
    // Any other text is read as typed; a torque through progs_TorqueOfText, except that a
    // torque field showing the default its evaluation put back (showsDefault) stores the
    // default itself.
    int SaveValue(const ParamDesc &dictionary, const StoredFn &torqueStored = {},
                  const ShowsDefaultFn &showsDefault = {});

    // Stores every descriptor in record order, also after a refusal, so that each field that
    // can be stored is. Answers progs_SaveValueOk or the index of the first refused field.
    int SaveAllValues(const StoredFn &torqueStored = {}, const ShowsDefaultFn &showsDefault = {});
};

// The text the field of descriptor `index` shows for a record entry, in the current torque
// unit: for an entry that cannot be shown (an option outside its list, a value of the wrong
// kind) the descriptor's default, which a load shows in its place, so that a store with no
// edit keeps such an entry too. Empty only for an index that is no descriptor's.
std::optional<QString> progs_ShownText(int index, const UtilityValue &entry);

// ---------------------------------------------------------------------------------------------
// Torques bound to each other. The editor links each torque field's range to another torque
// plus a step of 1 or 2 cNm (0.01 or 0.02 Nm), or to a fixed torque; the comparisons are made
// in cNm, so that the rounding of the shown unit moves no valid torque.
// ---------------------------------------------------------------------------------------------

// One end of a torque's range: the torque at index `linked` plus `cNm`, or (linked -1) the
// fixed torque `cNm`.
struct progs_TorqueBound {
    int linked = -1;
    double cNm = 0;
};

struct progs_TorqueRange {
    progs_TorqueBound lower;
    progs_TorqueBound upper;
};

// The range of torque `index` (one of the 8 torque parameters) under angle control or torque
// control; empty for any other index.
std::optional<progs_TorqueRange> progs_TorqueRangeOf(int index, bool angleControl);

// Whether the TA Control field shows angle control.
bool progs_AngleControlShown();

// The text a torque of cNm shows as in the current unit.
QString progs_TorqueText(double cNm);

// The cNm of a torque descriptor's default (a value in Nm).
double progs_TorqueDefaultCNm(int index);

// The torque in cNm that the text of torque field `index` stands for, the fields showing
// `record`, read from the fields' variables as they are now:
// - the record's own torque when the text is what it shows as;
// - else an end of its range (another torque plus its step, or a fixed torque) that shows as
//   the text: where an evaluation or an arrow has clamped the field to that end, the record
//   gets the end exactly;
// - else the typed number converted (progs_TorqueStoredValue).
// The ends of the range are the bounding fields' torques as their own texts and records give
// them; a bounding field clamped to an end of its own range gives that end exactly (its ends
// read from their fields as they show, one link further and no more).
// Empty when the text does not read as a torque the record can hold.
std::optional<double> progs_TorqueOfText(int index, const QString &text, const progs_ProgData &record);

// One end of a torque's range in cNm, the fields showing `record`: a fixed torque, or the
// bounding field's torque as progs_TorqueOfText reads it, plus the step; empty where that text
// does not read as a torque. The same ends progs_TorqueOfText compares a text with.
std::optional<double> progs_TorqueBoundOf(const progs_TorqueBound &bound, const progs_ProgData &record);

// ---------------------------------------------------------------------------------------------
// Limit checks of stored programs
// ---------------------------------------------------------------------------------------------

// The bounds the stored-program checks apply to a program: the limits the editor's Ramp,
// MinTime, MaxTime, PreValTime and PreValAngle fields take with the program's own Run Time
// switch.
struct progs_StoredLimits {
    double rampMin = 0.3;               // Ramp minVal
    double rampMax = 3;                 // Ramp maxVal
    double minTimeMin = 0;              // MinTime minVal
    double maxTimeMax = 20;             // MaxTime maxVal
    double preValTimeMin = 0.1;         // PreValTime minVal
    double preValAngleMin = 1;          // PreValAngle minVal
    double maxTimeLowerStep = 0.2;      // MaxTime lowerLimitStep
    double minTimeUpperStep = -0.2;     // MinTime upperLimitStep
    double preValTimeUpperStep = -0.1;  // PreValTime upperLimitStep
};

// The bounds the editor sets with its Run Time switch "Off" or "On".
progs_StoredLimits progs_StoredLimitsFor(bool runTimeOn);

// Clamps value paramInd of program prgInd + 1 into [minVal, maxVal], lower bound first. Both
// sides are compared at the decimals the value's field shows, so a value equal to a bound as
// shown stays (0.5 is not below 0.3 + 0.2). Where the bounds cross (maxVal below minVal) the
// lower one wins: minVal is the field's own limit, and no value may end below it. A clamped
// value is stored as the field would hold it. Does nothing for a program or value position
// that does not exist, or a stored value that is not a number.
void progs_checkSimpleValueWithLimits(int prgInd, int paramInd, double minVal, double maxVal);

// Brings the ramp, run, minimum, maximum and PVT times and the PVT angle of program prgInd + 1
// inside the bounds of its own Run Time switch (progs_StoredLimitsFor), whichever program the
// editor shows; the other values stay. Afterwards every value lies within its field's fixed
// limits (ramp 0.3 to 3, minimum time from 0, maximum time up to 20, PVT time from 0.1, PVT
// angle from 1). Does nothing for a program that does not exist and stops at a value that is
// not a number.
void progs_checkSinglePrgValuesWithLimits(int prgInd);

// The same for every program, first to last.
void progs_checkAllProgramsValuesWithLimits();

// ---------------------------------------------------------------------------------------------
// Checks across the programs
// ---------------------------------------------------------------------------------------------

// The program numbers (ascending, each once) whose barcode another program also holds.
// Barcodes are compared as they reach the controller and the file, padded with zero bytes:
// trailing NULs do not count, so "A1" and "A1" followed by NULs are one barcode. An empty or
// all-NUL text is no barcode. Letter case and blanks count.
std::vector<int> progs_PrgBarcode_Check();

// Socket selections never conflict: always empty.
std::vector<int> progs_PrgSocket_Check();
