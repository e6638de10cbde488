#pragma once
// The "INTERFACE SELECTION" panel of the main window, which is also the tool's controller link:
// it owns one interface_Link, shares its `selected` variable and its Ethernet fields'
// variables with it, and offers the link's operations under the same names.

#include "link/Interface.h"

#include <QPointer>

class QFrame;
class QGroupBox;
class QRadioButton;
class QWidget;
class TkButton;
class vgui_GuiElement;

// The "INTERFACE SELECTION" panel of the main window, which is also the tool's controller link.
// Built and used on the GUI thread; the link operations may be called from any thread.
class interface_InterfaceGui {
public:
    // Builds the panel at column 0, row 0 of parentFrame's grid, USB side shown. The Ethernet
    // fields open their on-screen keyboard next to toplevelWdg.
    explicit interface_InterfaceGui(QWidget *parentFrame, QWidget *toplevelWdg = nullptr);
    ~interface_InterfaceGui();
    interface_InterfaceGui(const interface_InterfaceGui &) = delete;
    interface_InterfaceGui &operator=(const interface_InterfaceGui &) = delete;

    // The radio buttons' command: shows the side `selected` names and closes the other
    // side's connection (keeping its reference).
    void activateInterface();

    // The link's operations (see interface_Link).
    std::variant<bool, QString> scanUsbSerial() { return link_->scanUsbSerial(); }
    bool scanEthSocket() { return link_->scanEthSocket(); }
    bool rescanInterface() { return link_->rescanInterface(); }
    mb_Reply SendAndReceive(std::span<const std::uint8_t> sendBuffer, int expectedBytes)
    {
        return link_->SendAndReceive(sendBuffer, expectedBytes);
    }
    void closeInterface() { link_->closeInterface(); }
    bool checkInterfaceStatus() { return link_->checkInterfaceStatus(); }
    bool MbConnAlive() const { return link_->MbConnAlive(); }
    std::vector<interface_PortInfo> ftdiPorts() const { return link_->ftdiPorts(); }
    interface_Link &link() { return *link_; }

    std::vector<std::unique_ptr<vgui_GuiElement>> usbWdgs;
    std::vector<std::unique_ptr<vgui_GuiElement>> ethWdgs;
    TkVarPtr selected;   // interface_USB_SERIAL or interface_ETHERNET

    QPointer<QGroupBox> interfaceSelectionFrame;
    QPointer<QFrame> interfaceRadioFrame;
    QPointer<QRadioButton> radioUsbRadio;
    QPointer<QRadioButton> radioEthRadio;
    QPointer<QFrame> interfaceSelectedFrame;
    QPointer<TkButton> btnUsbScan;
    QPointer<TkButton> fakeKeyBoardtn;
    QPointer<TkButton> btnEthScan;

private:
    void followSelected();

    std::unique_ptr<interface_Link> link_;
};
