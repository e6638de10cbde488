#pragma once
// The controller link on a pseudo-terminal of the simulated controller, for the benchmarks that
// time the link alone.

#include "link/Interface.h"

#include <QString>

#include <variant>
#include <vector>

namespace bench {

// Lists `device` as the only FTDI port (until the lister is reset with
// interface_setPortLister({})) and opens the link's serial side on it, as Scan Now does.
inline bool openSerialLink(interface_Link &link, const QString &device)
{
    interface_setPortLister([device] {
        return std::vector<interface_PortInfo>{{device, interface_FTDI_MANUFACTURER}};
    });
    link.selected()->setInt(interface_USB_SERIAL);
    const auto opened = link.scanUsbSerial();
    return std::holds_alternative<bool>(opened) && std::get<bool>(opened);
}

} // namespace bench
