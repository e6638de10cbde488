#pragma once
// One register read as the scan and the download make it: the request framed for the selected
// link, the length of a complete reply, the pause after every exchange, the reply check and the
// cut down to the payload.

#include "link/Mb.h"

#include <span>

struct tessel_Read {
    int fc = 0;
    int first = 0;   // first register
    int count = 0;   // registers
};

struct tessel_Request {
    mb_Frame frame;
    int expectedRecvBytes = 0;
};

// mb_MB_TYPE_RTU when the interface panel's selection is USB serial, else mb_MB_TYPE_TCP.
int tessel_ModbusTypeOf(int selected);

// The frame of a read with unit address 55, and its reply length.
tessel_Request tessel_BuildRead(int modbusType, const tessel_Read &read);

// Sleeps tessel_RtuSleep (serial) or tessel_TcpSleep (TCP).
void tessel_PauseAfterExchange(int modbusType);

// The reply check of a read: length, and on RTU address, function code, byte count and CRC.
bool tessel_ReplyOk(int modbusType, const tessel_Read &read, int expectedRecvBytes, const mb_Reply &reply);

// The reply without its header, byte count and check bytes (RTU: the first 3 and the last 2;
// TCP: from byte 9). Empty when the reply is shorter than that.
mb_Bytes tessel_CutPayload(int modbusType, const mb_Reply &reply);
