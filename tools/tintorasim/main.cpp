// tintorasim: a simulated measuring device on a pseudo-terminal. It offers itself to the
// device link (see the accessory folder) and takes commands, one a line, on standard input or
// from a script file given as its argument.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/RunLoop.h"
#include "tintorasim/SimulatorPort.h"

namespace {

constexpr const char* kHelp =
    "commands:\n"
    "  measure [COLOUR]   take a measurement (start, data, complete), of COLOUR\n"
    "                     in the hue-circle guide when given (\"measure HC 000-61-7\")\n"
    "  pick               pick a colour on the device\n"
    "  recall N           show history entry N on the device\n"
    "  delete N           delete history entry N on the device\n"
    "  history            list the stored measurements\n"
    "  calibrate          calibrate on the device\n"
    "  off                switch the device off (BT_OFF)\n"
    "  drop N | damage N | truncate N   spoil the next N replies\n"
    "  busy N             answer SYSTEM_BUSY once when record N is asked for\n"
    "  delay SECONDS      answer late\n"
    "  hangup-on CODE     hang up when the command CODE (hex) arrives\n"
    "  message CODE       send the device message CODE (hex)\n"
    "  garbage            send bytes that are not a frame\n"
    "  noise MIB [N]      send MIB mebibytes of line noise, split evenly ahead of\n"
    "                     the next N answers (1 by default)\n"
    "  wait SECONDS       pause (in scripts)\n"
    "  quit\n";

// Cleared by `quit`. The script loop tests it before each line and the main loop between its
// half-second turns.
bool running = true;

// Reads the operand in each form a command may need, as a decimal number and as a hex code, before
// it looks at the command word. A blank line does nothing and an unknown word prints the help.
// `wait` turns the run loop instead of sleeping, so the link is still served during the pause.
void run(mv::sim::SimulatorPort& port, const std::string& line) {
    auto& device = port.device();
    std::istringstream in(line);
    std::string word;
    in >> word;
    // Stays 0 when the operand is missing or is not a number, so a bare `drop` sets its count to
    // 0.
    double number = 0;
    in >> number;
    std::string hex;
    // The operand is read again as text because the decimal extraction above cannot take hex
    // letters: "hangup-on 1F" leaves " 1F" after the nine letters of the word, which gives code
    // 31. Without hex digits the code is 0, and only the low 16 bits are kept.
    std::istringstream(line.substr(std::min(line.size(), word.size()))) >> hex;
    const auto code = uint16_t(std::strtoul(hex.c_str(), nullptr, 16));
    if (word == "measure") {
        auto measured = mv::sim::SimulatedDevice::sampleMeasurement(int(device.history.size()) + 1);
        // The name is the whole rest of the line, so it may hold spaces: in "measure HC 000-61-7"
        // the search starts at offset 7 and stops at 8, giving "HC 000-61-7". With no operand the
        // sample keeps its own name.
        const size_t colour = line.find_first_not_of(" \t", word.size() + line.find(word));
        if (colour != std::string::npos) measured.colorName = line.substr(colour);
        device.takeMeasurement(measured);
    } else if (word == "pick") device.pickColor(mv::sim::SimulatedDevice::sampleMeasurement(int(device.history.size()) + 1));
    else if (word == "recall") device.recallFromHistory(size_t(number));
    else if (word == "delete") device.deleteOnDevice(size_t(number));
    else if (word == "calibrate") device.calibrate();
    else if (word == "off") device.switchOff();
    else if (word == "drop") device.faults.dropReplies = int(number);
    else if (word == "damage") device.faults.damageReplies = int(number);
    else if (word == "truncate") device.faults.truncateReplies = int(number);
    else if (word == "busy") ++device.faults.busyRecords[unsigned(number)];
    else if (word == "delay") device.faults.replyDelay = number;
    else if (word == "hangup-on") device.faults.disconnectOnCommand = code;
    else if (word == "message") device.sendMessage(code);
    else if (word == "noise") {
        // A missing second operand leaves this at 1; text that is not a number makes it 0, which
        // the next step raises to 1.
        int answers = 1;
        in >> answers;
        answers = std::max(answers, 1);
        device.faults.noisyReplies = number > 0 ? answers : 0;
        // The total is shared out in whole bytes: "noise 3 2" puts 3145728 / 2 = 1572864 bytes
        // ahead of each of two answers. An amount of 0 or less turns the noise off.
        device.faults.noiseBeforeReply = number > 0 ? size_t(number * 1024 * 1024) / size_t(answers) : 0;
    }
    else if (word == "garbage") device.sendRaw({0x00, 0x55, 0x13, 0xAA, 0xFF});
    else if (word == "wait") mv::RunLoop::main().runUntilDate(mv::Date{mv::Date::now().secondsSinceReferenceDate + number});
    else if (word == "quit") running = false;
    else if (word == "history") {
        for (const auto& m : device.history) std::printf("%s\t%s\n", m.fandeckName.c_str(), m.colorName.c_str());
    } else if (!word.empty()) std::fputs(kHelp, stdout);
    // Output to a pipe is buffered in blocks; flushing after each command lets a program driving
    // this one see the result at once.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    mv::RunLoop::ensureApplication();
    mv::sim::SimulatorPort port;
    std::printf("tintorasim: device on %s, offered in %s\n", port.portPath().c_str(), port.descriptionFile().c_str());
    std::fflush(stdout);
    for (int i = 1; i < argc; ++i) {
        std::ifstream script(argv[i]);
        // Scripts run one after another before standard input is read. Between their lines the run
        // loop does not turn by itself, so a script needs `wait` to give the link time for its
        // exchanges.
        for (std::string line; running && std::getline(script, line);) run(port, line);
    }
    std::string partial;
    std::unique_ptr<mv::FileDescriptorSource> input;
    // `input` is declared first and assigned afterwards so that the callback can reach the source
    // through the captured reference and switch it off.
    input = std::make_unique<mv::FileDescriptorSource>(STDIN_FILENO, mv::FileDescriptorSource::Event::Readable, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At end of input the descriptor stays readable, and an enabled source would fire again
        // and again.
        if (n <= 0) {
            // Without input the device keeps running until it is stopped.
            input->setEnabled(false);
            return;
        }
        partial.append(buffer, size_t(n));
        // A read may end in the middle of a line, so the tail waits for the next one: "pic"
        // followed by "k\nquit\n" runs "pick" and then "quit".
        for (size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1))
            run(port, partial.substr(0, end));
    });
    while (running && !port.isHungUp()) mv::RunLoop::main().runUntilDate(mv::Date{mv::Date::now().secondsSinceReferenceDate + 0.5});
    return 0;
}
