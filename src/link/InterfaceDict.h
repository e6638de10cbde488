#pragma once
// Descriptors of the interface panel's fields: the USB port and controller line found by a
// scan, and the controller's Ethernet address and Modbus TCP port.
//
// The descriptors are module-wide records; the lists hold pointers to them, so a variable that
// interfacedict_InitModule gives a descriptor is the one its field and the scan share.

#include "core/ParamDesc.h"

#include <vector>

// Positions of the two lists in interfacedict_Dictionaries.
inline constexpr int interfacedict_DICT_USBIND = 0;
inline constexpr int interfacedict_DICT_ETHIND = 1;

// Positions of the fields in their lists and in the panel's usbWdgs / ethWdgs.
inline constexpr int interfacedict_USB_PORT_IND = 0;
inline constexpr int interfacedict_USB_MODEL_IND = 1;
inline constexpr int interfacedict_USB_SERIAL = 2;   // a serial-number field the USB list lacks
inline constexpr int interfacedict_ETH_IP_IND = 0;
inline constexpr int interfacedict_ETH_PORT_IND = 1;

inline constexpr int interfacedict_UsbEntryWidth = 40;

// Listed descriptors.
extern ParamDesc interfacedict_Usb_PortDict;
extern ParamDesc interfacedict_Usb_ModelDict;
extern ParamDesc interfacedict_Eth_IpDict;
extern ParamDesc interfacedict_Eth_PortDict;

// Descriptors no list holds; no field is built from them.
extern ParamDesc interfacedict_Usb_RtuAddrDict;
extern ParamDesc interfacedict_Usb_SerialNumberDict;
extern ParamDesc interfacedict_Eth_NetMaskDict;
extern ParamDesc interfacedict_Eth_GwDict;
extern ParamDesc interfacedict_Eth_DnsDict;

using interfacedict_List = std::vector<ParamDesc *>;

extern interfacedict_List interfacedict_UsbDictionaries;
extern interfacedict_List interfacedict_EthDictionaries;
// Empty until interfacedict_InitModule appends the USB list, then the Ethernet list.
extern std::vector<interfacedict_List> interfacedict_Dictionaries;

// Gives each listed descriptor a fresh variable holding its start value, its index and width
// 20, and appends both lists to interfacedict_Dictionaries. Runs on the GUI thread, before
// the panel builds its fields.
void interfacedict_InitModule();
// For tests: forgets the lists the initialisation appended and the variables it made, so
// that each test starts from one initialisation.
void interfacedict_ResetModule();
