/*
 * Turns numeric protocol codes into text for logs and errors. The header's three lists are
 * expanded here into constant tables, which the string functions search by number. A number
 * missing from its table still gives readable text with its hex value, so callers need no check
 * beforehand.
 */
#include "device/TintoraCodes.h"

#include <cstdio>

namespace mv {

namespace {

struct CodeName {
    uint16_t code;
    const char* name;
};

// The # operator turns the listed name into a string literal, so X(REBOOT, 0x7714) becomes
// {0x7714, "REBOOT"}, and a renamed entry changes its text as well.
#define MV_TINTORA_ENTRY(name, code) {code, #name},
constexpr CodeName kCommandNames[] = {MV_TINTORA_COMMAND_CODES(MV_TINTORA_ENTRY)};
constexpr CodeName kResultNames[] = {MV_TINTORA_RESULT_CODES(MV_TINTORA_ENTRY)};
constexpr CodeName kMessageNames[] = {MV_TINTORA_MESSAGE_CODES(MV_TINTORA_ENTRY)};
#undef MV_TINTORA_ENTRY

// Upper-case digits without padding: 10 gives "0xA". The longest result, "0xFFFF", fits the buffer
// easily.
std::string hex(uint16_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(code));
    return text;
}

// Linear search that takes the array by reference to learn its size. If two entries shared a
// number, the earlier one would name it.
template <size_t N>
const char* find(const CodeName (&table)[N], uint16_t code) {
    for (const CodeName& entry : table)
        if (entry.code == code) return entry.name;
    return nullptr;
}

std::string unknown(uint16_t code) { return "Unknown (" + hex(code) + ")"; }

}  // namespace

std::string tintoraCommandCodeString(uint16_t code) {
    const char* name = find(kCommandNames, code);
    return name ? std::string("CMD_") + name + " (" + hex(code) + ")" : unknown(code);
}

std::string tintoraResultCodeString(uint16_t code) {
    // The device also reports success as 0; it shares the name and number of 0x3301.
    if (code == 0) code = kTintoraResultCode_OK;
    // Looked up after the zero is replaced, so both 0 and 0x3301 read "ERROR_OK (0x3301)".
    const char* name = find(kResultNames, code);
    return name ? std::string("ERROR_") + name + " (" + hex(code) + ")" : unknown(code);
}

// Unlike the other two, a known message is given without its number; the hex value appears just
// for unknown ones.
std::string tintoraMessageCodeString(uint16_t code) {
    const char* name = find(kMessageNames, code);
    return name ? std::string("kTintoraMessageCode_") + name : unknown(code);
}

// Written by hand, not generated from MV_TINTORA_COMMAND_CODES: a command added there stays out of
// this list until it is added here too. The order is not numeric, so sorting would change what
// callers receive.
std::vector<uint16_t> tintoraCommandCodes() {
    return {0x7701, 0x7714, 0x7807, 0x7811, 0x7812, 0x7702, 0x7703, 0x7704, 0x7705, 0x7707, 0x7708,
            0x7709, 0x770A, 0x770B, 0x770C, 0x770E, 0x770F, 0x7710, 0x7711, 0x7818, 0x7801, 0x7809,
            0x7802, 0x7803, 0x7804, 0x7805, 0x7806, 0x7817, 0x780E, 0x780F, 0x7816, 0x7819, 0x7820,
            0x7821, 0x7822, 0x7823, 0x7824, 0x7825, 0x7828, 0x782D, 0x782E, 0x7830, 0x7831, 0x7832,
            0x7833, 0x7834, 0x7835, 0x7836, 0x7837, 0x7904, 0x7905, 0x970A, 0x782A, 0x7813};
}

}  // namespace mv
