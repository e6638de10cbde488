#pragma once
// The controller's 20 general settings, one parameter descriptor each, in the order of the
// settings record: descriptor i (its `index`) holds the value of record slot i + 1.
//
// The descriptors are built once, when the program starts, and live until it ends. The
// transfers and the configuration files read `index`, `eepByteSpan`, `opts` and Station
// Name's `maxVal`, which never change; optsdict_InitModule (GUI thread, once per settings
// editor) only replaces `updateVar` and sets `labelWidth` and `withKeyboard`.
//
// "Values" settings are stored as the position of their text in `opts`; the code constants
// below are those positions and the text constants the texts at them.

#include "core/ColourNames.h"
#include "core/ParamDesc.h"

#include <QString>

#include <array>

inline constexpr int optsdict_DictionariesIndex = 20;   // number of settings descriptors

extern ParamDesc optsdict_SelectLangDict;
extern ParamDesc optsdict_TimerModeDict;
extern ParamDesc optsdict_GuestPwSetDict;
extern ParamDesc optsdict_GuestPwEnDict;
extern ParamDesc optsdict_CmdSelectDict;
extern ParamDesc optsdict_RemotePrgDict;
extern ParamDesc optsdict_RemoteSeqDict;
extern ParamDesc optsdict_RstModeDict;
extern ParamDesc optsdict_BarCodeModeDict;
extern ParamDesc optsdict_VelxMervantDict;
extern ParamDesc optsdict_LockWithoutConnectionDict;
extern ParamDesc optsdict_FastZorb05Dict;
extern ParamDesc optsdict_BuzzerSoundDict;
extern ParamDesc optsdict_PrintStringFormatDict;
extern ParamDesc optsdict_StationNameDict;
extern ParamDesc optsdict_NrSeqDict;
extern ParamDesc optsdict_NrPrgDict;
extern ParamDesc optsdict_UnnitSelDict;
extern ParamDesc optsdict_ScrewModeDict;
extern ParamDesc optsdict_TTMDict;

// The descriptors in record order: entry i has `index` i.
extern const std::array<ParamDesc *, optsdict_DictionariesIndex> optsdict_Dictionaries;

// Gives every descriptor a fresh text variable holding its default, caption width 20 and the
// keyboard kind of its content: "Values" a disabled keyboard button, "Text" the full keyboard,
// anything else the number pad. Fields built before keep the variables they were given.
// GUI thread only.
void optsdict_InitModule();

// ---- option codes and texts -----------------------------------------------------------------

inline constexpr int OPTSDICT_REMOTEPRG_OFF_INTVAL = 0;
inline constexpr int OPTSDICT_REMOTEPRG_CN3_INTVAL = 1;
inline constexpr int OPTSDICT_REMOTEPRG_CN5_INTVAL = 2;
inline constexpr int OPTSDICT_REMOTEPRG_VELX_INTVAL = 3;
inline constexpr int OPTSDICT_REMOTEPRG_BC_INTVAL = 4;
extern const QString OPTSDICT_REMOTEPRG_OFF;
extern const QString OPTSDICT_REMOTEPRG_CN3;
extern const QString OPTSDICT_REMOTEPRG_CN5;
extern const QString OPTSDICT_REMOTEPRG_VELX;
extern const QString OPTSDICT_REMOTEPRG_BC;

inline constexpr int OPTSDICT_REMOTESEQ_OFF_INTVAL = 0;
inline constexpr int OPTSDICT_REMOTESEQ_CN3_INTVAL = 1;
inline constexpr int OPTSDICT_REMOTESEQ_CN5_INTVAL = 2;
inline constexpr int OPTSDICT_REMOTESEQ_VELX_INTVAL = 3;
inline constexpr int OPTSDICT_REMOTESEQ_BC_INTVAL = 4;
extern const QString OPTSDICT_REMOTESEQ_OFF;
extern const QString OPTSDICT_REMOTESEQ_CN3;
extern const QString OPTSDICT_REMOTESEQ_CN5;
extern const QString OPTSDICT_REMOTESEQ_VELX;
extern const QString OPTSDICT_REMOTESEQ_BC;

inline constexpr int OPTSDICT_BARCODEMODE_OFF_INTVAL = 0;
inline constexpr int OPTSDICT_BARCODEMODE_ONSN_INTVAL = 1;
inline constexpr int OPTSDICT_BARCODEMODE_ONPR_INTVAL = 2;
inline constexpr int OPTSDICT_BARCODEMODE_ONSEQ_INTVAL = 3;
inline constexpr int OPTSDICT_BARCODEMODE_ON_SNPR_INTVAL = 4;
inline constexpr int OPTSDICT_BARCODEMODE_ON_SNSEQ_INTVAL = 5;
extern const QString OPTSDICT_BARCODEMODE_OFF;
extern const QString OPTSDICT_BARCODEMODE_ONSN;
extern const QString OPTSDICT_BARCODEMODE_ONPR;
extern const QString OPTSDICT_BARCODEMODE_ONSEQ;
extern const QString OPTSDICT_BARCODEMODE_ON_SNPR;
extern const QString OPTSDICT_BARCODEMODE_ON_SNSEQ;

// The socket selector (the row captioned "VELX88/DQM880").
inline constexpr int OPTSDICT_VELXMERVANT_OFF_INTVAL = 0;
inline constexpr int OPTSDICT_VELXMERVANT_ONPR_INTVAL = 1;
inline constexpr int OPTSDICT_VELXMERVANT_ONSEQ_INTVAL = 2;
extern const QString OPTSDICT_VELXMERVANT_OFF;
extern const QString OPTSDICT_VELXMERVANT_ONPR;
extern const QString OPTSDICT_VELXMERVANT_ONSEQ;

inline constexpr int OPTSDICT_PRINTSTRINGFORMAT_TXT_INTVAL = 0;
inline constexpr int OPTSDICT_PRINTSTRINGFORMAT_CSV_INTVAL = 1;

inline constexpr int OPTSDICT_SCREWMODE_PRG_INTVAL = 0;
inline constexpr int OPTSDICT_SCREWMODE_SEQ_INTVAL = 1;
extern const QString OPTSDICT_SCREWMODE_PRG;
extern const QString OPTSDICT_SCREWMODE_SEQ;
