/*
 * Defines the protocol's numbers as typed constants and declares the functions that put them into
 * words. Each list macro takes the name of another macro and applies it to every name and number
 * pair, so the user of a list decides what an entry becomes. Here entries become uint16_t
 * constants; in the source file they become rows of lookup tables. An entry added to a list
 * therefore gains its constant and its text together, while tintoraCommandCodes keeps its own
 * separate list.
 */
#pragma once
// The device protocol's three code tables: commands, results and device messages. Each table
// is one list from which both the constants and the name texts are made.

#include <cstdint>
#include <string>
#include <vector>

// Entries run in ascending numeric order, which makes a reused number easy to spot; the compiler
// rejects a repeated name but not a repeated number. The entry name is part of both the constant
// and the text: X(MEASURE, 0x7702) gives kTintoraCommandCode_MEASURE and "CMD_MEASURE (0x7702)".
// Renaming an entry thus changes log output as well as code. The backslash must stay the last
// character of each continued line, or the list ends there.
#define MV_TINTORA_COMMAND_CODES(X)                                                                    \
    X(GET_FW_INFO, 0x7701) X(MEASURE, 0x7702) X(SET_OP_PARAM, 0x7703) X(SET_CAMERA_REG, 0x7704)        \
    X(GET_CAMERA_REG, 0x7705) X(GET_MEGA_DATA, 0x7707) X(SEND_TXT, 0x7708) X(LED_CONTROL, 0x7709)      \
    X(CAMERA_CTRL, 0x770A) X(SET_CAMERA_PARAM, 0x770B) X(GET_CAMERA_STATE, 0x770C)                     \
    X(SET_LED_PULSE_WID, 0x770E) X(SET_LED_PULSE_PARAM, 0x770F) X(CALCULATE, 0x7710)                   \
    X(TEST_LED_ARRAY, 0x7711) X(REBOOT, 0x7714) X(GENERIC, 0x7717) X(FILE_OPEN, 0x7720)                \
    X(FILE_CLOSE, 0x7721) X(FILE_READ, 0x7722) X(FILE_WRITE, 0x7723) X(FILE_DELETE, 0x7725)            \
    X(INIT_MEASUREMENT, 0x7801) X(CALIB_LED_PULSE_WIDTH, 0x7802) X(SHORT_MEASUREMENT, 0x7803)         \
    X(SHORT_WHITE_CALIB, 0x7804) X(READ_DATA, 0x7805) X(MEASURE_TEMPERATURE, 0x7806)                  \
    X(GET_CHIP_ID, 0x7807) X(MEASUREMENT, 0x7809) X(GET_LCD_DATA, 0x780E)                              \
    X(GENERATE_KBD_EVENT, 0x780F) X(GET_COM_BUF_SIZE, 0x7811) X(GET_INFO, 0x7812)                      \
    X(ACTIVATE_INTERRUPT_PIPE, 0x7813) X(GET_PREVIEW_IMAGE, 0x7816) X(GET_PREVIOUS_LAB_VALUES, 0x7817) \
    X(FULL_INIT, 0x7818) X(NBR_OF_ENTRIES, 0x7819) X(GET_RECORD_DATA, 0x7820) X(GET_FANDECKS, 0x7821)  \
    X(SET_FANDECKS, 0x7822) X(GET_MULTI_COLOR, 0x7823) X(SET_APERTURE, 0x7824)                         \
    X(GET_APERTURE, 0x7825) X(GET_CALIBRATION_STATE, 0x7828) X(GET_DEVICE_MODE, 0x782A)                \
    X(GET_BL_INFO, 0x782D) X(GET_TIME_TO_CALIB_EXPIRED, 0x782E) X(GET_LANGUAGE_LIST, 0x7830)          \
    X(SET_LANGUAGE, 0x7831) X(DELETE_FANDECK, 0x7832) X(DELETE_RECORD_DATA, 0x7833) X(PREVIEW, 0x7834) \
    X(TRIGGER_MEASUREMENT, 0x7835) X(SET_DELTA_E_PARAMETER, 0x7836) X(GET_DELTA_E_PARAMETER, 0x7837)  \
    X(SET_TIME, 0x7904) X(GET_BATTERY_STATE, 0x7905) X(GET_TIME, 0x970A)

// Names may repeat those of another list, as FILE_OPEN and PREVIEW do with commands, because each
// list's constants get their own prefix. The numbers differ too: FILE_OPEN is 0x7720 as a command
// and 0x330B as a result. TIMEOUT stands apart from the 0x33xx range at 0xFFFF, the largest value
// a 16-bit code can hold. Zero has no entry, since tintoraResultCodeString maps it to OK before
// searching.
#define MV_TINTORA_RESULT_CODES(X)                                                                     \
    X(OK, 0x3301) X(UNKNOWN_CMD, 0x3302) X(NOT_ALL_READ, 0x3303) X(TEMP_SENSOR, 0x3304)                \
    X(PARAM_OUT_OF_RANGE, 0x3305) X(NAND_FLASH, 0x3306) X(NO_CAMERA_INTR, 0x3307)                      \
    X(CAMERA_TWI, 0x3308) X(MAX_SIZE, 0x3309) X(CALIB_LED, 0x330A) X(FILE_OPEN, 0x330B)                \
    X(FILE_DELETE, 0x3310) X(FILE_WRITE, 0x3311) X(FILE_READ, 0x3312) X(FILE_CLOSE, 0x3313)            \
    X(FILE_DIR, 0x3314) X(WRONG_WINDOW_MODE, 0x3315) X(INDEX_NOT_AVAILABLE, 0x3316)                    \
    X(FANDEC_NAME_NOT_EXIST, 0x3317) X(DATA_NOT_AVAILABLE, 0x3318) X(UNDEFINED, 0x3319)                \
    X(WRONG_CAMERA_VERSION, 0x331A) X(NO_LIGHT_DETECTED, 0x331B) X(NO_INTERRUPT_M1_M2, 0x331C)         \
    X(AMBIENT_LIGHT, 0x331D) X(CALIBRATION_EXPIRED, 0x331E) X(RECOVER_USB, 0x331F)                     \
    X(CALIB_DATA, 0x3320) X(OLD_CALIB_DATA, 0x3321) X(FILE_SYSTEM, 0x3322) X(SYSTEM_BUSY, 0x3323)      \
    X(SHUTTER_PROBABLY_NOT_CLOSED, 0x3324) X(PREVIEW, 0x3325) X(NOT_CALIBRATED, 0x3326)                \
    X(UNKNOWN_CALIB_FORMAT, 0x3327) X(CRC32, 0x3328) X(DATA_FLASH, 0x3329) X(ZERO_SIZE, 0x332A)        \
    X(NO_ACCESS, 0x332B) X(MISSED_PIXEL, 0x332C) X(TIMEOUT, 0xFFFF)

// The P_ and R_ entries run in parallel, 0x10 apart: P_BUTTON_UP is 0x2210 and R_BUTTON_UP 0x2220,
// up to P_PWR_ON at 0x2217 and R_PWR_ON at 0x2227. CALIBRATION_EXPIRED, NOT_CALIBRATED and
// AMBIENT_LIGHT also exist as results under other numbers, so a code must be looked up in the
// table of its own kind.
#define MV_TINTORA_MESSAGE_CODES(X)                                                                    \
    X(TEST, 0x2201) X(MEASUREMENT_START, 0x2203) X(NEW_MEASUREMENT_DATA, 0x2204)                       \
    X(NEW_MULTI_COLOR_DATA, 0x2205) X(PREVIEW_MODE_ACTIVE, 0x2206) X(PREVIEW_MODE_STOPPED, 0x2207)     \
    X(MEASUREMENT_COMPLETE, 0x2208) X(NEW_COLOR_FROM_PICKER, 0x2209) X(NEW_COLOR_FROM_NAVIGATOR, 0x220A) \
    X(COLOR_FROM_HISTORY, 0x220B) X(P_BUTTON_UP, 0x2210) X(P_BUTTON_DOWN, 0x2211)                      \
    X(P_BUTTON_LEFT, 0x2212) X(P_BUTTON_RIGHT, 0x2213) X(P_BUTTON_ENTER, 0x2214)                       \
    X(P_BUTTON_PREVIEW, 0x2215) X(P_BUTTON_MEASURE, 0x2216) X(P_PWR_ON, 0x2217) X(R_BUTTON_UP, 0x2220) \
    X(R_BUTTON_DOWN, 0x2221) X(R_BUTTON_LEFT, 0x2222) X(R_BUTTON_RIGHT, 0x2223)                        \
    X(R_BUTTON_ENTER, 0x2224) X(R_BUTTON_PREVIEW, 0x2225) X(R_BUTTON_MEASURE, 0x2226)                  \
    X(R_PWR_ON, 0x2227) X(APERATURE_CHANGED, 0x2250) X(MODE_CHANGED, 0x2251)                           \
    X(CALIBRATION_START, 0x2252) X(CALIBRATION_DONE, 0x2253) X(CALIBRATION_EXPIRED, 0x2254)            \
    X(CALIBRATION_FAILED, 0x2255) X(NOT_CALIBRATED, 0x2256) X(AMBIENT_LIGHT, 0x2257)                   \
    X(WHITE_TILE_NOT_OPEN, 0x2258) X(BT_OFF, 0x2259) X(DELETE_RECORD, 0x225A)                          \
    X(DELETE_ALL_RECORDS, 0x225B)

namespace mv {

// Pastes prefix and name into one identifier: X(OK, 0x3301) yields kTintoraResultCode_OK. Being
// inline, each constant is one entity across all sources that include this header.
#define MV_TINTORA_DECLARE(prefix, name, code) inline constexpr uint16_t prefix##name = code;
// The three wrappers exist because a list passes just a name and a number; each one supplies the
// prefix of its table.
#define MV_TINTORA_COMMAND(name, code) MV_TINTORA_DECLARE(kTintoraCommandCode_, name, code)
#define MV_TINTORA_RESULT(name, code) MV_TINTORA_DECLARE(kTintoraResultCode_, name, code)
#define MV_TINTORA_MESSAGE(name, code) MV_TINTORA_DECLARE(kTintoraMessageCode_, name, code)
// The expansions run inside the namespace, so the constants belong to mv. The helper macros are
// removed afterwards, but the three lists stay defined because the source file expands them again.
MV_TINTORA_COMMAND_CODES(MV_TINTORA_COMMAND)
MV_TINTORA_RESULT_CODES(MV_TINTORA_RESULT)
MV_TINTORA_MESSAGE_CODES(MV_TINTORA_MESSAGE)
#undef MV_TINTORA_COMMAND
#undef MV_TINTORA_RESULT
#undef MV_TINTORA_MESSAGE
#undef MV_TINTORA_DECLARE

// Name texts as they appear in log lines and error objects: "CMD_GET_FW_INFO (0x7701)",
// "ERROR_SYSTEM_BUSY (0x3323)", "kTintoraMessageCode_BT_OFF", or "Unknown (0x1234)".
std::string tintoraCommandCodeString(uint16_t code);
// Accepts 0 as success and names it like 0x3301.
std::string tintoraResultCodeString(uint16_t code);
// Gives the constant's full identifier without the number, so a log line can be searched for
// directly in the code.
std::string tintoraMessageCodeString(uint16_t code);
// Every command code but GENERIC and the file commands, in the order the device link lists them.
std::vector<uint16_t> tintoraCommandCodes();

}  // namespace mv
