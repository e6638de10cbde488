#include "SimControllerImage.h"

#include "SimController.h"

#include <cstddef>
#include <string>

namespace sim {

namespace {

using Words = std::vector<std::uint16_t>;

// `bytes` bytes starting with the characters of `text`, then zero bytes, two to a register.
Words textWords(std::string_view text, std::size_t bytes)
{
    std::string field(text.substr(0, bytes));
    field.resize(bytes + bytes % 2, '\0');
    Words words;
    for (std::size_t i = 0; i < field.size(); i += 2)
        words.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(field[i]) << 8
                                                   | static_cast<unsigned char>(field[i + 1])));
    return words;
}

void put(Words &block, std::size_t offset, const Words &words)
{
    for (std::size_t i = 0; i < words.size(); ++i)
        block.at(offset + i) = words[i];
}

std::string twoDigits(int n)
{
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

} // namespace

Words imageScrewdriverIdentity()
{
    // model code, serial number (high word, low word), fatC
    return {IMAGE_MODEL_CODE, 0x0001, 0x0002, IMAGE_FATC};
}

Words imageControllerIdentity()
{
    // bytes 0-16 serial, 17 unused, 18-36 firmware text, 37 unused, 38-63 station name
    std::string bytes(IMAGE_CONTROLLER_SN);
    bytes.resize(18, '\0');
    bytes += IMAGE_FIRMWARE;
    bytes.resize(38, '\0');
    bytes += IMAGE_STATION;
    bytes.resize(64, '\0');
    return textWords(bytes, 64);
}

Words imageSettings1()
{
    return {
        IMAGE_KEY_CODE,         // 7360 key code
        0,                      // 7361 language
        0,                      // 7362 timer mode
        IMAGE_PASSCODE,         // 7363 passcode
        IMAGE_PASSCODE_ENABLE,  // 7364 passcode enable
        0,                      // 7365 command select
        0,                      // 7366 remote program selection
        0,                      // 7367 remote sequence selection
        0,                      // 7368 reset mode
        0,                      // 7369 barcode mode
        0,                      // 7370 socket selector
        1,                      // 7371 sequence A (the controller counts from 1)
        1,                      // 7372 program 1
        0,                      // 7373 torque unit Nm
        0,                      // 7374 screw mode Program
        0,                      // 7375 TT mode
    };
}

Words imageSettings2()
{
    Words block = {
        0, 1, 1,                 // 7376 fast ZORB05, 7377 buzzer, 7378 results format CSV
        0, 0, 0, 0, 0, 0, 0, 0,  // 7379-7386 reserved
    };
    const Words station = textWords(IMAGE_STATION, 26);   // 7387-7399
    block.insert(block.end(), station.begin(), station.end());
    return block;
}

Words imageProgram(int p)
{
    const auto n = static_cast<std::uint16_t>(p);
    Words block = {
        0, static_cast<std::uint16_t>(100 + n),  //  0 torque target, cNm (combined)
        0, 300,    //  2 torque max
        0, 50,     //  4 torque min
        0, 360,    //  6 angle target
        0, 1080,   //  8 angle max
        0, 0,      // 10 angle min
        0, 20,     // 12 starting-at value, cNm
        0, 800,    // 14 speed
        0, 200,    // 16 downshift speed
        0, 80,     // 18 downshift torque, cNm
        0,         // 20 torque control
        0,         // 21 angle start mode
        0x0283,    // 22 flags: downshift, ramp, serial print, press ESC
        0, 3,      // 23 ramp 0.3 s
        0, 50,     // 25 run time 5.0 s
        0, 0,      // 27 minimum time
        0, 80,     // 29 maximum time 8.0 s
        0,         // 31 prevailing mode
        0, 0,      // 32 prevailing time
        0, 0,      // 34 prevailing angle
        0, 800,    // 36 reverse speed
        0, 350,    // 38 reverse torque, cNm
        0,         // 40 pre-tightening mode
        0, 0,      // 41 pre-tightening time
        0, 0,      // 43 pre-tightening angle
        0, 0,      // 45 pre-tightening delay
        0,         // 47 auto-reverse mode
        0, 0,      // 48 auto-reverse time
        0, 0,      // 50 auto-reverse angle
        0, 0,      // 52 auto-reverse delay
        0, 1,      // 54 serial print value
        0, 0, 0, 0, 0, 0, 0, 0,  // 56 barcode, 16 bytes
        0, 0,      // 64 socket
        0, 1,      // 66 screws
    };
    const Words description = textWords("Program " + twoDigits(p + 1), 30);   // 68-82
    block.insert(block.end(), description.begin(), description.end());
    const Words tail = {
        0, 1000,   // 83 compensation 1.000
        0,         // 85 running torque off
        100, 400,  // 86 window 100 ms to 400 ms
        0, 0,      // 88 running torque limits, cNm
    };
    block.insert(block.end(), tail.begin(), tail.end());

    switch (p) {
    case 1:   // downshift by angle: bit 14 with bit 0, the shared field holds 90 degrees
        block[22] = 0x4283;
        put(block, 18, {0, 90});
        break;
    case 2:   // running torque "Time - Avg - Monitor" watches an angle window
        block[85] = 5;
        put(block, 86, {30, 270, 50, 150});
        break;
    case 3:   // torque target 123.45 cNm: fraction digits 4500 in the high word
        put(block, 0, {4500, 123});
        break;
    case 4:   // a barcode and a description of full length
        put(block, 56, textWords("BC-0005", 16));
        put(block, 68, textWords("Panel screws M4 x 12, cover 2A", 30));
        break;
    default:
        break;
    }
    return block;
}

Words imageSequence(int s)
{
    Words block(IMAGE_SEQUENCE_REGISTERS, 0);
    // link times default to 0.3 s, the shortest a controller keeps
    put(block, 24, Words(8, 0x0303));
    if (s == 0) {
        // A: programs 1, 2, 3 linked by Ok, Auto and Time 2.0 s
        put(block, 8, {0x0102, 0x0300});
        put(block, 16, {0x0102, 0x0000});
        put(block, 24, {0x0A05, 0x1403});
    } else if (s == 1) {
        // B: barcode "SEQ-B", programs 4 and 5
        put(block, 0, textWords("SEQ-B", 16));
        put(block, 8, {0x0405});
        put(block, 16, {0x0101});
    }
    return block;
}

void loadControllerImage(SimController &c)
{
    c.setInputRegisters(IMAGE_SCREWDRIVER_ID_START, imageScrewdriverIdentity());
    c.setInputRegisters(IMAGE_CONTROLLER_ID_START, imageControllerIdentity());
    c.setHoldingRegisters(IMAGE_SETTINGS_1_START, imageSettings1());
    c.setHoldingRegisters(IMAGE_SETTINGS_2_START, imageSettings2());
    for (int p = 0; p < IMAGE_PROGRAMS; ++p)
        c.setHoldingRegisters(static_cast<std::uint16_t>(IMAGE_PROGRAM_STRIDE * p), imageProgram(p));
    for (int s = 0; s < IMAGE_SEQUENCES; ++s)
        c.setHoldingRegisters(static_cast<std::uint16_t>(IMAGE_SEQUENCE_START + IMAGE_SEQUENCE_STRIDE * s),
                              imageSequence(s));
}

} // namespace sim
