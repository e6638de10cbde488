#pragma once
// The eight sequences A to H of the controller. A sequence chains up to 16 steps; each step
// runs a program and then moves on by time, by an Ok or automatically. A barcode can choose
// the sequence.
//
// seqs_Sequences is the one list of records for the whole run: the download fills it, the
// upload and the configuration files read and write it, and the sequence editor shows one
// record and stores it back. Everyone works on these records in place; nothing replaces the
// list or a record in it, and every step list keeps its 16 entries. The records are plain data
// with no lock: the download and the upload use them from their worker while the main window
// is held by their progress window, the editor and the files from the GUI thread.
//
// The helpers below turn step values into the texts the editor shows and back. They are pure:
// the editor applies them, and a caller that must not show a half-stored sequence checks every
// step first.

#include "core/TkVar.h"

#include <QString>

#include <array>
#include <optional>

inline constexpr int seqs_SeqsNum = 8;
inline constexpr int seqs_StepsNum = 16;
// The highest program a step can run; 0 is an empty step.
inline constexpr int seqs_ProgramMax = 64;

// Link kinds, as prgSeqsLinks holds them.
inline constexpr int seqs_LINK_TIME = 0;
inline constexpr int seqs_LINK_OK = 1;
inline constexpr int seqs_LINK_AUTO = 2;

// Width of a barcode in the controller and in the configuration file, in characters (bytes).
inline constexpr int seqs_BarcodeLen = 16;

class seqs_SingleSequence {
public:
    seqs_SingleSequence();

    // Barcode text. One character per byte: from the controller or a file it has exactly 16
    // characters, characters of code 0 after the text; the upload and the file writer take
    // its first 16 characters.
    QString seqBarCode;
    // Entry k belongs to step k + 1.
    std::array<int, seqs_StepsNum> prgSeqs{};          // program 1 to 64; 0 is an empty step
    std::array<int, seqs_StepsNum> prgSeqsLinks{};     // seqs_LINK_TIME, _OK or _AUTO
    std::array<int, seqs_StepsNum> prgSeqsLinkTime{};  // tenths of a second, 3 to 100
    std::array<bool, seqs_StepsNum> enable{};          // the step is in use

    bool operator==(const seqs_SingleSequence &) const = default;
};

class seqs_SeqsData {
public:
    seqs_SeqsData() = default;
    std::array<seqs_SingleSequence, seqs_SeqsNum> seqArray;   // A to H
};

// Sequences A to H at indexes 0 to 7, built with their defaults when the program loads.
extern std::array<seqs_SingleSequence, seqs_SeqsNum> seqs_Sequences;

// The text variable of the sequence editor's chooser; each editor points it at its own.
// Empty until the first editor is built. GUI thread only.
extern TkVarPtr seqs_CurrSeqsUpdVar;
// The sequence last chosen in the editor by giving the chooser's letter the keyboard focus.
// GUI thread only.
extern int seqs_CurrSeqInd;

// ---- step values as the editor shows them ----------------------------------------------------

// Index of a sequence letter "A" to "H" (the chooser's options), or -1.
int seqs_seqIndexOf(const QString &letter);
// Letter of sequence index 0 to 7; empty text outside.
QString seqs_seqLetter(int seqInd);

// The text of a link kind: "Time", "Ok", "Auto" (the link options). A code outside them, as a
// controller or a file may hold, shows as its number.
QString seqs_linkText(int code);
// The code of a shown link text: the position of an option, or the number a code outside the
// options was shown as. Empty for any other text.
std::optional<int> seqs_linkCodeOf(const QString &text);

// Link time in tenths as the editor shows it: divided by multiplier, one decimal (3 -> "0.3").
QString seqs_linkTimeText(int tenths, int multiplier);
// A shown link time back into tenths: read as a decimal number, multiplied, truncated toward
// zero ("2.55" -> 25). Empty when the text is not a finite number or the result does not fit.
std::optional<int> seqs_linkTimeTenths(const QString &text, int multiplier);

// A shown program number: a whole decimal number that fits an int; empty otherwise.
std::optional<int> seqs_programOf(const QString &text);

// The barcode as the entry shows it: without the code-0 padding after the text.
QString seqs_barcodeShown(const QString &barcode);
// Whether the character can be written as one byte of a barcode.
bool seqs_isBarcodeChar(QChar c);
// The text without the characters that cannot be written as one byte.
QString seqs_barcodeAccepted(const QString &text);
// The first sequence (0 to 7) whose barcode has more characters than a barcode holds
// (seqs_BarcodeLen, the padding not counted), with that number of characters; empty when every
// barcode fits. The editor's entry refuses such a barcode; one that reaches a record another
// way is refused by the save and the upload alike, never cut.
struct seqs_LongBarcode {
    int seqInd = 0;
    qsizetype length = 0;
};
std::optional<seqs_LongBarcode> seqs_firstLongBarcode();
