// The interface selection panel: which link the tool uses, and the fields of that link.

#include "link/InterfaceGui.h"
#include "core/Guarded.h"
#include "link/InterfaceDict.h"

#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iostream>

namespace {

using tk::kDisabled;
using tk::kNormal;
using tk::kNsew;


// Passing null is allowed and does nothing; the same holds for the two helpers below.
void setWidgetState(QWidget *w, const QString &state, const QString &bg)
{
    if (w)
        tk::configure(w, {{QStringLiteral("state"), state}, {QStringLiteral("bg"), bg}});
}

void setButtonState(QWidget *w, const QString &state)
{
    if (w)
        tk::configure(w, QStringLiteral("state"), state);
}

// Takes the widget out of the grid without deleting it, so activateInterface can place the same
// widget again when the user switches back.
void forget(QWidget *w)
{
    if (w)
        tk::gridForget(w);
}

// Left justification and a width in characters for a field's value widget.
void shapeValueWidget(QWidget *w, int widthChars)
{
    // The casts give null for a null widget or another widget class, so such a field passes
    // through without a change of width or alignment.
    if (auto *entry = qobject_cast<TkEntry *>(w)) {
        entry->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        entry->setWidthChars(widthChars);
    } else if (auto *label = qobject_cast<TkLabel *>(w)) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWidthChars(widthChars);
    }
    if (w)
        w->setProperty("justify", QStringLiteral("left"));
}

// Both scan buttons carry the same text, so the object name is what tells them apart.
TkButton *makeScanButton(QWidget *parent, const QString &name)
{
    auto *b = new TkButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("Scan Now"));
    b->setFont(tk::font(QStringLiteral("Calibri 12")));
    tk::configure(b, {{QStringLiteral("bg"), QString::fromLatin1(mervantBlue)},
                      {QStringLiteral("fg"), QString::fromLatin1(mervantWhite)}});
    return b;
}

} // namespace

// The order of construction matters: descriptors get their variables first, fields are built from
// them, the link takes the fields' variables, and only then can activateInterface run, since it
// closes a connection through link_.
interface_InterfaceGui::interface_InterfaceGui(QWidget *parentFrame, QWidget *toplevelWdg)
{
    interfacedict_InitModule();

    selected = TkVar::newInt(interface_USB_SERIAL);

    interfaceSelectionFrame = new QGroupBox(QStringLiteral("INTERFACE SELECTION"), parentFrame);
    tk::configure(interfaceSelectionFrame, {{QStringLiteral("borderwidth"), 2},
                                            {QStringLiteral("relief"), QStringLiteral("solid")}});
    QGridLayout *outer = tk::gridOf(interfaceSelectionFrame);
    outer->setContentsMargins(10, 10, 10, 10);

    interfaceRadioFrame = new QFrame(interfaceSelectionFrame);
    tk::configure(interfaceRadioFrame, QStringLiteral("bg"), QString::fromLatin1(mervantCommonBg));
    tk::grid(outer, interfaceRadioFrame, 0, 0, 1, 1, kNsew, 0, 0);

    auto *radioLayout = new QVBoxLayout(interfaceRadioFrame);
    radioLayout->setContentsMargins(0, 0, 0, 0);
    radioLayout->setSpacing(0);
    auto *group = new QButtonGroup(interfaceRadioFrame);
    // The helper itself captures by reference because it is used only inside the constructor. The
    // click handler it connects outlives the constructor, so that one copies `value` and `this`.
    auto makeRadio = [&](const QString &text, int value) {
        auto *r = new QRadioButton(text, interfaceRadioFrame);
        tk::configure(r, QStringLiteral("bg"), QString::fromLatin1(mervantCommonBg));
        // The button's id in the group is the value of `selected` it stands for, 1 for USB and 2
        // for Ethernet.
        group->addButton(r, value);
        radioLayout->addWidget(r, 0, Qt::AlignLeft);
        // Tk runs a radio button's command on every click, also on the chosen one.
        QObject::connect(r, &QRadioButton::clicked, r, [this, value] {
            runGuarded("interface selection", [&] {
                // The variable is written before the panel switches, because activateInterface
                // takes the side from `selected` and not from the button clicked.
                selected->setInt(value);
                activateInterface();
            });
        });
        return r;
    };
    radioUsbRadio = makeRadio(QStringLiteral("Usb Serial Interface"), interface_USB_SERIAL);
    radioEthRadio = makeRadio(QStringLiteral("Ethernet Interface"), interface_ETHERNET);

    interfaceSelectedFrame = new QFrame(interfaceSelectionFrame);
    tk::configure(interfaceSelectedFrame, QStringLiteral("bg"),
                  QString::fromLatin1(mervantCommonBg));
    tk::grid(outer, interfaceSelectedFrame, 1, 0, 1, 1, kNsew, 0, 10);

    tk::grid(tk::gridOf(parentFrame), interfaceSelectionFrame, 0, 0, 1, 1, kNsew, 0, 0);

    QGridLayout *inner = tk::gridOf(interfaceSelectedFrame);
    for (int i = 0; i < int(interfacedict_UsbDictionaries.size()); ++i) {
        auto field = std::make_unique<vgui_GuiElement>(interfaceSelectedFrame, i, 0,
                                                       *interfacedict_UsbDictionaries[i]);
        shapeValueWidget(field->widget, field->widthWdg);
        tk::grid(inner, field->widget, i, 1, field->rowSpanWdg, field->colSpanWdg, kNsew, 2,
                 field->padYWdg);
        usbWdgs.push_back(std::move(field));
    }
    // These calls run after the loop and replace the width it gave the two USB fields, so 25
    // characters is what stays.
    shapeValueWidget(usbWdgs[interfacedict_USB_PORT_IND]->widget, 25);
    shapeValueWidget(usbWdgs[interfacedict_USB_MODEL_IND]->widget, 25);

    btnUsbScan = makeScanButton(interfaceSelectedFrame, QStringLiteral("btnUsbScan"));
    // Three rows are spanned although the USB list fills only rows 0 and 1. activateInterface
    // repeats these grid values, so change both together.
    tk::grid(inner, btnUsbScan, 0, 2, 3, 1, kNsew, 0, 1);

    // The Ethernet fields are built for the same rows and columns as the USB fields. That works
    // because activateInterface takes one side out of the grid whenever it shows the other.
    for (int i = 0; i < int(interfacedict_EthDictionaries.size()); ++i) {
        auto field = std::make_unique<vgui_GuiElement>(interfaceSelectedFrame, i, 0,
                                                       *interfacedict_EthDictionaries[i],
                                                       toplevelWdg);
        shapeValueWidget(field->widget, 20);
        ethWdgs.push_back(std::move(field));
    }

    const vgui_GuiElement &ip = *ethWdgs[interfacedict_ETH_IP_IND];
    // A disabled lookalike of the address field's keyboard key, with the same picture and size. It
    // fills row 1, column 2 beside the port, whose descriptor asks for no keyboard.
    fakeKeyBoardtn = new TkButton(interfaceSelectedFrame);
    fakeKeyBoardtn->setIcon(QIcon(ip.keyboardImg));
    fakeKeyBoardtn->setIconSize(ip.keyboardImg.size());
    fakeKeyBoardtn->setRequestedSize(ip.btnEnterWidth, ip.btnsHeight);
    tk::configure(fakeKeyBoardtn, {{QStringLiteral("bg"), QString::fromLatin1(mervantBlue)},
                                   {QStringLiteral("state"), kDisabled}});
    tk::grid(inner, fakeKeyBoardtn, 1, 2, 1, 1, QString(), 1, 0);

    btnEthScan = makeScanButton(interfaceSelectedFrame, QStringLiteral("btnEthScan"));
    tk::grid(inner, btnEthScan, 0, 3, 2, 1, kNsew, 0, 1);

    // The link reads the chosen side and the Ethernet fields' variables at every operation.
    link_ = std::make_unique<interface_Link>(selected, ip.updateVar,
                                             ethWdgs[interfacedict_ETH_PORT_IND]->updateVar);
    // Connected before the first activateInterface, so the radio buttons already agree with
    // `selected` when the USB side is laid out.
    followSelected();

    activateInterface();
}

// The field objects go first, while the frame that holds their widgets still exists. Deleting the
// frame is harmless if its parent has already deleted it, as the QPointer is then null. link_ is a
// member, so it outlives this body and is destroyed after the widgets.
interface_InterfaceGui::~interface_InterfaceGui()
{
    // The fields delete their own widgets; the frames take the rest with them.
    usbWdgs.clear();
    ethWdgs.clear();
    delete interfaceSelectionFrame.data();
}

// Only the marks follow the variable: setChecked emits no click, so writing `selected` from
// elsewhere neither swaps the visible fields nor closes a connection until activateInterface is
// called.
void interface_InterfaceGui::followSelected()
{
    // The radio buttons show the variable, whoever writes it.
    auto show = [this](const QString &) {
        const auto v = selected->getInt();
        // An exclusive group refuses to uncheck its marked button directly. Going from 1 to 2, the
        // first call leaves USB marked, and checking Ethernet below then clears it. With no
        // readable integer, both calls pass false and the present mark stays.
        if (radioUsbRadio)
            radioUsbRadio->setChecked(v && *v == interface_USB_SERIAL);
        if (radioEthRadio)
            radioEthRadio->setChecked(v && *v == interface_ETHERNET);
    };
    // The radio frame is the context object, so the connection ends with the frame even if the
    // link or another holder keeps the variable alive.
    QObject::connect(selected.get(), &TkVar::changed, interfaceRadioFrame.data(), show);
    // The signal reports later changes only, so the starting value has to be shown by hand.
    show(QString());
}

// Runs on every click, also for the side already shown, so each step must bear repeating: placing,
// hiding and setting states lead to the same panel again.
void interface_InterfaceGui::activateInterface()
{
    QGridLayout *g = tk::gridOf(interfaceSelectedFrame);
    // The test below is for USB alone. A missing integer or a value other than 1 therefore leads
    // to the Ethernet side.
    const auto sel = selected->getInt();

    if (sel && *sel == interface_USB_SERIAL) {
        for (int i = 0; i < int(usbWdgs.size()); ++i) {
            tk::grid(g, usbWdgs[i]->Label, i, 0, 1, 1, kNsew, 1, 1);
            tk::grid(g, usbWdgs[i]->widget, i, 1, 1, 1, kNsew, 2, 1);
        }
        tk::grid(g, btnUsbScan, 0, 2, 3, 1, kNsew, 0, 1);
        for (const auto &f : ethWdgs) {
            forget(f->Label);
            forget(f->widget);
            if (f->withKeyboard)
                forget(f->btnKeyboard);
        }
        forget(fakeKeyBoardtn);
        forget(btnEthScan);
        for (const auto &f : usbWdgs)
            setWidgetState(f->widget, kNormal, tkname::white);
        setButtonState(btnUsbScan, kNormal);
        // Hidden fields are disabled and greyed as well as removed, and the branch for their own
        // side sets them back to normal and white.
        for (const auto &f : ethWdgs)
            setWidgetState(f->widget, kDisabled, tkname::grey90);
        setButtonState(btnEthScan, kDisabled);
        // Closing comes last on this side, so the USB fields and their scan button are in place
        // and enabled before an error box can appear.
        try {
            link_->closeSocketKeepingReference();
        } catch (const interface_LinkError &e) {
            dialogs().showError(QStringLiteral("Error"), QString::fromUtf8(e.what()));
        }
        return;
    }

    for (const auto &f : usbWdgs)
        setWidgetState(f->widget, kDisabled, tkname::grey90);
    setButtonState(btnUsbScan, kDisabled);
    try {
        // The close takes the link's lock, so it waits for an exchange running on another thread
        // instead of cutting it off. The USB fields are disabled by then but still in the grid.
        link_->closeSerialKeepingPort();
    } catch (const interface_SerialError &e) {
        // An information box, titled as an error, and the Ethernet side is still shown.
        dialogs().showInfo(QStringLiteral("Error"), QString::fromUtf8(e.what()));
    }
    for (const auto &f : usbWdgs) {
        forget(f->Label);
        forget(f->widget);
    }
    forget(btnUsbScan);
    // The index is the grid row and follows the order of the Ethernet list: address in row 0 with
    // its keyboard key in column 2, port in row 1, where the placeholder key takes that column.
    for (int i = 0; i < int(ethWdgs.size()); ++i) {
        const auto &f = ethWdgs[i];
        tk::grid(g, f->Label, i, 0, 1, 1, kNsew, 1, 1);
        tk::grid(g, f->widget, i, 1, 1, 1, kNsew, 1, 1);
        if (f->withKeyboard && f->btnKeyboard)
            tk::grid(g, f->btnKeyboard, i, 2, 1, 1, kNsew, 1, 1);
    }
    tk::grid(g, fakeKeyBoardtn, 1, 2, 1, 1, QString(), 1, 0);
    tk::grid(g, btnEthScan, 0, 3, 2, 1, kNsew, 0, 1);
    // The fields become editable only after the old port's close was tried and the new side was
    // placed.
    for (const auto &f : ethWdgs)
        setWidgetState(f->widget, kNormal, tkname::white);
    setButtonState(btnEthScan, kNormal);
}
