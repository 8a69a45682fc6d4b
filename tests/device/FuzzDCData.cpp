// Runs a program of field reads, chosen by the first bytes of the input, over the rest of it,
// checking the room left before each fixed-size field as the reply parsers do.
#include <cstdlib>

#include "device/DCData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t programLength = std::min<size_t>(data[0] % 16 + 1, size - 1);
    const uint8_t* program = data + 1;
    mv::DCData codec(mv::Data(data + 1 + programLength, data + size), data[1] & 1);
    for (size_t step = 0; step < 64; ++step) {
        const size_t before = codec.offset();
        switch (program[step % programLength] % 9) {
        case 0: if (codec.canReadSize(1)) codec.readByte(); break;
        case 1: if (codec.canReadSize(2)) codec.readShort(); break;
        case 2: if (codec.canReadSize(4)) codec.readLong(); break;
        case 3: if (codec.canReadSize(4)) codec.readFloat(); break;
        case 4: codec.readASCIIString(); break;
        case 5: codec.readUTF16LEString(); break;
        case 6: codec.readUTF16BEString(); break;
        case 7: codec.readDataOfSize(program[step % programLength] / 9); break;
        default: {
            // Whatever was read can be written back the same way.
            mv::DCData out = mv::DCData::mutableWithSwap(true);
            if (auto text = codec.readUTF16LEString()) {
                out.writeUTF16LEString(*text);
                out.writeASCIIString(*text);
            }
            break;
        }
        }
        if (codec.offset() < before || codec.offset() > codec.data().size()) std::abort();
    }
    return 0;
}
