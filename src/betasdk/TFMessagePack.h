#pragma once
// The object packer: lists, dictionaries, numbers, texts, byte data and null as MessagePack
// (see TFMsgPackBuffer.h for the forms). Numbers are written by their type code, so a boolean is
// 0xd0 0x01, never 0xc3; any other object is written as the raw text of its description.

#include <optional>

#include "betasdk/JXObject.h"

namespace mv::betasdk {

class TFMessagePack {
public:
    // The packed bytes of an array or dictionary; nothing for a null object or when memory ran out.
    std::optional<mv::Data> convertArray(const JXRef& array);
    std::optional<mv::Data> convertDictionary(const JXRef& dictionary);

private:
    static std::optional<mv::Data> convert(const JXRef& object);
};

}  // namespace mv::betasdk
