#pragma once
// Colour names of every window, form and chart, as Tk colour names. Records and descriptors name
// them without any widget; the colour table (CommonGui) turns them into colours.

inline constexpr const char *mervantBlue = "steelblue";
inline constexpr const char *mervantWhite = "white";
inline constexpr const char *mervantCommonBg = "white";
inline constexpr const char *mervantGrey = "grey";
inline constexpr const char *mervantRed = "red";
inline constexpr const char *mervantGreen = "SpringGreen3";
inline constexpr const char *mervantDarkGreen = "darkgreen";
inline constexpr const char *mervantOrange = "DarkGoldenrod1";
