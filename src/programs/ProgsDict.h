#pragma once
// The descriptors of one screwdriving program: 57 parameters in record order (the order of a
// program's values in its record, on the controller and in the configuration file), the
// read-only identity fields of the editor, its captions and its program selector.
//
// A descriptor's position in progsdict_Dictionaries is its `index`; each parameter is also
// reachable under its own name, and the name and the list entry are the same object. At load
// the descriptors carry no value variables; progsdict_InitModule gives them theirs, once, before
// the program records are made or any field is built. After that only the variables' contents
// change, so workers may read the descriptors' keys without a lock.

#include "core/ParamDesc.h"

#include <QString>
#include <QStringList>
#include <array>

inline constexpr int PROGSDICT_PARAMS_NUM = 57;

// Positions of "Off" and of the four compensating modes in the running-torque mode list.
inline constexpr int PROGSDICT_RTMODE_OFF_INTVAL = 0;
inline constexpr int PROGSDICT_RTMODE_TIME_AVG_INTVAL = 1;
inline constexpr int PROGSDICT_RTMODE_TIME_PEAK_INTVAL = 2;
inline constexpr int PROGSDICT_RTMODE_ANGLE_AVG_INTVAL = 3;
inline constexpr int PROGSDICT_RTMODE_ANGLE_PEAK_INTVAL = 4;

// The 57 program parameters, in record order.
extern std::array<ParamDesc, PROGSDICT_PARAMS_NUM> progsdict_Dictionaries;

extern ParamDesc &progsdict_TorqueTargDict;                    // 0
extern ParamDesc &progsdict_TorqueMaxDict;                     // 1
extern ParamDesc &progsdict_TorqueMinDict;                     // 2
extern ParamDesc &progsdict_AngleTargDict;                     // 3
extern ParamDesc &progsdict_AngleMaxDict;                      // 4
extern ParamDesc &progsdict_AngleMinDict;                      // 5
extern ParamDesc &progsdict_StartAtValDict;                    // 6
extern ParamDesc &progsdict_SpeedTargDict;                     // 7
extern ParamDesc &progsdict_DownshiftSpeedDict;                // 8
extern ParamDesc &progsdict_DownshiftTorqueDict;               // 9
extern ParamDesc &progsdict_DownshiftAngleDict;                // 10
extern ParamDesc &progsdict_TAControlDict;                     // 11
extern ParamDesc &progsdict_AngleStartModeDict;                // 12
extern ParamDesc &progsdict_DownshiftModeDict;                 // 13
extern ParamDesc &progsdict_RampOnOffDict;                     // 14
extern ParamDesc &progsdict_RunTimeOnOffDict;                  // 15
extern ParamDesc &progsdict_MinTimeOnOffDict;                  // 16
extern ParamDesc &progsdict_MaxTimeOnOffDict;                  // 17
extern ParamDesc &progsdict_PreRevDelayOnOffDict;              // 18
extern ParamDesc &progsdict_AutoRevDelayOnOffDict;             // 19
extern ParamDesc &progsdict_SerialPrintOnOffDict;              // 20
extern ParamDesc &progsdict_PressOkDict;                       // 21
extern ParamDesc &progsdict_PressEscDict;                      // 22
extern ParamDesc &progsdict_ErrorLevDict;                      // 23
extern ParamDesc &progsdict_DefixAllowDict;                    // 24
extern ParamDesc &progsdict_RotationDict;                      // 25
extern ParamDesc &progsdict_Zorb05DriverDict;                  // 26
extern ParamDesc &progsdict_RampDict;                          // 27
extern ParamDesc &progsdict_RunTimeDict;                       // 28
extern ParamDesc &progsdict_MinTimeDict;                       // 29
extern ParamDesc &progsdict_MaxTimeDict;                       // 30
extern ParamDesc &progsdict_PrevalingModeDict;                 // 31
extern ParamDesc &progsdict_PreValTimeDict;                    // 32
extern ParamDesc &progsdict_PreValAngleDict;                   // 33
extern ParamDesc &progsdict_RevSpeedDict;                      // 34
extern ParamDesc &progsdict_RevTorqueDict;                     // 35
extern ParamDesc &progsdict_PreTightModeDict;                  // 36
extern ParamDesc &progsdict_PreTightTimeDict;                  // 37
extern ParamDesc &progsdict_PreTightAngleDict;                 // 38
extern ParamDesc &progsdict_PreTightDelayDict;                 // 39
extern ParamDesc &progsdict_AutoRevModeDict;                   // 40
extern ParamDesc &progsdict_AutoRevTimeDict;                   // 41
extern ParamDesc &progsdict_AutoRevAngleDict;                  // 42
extern ParamDesc &progsdict_AutoRevDelayDict;                  // 43
extern ParamDesc &progsdict_SerialPrintValDict;                // 44
extern ParamDesc &progsdict_PrgBarCodeDict;                    // 45
extern ParamDesc &progsdict_PrgSocketDict;                     // 46
extern ParamDesc &progsdict_NrScrewsDict;                      // 47
extern ParamDesc &progsdict_DescProgDict;                      // 48
extern ParamDesc &progsdict_CompensationDict;                  // 49
extern ParamDesc &progsdict_RunningTorqueModeDict;             // 50
extern ParamDesc &progsdict_RunningTorqueWindowMinTimeDict;    // 51
extern ParamDesc &progsdict_RunningTorqueWindowMaxTimeDict;    // 52
extern ParamDesc &progsdict_RunningTorqueWindowAngleMinDict;   // 53
extern ParamDesc &progsdict_RunningTorqueWindowAngleMaxDict;   // 54
extern ParamDesc &progsdict_RunningTorqueMinDict;              // 55
extern ParamDesc &progsdict_RunningTorqueMaxDict;              // 56

// Captions of the editor (a caption without a value).
extern ParamDesc progsdict_chooseProgLbl;
extern ParamDesc progsdict_ScrewdriverLbl;
extern ParamDesc progsdict_ScrewdriverSerialLbl;
extern ParamDesc progsdict_FatClLbl;
extern ParamDesc progsdict_ControllerMacAddrLbl;
extern ParamDesc progsdict_ControllerVersionLbl;
extern ParamDesc progsdict_StationNameLbl;

// Identity of the connected controller and screwdriver, filled by the scan, the download and
// the upload.
extern ParamDesc progsdict_ScrewdriverModelDict;
extern ParamDesc progsdict_ScrewdriverSerialDict;
extern ParamDesc progsdict_SFatCDict;
extern ParamDesc progsdict_ControllerMacAddrDict;
extern ParamDesc progsdict_ControllerVersionDict;
extern ParamDesc progsdict_StationNameDict;

// The program-number selector; the editor gives it progs_CurrentProgramUpdVar.
extern ParamDesc progsdict_selectProgDict;

// The screwdriver models; the model code the controller reports is the position.
extern const QStringList progsdict_ScrewdriverModels;
// The model name of a code, or an empty text for a code that names no model.
QString progsdict_ScrewdriverModelName(long long code);

// Gives the 57 parameters and the six identity fields new value variables, sets each
// parameter's variable to its default and completes its keys (index, keyboard kind, widths).
// Runs once, on the GUI thread, before the records are made and the fields are built.
void progsdict_InitModule();

// True for the record indexes of the eight torques (held as combined cNm values).
bool progsdict_IsValATorque(long long ind);

// The text a variable shows for a descriptor's default ("0.5", "20.0", "30000", "Off").
QString progsdict_DefaultText(const ParamDesc &d);
