/*
 * Fills the descriptor records from which the panel builds its USB and Ethernet fields. The
 * records get their look and kind, and some a start value, during static initialisation; the two
 * lists then take pointers to the four that are shown. interfacedict_InitModule later gives those
 * four a variable, an index and a width, so it has to run before a field or the link picks up an
 * updateVar. interfacedict_ResetModule drops the variables and indexes but leaves the start
 * values, from which the next initialisation begins again.
 */
#include "link/InterfaceDict.h"

#include "core/CommonGui.h"
#include "widgets/Keyboard.h"

namespace {

// The width passed here lasts only for records outside the lists: interfacedict_InitModule
// overwrites a listed record's 40 with 20.
ParamDesc common(const char *labelTxt, const char *wdgType, const char *wdgContent, int width)
{
    ParamDesc d;
    d.withLabel = true;
    d.bgLabel = QString::fromLatin1(mervantBlue);
    d.fgLabel = QString::fromLatin1(mervantWhite);
    d.btnsBg = QString::fromLatin1(mervantBlue);
    d.extra.insert(QStringLiteral("btnActBg"), QStringLiteral("grey"));
    d.labelTxt = QString::fromLatin1(labelTxt);
    d.wdgType = QString::fromLatin1(wdgType);
    d.wdgContent = QString::fromLatin1(wdgContent);
    d.widthWdg = width;
    return d;
}

ParamDesc withDefault(ParamDesc d, ParamValue value)
{
    d.default_ = std::move(value);
    return d;
}

} // namespace

ParamDesc interfacedict_Usb_PortDict =
    common("Port", "Fixed", "Text", interfacedict_UsbEntryWidth);
ParamDesc interfacedict_Usb_ModelDict =
    common("Model", "Fixed", "Text", interfacedict_UsbEntryWidth);
ParamDesc interfacedict_Eth_IpDict = [] {
    ParamDesc d = withDefault(common("Ip Address", "Entry", "Text", 40), "192.168.168.100");
    // No other listed record asks for a keyboard, so this is the field whose key picture the panel
    // borrows for its placeholder button.
    d.withKeyboard = keyboard_NUMPAD_MULTIPOINT;
    return d;
}();
// A "Fixed" field never reads its content kind, so "Entry" here has no effect.
ParamDesc interfacedict_Eth_PortDict = withDefault(common("Port", "Fixed", "Entry", 40), 502);

ParamDesc interfacedict_Usb_RtuAddrDict = [] {
    ParamDesc d = withDefault(common("Rtu Address", "Entry", "Int", interfacedict_UsbEntryWidth), 55);
    d.minVal = 1;
    d.maxVal = 255;
    return d;
}();
ParamDesc interfacedict_Usb_SerialNumberDict =
    common("Serial Number", "Fixed", "Text", interfacedict_UsbEntryWidth);
ParamDesc interfacedict_Eth_NetMaskDict =
    withDefault(common("Net Mask", "Entry", "Text", 42), "255.255.255.0");
ParamDesc interfacedict_Eth_GwDict =
    withDefault(common("Gateway", "Entry", "Text", 10), "192.168.168.254");
// Shown nowhere and never used to reach anything.
ParamDesc interfacedict_Eth_DnsDict = withDefault(common("Dns", "Entry", "Text", 10), "10.0.0.1");

interfacedict_List interfacedict_UsbDictionaries{&interfacedict_Usb_PortDict,
                                                 &interfacedict_Usb_ModelDict};
interfacedict_List interfacedict_EthDictionaries{&interfacedict_Eth_IpDict,
                                                 &interfacedict_Eth_PortDict};
std::vector<interfacedict_List> interfacedict_Dictionaries;

void interfacedict_InitModule()
{
    for (int i = 0; i < int(interfacedict_UsbDictionaries.size()); ++i) {
        ParamDesc &d = *interfacedict_UsbDictionaries[i];
        d.updateVar = TkVar::newString();
        d.updateVar->set(QString());
        d.index = i;
        d.widthWdg = 20;
    }
    for (int j = 0; j < int(interfacedict_EthDictionaries.size()); ++j) {
        ParamDesc &d = *interfacedict_EthDictionaries[j];
        d.widthWdg = 20;
        const ParamValue start = d.default_.value_or(ParamValue());
        // The link reads the port as an integer, so 502 is stored through setInt, while the
        // address is stored as the text 192.168.168.100.
        if (j == interfacedict_ETH_PORT_IND) {
            d.updateVar = TkVar::newInt();
            d.updateVar->setInt(start.toInt());
        } else {
            d.updateVar = TkVar::newString();
            d.updateVar->set(start.text());
        }
        d.index = j;
    }
    // The lists are copied, but the copies hold the same pointers, so a change to a descriptor
    // shows through both. The order of the two appends must match interfacedict_DICT_USBIND (0)
    // and interfacedict_DICT_ETHIND (1).
    interfacedict_Dictionaries.push_back(interfacedict_UsbDictionaries);
    interfacedict_Dictionaries.push_back(interfacedict_EthDictionaries);
}

void interfacedict_ResetModule()
{
    interfacedict_Dictionaries.clear();
    for (const interfacedict_List *list :
         {&interfacedict_UsbDictionaries, &interfacedict_EthDictionaries}) {
        for (ParamDesc *d : *list) {
            d->updateVar.reset();
            d->index.reset();
        }
    }
}
