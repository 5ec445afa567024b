/*
 * Fills a table of callbacks that forward messages, gate questions and switches to the PC port and
 * the platform port, each looking its singleton up only at the moment it is called, so that
 * building the table makes neither port and captures no pointer.
 */
#include "rpc/ProcessPorts.h"

#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "rpc/UDPComm.h"

PortLinks processPorts()
{
    PortLinks links;
    links.sendToPc = [](int code, const QVariant &value) {
        return CommPort::getIntance()->sendToServerCtrlMsg(code, value);
    };
    links.sendToServer = [](core::KespMsgEnum message, const QVariant &value) {
        KespPort::getInstance()->sendToKesp(message, value);
    };
    // Each port answers with the gate its messages pass: the PC's is its
    // link being up.
    links.pcWouldSend = [] { return CommPort::getIntance()->getUDPComm()->connState(); };
    links.serverWouldSend = [] { return KespPort::getInstance()->wouldSend(); };
    links.setCopyFile = [](bool copying) { CommPort::getIntance()->setIsCopyFile(copying); };
    links.setServerSwitch = [](bool on) { KespPort::getInstance()->setKespSwitch(on); };
    return links;
}
