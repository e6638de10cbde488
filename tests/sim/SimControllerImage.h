#pragma once
// The register contents of the simulated controller as it comes up: a QTU-1A with firmware
// key code 10, its screwdriver and controller identity, passcode registers, both settings
// blocks, 64 program blocks and 8 sequence blocks.
//
// Every block is written out here as the register words a controller holds, by hand, so that
// a client's decoder is checked against words it did not produce. Programs differ only where
// a few chosen programs show a feature (downshift by angle, running torque by angle, a
// fractional torque, a barcode); the rest follow one plain program.

#include <cstdint>
#include <string_view>
#include <vector>

namespace sim {

class SimController;

// Register map of the configuration (Modbus protocol addresses).
inline constexpr std::uint16_t IMAGE_SCREWDRIVER_ID_START = 125;   // input, 4 registers
inline constexpr std::uint16_t IMAGE_CONTROLLER_ID_START = 361;    // input, 32 registers
inline constexpr std::uint16_t IMAGE_SETTINGS_1_START = 7360;      // holding, 16 registers
inline constexpr std::uint16_t IMAGE_SETTINGS_2_START = 7376;      // holding, 24 registers
inline constexpr std::uint16_t IMAGE_PROGRAM_STRIDE = 115;         // program p at 115 * p
inline constexpr std::uint16_t IMAGE_PROGRAM_REGISTERS = 90;
inline constexpr std::uint16_t IMAGE_SEQUENCE_START = 7405;        // sequence s at 7405 + 48 * s
inline constexpr std::uint16_t IMAGE_SEQUENCE_STRIDE = 48;
inline constexpr std::uint16_t IMAGE_SEQUENCE_REGISTERS = 32;
inline constexpr int IMAGE_PROGRAMS = 64;
inline constexpr int IMAGE_SEQUENCES = 8;

// A few values of the image that tests name.
inline constexpr std::uint16_t IMAGE_KEY_CODE = 10;
inline constexpr std::uint16_t IMAGE_PASSCODE = 7321;
inline constexpr std::uint16_t IMAGE_PASSCODE_ENABLE = 0;
inline constexpr std::uint16_t IMAGE_MODEL_CODE = 3;
inline constexpr std::uint32_t IMAGE_SCREWDRIVER_SN = 0x0001'0002;   // 65538
inline constexpr std::uint16_t IMAGE_FATC = 42;
inline constexpr std::string_view IMAGE_CONTROLLER_SN = "QTU1A-0000417";
inline constexpr std::string_view IMAGE_FIRMWARE = "V1.36.2";
inline constexpr std::string_view IMAGE_STATION = "LINE 4 STATION 2";

// The words of each block. Texts travel one character per byte, high byte first.
std::vector<std::uint16_t> imageScrewdriverIdentity();
std::vector<std::uint16_t> imageControllerIdentity();
std::vector<std::uint16_t> imageSettings1();
std::vector<std::uint16_t> imageSettings2();
std::vector<std::uint16_t> imageProgram(int p);    // p = 0..63 (program p + 1)
std::vector<std::uint16_t> imageSequence(int s);   // s = 0..7 (A..H)

// Writes the whole image into the controller's registers.
void loadControllerImage(SimController &controller);

} // namespace sim
