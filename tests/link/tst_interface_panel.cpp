// The interface selection panel: its first look, the two switches and what each switch closes,
// and the descriptors of its fields. Connections go only to the simulated controller on
// 127.0.0.1 and to its pseudo-terminal; the default address is never contacted.

#include "link/InterfaceGui.h"
#include "link/InterfaceDict.h"

#include "SimController.h"
#include "core/DialogService.h"
#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>

namespace {

// A cell of a grid layout with its spans. The defaulted comparison covers all four values, so one
// QCOMPARE checks place and size together.
struct GridPos {
    int row = -1, col = -1, rowSpan = 0, colSpan = 0;
    bool operator==(const GridPos &) const = default;
};

// Where w sits in its parent's grid; row -1 when it is off the grid.
GridPos posOf(QWidget *w)
{
    // The parent must exist, but it may have no layout or one of another kind: the cast then gives
    // null and w counts as off the grid.
    auto *g = qobject_cast<QGridLayout *>(w->parentWidget()->layout());
    const int i = g ? g->indexOf(w) : -1;
    GridPos p;
    if (i >= 0)
        g->getItemPosition(i, &p.row, &p.col, &p.rowSpan, &p.colSpan);
    return p;
}

// Asks isHidden() and not isVisible(), because the tests never show the host window and
// isVisible() would be false for every widget in it. A null widget counts as not shown, which lets
// callers pass a field's absent keyboard button.
bool shown(QWidget *w)
{
    return w && !w->isHidden() && posOf(w).row >= 0;
}

// The text of a label or a line edit, the two kinds of value widget the fields use. Anything else,
// null included, reads as an empty string.
QString textOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return {};
}

} // namespace

class TestInterfacePanel : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these two by name and runs them around each test below, so every test starts
    // with a new panel, link and simulator.
    void init();
    void cleanup();

    void initialState();
    void switchToEthernet();
    void switchesCloseTheSideLeft();
    void reclickKeepsOwnConnection();
    void fieldShapesSurviveSwitches();
    void descriptorsInitModule();

private:
    // They check with QVERIFY/QCOMPARE; a caller stops when one failed.
    void checkUsbShown();
    void checkEthernetShown();

    // Shared with the dialog service set in init(), so a test can read which dialogs the panel
    // raised.
    std::shared_ptr<ScriptedDialogService> dialogs_;
    // Declared before panel_, which is built on it: members are destroyed in reverse order, so the
    // panel goes first here too.
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<interface_InterfaceGui> panel_;
    std::unique_ptr<sim::SimController> sim_;
};

void TestInterfacePanel::init()
{
    dialogs_ = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs_);
    sim_ = std::make_unique<sim::SimController>();
    // Port 0 leaves the choice of a free port to the system; tests read it back with tcpPort().
    // When a check fails here, Qt Test skips the test body, so no test runs with a null panel_.
    QVERIFY(sim_->startTcp(0));
    QVERIFY(sim_->startRtu());
    const QString pty = QString::fromStdString(sim_->rtuDevicePath());
    // The lister is called after init() has returned, so it holds its own copy of the path. It
    // must be in place before a test scans.
    interface_setPortLister([pty] {
        return std::vector<interface_PortInfo>{{pty, QStringLiteral("FTDI")}};
    });
    host_ = std::make_unique<QWidget>();
    // The descriptor lists are global and building a panel appends to them. Without this reset
    // descriptorsInitModule would not find exactly two.
    interfacedict_ResetModule();
    panel_ = std::make_unique<interface_InterfaceGui>(host_.get(), host_.get());
}

void TestInterfacePanel::cleanup()
{
    // The panel goes first, while its host, the simulator it may be connected to and the dialog
    // service still exist.
    panel_.reset();
    host_.reset();
    sim_.reset();
    interface_setPortLister({});
    setDialogService(nullptr);
}

void TestInterfacePanel::checkUsbShown()
{
    auto &p = *panel_;
    // Comparing whole optionals makes a variable without an integer fail the check instead of
    // being dereferenced. The type is spelled out because both sides of QCOMPARE must match.
    QCOMPARE(p.selected->getInt(), std::optional<std::int64_t>(interface_USB_SERIAL));
    QVERIFY(p.radioUsbRadio->isChecked());
    QVERIFY(!p.radioEthRadio->isChecked());

    const auto &port = p.usbWdgs[interfacedict_USB_PORT_IND];
    const auto &model = p.usbWdgs[interfacedict_USB_MODEL_IND];
    QVERIFY(shown(port->Label) && shown(port->widget));
    QVERIFY(shown(model->Label) && shown(model->widget));
    QCOMPARE(port->Label->text(), QStringLiteral("Port"));
    QCOMPARE(model->Label->text(), QStringLiteral("Model"));
    QCOMPARE(posOf(port->Label), (GridPos{0, 0, 1, 1}));
    QCOMPARE(posOf(port->widget), (GridPos{0, 1, 1, 1}));
    QCOMPARE(posOf(model->widget), (GridPos{1, 1, 1, 1}));
    // Row 0, column 2, three rows tall and one column wide, so the button stands beside both field
    // rows, 0 and 1.
    QCOMPARE(posOf(p.btnUsbScan), (GridPos{0, 2, 3, 1}));
    QVERIFY(shown(p.btnUsbScan));
    QCOMPARE(tk::state(p.btnUsbScan), QStringLiteral("normal"));
    for (const auto &f : p.usbWdgs) {
        QCOMPARE(tk::state(f->widget), QStringLiteral("normal"));
        QCOMPARE(tk::cget(f->widget, "bg").toString(), QStringLiteral("white"));
    }

    // The side not chosen must be out of sight and disabled as well. The port field has no
    // keyboard button; shown() takes that null pointer as not shown.
    for (const auto &f : p.ethWdgs) {
        QVERIFY(!shown(f->Label));
        QVERIFY(!shown(f->widget));
        QVERIFY(!shown(f->btnKeyboard));
        QCOMPARE(tk::state(f->widget), QStringLiteral("disabled"));
        QCOMPARE(tk::cget(f->widget, "bg").toString(), QStringLiteral("grey90"));
    }
    QVERIFY(!shown(p.fakeKeyBoardtn));
    QVERIFY(!shown(p.btnEthScan));
    QCOMPARE(tk::state(p.btnEthScan), QStringLiteral("disabled"));
}

// The mirror of checkUsbShown(): the same states with the sides exchanged, plus the keyboard
// buttons that only the Ethernet side has.
void TestInterfacePanel::checkEthernetShown()
{
    auto &p = *panel_;
    QCOMPARE(p.selected->getInt(), std::optional<std::int64_t>(interface_ETHERNET));
    QVERIFY(p.radioEthRadio->isChecked());
    QVERIFY(!p.radioUsbRadio->isChecked());

    const auto &ip = p.ethWdgs[interfacedict_ETH_IP_IND];
    const auto &port = p.ethWdgs[interfacedict_ETH_PORT_IND];
    QVERIFY(shown(ip->Label) && shown(ip->widget) && shown(ip->btnKeyboard));
    QVERIFY(shown(port->Label) && shown(port->widget));
    // No button exists for the port, which is more than being hidden.
    QVERIFY(!port->btnKeyboard);
    QCOMPARE(ip->Label->text(), QStringLiteral("Ip Address"));
    QCOMPARE(port->Label->text(), QStringLiteral("Port"));
    QCOMPARE(posOf(ip->widget), (GridPos{0, 1, 1, 1}));
    QCOMPARE(posOf(ip->btnKeyboard), (GridPos{0, 2, 1, 1}));
    QCOMPARE(posOf(port->widget), (GridPos{1, 1, 1, 1}));
    QCOMPARE(posOf(p.fakeKeyBoardtn), (GridPos{1, 2, 1, 1}));
    // Column 3, not 2 as on the USB side, because the keyboard buttons take column 2; two rows
    // tall, one for each field.
    QCOMPARE(posOf(p.btnEthScan), (GridPos{0, 3, 2, 1}));
    QVERIFY(shown(p.fakeKeyBoardtn));
    QCOMPARE(tk::state(p.fakeKeyBoardtn), QStringLiteral("disabled"));
    QVERIFY(shown(p.btnEthScan));
    QCOMPARE(tk::state(p.btnEthScan), QStringLiteral("normal"));
    for (const auto &f : p.ethWdgs) {
        QCOMPARE(tk::state(f->widget), QStringLiteral("normal"));
        QCOMPARE(tk::cget(f->widget, "bg").toString(), QStringLiteral("white"));
    }

    for (const auto &f : p.usbWdgs) {
        QVERIFY(!shown(f->Label));
        QVERIFY(!shown(f->widget));
        QCOMPARE(tk::state(f->widget), QStringLiteral("disabled"));
        QCOMPARE(tk::cget(f->widget, "bg").toString(), QStringLiteral("grey90"));
    }
    QVERIFY(!shown(p.btnUsbScan));
    QCOMPARE(tk::state(p.btnUsbScan), QStringLiteral("disabled"));
}

void TestInterfacePanel::initialState()
{
    auto &p = *panel_;
    QCOMPARE(p.interfaceSelectionFrame->title(), QStringLiteral("INTERFACE SELECTION"));
    QCOMPARE(posOf(p.interfaceSelectionFrame), (GridPos{0, 0, 1, 1}));
    QCOMPARE(p.radioUsbRadio->text(), QStringLiteral("Usb Serial Interface"));
    QCOMPARE(p.radioEthRadio->text(), QStringLiteral("Ethernet Interface"));
    QCOMPARE(p.btnUsbScan->objectName(), QStringLiteral("btnUsbScan"));
    QCOMPARE(p.btnEthScan->objectName(), QStringLiteral("btnEthScan"));
    QCOMPARE(p.btnUsbScan->text(), QStringLiteral("Scan Now"));
    QCOMPARE(p.btnEthScan->text(), QStringLiteral("Scan Now"));

    checkUsbShown();
    if (QTest::currentTestFailed())
        return;
    for (const auto &f : p.usbWdgs)
        QCOMPARE(textOf(f->widget), QString());
    // Read from the variables, since the Ethernet widgets are not shown yet; switchToEthernet
    // checks that the widgets carry the same values.
    QCOMPARE(p.ethWdgs[interfacedict_ETH_IP_IND]->updateVar->get(),
             QStringLiteral("192.168.168.100"));
    QCOMPARE(p.ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->getInt(),
             std::optional<std::int64_t>(502));

    // Building the panel must not open or even create a connection: these ask whether a port or
    // socket object exists, not whether it is open.
    QVERIFY(!p.link().hasSerialPort());
    QVERIFY(!p.link().hasSocket());
    QVERIFY(!p.MbConnAlive());
    QVERIFY(p.ftdiPorts().empty());
    QVERIFY(dialogs_->calls().empty());
}

void TestInterfacePanel::switchToEthernet()
{
    panel_->radioEthRadio->click();
    checkEthernetShown();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(textOf(panel_->ethWdgs[interfacedict_ETH_IP_IND]->widget),
             QStringLiteral("192.168.168.100"));
    QCOMPARE(textOf(panel_->ethWdgs[interfacedict_ETH_PORT_IND]->widget), QStringLiteral("502"));

    panel_->radioUsbRadio->click();
    checkUsbShown();
    if (QTest::currentTestFailed())
        return;
    // Neither side had a connection: nothing to close, nothing to say.
    QVERIFY(dialogs_->calls().empty());
}

// Opens a real connection on each side in turn, then leaves that side and checks that its
// connection was closed.
void TestInterfacePanel::switchesCloseTheSideLeft()
{
    auto &p = *panel_;
    // The scan returns a variant. Asking for the alternative first keeps std::get from throwing
    // when the result is not a bool.
    const auto scanned = p.scanUsbSerial();
    QVERIFY(std::holds_alternative<bool>(scanned) && std::get<bool>(scanned));
    QVERIFY(p.link().serialPortIsOpen());

    p.radioEthRadio->click();
    // The port is closed but its object is kept, so the two questions have different answers.
    QVERIFY(p.link().hasSerialPort());
    QVERIFY(!p.link().serialPortIsOpen());
    QVERIFY(p.MbConnAlive());   // a switch leaves the flag alone

    // Both values must be set before the scan, which would otherwise go to the default address.
    p.ethWdgs[interfacedict_ETH_IP_IND]->updateVar->set(QStringLiteral("127.0.0.1"));
    p.ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->setInt(sim_->tcpPort());
    QVERIFY(p.scanEthSocket());
    QVERIFY(p.checkInterfaceStatus());

    p.radioUsbRadio->click();
    QVERIFY(p.link().hasSocket());
    QVERIFY(p.link().socketIsClosed());
    QVERIFY(!p.checkInterfaceStatus());   // USB chosen, its port closed
    QVERIFY(dialogs_->calls().empty());
}

// A radio button emits clicked even when it is already checked. Such a click must not close the
// connection of the side it belongs to, as a real switch does to the other side.
void TestInterfacePanel::reclickKeepsOwnConnection()
{
    auto &p = *panel_;
    p.radioEthRadio->click();
    p.ethWdgs[interfacedict_ETH_IP_IND]->updateVar->set(QStringLiteral("127.0.0.1"));
    p.ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->setInt(sim_->tcpPort());
    QVERIFY(p.scanEthSocket());

    p.radioEthRadio->click();
    checkEthernetShown();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!p.link().socketIsClosed());
    QVERIFY(p.checkInterfaceStatus());

    // Same on the USB side.
    p.radioUsbRadio->click();
    QVERIFY(std::get<bool>(p.scanUsbSerial()));
    p.radioUsbRadio->click();
    checkUsbShown();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(p.link().serialPortIsOpen());
    QVERIFY(p.checkInterfaceStatus());
}

// Records each value widget's preferred width, switches back and forth, and expects the same
// widths again.
void TestInterfacePanel::fieldShapesSurviveSwitches()
{
    auto &p = *panel_;
    // Shown once each so that every value widget has its settled size.
    p.radioEthRadio->click();
    std::vector<int> ethWidths;
    for (const auto &f : p.ethWdgs)
        ethWidths.push_back(f->widget->sizeHint().width());
    p.radioUsbRadio->click();
    std::vector<int> usbWidths;
    for (const auto &f : p.usbWdgs)
        usbWidths.push_back(f->widget->sizeHint().width());
    // The USB values are 25 characters wide, the Ethernet ones 20.
    QVERIFY(usbWidths[0] > ethWidths[0]);
    QCOMPARE(usbWidths[0], usbWidths[1]);

    // Several rounds, so that a small change at each switch would add up. Each round ends on USB,
    // the side measured next.
    for (int round = 0; round < 3; ++round) {
        p.radioEthRadio->click();
        p.radioUsbRadio->click();
    }
    for (std::size_t i = 0; i < p.usbWdgs.size(); ++i) {
        QCOMPARE(p.usbWdgs[i]->widget->sizeHint().width(), usbWidths[i]);
        // alignment() can hold a vertical flag too, so the left bit is tested rather than the
        // whole value. Both USB values must be labels for this cast.
        QVERIFY(qobject_cast<QLabel *>(p.usbWdgs[i]->widget)->alignment() & Qt::AlignLeft);
    }
    p.radioEthRadio->click();
    for (std::size_t i = 0; i < p.ethWdgs.size(); ++i)
        QCOMPARE(p.ethWdgs[i]->widget->sizeHint().width(), ethWidths[i]);
    // The IP value is a line edit and the port value a label, hence the two different casts.
    QVERIFY(qobject_cast<QLineEdit *>(p.ethWdgs[interfacedict_ETH_IP_IND]->widget)->alignment()
            & Qt::AlignLeft);
    QVERIFY(qobject_cast<QLabel *>(p.ethWdgs[interfacedict_ETH_PORT_IND]->widget)->alignment()
            & Qt::AlignLeft);
}

void TestInterfacePanel::descriptorsInitModule()
{
    // The panel has run the initialisation once; a second run appends the lists again.
    const std::size_t before = interfacedict_Dictionaries.size();
    QCOMPARE(before, std::size_t(2));
    // Taken before the second run replaces the descriptor's variable, to tell the new one from the
    // one the panel holds.
    const TkVarPtr oldIpVar = interfacedict_Eth_IpDict.updateVar;
    interfacedict_InitModule();
    QCOMPARE(interfacedict_Dictionaries.size(), before + 2);
    // The index constants are offsets within one run's pair: with two lists before, the second run
    // fills slots 2 and 3.
    QCOMPARE(interfacedict_Dictionaries[before + interfacedict_DICT_USBIND],
             interfacedict_UsbDictionaries);
    QCOMPARE(interfacedict_Dictionaries[before + interfacedict_DICT_ETHIND],
             interfacedict_EthDictionaries);
    // Only the outer list grows with a second run; the USB list itself still has its two entries.
    QCOMPARE(interfacedict_UsbDictionaries.size(), std::size_t(2));
    QVERIFY(interfacedict_UsbDictionaries.size() <= std::size_t(interfacedict_USB_SERIAL));

    // Fresh variables; the panel's fields keep theirs.
    QVERIFY(interfacedict_Eth_IpDict.updateVar != oldIpVar);
    QCOMPARE(panel_->ethWdgs[interfacedict_ETH_IP_IND]->updateVar, oldIpVar);

    for (const interfacedict_List *list :
         {&interfacedict_UsbDictionaries, &interfacedict_EthDictionaries}) {
        for (int i = 0; i < int(list->size()); ++i) {
            QCOMPARE((*list)[i]->index, std::optional<int>(i));
            // The descriptors say 20 on both sides, although the panel shows the USB values wider.
            QCOMPARE((*list)[i]->widthWdg, std::optional<int>(20));
        }
    }
    QCOMPARE(interfacedict_Usb_PortDict.updateVar->get(), QString());
    QCOMPARE(interfacedict_Usb_ModelDict.updateVar->get(), QString());
    QCOMPARE(interfacedict_Eth_IpDict.updateVar->get(), QStringLiteral("192.168.168.100"));
    QCOMPARE(interfacedict_Eth_PortDict.updateVar->type(), TkVar::Type::Int);
    QCOMPARE(interfacedict_Eth_PortDict.updateVar->getInt(), std::optional<std::int64_t>(502));

    // Descriptors outside both lists, as their widths show: none is 20. The initialisation gives
    // them no variable.
    const std::pair<const ParamDesc *, int> unlisted[] = {
        {&interfacedict_Usb_RtuAddrDict, 40}, {&interfacedict_Usb_SerialNumberDict, 40},
        {&interfacedict_Eth_NetMaskDict, 42}, {&interfacedict_Eth_GwDict, 10},
        {&interfacedict_Eth_DnsDict, 10}};
    for (const auto &[desc, width] : unlisted) {
        QVERIFY(!desc->updateVar);
        QCOMPARE(desc->widthWdg, std::optional<int>(width));
    }
}

// Creates the application object that widgets need; the transport test, which has none, uses the
// guiless form.
QTEST_MAIN(TestInterfacePanel)
#include "tst_interface_panel.moc"
