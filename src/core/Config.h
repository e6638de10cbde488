#pragma once
// Build switch: program torques are held, sent and saved as combined cNm values.
inline constexpr int CONFIG_SEND_AND_SAVE_CNM = 1;
