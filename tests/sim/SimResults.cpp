// Results the simulated controller makes up for a manual run, and the chart blocks they carry.

#include "SimController.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

namespace sim {

namespace {

constexpr std::size_t CHART_SAMPLES = CHART_BLOCK_WORDS - 1;
constexpr std::uint16_t SAMPLE_INTERVAL_MS = 10;
constexpr int NOK_EVERY = 4;

// Hundredths as the controller prints them, "1.05"; done by hand so that no locale puts a
// decimal comma into the record.
std::string hundredths(int value)
{
    const int frac = value % 100;
    return std::to_string(value / 100) + '.' + static_cast<char>('0' + frac / 10) + static_cast<char>('0' + frac % 10);
}

// A torque unit the controller may hold: its text in a result record and how many of its
// hundredths make one cNm.
struct TorqueUnit {
    const char *text;
    double hundredthsPerCnm;
};

TorqueUnit torqueUnit(std::uint16_t code)
{
    switch (code) {
    case 1: return {"Kgf.cm", 100 * 0.10197};      // 1 Nm = 10.197 kgf.cm
    case 2: return {"lbf.in", 100 * 0.0885074};    // 1 Nm = 8.85074 lbf.in
    case 3: return {"in.oz", 100 / 0.70615};       // 1 Nm = 141.61 oz.in
    default: return {"Nm", 1.0};
    }
}

std::string controllerTime(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%d/%m/%y %H:%M:%S", &local);
    return text;
}

} // namespace

ChartBlock chartBlock(std::uint16_t xIntervalMs, const std::vector<std::uint16_t> &samples)
{
    ChartBlock block{};
    block[0] = xIntervalMs;
    std::copy_n(samples.begin(), std::min(samples.size(), CHART_SAMPLES), block.begin() + 1);
    return block;
}

SimResult generatedResult(unsigned number, std::chrono::system_clock::time_point when, std::uint16_t torqueUnitCode)
{
    const TorqueUnit unit = torqueUnit(torqueUnitCode);
    // A torque given in cNm, as the record prints it in the controller's unit.
    const auto inUnit = [&unit](int cnm) {
        return hundredths(static_cast<int>(std::lround(cnm * unit.hundredthsPerCnm)));
    };
    const bool ok = number % NOK_EVERY != 0;
    // Program 1 of the image: target 1.00 Nm, minimum 0.50 Nm, 800 rpm, one screw,
    // downshift to 200 rpm at 0.80 Nm. A NOK result stops short of the minimum.
    const int torque = ok ? 96 + static_cast<int>(number * 7 % 9) : 42;          // cNm
    const int angle = ok ? 340 + static_cast<int>(number * 13 % 40) : 250;        // degrees
    const int duration = 80 + static_cast<int>(number % 5);                        // hundredths of a second
    const std::vector<std::string> fields = {
        "",                        // barcode
        ok ? "OK" : "NOK",
        "1", "Program 01", "NXD-R15", "65538",
        inUnit(100), unit.text,    // target and its unit
        hundredths(duration), "800",
        ok ? "1" : "0", "1",       // OK screw count, screws in the program
        "", "", "",                // no sequence
        inUnit(torque), inUnit(torque + 2),
        "0", inUnit(0),            // running torque off
        inUnit(torque),            // total torque
        std::to_string(angle),
        "0", "0.00", "0",          // angle start
        "1", "200", inUnit(80),    // downshift
        unit.text, "deg", "rpm", "s",
        controllerTime(when),
        "",                        // notes
        "Nm",
    };
    SimResult result;
    for (std::size_t i = 0; i < fields.size(); ++i)
        result.record += (i ? "," : "") + fields[i];
    // The same result as a controller set to TXT prints it: one line of text, ended by the
    // controller's CR LF, with no comma in it.
    result.text = std::string(ok ? "OK" : "NOK") + " PR:1 NXD-R15 TARGET:" + inUnit(100) + unit.text;
    result.textRest = "T:" + inUnit(torque) + unit.text + " A:" + std::to_string(angle) + "deg " + controllerTime(when);

    // The rundown: little torque while the screw turns in, then the rise to the final torque
    // once the head seats. The NXD-R15 reports its torque curve in mNm.
    const std::size_t seated = 45 + number % 20;   // last sample of the curve, from sample 0
    std::vector<std::uint16_t> torques(seated + 1, 0), angles(seated + 1, 0);
    for (std::size_t i = 1; i <= seated; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(seated);
        torques[i] = static_cast<std::uint16_t>(40 + (torque * 10 - 40) * x * x * x * x + 0.5);
        angles[i] = static_cast<std::uint16_t>(angle * x + 0.5);
    }
    result.torqueTime = chartBlock(SAMPLE_INTERVAL_MS, torques);
    result.torqueAngle = chartBlock(SAMPLE_INTERVAL_MS, angles);
    return result;
}

SimResult generatedResultAs(unsigned number, std::chrono::system_clock::time_point when, std::uint16_t torqueUnit,
                            std::uint16_t resultsFormat, TextInside inside)
{
    SimResult result = generatedResult(number, when, torqueUnit);
    if (resultsFormat == RESULTS_FORMAT_CSV)
        return result;
    const char *between = inside == TextInside::LineBreak ? "\r\n" : inside == TextInside::Dashes ? "\r\n----\r\n" : " ";
    result.record = result.text + between + result.textRest + "\r\n";
    return result;
}

} // namespace sim
